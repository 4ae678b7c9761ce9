// The table information window: the table list, the column and index display, searches and copies.
#include "browsers/TableInfoWindow.h"
#include "workspace/FontSize.h"

#include "browsers/SelectWizard.h"
#include "controls/CkBoxCel.h"
#include "controls/CtrlGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/StringGrid.h"
#include "results/CopyText.h"
#include "workspace/DictSql.h"
#include "workspace/MainWindow.h"

#include "ui_TableInfoWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

// Starts null; nothing in this file assigns it.
TForm5 *Form5 = nullptr;

using zarn::PixelFont;

namespace
{

// Drops the keypad and group-switch flags, so a test such as shift == Qt::ShiftModifier matches
// Shift+F3 whether or not the key carries those flags.
Qt::KeyboardModifiers ShiftState(Qt::KeyboardModifiers m)
{
    return m & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

} // namespace

// A tool window of the main window: it stays above its owner.
TForm5::TForm5(QWidget *parent) : QWidget(parent, Qt::Tool), ui(new Ui::TForm5)
{
    ui->setupUi(this);
    setFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    BtnUser = ui->BtnUser;
    BtnAll = ui->BtnAll;
    BtnTableDef = ui->BtnTableDef;
    BtnSQL = ui->BtnSQL;
    ListTable = ui->ListTable;
    SplitV = ui->SplitV;
    SplitH = ui->SplitH;
    GridCols = ui->GridCols;
    GridIndex = ui->GridIndex;
    Memo = ui->Memo;
    Status = ui->Status;
    // The tick box for the wizard's take column (6): it starts hidden at 16 by 16 pixels, and
    // FormCreate registers it with the column grid.
    ChckCell1 = new TCheckBoxCell(ui->PnlCols);
    ChckCell1->setObjectName(QStringLiteral("ChckCell1"));
    ChckCell1->hide();
    ChckCell1->resize(16, 16);
    ChckCell1->SetCheckColor(Qt::black);

    ListTable->setMinimumWidth(20);
    // The table list starts 121 pixels wide and the grid side 552. The list may shrink to 20
    // pixels.
    SplitV->setSizes({121, 552});
    // eventFilter sees the list's key presses before the list itself does, so F3, Ctrl+F and
    // Ctrl+C reach ListTableKeyDown.
    ListTable->installEventFilter(this);

    // One title row, six display columns and one blank data row. The wizard adds columns 6 and 7
    // later.
    GridCols->SetFixedRows(1);
    GridCols->SetColCount(6);
    GridCols->SetRowCount(2);
    GridCols->SetFixedCols(0);
    GridCols->SetDefaultRowHeight(20);
    // The size and NULL titles whole in the program's font; the key and type columns as wide as
    // the texts the window writes there ("PK9", the longest type name: "WideString", ...).
    int colWidths[6] = {27, 28, 106, 59, 42, 36};
    // Room around a cell's text: twice the focus frame margin plus one, plus one more. A margin of
    // 2 gives 2*(2+1)+1 = 7 pixels.
    const int textMargin =
        2 * (GridCols->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, GridCols) + 1) + 1;
    const QFontMetrics metrics = GridCols->fontMetrics();
    // The key column grows only when "PK9" plus the margin is wider than 28 pixels. It never
    // shrinks below the preset.
    colWidths[1] = qMax(colWidths[1], metrics.horizontalAdvance(QStringLiteral("PK9")) + textMargin);
    // Tries every type number from 0 up to ftFMTBcd, so the type column fits the widest name
    // FieldTypeName returns.
    for (int type = 0; type <= zarn::ftFMTBcd; ++type)
        colWidths[3] = qMax(colWidths[3], metrics.horizontalAdvance(zarn::FieldTypeName(type)) + textMargin);
    for (int c = 0; c < 6; ++c)
        GridCols->SetColWidths(c, colWidths[c]);
    GridCols->SetOptions(zarn::goFixedVertLine | zarn::goFixedHorzLine | zarn::goVertLine | zarn::goHorzLine |
                         zarn::goRangeSelect | zarn::goColSizing);
    // Right clicks raise customContextMenuRequested, which is connected below to the shared popup.
    GridCols->setContextMenuPolicy(Qt::CustomContextMenu);

