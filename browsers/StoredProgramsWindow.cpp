/*
 * A tool window that lists stored programs in a tree, loads a chosen program's source into an
 * editor and recompiles selected programs. Each database step runs on the main window's Query3
 * through a TQuery3Use guard scoped to that step. Buttons, the context menu and double-click reach
 * the commands through a bind helper that wraps each handler in zarn::Guarded. List key presses
 * arrive through an event filter, while the editor's key, wheel, caret and drawing callbacks are
 * lambdas set in the constructor. The editor and the list keep separate search texts, and the
 * editor copies the main editor's look whenever the program shows the window.
 */
#include "browsers/StoredProgramsWindow.h"
#include "workspace/FontSize.h"

#include "browsers/BrowserText.h"
#include "controls/SqlFountain.h"
#include "editing/Marks.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "ui_StoredProgramsWindow.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

// Other windows reach this window through this pointer; it is null until assigned.
TForm10 *Form10 = nullptr;

using zarn::PixelFont;

namespace
{

bool Connected()
{
    // False when Form1 is absent or not connected; every command that touches the database checks
    // this first.
    return Form1 && Form1->Connected();
}

// Query3 closed and its lines emptied before a dictionary query or command, and closed again after
// it, also when it fails. The dictionary's own fixed SQL is trusted past the reference-mode check.
class TQuery3Use
{
public:
    // Both references are taken from Form1, so Form1 must exist when a guard is made.
    TQuery3Use() : FQuery(*Form1->Query3), FTrusted(*Form1->ODBC)
    {
        FQuery.Close();
        FQuery.SQL().clear();
    }
    ~TQuery3Use()
    {
        try {
            FQuery.Close();
        } catch (...) {
        }
    }
    TQuery3Use(const TQuery3Use &) = delete;
    TQuery3Use &operator=(const TQuery3Use &) = delete;
    zarn::TQuery &Query() { return FQuery; }

private:
    zarn::TQuery &FQuery;
    // Declared last, so it is destroyed first, after the destructor body; the trust therefore
    // still covers the final Close.
    zarn::TConnection::TTrustedSql FTrusted;
};

// Suspends a widget's drawing until destroyed.
class TUpdatesSuspended
{
public:
    explicit TUpdatesSuspended(QWidget *widget) : FWidget(widget) { FWidget->setUpdatesEnabled(false); }
    // Drawing resumes however the scope ends, including through an exception.
    ~TUpdatesSuspended() { FWidget->setUpdatesEnabled(true); }
    TUpdatesSuspended(const TUpdatesSuspended &) = delete;
    TUpdatesSuspended &operator=(const TUpdatesSuspended &) = delete;

private:
    QWidget *FWidget;
};

Qt::KeyboardModifiers ShiftState(const QKeyEvent *e)
{
    // The keypad flag is removed so keypad keys meet the exact modifier checks in
    // ListStoreKeyDown.
    return e->modifiers() & ~Qt::KeypadModifier;
}

} // namespace

