/*
 * A tool window that shows an execution plan in a three-column grid addressed in its own
 * numbering, where row 0 is the header title row. RowCount, SetRowCount, Cells, SetCells, Row and
 * SetCurrentCell each shift by one to reach the QTableWidget's rows. An event filter on the grid
 * passes key presses to GridKeyDown, which runs search, select-all and copy and sets the key to 0
 * so the filter consumes the event. Both searches share FFindText and walk the columns in their
 * on-screen order, and SelectionText copies cells in that same order. The window is centred on its
 * owner the first time it is shown.
 */
#include "browsers/PlanWindow.h"
#include "workspace/FontSize.h"

#include "browsers/BrowserText.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "ui_PlanWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>

// The main window's plan command returns at once while this is null.
TForm12 *Form12 = nullptr;

using zarn::PixelFont;

// A tool window of the main window: it stays above its owner.
TForm12::TForm12(QWidget *parent) : QWidget(parent, Qt::Tool), ui(new Ui::TForm12)
{
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    Grid = ui->Grid;
    StatusBar1 = ui->StatusBar1;
    setFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12, false));
    Grid->setFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 12, true));
    Grid->verticalHeader()->hide();
    // Rows keep a fixed 18-pixel height; lowering the minimum stops the style's own minimum from
    // overriding that default.
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->verticalHeader()->setDefaultSectionSize(18);
    Grid->verticalHeader()->setMinimumSectionSize(1);
    QHeaderView *titles = Grid->horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    // Widths of the plan text, cost and predicate columns, in logical column order.
    const int widths[3] = {296, 46, 285};
    for (int c = 0; c < 3; ++c)
        Grid->setColumnWidth(c, widths[c]);
    // Key presses reach GridKeyDown through eventFilter before the view handles them.
    Grid->installEventFilter(this);
    // Titles first, then one empty step row, so the grid never starts without a row.
    FormCreate();
    ResetGrid();
}

TForm12::~TForm12()
{
    delete ui;
}

void TForm12::FormCreate()
{
    Grid->setHorizontalHeaderLabels(
        {QStringLiteral("実行計画"), QStringLiteral("コスト"), QStringLiteral("検索条件")});
}

int TForm12::RowCount() const
{
    // The title row counts as row 0, so a table of 3 rows reports 4.
    return Grid->rowCount() + 1;
}

void TForm12::SetRowCount(int rows)
{
    // Example: SetRowCount(2) leaves one table row, and 0 or 1 leave none.
    Grid->setRowCount(qMax(rows - 1, 0));
}

QString TForm12::Cells(int col, int row) const
{
    // Row 0 reads the header title; a missing item reads as empty.
    if (row == 0) {
        const QTableWidgetItem *title = Grid->horizontalHeaderItem(col);
        return title ? title->text() : QString();
    }
    const QTableWidgetItem *item = Grid->item(row - 1, col);
    return item ? item->text() : QString();
}

void TForm12::SetCells(int col, int row, const QString &text)
{
    // The title row cannot be written; row N goes to table row N-1, and the item is created on its
    // first write.
    if (row < 1)
        return;
    QTableWidgetItem *item = Grid->item(row - 1, col);
    if (item)
        item->setText(text);
    else
        Grid->setItem(row - 1, col, new QTableWidgetItem(text));
}

int TForm12::Row() const
{
    // With no current cell currentRow is -1, giving 0, so a forward search then starts at row 1.
    return Grid->currentRow() + 1;
}

int TForm12::Col() const
{
    // Column -1 (no current cell) becomes column 0.
    return qMax(Grid->currentColumn(), 0);
}

void TForm12::SetCurrentCell(int col, int row)
{
    Grid->setCurrentCell(row - 1, col, QItemSelectionModel::ClearAndSelect);
}

void TForm12::ResetGrid()
{
    SetRowCount(2);
    for (int c = 0; c < Grid->columnCount(); ++c)
        SetCells(c, 1, QString());
}

