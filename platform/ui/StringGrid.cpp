/*
 * Builds a string grid on QTableWidget. Its rows are counted with an optional title row (the
 * horizontal header) and leading fixed columns: a grid row handed to or from owners is the model
 * row plus FFixedRows, and fixed columns are items without flags painted in button colours. With
 * fixed columns, horizontal scrolling hides the scrollable columns left of LeftCol, keeps their
 * widths in FLeftOutWidths and lets the scroll bar count columns, so the fixed ones never move.
 * Keys, mouse actions, focus changes and cell edits go to virtual hooks and On... callbacks, and
 * SelectCell lets the owner refuse any move of the current cell. The delegate paints through
 * DrawCell and reports the editor's keys and typed text back to the grid.
 */
#include "platform/ui/StringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace zarn
{

QString KeyPressText(const QKeyEvent *e)
{
    // Keypad and group-switch flags are stripped first, so the keypad's Enter counts the same as
    // the main one.
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return shift == Qt::ControlModifier ? QStringLiteral("\n") : QStringLiteral("\r");
    return e->text();
}

// Paints cells through the grid's DrawCell and hosts the cell editor, whose keys and edits the grid
// reports to its owner.
class TStringGridDelegate : public QStyledItemDelegate
{
public:
    explicit TStringGridDelegate(TStringGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TCellDrawState state;
        state.Selected = option.state & QStyle::State_Selected;
        // Focused means the current cell, not keyboard focus.
        state.Focused = index == FGrid->currentIndex();
        const int col = index.column();
        const int row = index.row() + FGrid->FixedRows();
        state.Fixed = col < FGrid->FixedCols();
        // save and restore keep pen, brush and clipping set by a DrawCell override from reaching
        // the next cell.
        painter->save();
        FGrid->DrawCell(*painter, col, row, option.rect, state);
        painter->restore();
    }

    // The grid's own drawing of a cell.
    void PaintDefault(QPainter &painter, const QRect &rect, const QModelIndex &index, TCellDrawState state,
                      bool withText) const
    {
        // The option is built afresh rather than taken from the view, with HasFocus cleared, so
        // Qt's focus frame is never drawn and selection shows only where STATE says.
        QStyleOptionViewItem opt;
        opt.initFrom(FGrid->viewport());
        opt.widget = FGrid;
        opt.rect = rect;
        opt.state |= QStyle::State_Enabled;
        opt.state &= ~QStyle::State_HasFocus;
        if (state.Selected && !state.Fixed)
            opt.state |= QStyle::State_Selected;
        // Active while focus is in the grid or in its editor, so the selection keeps its active
        // colours while a cell is edited.
        if (FGrid->hasFocus() || FGrid->isAncestorOf(QApplication::focusWidget()))
            opt.state |= QStyle::State_Active;
        initStyleOption(&opt, index);
        opt.textElideMode = Qt::ElideNone;
        // WITHTEXT false paints background and selection only, for owners that draw the text
        // themselves.
        if (!withText)
            opt.text.clear();
        // Fixed cells get the button background and text colours and never look selected.
        if (state.Fixed) {
            painter.fillRect(rect, FGrid->palette().color(QPalette::Button));
            opt.backgroundBrush = Qt::NoBrush;
            opt.state &= ~QStyle::State_Selected;
            opt.palette.setColor(QPalette::Text, FGrid->palette().color(QPalette::ButtonText));
        }
        const QWidget *widget = FGrid;
        widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, widget);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only line-edit editors report typing; the Col and Row check drops text from an editor
        // whose cell is no longer current.
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            const int col = index.column();
            const int row = index.row() + FGrid->FixedRows();
            connect(line, &QLineEdit::textEdited, FGrid, [this, col, row](const QString &text) {
                if (FGrid->Col() == col && FGrid->Row() == row)
                    FGrid->EditorTextEdited(text);
            });
        }
        // FEditor lets EditorKey, keyPressEvent and SetEditorMode find the open editor.
        FGrid->FEditor = editor;
        return editor;
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        // FEditor is cleared only while it still names this editor.
        if (FGrid->FEditor == editor)
            FGrid->FEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // The cell already holds what the editor shows while typing: leave the caret where it is.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // EditorTextEdited writes each keystroke into the cell; pushing that same text back would
        // put the caret at the end, so equal text is skipped.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            if (line->text() == index.data(Qt::EditRole).toString())
                return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Keys in the open editor reach the owner first; one the owner takes (EditorKey true)
        // never reaches the line edit.
        if (event->type() == QEvent::KeyPress && object == FGrid->FEditor) {
            if (FGrid->EditorKey(static_cast<QKeyEvent *>(event)))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TStringGrid *FGrid;
};

TStringGrid::TStringGrid(QWidget *parent) : QTableWidget(parent)
{
    setItemDelegate(new TStringGridDelegate(this));
    // Scrolling by item makes scroll bar values count columns and rows, which SyncHorzScrollBar
    // and scrollContentsBy rely on.
    setHorizontalScrollMode(ScrollPerItem);
    setVerticalScrollMode(ScrollPerItem);
    setSelectionBehavior(SelectItems);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // The vertical header is hidden: there are no row titles, and only the horizontal header
    // serves as the title row.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A new grid has 5 columns and 4 rows, none fixed, each cell given its item by FillItems.
    setColumnCount(5);
    setRowCount(4);
    SetDefaultRowHeight(FDefaultRowHeight);
    FillItems();
    ApplyOptions();
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { TopLeftChanged(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { TopLeftChanged(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { ColWidthsChanged(); });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this] { RowHeightsChanged(); });
    // Focus changes anywhere in the application are watched so that the grid and its editor
    // together count as one place for DoEnter and DoExit.
    connect(qApp, &QApplication::focusChanged, this, &TStringGrid::FocusChanged);
}

TStringGrid::~TStringGrid()
{
    // Focus moves while the children are destroyed must not reach the half-destroyed grid.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TStringGrid::FillItems()
{
    // Every cell and header slot gets an item, since SetFixedRows and the item flags rely on one
    // being there; existing items keep their text.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (!item(r, c)) {
                auto *it = new QTableWidgetItem;
                ApplyItemFlags(it, c);
                setItem(r, c, it);
            }
    for (int c = 0; c < columnCount(); ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

void TStringGrid::ApplyItemFlags(QTableWidgetItem *item, int col) const
{
    // Fixed columns get no flags: they cannot be selected, edited or made current by a click.
    if (col < FFixedCols)
        item->setFlags(Qt::NoItemFlags);
    else if (FOptions & goEditing)
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    else
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

void TStringGrid::ApplyOptions()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem *it = item(r, c))
                ApplyItemFlags(it, c);
    setSelectionMode((FOptions & goRangeSelect) ? ContiguousSelection : SingleSelection);
    // Either line option turns the grid lines on; goEditing opens the editor on double click, the
    // edit key or any typed key.
    setShowGrid(FOptions & (goVertLine | goHorzLine));
    horizontalHeader()->setSectionResizeMode((FOptions & goColSizing) ? QHeaderView::Interactive
                                                                      : QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(FOptions & goColMoving);
    setEditTriggers((FOptions & goEditing) ? (DoubleClicked | EditKeyPressed | AnyKeyPressed)
                                           : NoEditTriggers);
}

void TStringGrid::SetOptions(TStringGridOptions options)
{
    // An editor still open when editing is switched off is committed and closed first.
    if (!(options & goEditing))
        SetEditorMode(false);
    FOptions = options;
    ApplyOptions();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    FDefaultRowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
    // The header, which is the title row, is one pixel taller than a data row.
    horizontalHeader()->setFixedHeight(height + 1);
}

void TStringGrid::SetColCount(int count)
{
    // At least one column stays; an unchanged count returns before SizeChanged.
    count = qMax(count, 1);
    const int old = ColCount();
    if (count == old)
        return;
    const int oldRows = RowCount();
    setColumnCount(count);
    FillItems();
    // Setting LeftCol again bounds it to the new column count and drops saved widths of removed
    // columns.
    if (FFixedCols > 0 || !FLeftOutWidths.isEmpty())
        SetLeftCol(FLeftCol);
    // SizeChanged receives the old column and row counts.
    SizeChanged(old, oldRows);
}

void TStringGrid::SetRowCount(int count)
{
    // COUNT includes the title row, so at least one data row stays: with a title row, 1 becomes 2
    // and the model holds 1 row.
    count = qMax(count, FFixedRows + 1);
    const int old = RowCount();
    if (count == old)
        return;
    const int oldCols = ColCount();
    setRowCount(count - FFixedRows);
    FillItems();
    SizeChanged(oldCols, old);
}

void TStringGrid::SetFixedRows(int count)
{
    // Only 0 or 1 fixed rows exist, since the title row is the horizontal header.
    count = qBound(0, count, 1);
    if (count == FFixedRows)
        return;
    const int rows = RowCount();
    // Switching moves the first row's text: to 1, model row 0 becomes the header texts and is
    // removed; to 0, a new model row 0 takes the header texts.
    if (count == 1) {
        // The first data row becomes the title row.
        for (int c = 0; c < columnCount(); ++c)
            horizontalHeaderItem(c)->setText(item(0, c) ? item(0, c)->text() : QString());
        removeRow(0);
    } else {
        insertRow(0);
    }
    FFixedRows = count;
    horizontalHeader()->setVisible(count == 1);
    FillItems();
    if (count == 0)
        for (int c = 0; c < columnCount(); ++c)
            item(0, c)->setText(horizontalHeaderItem(c)->text());
    // The grid's total row count stays, e.g. 5 rows with or without a title row.
    SetRowCount(rows);
}

void TStringGrid::SetFixedCols(int count)
{
    // At least one scrollable column remains: with 4 columns at most 3 are fixed.
    count = qBound(0, count, qMax(ColCount() - 1, 0));
    FFixedCols = count;
    ApplyOptions();
    // Scrolling starts over at the first scrollable column.
    SetLeftCol(count);
    // A current cell now in a fixed column moves to the first scrollable column, in a data row.
    if (Col() >= 0 && Col() < FFixedCols)
        FocusCell(FFixedCols, qMax(Row(), FFixedRows));
    viewport()->update();
}

int TStringGrid::ColWidths(int col) const
{
    // A left-out column is hidden, so its real width comes from the saved copy.
    const auto it = FLeftOutWidths.constFind(col);
    return it != FLeftOutWidths.cend() ? *it : columnWidth(col);
}

void TStringGrid::SetColWidths(int col, int width)
{
    // A left-out column's new width is kept and applied when it shows again.
    if (FLeftOutWidths.contains(col))
        FLeftOutWidths[col] = width;
    else
        setColumnWidth(col, width);
}

// The scrollable columns before COL are left out of view (hidden, their widths kept); without
// fixed columns every column is back and the view scrolls by itself.
void TStringGrid::SetLeftCol(int col)
{
    const int oldLeft = FLeftCol;
    // LeftCol stays between the first scrollable column and the last column, and is 0 without
    // fixed columns; with 2 fixed of 6 columns, 0 becomes 2 and 9 becomes 5.
    col = FFixedCols > 0 ? qBound(FFixedCols, col, qMax(FFixedCols, ColCount() - 1)) : 0;
    for (int c = 0; c < ColCount(); ++c) {
        // Each column is checked again, so moving LeftCol either way hides or restores only the
        // difference.
        const bool out = FFixedCols > 0 && c >= FFixedCols && c < col;
        if (out && !FLeftOutWidths.contains(c)) {
            FLeftOutWidths.insert(c, columnWidth(c));
            setColumnHidden(c, true);
        } else if (!out && FLeftOutWidths.contains(c)) {
            const int width = FLeftOutWidths.take(c);
            setColumnHidden(c, false);
            setColumnWidth(c, width);
        }
    }
    // Saved widths of columns that no longer exist are dropped.
    for (auto it = FLeftOutWidths.begin(); it != FLeftOutWidths.end();)
        it = it.key() >= ColCount() ? FLeftOutWidths.erase(it) : std::next(it);
    FLeftCol = col;
    SyncHorzScrollBar();
    // While FHorzScrolling is set the scroll bar's own valueChanged connection reports the move,
    // so it is not reported twice.
    if (FFixedCols > 0 && col != oldLeft && !FHorzScrolling)
        TopLeftChanged();
}

// With fixed columns the horizontal scroll bar counts scrollable columns: its value is LeftCol
// less the fixed columns, its end the first LeftCol with which the last column shows whole.
void TStringGrid::SyncHorzScrollBar()
{
    if (FFixedCols <= 0)
        return;
    // Example: viewport 300, one fixed column 50 wide, columns 1 to 4 each 100: room 250; from
    // column 4 (100) column 3 fits (200), column 2 does not (300), so maxLeft is 3 and the range 0
    // to 2.
    int fixedWidth = 0;
    for (int c = 0; c < FFixedCols; ++c)
        fixedWidth += ColWidths(c);
    const int room = viewport()->width() - fixedWidth;
    int maxLeft = ColCount() - 1;
    int used = ColWidths(maxLeft);
    while (maxLeft - 1 >= FFixedCols && used + ColWidths(maxLeft - 1) <= room)
        used += ColWidths(--maxLeft);
    maxLeft = qMax(maxLeft, FFixedCols);
    QScrollBar *bar = horizontalScrollBar();
    // Blocked so that setting range and value does not come back through scrollContentsBy into
    // SetLeftCol.
    const QSignalBlocker blocker(bar);
    bar->setRange(0, maxLeft - FFixedCols);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(FLeftCol - FFixedCols);
    // The header must not slide either, since hidden columns do the scrolling.
    if (horizontalHeader()->offset() != 0)
        horizontalHeader()->setOffset(0);
}

void TStringGrid::updateGeometries()
{
    // Qt's geometry update sets the scroll bar for its own scrolling; FHorzScrolling keeps
    // scrollContentsBy from reading that as a LeftCol change, and the bar is then set back to
    // columns.
    const bool was = FHorzScrolling;
    FHorzScrolling = true;
    QTableWidget::updateGeometries();
    FHorzScrolling = was;
    SyncHorzScrollBar();
}

void TStringGrid::scrollContentsBy(int dx, int dy)
{
    if (FFixedCols > 0) {
        // The scroll bar moves LeftCol; the view itself never slides sideways.
        if (!FHorzScrolling) {
            // The flag stops SetLeftCol, through SyncHorzScrollBar, from coming back here.
            FHorzScrolling = true;
            SetLeftCol(FFixedCols + horizontalScrollBar()->value());
            FHorzScrolling = false;
        }
        dx = 0;
    }
    QTableWidget::scrollContentsBy(dx, dy);
}

void TStringGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (FFixedCols <= 0 || !index.isValid()) {
        QTableWidget::scrollTo(index, hint);
        return;
    }
    // Fixed columns are always in view; for a scrollable column C, LeftCol moves so that C shows.
    const int c = index.column();
    if (c >= FFixedCols) {
        if (c < FLeftCol) {
            SetLeftCol(c);
        } else {
            int fixedWidth = 0;
            for (int f = 0; f < FFixedCols; ++f)
                fixedWidth += ColWidths(f);
            const int room = viewport()->width() - fixedWidth;
            int left = FLeftCol;
            int used = 0;
            for (int k = left; k <= c; ++k)
                used += ColWidths(k);
            while (left < c && used > room)
                used -= ColWidths(left++);
            if (left != FLeftCol)
                SetLeftCol(left);
        }
    }
    // Qt's scrollTo then does the vertical part; its sideways change is ignored while the flag is
    // set, and the bar is set back to columns after.
    FHorzScrolling = true;
    QTableWidget::scrollTo(index, hint);
    FHorzScrolling = false;
    SyncHorzScrollBar();
}

QString TStringGrid::Cells(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return QString();
    // With a title row, grid row 0 is the header item; out-of-range cells read as empty.
    const QTableWidgetItem *it = row < FFixedRows ? horizontalHeaderItem(col) : item(row - FFixedRows, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString &text)
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return;
    QTableWidgetItem *it = row < FFixedRows ? horizontalHeaderItem(col) : item(row - FFixedRows, col);
    // Out-of-range writes are ignored, and equal text is not set again, so the model reports no
    // change for it.
    if (it && it->text() != text)
        it->setText(text);
}

int TStringGrid::Col() const
{
    // -1 when there is no current cell.
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

int TStringGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + FFixedRows : -1;
}

void TStringGrid::FocusCell(int col, int row)
{
    // Fixed or out-of-range cells are ignored; moving to another cell asks SelectCell first, and a
    // refusal leaves the current cell where it is.
    if (col < FFixedCols || col >= ColCount() || row < FFixedRows || row >= RowCount())
        return;
    if ((col != Col() || row != Row()) && !SelectCell(col, row))
        return;
    // The new current cell also becomes the only selected cell.
    setCurrentCell(row - FFixedRows, col, QItemSelectionModel::ClearAndSelect);
}

TGridRect TStringGrid::Selection() const
{
    TGridRect r;
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    // Nothing selected gives the current cell, with -1 on each side when there is none.
    if (ranges.isEmpty()) {
        r.Left = r.Right = Col();
        r.Top = r.Bottom = Row();
        return r;
    }
    const QTableWidgetSelectionRange &s = ranges.first();
    r.Left = s.leftColumn();
    r.Right = s.rightColumn();
    r.Top = s.topRow() + FFixedRows;
    r.Bottom = s.bottomRow() + FFixedRows;
    // The result is the bounding box of all selected ranges, in grid rows.
    for (const QTableWidgetSelectionRange &o : ranges) {
        r.Left = qMin(r.Left, o.leftColumn());
        r.Right = qMax(r.Right, o.rightColumn());
        r.Top = qMin(r.Top, o.topRow() + FFixedRows);
        r.Bottom = qMax(r.Bottom, o.bottomRow() + FFixedRows);
    }
    return r;
}

void TStringGrid::SetSelection(const TGridRect &rect)
{
    clearSelection();
    // RECT is in grid rows, so FFixedRows is subtracted for the model; the current cell does not
    // move.
    setRangeSelected(
        QTableWidgetSelectionRange(rect.Top - FFixedRows, rect.Left, rect.Bottom - FFixedRows, rect.Right),
        true);
}

void TStringGrid::SetEditorMode(bool on)
{
    if (on) {
        // Opening needs no editor already open, keyboard focus on the grid, a current cell,
        // goEditing and a scrollable column.
        if (FEditor || !hasFocus() || !currentIndex().isValid() || !CanEditShow())
            return;
        QTableWidget::edit(currentIndex());
        return;
    }
    if (QWidget *editor = FEditor) {
        // The editor's text is committed before it closes, so what was typed stays in the cell.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QRect TStringGrid::CellRectFull(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return QRect();
    // A title-row cell is its header section, moved from the header's coordinates into the grid's.
    if (row < FFixedRows) {
        const QHeaderView *h = horizontalHeader();
        QRect r(h->sectionViewportPosition(col), 0, h->sectionSize(col), h->height());
        return r.translated(h->geometry().topLeft());
    }
    QRect r = visualRect(model()->index(row - FFixedRows, col));
    // Rects are in the grid widget's coordinates, not the viewport's.
    return r.translated(viewport()->geometry().topLeft());
}

QRect TStringGrid::CellRect(int col, int row) const
{
    const QRect full = CellRectFull(col, row);
    if (full.isEmpty())
        return QRect();
    // CellRect clips to the visible area; a cell wholly out of view gives an empty rect.
    const QRect area = row < FFixedRows ? horizontalHeader()->geometry() : viewport()->geometry();
    const QRect r = full.intersected(area);
    return r.isEmpty() ? QRect() : r;
}

bool TStringGrid::MouseToCell(const QPoint &pos, int &col, int &row) const
{
    // POS is in grid coordinates; a point on the header or a scroll bar gives false, so the title
    // row is never hit.
    const QPoint p = viewport()->mapFrom(this, pos);
    const QModelIndex i = indexAt(p);
    if (!i.isValid() || !viewport()->rect().contains(p))
        return false;
    col = i.column();
    row = i.row() + FFixedRows;
    return true;
}

void TStringGrid::InvalidateCell(int col, int row)
{
    // Title-row cells are not repainted through this.
    if (row >= FFixedRows && col >= 0 && col < ColCount() && row < RowCount())
        viewport()->update(visualRect(model()->index(row - FFixedRows, col)));
}

void TStringGrid::DefaultDrawCell(QPainter &painter, int col, int row, const QRect &rect,
                                  TCellDrawState state, bool withText)
{
    // The header draws the title row, so nothing is painted for it here.
    if (row < FFixedRows)
        return;
    auto *d = static_cast<TStringGridDelegate *>(itemDelegate());
    d->PaintDefault(painter, rect, model()->index(row - FFixedRows, col), state, withText);
}

bool TStringGrid::CanEditShow() const
{
    return (FOptions & goEditing) && Col() >= FFixedCols;
}

void TStringGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect, TCellDrawState state)
{
    DefaultDrawCell(painter, col, row, rect, state);
}

bool TStringGrid::SelectCell(int col, int row)
{
    bool canSelect = true;
    // The owner clears the flag to refuse the move; without a handler every cell can be chosen.
    if (OnSelectCell)
        OnSelectCell(this, col, row, canSelect);
    return canSelect;
}

// Hook for subclasses; the base does nothing.
void TStringGrid::CurrentCellChanged(int, int) {}

QModelIndex TStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Columns left out of view come back before the cursor moves into them.
    if (FFixedCols > 0) {
        const int c = currentIndex().column();
        // At LeftCol, moving left first brings the previous column back so Qt's move lands on a
        // visible column; Home goes back to the first scrollable column.
        if ((cursorAction == MoveLeft || cursorAction == MovePrevious) && c == FLeftCol && c > FFixedCols)
            SetLeftCol(c - 1);
        else if (cursorAction == MoveHome)
            SetLeftCol(FFixedCols);
    }
    const QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    // A move the owner refuses keeps the current index.
    if (next.isValid() && next != currentIndex() && !SelectCell(next.column(), next.row() + FFixedRows))
        return currentIndex();
    return next;
}

// SizeChanged, ColWidthsChanged, RowHeightsChanged and the mouse hooks are empty in the base, for
// subclasses.
void TStringGrid::SizeChanged(int, int) {}

void TStringGrid::TopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TStringGrid::ColWidthsChanged() {}

void TStringGrid::RowHeightsChanged() {}

void TStringGrid::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TStringGrid::KeyUp(int &key, Qt::KeyboardModifiers shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TStringGrid::KeyPress(QString &text)
{
    if (OnKeyPress)
        OnKeyPress(this, text);
}

void TStringGrid::MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &) {}
void TStringGrid::MouseMove(Qt::KeyboardModifiers, const QPoint &) {}
void TStringGrid::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &) {}

void TStringGrid::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TStringGrid::DoExit(QWidget *)
{
    if (OnExit)
        OnExit(this);
}

bool TStringGrid::Contains(const QWidget *w) const
{
    return w && (w == this || isAncestorOf(w));
}

void TStringGrid::FocusChanged(QWidget *old, QWidget *now)
{
    // A window losing activation (NOW null) is not a focus move within the program's windows.
    if (!now)
        return;
    // Moves between the grid and its own editor count as neither enter nor exit.
    if (Contains(old) && !Contains(now))
        DoExit(now);
    else if (!Contains(old) && Contains(now))
        DoEnter();
}

void TStringGrid::keyPressEvent(QKeyEvent *e)
{
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // A key the cell editor did not take: its owner events already ran.
    const QWidget *focus = QApplication::focusWidget();
    // A key that reached the grid while the editor has focus was already passed to the owner by
    // EditorKey.
    const bool fromEditor = FEditor && focus && (focus == FEditor || FEditor->isAncestorOf(focus));
    if (!fromEditor) {
        int key = e->key();
        KeyDown(key, shift);
        // An owner sets KEY to 0 to swallow the key, or empties TEXT to swallow the character.
        if (key == 0) {
            e->accept();
            return;
        }
        QString text = KeyPressText(e);
        if (!text.isEmpty()) {
            KeyPress(text);
            if (text.isEmpty()) {
                e->accept();
                return;
            }
        }
    }
    // The grid copies nothing by itself; the owner's key handler decides.
    if (e->matches(QKeySequence::Copy)) {
        e->accept();
        return;
    }
    // FGridKey marks the key Qt may pass on to a newly opened editor, so EditorKey does not report
    // it a second time.
    FGridKey = e;
    QTableWidget::keyPressEvent(e);
    FGridKey = nullptr;
}

void TStringGrid::keyReleaseEvent(QKeyEvent *e)
{
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    int key = e->key();
    // Setting KEY to 0 in the owner's handler also swallows a key release.
    KeyUp(key, shift);
    if (key == 0) {
        e->accept();
        return;
    }
    QTableWidget::keyReleaseEvent(e);
}

bool TStringGrid::EditorKey(QKeyEvent *e)
{
    // The key that opened the editor was reported by the grid already.
    if (e == FGridKey)
        return false;
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    int key = e->key();
    // True means the owner took the key (KEY set to 0 or TEXT emptied) and the line edit must not
    // see it.
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0)
            return true;
    }
    QString text = KeyPressText(e);
    if (!text.isEmpty() && OnKeyPress) {
        OnKeyPress(this, text);
        if (text.isEmpty())
            return true;
    }
    return false;
}