    GridIndex->SetFixedRows(1);
    GridIndex->SetColCount(3);
    GridIndex->SetRowCount(2);
    GridIndex->SetDefaultRowHeight(18);
    const int indexWidths[3] = {156, 241, 117};
    for (int c = 0; c < 3; ++c)
        GridIndex->SetColWidths(c, indexWidths[c]);
    GridIndex->setFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 12));
    GridIndex->SetOptions(zarn::goFixedVertLine | zarn::goFixedHorzLine | zarn::goVertLine |
                          zarn::goHorzLine | zarn::goRangeSelect | zarn::goColSizing);

    // The statement view stays hidden until BtnSQLClick shows it in place of the index grid.
    Memo->hide();
    Memo->setReadOnly(true);
    Memo->SetEditorFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 13));
    Memo->SetScrollBarsVisible(false, false);
    Memo->SetLineNumbersVisible(false);
    Memo->SetRulerVisible(false);
    Memo->SetReturnMarksVisible(true);
    Memo->SetFountain(nullptr);
    Memo->setMinimumHeight(50);
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    // SplitH holds three panes in order: column grid, index grid, statement view. BtnSQLClick
    // relies on indexes 1 and 2 for the last two. The statement pane starts at zero height.
    SplitH->setSizes({height() - 120, 120, 0});

    // One menu serves both the column grid and the statement view. Its commands all act on the
    // statement view's text.
    PopupMenu1 = new QMenu(this);
    PopSQLEdit = PopupMenu1->addAction(QStringLiteral("SQLエディッタへ(&I)"));
    PopClip = PopupMenu1->addAction(QStringLiteral("全文コピー(&C)"));
    PopupMenu1->addSeparator();
    PopExec = PopupMenu1->addAction(QStringLiteral("SQL実行(&E)"));

    // Panel 0 shows a fixed caption. Panel 1 holds the displayed table name, which the wizard
    // reads back. Panel 2 gets stretch factor 1 and takes the remaining width.
    const int panelWidths[3] = {60, 160, 50};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(Status);
        label->setMinimumWidth(panelWidths[i]);
        if (i == 2)
            Status->addWidget(label, 1);
        else
            Status->addWidget(label);
        FPanels << label;
    }
    FPanels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FPanels[0]->setText(QStringLiteral("表示Table"));

    // Wraps a handler so it runs inside zarn::Guarded instead of being called directly from the
    // signal.
    auto guarded = [](auto fn) { return [fn] { zarn::Guarded(fn); }; };
    // Both list buttons go through ListButtonClicked, which keeps at most one of them down before
    // reloading the list.
    connect(BtnUser, &QToolButton::clicked, this, guarded([this] { ListButtonClicked(BtnUser); }));
    connect(BtnAll, &QToolButton::clicked, this, guarded([this] { ListButtonClicked(BtnAll); }));
    connect(BtnTableDef, &QToolButton::clicked, this, guarded([this] { ListTableDblClick(); }));
    // The sender argument is not used by BtnSQLClick. ListTableDblClick passes nullptr to it.
    connect(BtnSQL, &QToolButton::clicked, this, guarded([this] { BtnSQLClick(BtnSQL); }));
    connect(ListTable, &QListWidget::itemDoubleClicked, this, guarded([this] { ListTableDblClick(); }));
    connect(PopSQLEdit, &QAction::triggered, this, guarded([this] { PopSQLEditClick(); }));
    connect(PopClip, &QAction::triggered, this, guarded([this] { PopClipClick(); }));
    connect(PopExec, &QAction::triggered, this, guarded([this] { PopExecClick(); }));
    // Returns a slot that maps the click position of the widget W to screen coordinates, so the
    // menu opens where that widget was clicked.
    auto popup = [this](QWidget *w) {
        return [this, w](const QPoint &pos) { PopupMenu1->popup(w->mapToGlobal(pos)); };
    };
    connect(GridCols, &QWidget::customContextMenuRequested, this, popup(GridCols));
    connect(Memo, &QWidget::customContextMenuRequested, this, popup(Memo));

    // Shared by both grids. The sender tells GridColsKeyDown which grid's selection Ctrl+C copies.
    // The key is passed by reference so a handler can set it to 0.
    auto keyDown = [this](QObject *sender, int &key, Qt::KeyboardModifiers shift) {
        zarn::Guarded([&] { GridColsKeyDown(sender, key, shift); });
    };
    GridCols->OnKeyDown = keyDown;
    GridIndex->OnKeyDown = keyDown;
    GridCols->OnKeyPress = [this](QObject *, QString &text) { GridColsKeyPress(text); };
    GridCols->OnSetEditText = [this](QObject *, int c, int r, const QString &value) {
        zarn::Guarded([&] { GridColsSetEditText(c, r, value); });
    };
    Memo->OnKeyDown = [this](zarn::TEditor *, int &key, Qt::KeyboardModifiers shift) {
        zarn::Guarded([&] { MemoKeyDown(key, shift); });
    };
    ChckCell1->OnClick = [this](QObject *) { zarn::Guarded([this] { ChckCell1Click(); }); };

    // Runs last, after all the widgets and the checkbox exist, because it writes titles and
    // registers ChckCell1 with the grid.
    FormCreate();
}

