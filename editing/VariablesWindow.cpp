/*
 * Shows variable lines of the form "name=value" in a two-column grid and edits them in
 * Form1->FValuesList directly. The grid is filled either from the lines that
 * Form1->SubstituteVariables reports for the editor text, sorted, or from the whole FValuesList.
 * FUpdating marks grid rewrites made by the window itself, so that the itemChanged handler does
 * not write those back. Most handlers first call CommitValueEditor, so that text still being typed
 * in a cell reaches the list before anything reads or reloads it. btnToolClick sets the panel
 * height and the window's minimum size; it runs at construction and on every non-spontaneous show.
 */
#include "editing/VariablesWindow.h"
#include "platform/text/LineFile.h"
#include "workspace/FontSize.h"

#include "editing/SqlViewer.h"
#include "editing/VarList.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"
#include "platform/ui/WindowPlace.h"
#include "platform/ui/Prompt.h"
#include "workspace/MainWindow.h"
#include "workspace/SqlLibrary.h"

#include "ui_VariablesWindow.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QStyle>

TForm13 *Form13 = nullptr;

using zarn::PixelFont;

namespace
{

// Heights of PnlMenu with the extraction tool shown and hidden; btnToolClick chooses between them
// from btnTool's checked state.
constexpr int ToolShownHeight = 137;
constexpr int ToolHiddenHeight = 23;

} // namespace

// A tool window of the main window: it stays above its owner.
TForm13::TForm13(QWidget *parent) : QWidget(parent, Qt::Tool), ui(new Ui::TForm13)
{
    ui->setupUi(this);
    PnlMenu = ui->PnlMenu;
    btnPartVal = ui->btnPartVal;
    btnAlVall = ui->btnAlVall;
    btnSQL = ui->btnSQL;
    btnExec = ui->btnExec;
    btnTool = ui->btnTool;
    btnAdd = ui->btnAdd;
    btnDel = ui->btnDel;
    btnClr = ui->btnClr;
    GroupBox1 = ui->GroupBox1;
    btnReload = ui->btnReload;
    Label1 = ui->Label1;
    EditFindS = ui->EditFindS;
    Label2 = ui->Label2;
    EditFindE = ui->EditFindE;
    ChkBig = ui->ChkBig;
    valList = ui->valList;
    Status = ui->Status;

    setFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    resize(204, 461);

    const QList<QPair<QToolButton *, QStyle::StandardPixmap>> glyphs = {
        {btnPartVal, QStyle::SP_FileDialogContentsView},
        {btnAlVall, QStyle::SP_FileDialogListView},
        {btnSQL, QStyle::SP_FileDialogDetailedView},
        {btnExec, QStyle::SP_MediaPlay},
        {btnTool, QStyle::SP_FileDialogInfoView},
        {btnAdd, QStyle::SP_FileDialogNewFolder},
        {btnDel, QStyle::SP_DialogDiscardButton},
        {btnClr, QStyle::SP_TrashIcon},
        {btnReload, QStyle::SP_BrowserReload}};
    for (const auto &[button, glyph] : glyphs)
        button->setIcon(style()->standardIcon(glyph));
    btnReload->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Exactly one of the two views is down.
    auto *views = new QButtonGroup(this);
    // The exclusive group keeps exactly one of the two view buttons down, and LoadSelectedView
    // reads btnAlVall's state to pick the view.
    for (QToolButton *b : {btnPartVal, btnAlVall}) {
        b->setCheckable(true);
        views->addButton(b);
    }
    views->setExclusive(true);
    btnPartVal->setChecked(true);
    btnTool->setCheckable(true);
    btnTool->setChecked(false);

    valList->setFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 12));
    valList->setColumnWidth(0, 95);
    valList->setColumnWidth(1, 95);
    valList->verticalHeader()->hide();
    valList->setSelectionMode(QAbstractItemView::SingleSelection);
    valList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    valList->verticalHeader()->setDefaultSectionSize(valList->fontMetrics().height() + 4);
    Status->setSizeGripEnabled(true);

    // Each click runs its handler inside zarn::Guarded, through a pointer to a member function.
    auto bind = [this](QToolButton *button, void (TForm13::*handler)()) {
        connect(button, &QToolButton::clicked, this,
                [this, handler] { zarn::Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(btnPartVal, &TForm13::btnPartValClick);
    bind(btnAlVall, &TForm13::btnAlVallClick);
    bind(btnSQL, &TForm13::btnSQLClick);
    bind(btnExec, &TForm13::btnExecClick);
    bind(btnTool, &TForm13::btnToolClick);
    bind(btnAdd, &TForm13::btnAddClick);
    bind(btnDel, &TForm13::btnDelClick);
    bind(btnClr, &TForm13::btnClrClick);
    bind(btnReload, &TForm13::btnReloadClick);
    // itemChanged also fires when the window itself sets item text; valListStringsChange filters
    // those calls through FUpdating.
    connect(valList, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *item) { zarn::Guarded([this, item] { valListStringsChange(item); }); });
    // btnTool starts unchecked, so this sets the hidden-tool height and the first minimum size.
    btnToolClick();
}

TForm13::~TForm13()
{
    delete ui;
}

void TForm13::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: not a new showing
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    zarn::Guarded([this] { FormShow(); });
}