void TStringGrid::EditorTextEdited(const QString &text)
{
    const int col = Col();
    const int row = Row();
    // Typed text goes into the cell at once, so Cells returns the editor's text before it is
    // committed.
    SetCells(col, row, text);
    if (OnSetEditText)
        OnSetEditText(this, col, row, text);
}

void TStringGrid::mousePressEvent(QMouseEvent *e)
{
    const QModelIndex hit = indexAt(e->position().toPoint());
    // Presses on a disabled (fixed) cell go straight to Qt without asking SelectCell.
    if (hit.isValid() && hit != currentIndex() && (hit.flags() & Qt::ItemIsEnabled) &&
        !SelectCell(hit.column(), hit.row() + FFixedRows)) {
        e->accept();
        return;
    }
    QTableWidget::mousePressEvent(e);
    // Mouse hooks get positions in grid coordinates: the viewport position shifted by the
    // viewport's offset.
    MouseDown(e->button(), e->modifiers(), e->position().toPoint() + viewport()->geometry().topLeft());
}

void TStringGrid::mouseMoveEvent(QMouseEvent *e)
{
    // Dragging moves the current cell too: the owner may refuse that move.
    const QModelIndex hit = e->buttons() ? indexAt(e->position().toPoint()) : QModelIndex();
    if (hit.isValid() && hit != currentIndex() && (hit.flags() & Qt::ItemIsEnabled) &&
        !SelectCell(hit.column(), hit.row() + FFixedRows)) {
        e->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(e);
    MouseMove(e->modifiers(), e->position().toPoint() + viewport()->geometry().topLeft());
}

void TStringGrid::mouseReleaseEvent(QMouseEvent *e)
{
    QTableWidget::mouseReleaseEvent(e);
    MouseUp(e->button(), e->modifiers(), e->position().toPoint() + viewport()->geometry().topLeft());
}

bool TStringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Qt's triggers open an editor only on the current cell of a scrollable column with goEditing;
    // calls with NoEditTriggers, as from SetEditorMode, pass through.
    if (trigger != NoEditTriggers && (!(FOptions & goEditing) || index != currentIndex() || !CanEditShow()))
        return false;
    return QTableWidget::edit(index, trigger, event);
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
    // CurrentCellChanged receives grid coordinates, called only when the cell actually changes.
    if (current.isValid() && current != previous)
        CurrentCellChanged(current.column(), current.row() + FFixedRows);
}

} // namespace zarn
