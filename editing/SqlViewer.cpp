#include "editing/SqlViewer.h"

#include "controls/SqlFountain.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"
#include "workspace/MainWindow.h"

#include "ui_SqlViewer.h"

#include <QShowEvent>

TForm15 *Form15 = nullptr;

// A tool window of the main window: it stays above its owner.
TForm15::TForm15(QWidget *parent) : QWidget(parent, Qt::Tool), ui(new Ui::TForm15)
{
    ui->setupUi(this);
    EditorSQL = ui->EditorSQL;
    resize(530, 361);

    EditorSQL->setReadOnly(true);
    // Read-only, yet the caret moves and selects with the keyboard too.
    EditorSQL->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text is only ever replaced as a whole: no undo history to keep.
    EditorSQL->setUndoRedoEnabled(false);
    if (Form1)
        EditorSQL->SetFountain(Form1->SqlFountain1.get());
    EditorSQL->SetLineNumbersVisible(true);
    EditorSQL->SetRulerVisible(false);
    EditorSQL->SetScrollBarsVisible(true, true);
    EditorSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    EditorSQL->OnKeyDown = [this](zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift) {
        zarn::Guarded([&] { EditorSQLKeyDown(sender, key, shift); });
    };
}

TForm15::~TForm15()
{
    delete ui;
}

void TForm15::SetSqlLines(const QStringList &lines)
{
    EditorSQL->SetLines(lines);
    EditorSQL->SetModified(false);
}

void TForm15::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: not a new showing
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    zarn::Guarded([this] { FormShow(); });
}

void TForm15::FormShow()
{
    if (!Form1)
        return;
    EditorSQL->AssignLook(*Form1->Memo);
}

void TForm15::EditorSQLKeyDown(zarn::TEditor *, int &key, Qt::KeyboardModifiers shift)
{
    if (shift != Qt::ControlModifier)
        return;
    if (key == Qt::Key_A) {
        EditorSQL->SelectAll();
        key = 0;
    } else if (key == Qt::Key_C) {
        EditorSQL->CopyToClipboard();
        key = 0;
    }
}