TForm5::~TForm5()
{
    // Clears the lists while the widgets still exist, before ui is deleted.
    FormDestroy();
    delete ui;
}

void TForm5::FormCreate()
{
    GridCols->SetColTitles({QStringLiteral("No"), QStringLiteral("PK"), QStringLiteral("カラム名"),
                            QStringLiteral("型"), QStringLiteral("サイズ"), QStringLiteral("NULL")});
    // SetCells takes the column first, then the row.
    GridIndex->SetCells(0, 0, QStringLiteral("インデックス名"));
    GridIndex->SetCells(1, 0, QStringLiteral("カラム名"));
    GridIndex->SetCells(2, 0, QStringLiteral("制約"));
    // Registered after the box's own click handler, which the grid leaves in place.
    GridCols->Ctrls().Add(6, -1, ChckCell1, QString());
    // -1 in FCondRow and FCondLine means no statement line is tied to a grid row yet, so the first
    // condition edit rebuilds the whole statement.
    FKeyList.clear();
    FCondList.clear();
    FCondRow = -1;
    FCondLine = -1;
}

void TForm5::FormDestroy()
{
    FKeyList.clear();
    FCondList.clear();
}

QString TForm5::StatusText(int panel) const
{
    // FPanels.value gives nullptr for an index outside 0 to 2, so such a panel reads as an empty
    // string.
    return FPanels.value(panel) ? FPanels[panel]->text() : QString();
}

void TForm5::SetStatusText(int panel, const QString &text)
{
    // Writes to a panel number outside 0 to 2 are ignored.
    if (QLabel *label = FPanels.value(panel))
        label->setText(text);
}

bool TForm5::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListTable && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        int key = e->key();
        // ListTableKeyDown sets key to 0 for every key it handles.
        zarn::Guarded([&] { ListTableKeyDown(key, ShiftState(e->modifiers())); });
        // The list copies nothing by itself.
        if (key == 0 || e->matches(QKeySequence::Copy))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Table list.

// The two list buttons act as one group in which every button may be up.
void TForm5::ListButtonClicked(QToolButton *button)
{
    // The button that was not clicked.
    QToolButton *other = button == BtnUser ? BtnAll : BtnUser;
    // Only pressing a button down releases the other. Releasing a button leaves both up, and
    // BtnUserClick then just empties the list.
    if (button->isChecked())
        other->setChecked(false);
    BtnUserClick();
}

void TForm5::BtnUserClick()
{
    // The list is emptied first, so an unconnected session or a failing query leaves it empty.
    ListTable->clear();
    if (!Form1->Connected()) {
        BtnUser->setChecked(false);
        BtnAll->setChecked(false);
        return;
    }
    // With neither button down there is nothing to list. FDictPrefix keeps its last value for the
    // column and index queries.
    if (BtnUser->isChecked())
        FDictPrefix = QStringLiteral("USER");
    else if (BtnAll->isChecked())
        FDictPrefix = QStringLiteral("ALL");
    else
        return;
    // On Oracle the names come from a dictionary query built on the USER or ALL prefix. Otherwise
    // the ODBC catalog supplies them, with the all-tables flag taken from BtnAll.
    if (!Form1->FSysDat.NotOracle) {
        QStringList names;
        ReadQuery(zarn::BuildTableListSql(FDictPrefix),
                  [&](zarn::TQuery &q) { names << q.Fields(0)->AsString(); });
        ListTable->addItems(names);
    } else {
        ListTable->addItems(Form1->ODBC->GetTableNames(BtnAll->isChecked()));
    }
    raise();
}