// A tool window of the main window: it stays above its owner.
TForm10::TForm10(QWidget *parent) : QWidget(parent, Qt::Tool), ui(new Ui::TForm10)
{
    ui->setupUi(this);
    PnlTool = ui->PnlTool;
    btnStoreList = ui->btnStoreList;
    btnSoruce = ui->btnSoruce;
    Splitter1 = ui->Splitter1;
    ListStore = ui->ListStore;
    EditorSQL = ui->EditorSQL;
    Status = ui->Status;
    setFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, false));

    // The list: 217 pixels wide at the left.
    ListStore->setColumnWidth(0, 120);
    ListStore->setColumnWidth(1, 30);
    // The type column holds the longest type name whole.
    ListStore->setColumnWidth(
        2, qMax(50, ListStore->fontMetrics().horizontalAdvance(QStringLiteral("PACKAGE BODY")) +
                        2 * (ListStore->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListStore) + 1) + 8));
    ListStore->setColumnWidth(3, 80);
    ListStore->header()->setStretchLastSection(false);
    ListStore->header()->setSectionsMovable(false);
    Splitter1->setSizes({217, width() - 217});
    // Stretch factors 0 and 1 give any resize to the editor pane alone, so the list keeps its
    // width.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    ListStore->installEventFilter(this);

    PopupStore = new QMenu(this);
    PopSource = PopupStore->addAction(QStringLiteral("ソース表示"));
    PopComp = PopupStore->addAction(QStringLiteral("コンパイル"));
    // The menu opens at the click point, mapped from the viewport's coordinates to the screen.
    connect(ListStore, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupStore->popup(ListStore->viewport()->mapToGlobal(pos)); });

    // Every command handler runs inside zarn::Guarded, whichever signal triggers it.
    auto bind = [this](auto *sender, auto signal, void (TForm10::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { zarn::Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(btnStoreList, &QToolButton::clicked, &TForm10::btnStoreListClick);
    bind(btnSoruce, &QToolButton::clicked, &TForm10::btnSoruceClick);
    bind(PopSource, &QAction::triggered, &TForm10::PopSourceClick);
    bind(PopComp, &QAction::triggered, &TForm10::PopCompClick);
    // The double-click's item and column are dropped; the source shown is that of SelectedItem.
    bind(ListStore, &QTreeWidget::itemDoubleClicked, &TForm10::ListStoreDblClick);

    // The source editor: coloured by the main window's scheme; its look follows the main editor
    // from the first showing on.
    if (Form1)
        EditorSQL->SetFountain(Form1->SqlFountain1.get());
    EditorSQL->SetEditorFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 13, true));
    EditorSQL->SetLineNumbersVisible(true);
    EditorSQL->SetRulerVisible(true);
    EditorSQL->SetScrollBarsVisible(true, true);
    EditorSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    EditorSQL->setTabChangesFocus(false);
    EditorSQL->SetTabSpaceCount(8);
    // The marks are read from Form1 on each drawing, so a change in its settings shows on the next
    // repaint.
    EditorSQL->OnDrawLine = [](zarn::TEditor *sender, QPainter &painter, const zarn::TDrawLineInfo &info) {
        if (Form1)
            zarn::DrawLineMarks(sender, painter, info, Form1->FSysDat.TabMark, Form1->FSysDat.DspcMark);
    };
    EditorSQL->OnKeyDown = [this](zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift) {
        zarn::Guarded([&] { EditorSQLKeyDown(sender, key, shift); });
    };
    EditorSQL->OnCaretMoved = [this](zarn::TEditor *sender) { EditorSQLCaretMoved(sender); };
    EditorSQL->OnMouseWheelDown = [this](zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos) {
        EditorSQLMouseWheelDown(sender, shift, pos);
    };
    EditorSQL->OnMouseWheelUp = [this](zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos) {
        EditorSQLMouseWheelUp(sender, shift, pos);
    };

    // Status bar: "位置", the caret position, an empty panel.
    const struct {
        int Width;
        const char *Text;
        Qt::Alignment Align;
    } panels[3] = {{40, "位置", Qt::AlignRight | Qt::AlignVCenter},
                   {60, "", Qt::AlignCenter},
                   {50, "", Qt::AlignLeft | Qt::AlignVCenter}};
    for (int i = 0; i < 3; ++i) {
        // Panel 1 receives the caret position from EditorSQLCaretMoved; StatusText reads the
        // panels by the same index.
        FPanels[i] = new QLabel(QString::fromUtf8(panels[i].Text), Status);
        FPanels[i]->setFixedWidth(panels[i].Width);
        FPanels[i]->setAlignment(panels[i].Align);
        FPanels[i]->setFrameShape(i == 0 ? QFrame::NoFrame : QFrame::Panel);
        FPanels[i]->setFrameShadow(QFrame::Sunken);
        Status->addWidget(FPanels[i]);
    }
}

TForm10::~TForm10()
{
    // Cleared before the ui deletes the editor, so the editor stops calling into this window while
    // its children are destroyed.
    EditorSQL->OnDrawLine = nullptr;
    EditorSQL->OnCaretMoved = nullptr;
    delete ui;
}

QString TForm10::StatusText(int panel) const
{
    // A panel index outside 0 to 2 gives an empty string.
    return panel >= 0 && panel < 3 ? FPanels[panel]->text() : QString();
}