// The columns are searched in the order the user sees them, so a moved column is searched where it
// stands.
void TForm12::FindNextCell()
{
    const int rows = RowCount();
    if (rows < 2)
        return;
    const QHeaderView *titles = Grid->horizontalHeader();
    const int cols = Grid->columnCount();
    // Only the starting column begins below the current row; later columns are searched from row
    // 1. Example: current row 3 in the column at visual position 1 searches rows 4 onward there,
    // then every row of position 2.
    const int startPos = titles->visualIndex(Col());
    for (int pos = startPos; pos < cols; ++pos) {
        const int col = titles->logicalIndex(pos);
        for (int row = pos == startPos ? Row() + 1 : 1; row < rows; ++row) {
            if (zarn::AsciiMatch(FFindText, Cells(col, row))) {
                SetCurrentCell(col, row);
                return;
            }
        }
    }
    // No match: the last row of the rightmost visible column becomes current, so the search stops
    // where it ran out.
    SetCurrentCell(titles->logicalIndex(cols - 1), rows - 1);
}

void TForm12::FindPrevCell()
{
    const int rows = RowCount();
    if (rows < 2)
        return;
    const QHeaderView *titles = Grid->horizontalHeader();
    const int startPos = titles->visualIndex(Col());
    for (int pos = startPos; pos >= 0; --pos) {
        const int col = titles->logicalIndex(pos);
        // Backward: the starting column from the row above the current one, earlier columns from
        // their last row.
        for (int row = pos == startPos ? Row() - 1 : rows - 1; row >= 1; --row) {
            if (zarn::AsciiMatch(FFindText, Cells(col, row))) {
                SetCurrentCell(col, row);
                return;
            }
        }
    }
    // No match: row 1 of the leftmost visible column becomes current.
    SetCurrentCell(titles->logicalIndex(0), 1);
}

QString TForm12::SelectionText() const
{
    const QHeaderView *titles = Grid->horizontalHeader();
    const QModelIndexList selected = Grid->selectionModel()->selectedIndexes();
    // Without a selection the range is the current cell alone; columns are compared by visual
    // position so the copy keeps the on-screen order.
    int top = Grid->currentRow(), bottom = top;
    int left = titles->visualIndex(Col()), right = left;
    if (!selected.isEmpty()) {
        top = bottom = selected.first().row();
        left = right = titles->visualIndex(selected.first().column());
        for (const QModelIndex &index : selected) {
            top = qMin(top, index.row());
            bottom = qMax(bottom, index.row());
            left = qMin(left, titles->visualIndex(index.column()));
            right = qMax(right, titles->visualIndex(index.column()));
        }
    }
    // No current row and no selection leaves nothing to copy.
    if (top < 0)
        return QString();
    QList<QStringList> rows;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int pos = left; pos <= right; ++pos)
            cells.append(Cells(titles->logicalIndex(pos), r + 1));
        rows.append(cells);
    }
    return zarn::CellsClipboardText(rows);
}

void TForm12::GridKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // Modifiers are compared exactly, so, for example, Ctrl+F3 falls through unhandled.
    if (key == Qt::Key_F3 && shift == Qt::NoModifier) {
        FindNextCell();
    } else if (key == Qt::Key_F3 && shift == Qt::ShiftModifier) {
        FindPrevCell();
    } else if (key == Qt::Key_F && shift == Qt::ControlModifier) {
        QString text = FFindText;
        if (zarn::TPrompt::Instance().InputQuery(
                QStringLiteral("検索"), QStringLiteral("検索したい文字列を入力してください"), text)) {
            FFindText = text;
            FindNextCell();
        }
    } else if (key == Qt::Key_A && shift == Qt::ControlModifier) {
        // Selects every table row and column; the title row is not part of the table.
        if (Grid->rowCount() > 0)
            Grid->setRangeSelected(
                QTableWidgetSelectionRange(0, 0, Grid->rowCount() - 1, Grid->columnCount() - 1), true);
    } else if (key == Qt::Key_C && shift == Qt::ControlModifier) {
        QApplication::clipboard()->setText(SelectionText());
    } else {
        return;
    }
    // The view's own Ctrl+C would copy the current cell alone over the range.
    key = 0;
}

bool TForm12::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        int key = e->key();
        // The keypad flag is dropped so keys from the keypad match the exact modifier checks.
        const Qt::KeyboardModifiers shift = e->modifiers() & ~Qt::KeypadModifier;
        zarn::Guarded([&] { GridKeyDown(key, shift); });
        // GridKeyDown sets the key to 0 only for keys it handled; those events are consumed.
        if (key == 0)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm12::showEvent(QShowEvent *event)
{
    // Only the first showing is centred on the owner's frame; later showings keep wherever the
    // window was moved.
    if (!FPlaced && parentWidget()) {
        FPlaced = true;
        const QRect owner = parentWidget()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}