void TForm5::ReadQuery(const QStringList &lines, const std::function<void(zarn::TQuery &)> &each)
{
    // Form1's Query3 is shared. It is closed first in case an earlier user left it open.
    zarn::TQuery &q = *Form1->Query3;
    q.Close();
    q.SetSQL(lines);
    // The dictionary's own fixed SQL: trusted past the reference-mode check.
    const zarn::TConnection::TTrustedSql trusted(*Form1->ODBC);
    try {
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            each(q);
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
}

void TForm5::ResetGrid(zarn::TStringGrid *grid)
{
    // Shrinking to two rows keeps row 1, so its cells are blanked to drop the previous table's
    // values.
    grid->SetRowCount(2);
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetCells(c, 1, QString());
}

// ---- Table display.

void TForm5::ListTableDblClick()
{
    QListWidgetItem *item = ListTable->currentItem();
    // Nothing happens without a current item that is also selected, or without a connection.
    if (ListTable->count() == 0 || !item || !item->isSelected() || !Form1->Connected())
        return;
    // The upper-cased name goes to the status panel and to the Oracle queries. The catalog path
    // uses the name as listed.
    const QString name = item->text().toUpper();
    SetStatusText(1, name);
    ResetGrid(GridCols);
    ResetGrid(GridIndex);
    // Closed here because the wizard mode and both loaders reuse Form1's components.
    Form1->Query3->Close();
    if (!Form1->FSysDat.NotOracle)
        ShowOracleTable(name);
    else
        ShowCatalogTable(item->text());
    // Re-applies the current wizard state to the new table. In wizard mode it resets ticks,
    // restores remembered conditions and rebuilds the statement. Otherwise it restores the
    // six-column layout.
    BtnSQLClick(nullptr);
    raise();
}

void TForm5::ShowOracleTable(const QString &name)
{
    const QString p = FDictPrefix;
    ReadQuery(zarn::BuildTableColumnsSql(p, name), [&](zarn::TQuery &q) {
        // Field 0 is the column number, and it picks the grid row, so records land by number and
        // not by arrival order.
        const int id = int(q.Fields(0)->AsInteger());
        // Column numbers start at 1; a record without one has no row to go to.
        if (id < 1)
            return;
        // The row count follows each record's number: number 3 gives four rows, the title row plus
        // columns 1 to 3.
        GridCols->SetRowCount(id + 1);
        // Copies at most six fields, into display columns 0 to 5.
        for (int f = 0; f < 6 && f < q.FieldCount(); ++f)
            GridCols->SetCells(f, id, q.Fields(f)->AsString());
    });

    ResetGrid(GridIndex);
    // Row of the index whose third field is "P"; it stays -1 when no index qualifies.
    int pkRow = -1;
    int n = 0;
    ReadQuery(zarn::BuildIndexListSql(p, name), [&](zarn::TQuery &q) {
        ++n;
        // Each index record appends a row. Its column cell is left blank here and filled by the
        // per-index queries below.
        GridIndex->SetRowCount(n + 1);
        GridIndex->SetCells(0, n, q.Fields(0)->AsString());
        GridIndex->SetCells(1, n, QString());
        QString uniqueness = q.Fields(1)->AsString();
        if (q.Fields(2)->AsString() == QLatin1String("P")) {
            pkRow = n;
            uniqueness += QStringLiteral(" ,PRIMARY");
        }
        GridIndex->SetCells(2, n, uniqueness);
    });
    // With no index records the grid keeps its blank row, and no key column is marked.
    if (n == 0)
        return;

    // For each index, its columns arrive in query order and are joined as "A, B". For the primary
    // index, the K-th column also marks the first column-grid row with that exact name as "PKK",
    // e.g. the second column gets "PK2".
    for (int r = 1; r < GridIndex->RowCount(); ++r) {
        int k = 0;
        ReadQuery(zarn::BuildIndexColumnsSql(p, GridIndex->Cells(0, r)), [&](zarn::TQuery &q) {
            const QString column = q.Fields(0)->AsString();
            const QString cell = GridIndex->Cells(1, r);
            GridIndex->SetCells(1, r, cell.isEmpty() ? column : cell + QStringLiteral(", ") + column);
            if (r != pkRow)
                return;
            ++k;
            for (int row = 1; row < GridCols->RowCount(); ++row)
                if (GridCols->Cells(2, row) == column) {
                    GridCols->SetCells(1, row, QStringLiteral("PK") + QString::number(k));
                    break;
                }
        });
    }
}

void TForm5::ShowCatalogTable(const QString &name)
{
    // Form1's Table1 is shared. It is closed and re-pointed at the table NAME.
    zarn::TTable &t = *Form1->Table1;
    t.Close();
    t.SetTableName(name);
    // Closes the table on every exit from here on, including an exception from Open.
    struct TCloser {
        zarn::TTable &T;
        ~TCloser() { T.Close(); }
    } closer{t};
    t.Open();

    GridCols->SetRowCount(t.FieldCount() + 1);
    for (int i = 1; i <= t.FieldCount(); ++i) {
        const zarn::TFieldDef &f = t.FieldDefs().at(i - 1);
        // The number is padded to three digits: column 7 shows "007".
        GridCols->SetCells(0, i, QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        GridCols->SetCells(1, i, QString());
        GridCols->SetCells(2, i, f.Name);
        GridCols->SetCells(3, i, zarn::FieldTypeName(f.DataType));
        // A size of zero or less shows blank.
        GridCols->SetCells(4, i, f.Size > 0 ? QString::number(f.Size) : QString());
        // A column that is not required shows "可" in the NULL column.
        GridCols->SetCells(5, i, f.Required ? QString() : QStringLiteral("可"));
    }

    const QList<zarn::TIndexDef> &defs = t.IndexDefs();
    if (defs.isEmpty())
        return;
    GridIndex->SetRowCount(int(defs.size()) + 1);
    for (int i = 0; i < defs.size(); ++i) {
        const zarn::TIndexDef &d = defs[i];
        GridIndex->SetCells(0, i + 1, d.Name);
        QString fields = d.Fields;
        // The semicolon-separated field list is shown with " ," between names: "A;B" becomes "A
        // ,B".
        GridIndex->SetCells(1, i + 1, fields.replace(QLatin1Char(';'), QStringLiteral(" ,")));
        QString options;
        if (d.Options & zarn::ixPrimary)
            options += QStringLiteral("Primary, ");
        if (d.Options & zarn::ixUnique)
            options += QStringLiteral("Unique, ");
        if (d.Options & zarn::ixDescending)
            options += QStringLiteral("Desc, ");
        // Removes the trailing ", ". An index with no flags keeps an empty string, since chop on
        // an empty string does nothing.
        options.chop(2);
        GridIndex->SetCells(2, i + 1, options);
    }

    // The first unique index numbers the key columns. Its names come from the definition's own
    // list, so a column name holding a blank or a comma is still one name.
    FKeyList.clear();
    // Only the ixUnique flag is tested, and the loop stops at the first match.
    for (const zarn::TIndexDef &d : defs)
        if (d.Options & zarn::ixUnique) {
            FKeyList = d.Fields.split(QLatin1Char(';'));
            break;
        }
    // Marks the first grid row whose name equals the j-th key column with "PK" and j+1. A name
    // with no matching row is skipped.
    for (int j = 0; j < FKeyList.size(); ++j)
        for (int row = 1; row < GridCols->RowCount(); ++row)
            if (GridCols->Cells(2, row) == FKeyList[j]) {
                GridCols->SetCells(1, row, QStringLiteral("PK") + QString::number(j + 1));
                break;
            }
    // FKeyList only carries the names within this method.
    FKeyList.clear();
}

// ---- Searching.

void TForm5::FindNextTable()
{
    const int n = ListTable->count();
    if (n == 0)
        return;
    QListWidgetItem *cur = ListTable->currentItem();
    // Search starts after a selected current item, else from the top.
    const int from = cur && cur->isSelected() ? ListTable->currentRow() + 1 : 0;
    // With no match, the selection moves to the last item: with 5 items it goes to row 4.
    int found = n - 1;
    for (int i = from; i < n; ++i)
        if (zarn::ContainsAsciiNoCase(ListTable->item(i)->text(), FTableFind)) {
            found = i;
            break;
        }
    ListTable->setCurrentRow(found, QItemSelectionModel::ClearAndSelect);
}

void TForm5::FindPrevTable()
{
    const int n = ListTable->count();
    if (n == 0)
        return;
    QListWidgetItem *cur = ListTable->currentItem();
    // With no selected current item, from is -1, the loop is skipped, and the first item is
    // selected.
    const int from = cur && cur->isSelected() ? ListTable->currentRow() - 1 : -1;
    int found = 0;
    for (int i = from; i >= 0; --i)
        if (zarn::ContainsAsciiNoCase(ListTable->item(i)->text(), FTableFind)) {
            found = i;
            break;
        }
    ListTable->setCurrentRow(found, QItemSelectionModel::ClearAndSelect);
}

// Makes ROW the current row of the column grid, on the name column when asked and allowed (the
// wizard fixes it), else in the current column.
void TForm5::FocusItemRow(int row, bool toNameColumn)
{
    const int fixed = GridCols->FixedCols();
    // In wizard mode six columns are fixed, so the name column is not allowed and the current
    // column is kept.
    int col = toNameColumn && fixed <= 2 ? 2 : GridCols->Col();
    // Clamps to the first editable column: with 6 fixed columns a current column of 2 becomes 6.
    if (col < fixed)
        col = fixed;
    GridCols->FocusCell(col, row);
}

void TForm5::FindNextItem()
{
    const int rows = GridCols->RowCount();
    if (rows < 2)
        return;
    // Starts below the current row but never on the title row 0.
    for (int r = qMax(GridCols->Row() + 1, 1); r < rows; ++r)
        if (zarn::ContainsAsciiNoCase(GridCols->Cells(2, r), FItemFind)) {
            FocusItemRow(r, true);
            return;
        }
    // With no match, the focus goes to the last row in the current column.
    FocusItemRow(rows - 1, false);
}

void TForm5::FindPrevItem()
{
    const int rows = GridCols->RowCount();
    if (rows < 2)
        return;
    for (int r = GridCols->Row() - 1; r >= 1; --r)
        if (zarn::ContainsAsciiNoCase(GridCols->Cells(2, r), FItemFind)) {
            FocusItemRow(r, true);
            return;
        }
    // With no match, the focus goes to the first data row.
    FocusItemRow(1, false);
}

// ---- Keys.

void TForm5::ListTableKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F3 && shift == Qt::NoModifier) {
        FindNextTable();
        // Setting key to 0 tells eventFilter to swallow the press.
        key = 0;
    } else if (key == Qt::Key_F3 && shift == Qt::ShiftModifier) {
        FindPrevTable();
        key = 0;
    } else if (key == Qt::Key_F && shift == Qt::ControlModifier) {
        // The key is cleared before the prompt. The search text changes only when the prompt is
        // confirmed, and it is prefilled with the previous one.
        key = 0;
        QString text = FTableFind;
        if (zarn::TPrompt::Instance().InputQuery(
                QStringLiteral("検索"), QStringLiteral("検索したいテーブル名の一部を入力してください"),
                text)) {
            FTableFind = text;
            FindNextTable();
        }
    } else if (key == Qt::Key_C && shift == Qt::ControlModifier) {
        key = 0;
        // Selected names are joined with CRLF in list order, not selection order. An empty
        // selection leaves the clipboard untouched.
        QStringList texts;
        for (int i = 0; i < ListTable->count(); ++i)
            if (ListTable->item(i)->isSelected())
                texts << ListTable->item(i)->text();
        if (!texts.isEmpty())
            QApplication::clipboard()->setText(texts.join(QStringLiteral("\r\n")));
    }
}