QTreeWidgetItem *TForm10::SelectedItem() const
{
    const QList<QTreeWidgetItem *> selected = ListStore->selectedItems();
    // With several items selected, the first in the selection list is used.
    return selected.isEmpty() ? nullptr : selected.first();
}

// ---- Commands

void TForm10::btnStoreListClick()
{
    if (!Connected())
        return;
    TQuery3Use use;
    zarn::TQuery &q = use.Query();
    q.SetSQL(zarn::BuildStoredListSql());
    q.Open();
    // Drawing is suspended and the list cleared only after Open succeeds, so a failing query
    // leaves the old list in place.
    TUpdatesSuspended suspended(ListStore);
    ListStore->clear();
    while (!q.Eof()) {
        auto *item = new QTreeWidgetItem(ListStore);
        item->setText(0, q.Fields(0)->AsString());
        // Column 1 shows "*" when the status is INVALID and stays empty otherwise.
        item->setText(1,
                      q.Fields(1)->AsString() == QLatin1String("INVALID") ? QStringLiteral("*") : QString());
        item->setText(2, q.Fields(2)->AsString());
        item->setText(3, q.Fields(3)->AsString());
        q.Next();
    }
}

void TForm10::btnSoruceClick()
{
    QTreeWidgetItem *item = SelectedItem();
    if (!Connected() || !item)
        return;
    TQuery3Use use;
    zarn::TQuery &q = use.Query();
    // The item's name (column 0) and type (column 2) choose the source.
    q.SetSQL(zarn::BuildSourceSql(item->text(0), item->text(2)));
    q.Open();
    // The lines are gathered first, so a failure while reading leaves the editor as it was.
    QStringList lines;
    while (!q.Eof()) {
        // Each fetched row becomes one editor line.
        lines.append(zarn::CutOneLineEnd(q.Fields(0)->AsString()));
        q.Next();
    }
    EditorSQL->SetLines(lines);
}

void TForm10::PopSourceClick()
{
    btnSoruceClick();
}

void TForm10::ListStoreDblClick()
{
    btnSoruceClick();
}

void TForm10::PopCompClick()
{
    if (!Connected() || !SelectedItem())
        return;
    // Reference mode stops the command before anything is compiled.
    if (Form1->FSysDat.RefMode) {
        zarn::TPrompt::Instance().Information(
            QStringLiteral("Zarnwick"), QStringLiteral("参照モードによりSelect文以外は実行できません。"));
        return;
    }
    for (int i = 0; i < ListStore->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ListStore->topLevelItem(i);
        if (!item->isSelected())
            continue;
        // A fresh guard for each item closes the query between compilations; a failure ends the
        // loop and skips the refresh below.
        TQuery3Use use;
        zarn::TQuery &q = use.Query();
        // Type from column 2, name from column 0.
        q.SetSQL(zarn::BuildCompileSql(item->text(2), item->text(0)));
        q.ExecSQL();
    }
    // Refilling the list updates the invalid marks after compiling.
    btnStoreListClick();
}

// ---- Look, keys, wheel, caret

void TForm10::FormShow()
{
    if (!Form1)
        return;
    EditorSQL->AssignLook(*Form1->Memo);
}

void TForm10::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only showings the program requests copy the main editor's look; showings caused by the
    // window system do not.
    if (!event->spontaneous())
        zarn::Guarded([this] { FormShow(); });
}

void TForm10::EditorSQLCaretMoved(zarn::TEditor *sender)
{
    // Shown as column:row.
    FPanels[1]->setText(QString::number(sender->CaretColumn()) + QLatin1Char(':') +
                        QString::number(sender->CaretRow()));
}

void TForm10::EditorSQLMouseWheelDown(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos)
{
    Q_UNUSED(shift);
    Q_UNUSED(pos);
    // One line per wheel step; modifiers and position are ignored.
    if (sender->TopRow() <= sender->LineCount() - 1)
        sender->SetTopRow(sender->TopRow() + 1);
}