void TForm13::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        zarn::Guarded([this] { CommitValueEditor(); });
    QWidget::hideEvent(event);
}

void TForm13::CommitValueEditor()
{
    QAbstractItemDelegate *delegate = valList->itemDelegate();
    // An open cell editor is a visible QLineEdit directly under the viewport. commitData writes
    // its text into the item, which raises itemChanged, and closeEditor then removes the editor.
    for (QLineEdit *editor : valList->viewport()->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible())
            continue;
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TForm13::FormShow()
{
    btnToolClick();
    // Empties the grid before the selected view is loaded again.
    SetGridLines({});
    LoadSelectedView();
}

void TForm13::LoadSelectedView()
{
    if (btnAlVall->isChecked())
        btnAlVallClick();
    else
        btnPartValClick();
}

QStringList TForm13::GridLines() const
{
    QStringList lines;
    for (int r = 0; r < valList->rowCount(); ++r) {
        const QTableWidgetItem *name = valList->item(r, 0);
        const QTableWidgetItem *value = valList->item(r, 1);
        // A missing cell reads as empty, so a row named "a" with no value item gives "a=".
        lines << (name ? name->text() : QString()) + u'=' + (value ? value->text() : QString());
    }
    return lines;
}

void TForm13::SetGridLines(const QStringList &lines)
{
    // The rollback restores the earlier value, so a caller that already set FUpdating, such as
    // btnPartValClick, keeps it set afterwards.
    QScopedValueRollback updating(FUpdating, true);
    // Dropping every row first means each row gets new items below.
    valList->setRowCount(0);
    valList->setRowCount(int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const QString &line = lines[r];
        // Splits at the first "=": "a=b=c" gives name "a" and value "b=c", and "abc" gives name
        // "abc" with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        auto *name = new QTableWidgetItem(eq < 0 ? line : line.left(eq));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        valList->setItem(r, 0, name);
        valList->setItem(r, 1, new QTableWidgetItem(eq < 0 ? QString() : line.mid(eq + 1)));
    }
    // Makes the first row's value cell current, so a key press (AnyKeyPressed) starts editing it.
    if (!lines.isEmpty())
        valList->setCurrentCell(0, 1);
}

void TForm13::btnPartValClick()
{
    CommitValueEditor();
    QScopedValueRollback updating(FUpdating, true);
    FViewList.clear();
    Form1->SubstituteVariables(true, FViewList);
    zarn::SortVarList(FViewList);
    SetGridLines(FViewList);
}

void TForm13::btnAlVallClick()
{
    CommitValueEditor();
    SetGridLines(Form1->FValuesList);
}

void TForm13::valListStringsChange(QTableWidgetItem *item)
{
    // Only the user's edits to the value column go on; the window's own rewrites and the read-only
    // name column are ignored.
    if (FUpdating || !item || item->column() != 1)
        return;
    const QTableWidgetItem *nameItem = valList->item(item->row(), 0);
    if (!nameItem)
        return;
    const QString name = nameItem->text();
    // A line break would start a new variable in the file: it becomes a blank. A cleared value is
    // stored empty, so that it reads as an empty value everywhere (the line itself stays).
    const QString value = zarn::OneFileLine(item->text());
    // The cleaned text is put back under FUpdating, so the itemChanged this raises returns at
    // once.
    if (value != item->text()) {
        QScopedValueRollback updating(FUpdating, true);
        item->setText(value);
    }
    QStringList &values = Form1->FValuesList;
    // Matched by exact name. A variable no longer in the list, such as one deleted meanwhile,
    // leaves the list unchanged.
    const qsizetype i = zarn::VarIndexOfExactName(values, name);
    if (i >= 0)
        values[i] = name + u'=' + value;
}

void TForm13::btnAddClick()
{
    CommitValueEditor();
    QString entry;
    if (!zarn::TPrompt::Instance().InputQuery(QStringLiteral("変数"),
                                              QStringLiteral("登録する変数名を入力してください"), entry))
        return;
    // Only blanks and control characters are trimmed: a full-width blank belongs to the name.
    qsizetype b = 0, e = entry.size();
    // Trims code points up to 32 at both ends: " \tab\n" becomes "ab", while U+3000 (12288) is
    // kept.
    while (b < e && entry[b].unicode() <= 32)
        ++b;
    while (e > b && entry[e - 1].unicode() <= 32)
        --e;
    const QString name = entry.mid(b, e - b);
    if (name.isEmpty())
        return;
    if (name.contains(u'=')) {
        zarn::TPrompt::Instance().Information(QStringLiteral("Zarnwick"),
                                              QStringLiteral("変数名に「=」は使用できません"));
        return;
    }
    QStringList &values = Form1->FValuesList;
    // A name already in the list is not added a second time.
    if (zarn::VarIndexOfName(values, name) >= 0)
        return;
    values << name + u'=';
    zarn::SortVarList(values);
}

void TForm13::btnDelClick()
{
    CommitValueEditor();
    const int r = valList->currentRow();
    // Does nothing when the grid is empty or no row is current.
    if (valList->rowCount() == 0 || r < 0)
        return;
    QScopedValueRollback updating(FUpdating, true);
    QStringList &values = Form1->FValuesList;
    const QTableWidgetItem *nameItem = valList->item(r, 0);
    // A row without a name item, or whose name is not in the list, is only removed from the grid.
    const qsizetype i = nameItem ? zarn::VarIndexOfExactName(values, nameItem->text()) : -1;
    if (i >= 0)
        values.removeAt(i);
    valList->removeRow(r);
}

void TForm13::btnClrClick()
{
    CommitValueEditor();
    if (valList->rowCount() == 0)
        return;
    QScopedValueRollback updating(FUpdating, true);
    QStringList &values = Form1->FValuesList;
    // Only the variables shown in the grid are removed from the list. In the used-variables view,
    // every other variable stays.
    for (int r = valList->rowCount() - 1; r >= 0; --r) {
        const QTableWidgetItem *nameItem = valList->item(r, 0);
        const qsizetype i = nameItem ? zarn::VarIndexOfExactName(values, nameItem->text()) : -1;
        if (i >= 0)
            values.removeAt(i);
    }
    valList->setRowCount(0);
}

void TForm13::btnExecClick()
{
    CommitValueEditor();
    Form1->BtnExecClick();
}

void TForm13::btnSQLClick()
{
    CommitValueEditor();
    // FViewList is reused as scratch for the editor lines with the variables substituted, and
    // those lines go to Form15.
    FViewList = Form1->Memo->Lines();
    Form1->SubstituteVariables(false, FViewList);
    Form15->SetSqlLines(FViewList);
    // The viewer is placed only when it is hidden, so one already open keeps its position.
    if (!Form15->isVisible())
        zarn::PlaceOnScreen(Form15);
    Form15->show();
    Form15->raise();
    Form15->activateWindow();
}

void TForm13::btnToolClick()
{
    const int height = btnTool->isChecked() ? ToolShownHeight : ToolHiddenHeight;
    PnlMenu->setFixedHeight(height);
    // The window never becomes smaller than the button row and the extraction tool (every
    // button whole), with the grid's titles and a few of its rows and the status bar below them.
    int right = 0;
    // right is the furthest right edge of PnlMenu's direct children plus one: with edges at 180
    // and 195 it is 196, and the minimum width becomes 198.
    for (QWidget *w : PnlMenu->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        right = qMax(right, w->geometry().right() + 1);
    // Header height plus three rows plus both frame edges: a 20-pixel header with 16-pixel rows
    // and a 1-pixel frame gives 70.
    const int rows = valList->horizontalHeader()->sizeHint().height() +
                     3 * valList->verticalHeader()->defaultSectionSize() + 2 * valList->frameWidth();
    setMinimumSize(right + 2, height + rows + Status->sizeHint().height());
}

void TForm13::btnReloadClick()
{
    CommitValueEditor();
    const QString start = EditFindS->text();
    const QString end = EditFindE->text();
    // Extraction needs a start keyword; without one it only shows the message.
    if (start.isEmpty()) {
        zarn::TPrompt::Instance().Information(QStringLiteral("Zarnwick"),
                                              QStringLiteral("先頭キーワードが設定されてません"));
        return;
    }
    QStringList &values = Form1->FValuesList;
    bool found = false;
    for (const QString &word : zarn::ExtractVariableNames(Form1->Memo->Lines(), start, end)) {
        // A name holding "=" cannot stand in a "name=value" line.
        if (word.contains(u'='))
            continue;
        // A word already in the list still counts as found, so the view is reloaded even when
        // nothing new was added.
        found = true;
        if (zarn::VarIndexOfName(values, word) < 0)
            values << word + u'=';
    }
    if (!found)
        return;
    // The view is loaded before the list is sorted.
    LoadSelectedView();
    zarn::SortVarList(values);
}