void TForm5::GridColsKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_F3 && shift == Qt::NoModifier) {
        FindNextItem();
        key = 0;
    } else if (key == Qt::Key_F3 && shift == Qt::ShiftModifier) {
        FindPrevItem();
        key = 0;
    } else if (key == Qt::Key_F && shift == Qt::ControlModifier) {
        key = 0;
        QString text = FItemFind;
        if (zarn::TPrompt::Instance().InputQuery(
                QStringLiteral("検索"), QStringLiteral("検索したい項目名の一部を入力してください"), text)) {
            FItemFind = text;
            FindNextItem();
        }
    } else if (key == Qt::Key_C && shift == Qt::ControlModifier) {
        // The sender can be either grid. A sender that is not a TStringGrid gets the key consumed
        // and nothing copied.
        auto *grid = qobject_cast<zarn::TStringGrid *>(sender);
        // While a condition is being typed, Ctrl+C copies the cell editor's own selection.
        if (grid && grid->EditorMode())
            return;
        key = 0;
        // In wizard mode Ctrl+C is still consumed but copies nothing.
        if (BtnSQL->isChecked() || !grid)
            return;
        const zarn::TGridRect s = grid->Selection();
        // A selection that starts on a title row, or one with no column, copies nothing.
        if (s.Top < grid->FixedRows() || s.Left < 0)
            return;
        QStringList rows;
        // Cells are separated by tabs and rows by CRLF, so the block pastes as rows and columns.
        for (int r = s.Top; r <= s.Bottom; ++r) {
            QStringList cells;
            for (int c = s.Left; c <= s.Right; ++c)
                cells << grid->Cells(c, r);
            rows << cells.join(QLatin1Char('\t'));
        }
        QApplication::clipboard()->setText(rows.join(QStringLiteral("\r\n")));
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && shift == Qt::ControlModifier) {
        // Outside wizard mode Ctrl+Enter is left for the grid.
        if (BtnSQL->isChecked()) {
            key = 0;
            PopExecClick();
        }
    }
}