void TForm10::EditorSQLMouseWheelUp(zarn::TEditor *sender, Qt::KeyboardModifiers shift, QPoint pos)
{
    Q_UNUSED(shift);
    Q_UNUSED(pos);
    if (sender->TopRow() > 0)
        sender->SetTopRow(sender->TopRow() - 1);
}

void TForm10::EditorSQLKeyDown(zarn::TEditor *sender, int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F3 && shift == Qt::NoModifier) {
        FindNextText();
    } else if (key == Qt::Key_F3 && shift == Qt::ShiftModifier) {
        FindPrevText();
    } else if (key == Qt::Key_F && shift == Qt::ControlModifier) {
        // A selection replaces the remembered search text before the prompt opens.
        if (sender->SelectionExists())
            FTextFind = sender->SelText();
        QString text = FTextFind;
        if (zarn::TPrompt::Instance().InputQuery(QStringLiteral("検索"), QString(), text)) {
            FTextFind = text;
            FindNextText();
        }
    }
}

void TForm10::ListStoreKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F3 && shift == Qt::NoModifier) {
        FindNextStored();
    } else if (key == Qt::Key_F3 && shift == Qt::ShiftModifier) {
        FindPrevStored();
    } else if (key == Qt::Key_F && shift == Qt::ControlModifier) {
        QString text = FStoredFind;
        if (zarn::TPrompt::Instance().InputQuery(
                QStringLiteral("検索"), QStringLiteral("検索したいストアド名の一部を入力してください"),
                text)) {
            FStoredFind = text;
            FindNextStored();
        }
    } else if (key == Qt::Key_C && shift == Qt::ControlModifier) {
        // The selected rows' cells; the view's own copy would take the name alone.
        QList<QStringList> rows;
        for (int i = 0; i < ListStore->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = ListStore->topLevelItem(i);
            if (!item->isSelected())
                continue;
            QStringList cells;
            for (int c = 0; c < ListStore->columnCount(); ++c)
                cells.append(item->text(c));
            rows.append(cells);
        }
        if (!rows.isEmpty())
            QApplication::clipboard()->setText(zarn::CellsClipboardText(rows));
        // Ctrl+C is consumed even when no row is selected; F3 and Ctrl+F are left to the view.
        key = 0;
    }
}

bool TForm10::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListStore && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        int key = e->key();
        // Only a key that ListStoreKeyDown set to 0 is consumed.
        zarn::Guarded([&] { ListStoreKeyDown(key, ShiftState(e)); });
        if (key == 0)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Searching

void TForm10::FindNextText()
{
    // The second argument sets the direction: true searches forward.
    EditorSQL->SearchText(FTextFind, true);
}

void TForm10::FindPrevText()
{
    EditorSQL->SearchText(FTextFind, false);
}

void TForm10::SelectStored(int index)
{
    QTreeWidgetItem *item = ListStore->topLevelItem(index);
    // Makes that row the only selection and the current item, then scrolls it into view.
    ListStore->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListStore->scrollToItem(item);
}

void TForm10::FindNextStored()
{
    QTreeWidgetItem *selected = SelectedItem();
    // Without a selection the search starts at the first item.
    const int s = selected ? ListStore->indexOfTopLevelItem(selected) : -1;
    const int count = ListStore->topLevelItemCount();
    // Nothing lies after the last item, so the selection stays.
    if (s + 1 >= count)
        return;
    for (int i = s + 1; i < count; ++i) {
        if (zarn::AsciiMatch(FStoredFind, ListStore->topLevelItem(i)->text(0))) {
            SelectStored(i);
            return;
        }
    }
    // No match: the last item is selected.
    SelectStored(count - 1);
}

void TForm10::FindPrevStored()
{
    QTreeWidgetItem *selected = SelectedItem();
    const int s = selected ? ListStore->indexOfTopLevelItem(selected) : -1;
    // With nothing selected, or the first item selected, there is nothing before it to search.
    if (s <= 0)
        return;
    for (int i = s - 1; i >= 0; --i) {
        if (zarn::AsciiMatch(FStoredFind, ListStore->topLevelItem(i)->text(0))) {
            SelectStored(i);
            return;
        }
    }
    // No match: the first item is selected.
    SelectStored(0);
}
