/*
 * A table view over a data set, reached through TDataSetModel, that keeps the view's current row
 * and the data set's current record in step in both directions. FSyncing stops each direction from
 * starting the other, and moves of the data set are answered once per event-loop pass through a
 * queued call. Presses on cells, titles, the indicator column and the corner button all go to
 * RightButtonDown or LeftButtonDown. These switch row selection, run the view's own press handling
 * through a callback, then open a popup, select records or start a record drag. Records picked one
 * by one are kept as bookmarks in TRecordSelection and drawn by the delegate and the indicator
 * header, not by the view's selection model. Data set calls go through DataWork, and keys, wheel,
 * scroll bar, drops and column moves are handed to the On* hooks.
 */
#include "controls/ZarnDBGrid.h"

#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/RecordSelection.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace
{

// One runner shared by every grid in the process. When it is set, StartRecordDrag calls it instead
// of running a real QDrag.
std::function<void(TZarnDBGrid *)> &DragRunner()
{
    static std::function<void(TZarnDBGrid *)> runner;
    return runner;
}

// The drag payload under this type is the sending grid's address written as decimal text.
const char *RecordMime = "application/x-zarnwick-record";

// The wheel angle of one notch.
constexpr int WheelNotch = 120;
// Reading at the scroll bar's end: records per read, and the time one move may spend reading.
constexpr int ScrollFetchBatch = 2048;
constexpr qint64 ScrollFetchMs = 60;

// The indicator column: a narrow header that marks the current record with a triangle.
class TIndicatorHeader : public QHeaderView
{
public:
    // Rows keep a fixed height. Presses on the header are still handled, by the grid's event
    // filter on this header's viewport.
    explicit TIndicatorHeader(TZarnDBGrid *grid) : QHeaderView(Qt::Vertical, grid), FGrid(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
    }

protected:
    QSize sizeHint() const override { return QSize(12, QHeaderView::sizeHint().height()); }
    // Draws in layers: the standard section first, then a translucent highlight (alpha 110 of 255)
    // when the record is picked in multi-select, then the mark. ">" is drawn as a small filled
    // triangle 8 pixels high, 3 pixels in from the left edge. Any other non-empty mark ("*" or
    // "I") is drawn as centred text.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        if (FGrid->RowSelected(logicalIndex)) {
            QColor mark = palette().color(QPalette::Highlight);
            mark.setAlpha(110);
            painter->fillRect(rect.adjusted(1, 1, -1, -1), mark);
        }
        const QString mark = FGrid->IndicatorMark(logicalIndex);
        if (mark == QLatin1String(">")) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::WindowText));
            int cy = rect.center().y();
            int x = rect.left() + 3;
            painter->drawPolygon(QPolygon({QPoint(x, cy - 4), QPoint(x + 4, cy), QPoint(x, cy + 4)}));
            painter->restore();
        } else if (!mark.isEmpty()) {
            // A record being edited or entered: its changes are not stored yet.
            painter->save();
            painter->setPen(palette().color(QPalette::WindowText));
            painter->drawText(rect, Qt::AlignCenter, mark);
            painter->restore();
        }
    }

private:
    TZarnDBGrid *FGrid;
};

} // namespace

// Draws each data cell the default way, then runs the grid's drawing hook.
class TZarnGridDelegate : public QStyledItemDelegate
{
public:
    explicit TZarnGridDelegate(TZarnDBGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}
    // The hook gets the selection state after the multi-select adjustment, so gdSelected matches
    // what was painted.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        // While records are selected one by one, they alone are drawn selected.
        if (FGrid->Options() & dgMultiSelect) {
            if (FGrid->RowSelected(index.row()))
                opt.state |= QStyle::State_Selected;
            else
                opt.state &= ~QStyle::State_Selected;
        }
        QStyledItemDelegate::paint(painter, opt, index);
        TGridDrawState state;
        if (opt.state & QStyle::State_Selected)
            state |= gdSelected;
        if (index == FGrid->currentIndex())
            state |= gdFocused;
        FGrid->DrawCellHook(painter, option.rect, index, state);
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // The editor is kept in a QPointer, so OpenEditor returns null once the editor has been
        // destroyed.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        FEditor = editor;
        return editor;
    }
    // The cell editor open now, if any.
    QWidget *OpenEditor() const { return FEditor; }

private:
    TZarnDBGrid *FGrid;
    mutable QPointer<QWidget> FEditor;
};

TZarnDBGrid::TZarnDBGrid(QWidget *parent)
    : QTableView(parent), FSelectedRows(std::make_unique<zarn::TRecordSelection>())
{
    // Headers are replaced before any model is set. Turning off context menus sends right presses
    // to RightButtonDown, which opens the grid's own popups.
    setVerticalHeader(new TIndicatorHeader(this));
    setItemDelegate(new TZarnGridDelegate(this));
    setContextMenuPolicy(Qt::PreventContextMenu);
    horizontalHeader()->setContextMenuPolicy(Qt::PreventContextMenu);
    verticalHeader()->setContextMenuPolicy(Qt::PreventContextMenu);
    // Columns can be dragged, but SectionMoved undoes the header move and moves the model's column
    // instead.
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setWordWrap(false);
    // Values are cut at the cell's edge, not shortened with an ellipsis.
    setTextElideMode(Qt::ElideNone);
    setTabKeyNavigation(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Presses on the titles and the indicator column arrive at the headers' viewports.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
    // The table's corner button, the first QAbstractButton child. It is filtered so that a press
    // on it reaches RightButtonDown and LeftButtonDown as the cell {0, 0}.
    FCorner = findChild<QAbstractButton *>();
    if (FCorner)
        FCorner->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TZarnDBGrid::SectionMoved);
    // Applies the starting FOptions to the view's selection and edit settings.
    ApplyOptions();
}

TZarnDBGrid::~TZarnDBGrid() = default;

void TZarnDBGrid::SetDragRunner(std::function<void(TZarnDBGrid *)> runner)
{
    DragRunner() = std::move(runner);
}

void TZarnDBGrid::SetDragMode(TDragModeEx value)
{
    // Only dmeAutomatic uses the view's own drag. dmeRecord and dmeIndicator start drags from
    // LeftButtonDown.
    setDragEnabled(value == dmeAutomatic);
    FDragMode = value;
}

void TZarnDBGrid::UpdatePopupState()
{
    // Cached so that RightButtonDown can skip the hit test when no popup is set.
    FHasPopup = FPopupTitle || FPopupData || FPopupIndicator;
}

void TZarnDBGrid::WatchPopup(QMenu *menu)
{
    // A widget announces its end before the weak references to it are cleared.
    if (menu)
        connect(menu, &QObject::destroyed, this, [this](QObject *gone) {
            // All three slots are compared, so a menu used for several places is cleared from each
            // of them.
            for (QPointer<QMenu> *p : {&FPopupTitle, &FPopupData, &FPopupIndicator})
                if (static_cast<QObject *>(p->data()) == gone)
                    *p = nullptr;
            UpdatePopupState();
        });
}

void TZarnDBGrid::SetPopupTitle(QMenu *menu)
{
    FPopupTitle = menu;
    WatchPopup(menu);
    UpdatePopupState();
}

void TZarnDBGrid::SetPopupData(QMenu *menu)
{
    FPopupData = menu;
    WatchPopup(menu);
    UpdatePopupState();
}

void TZarnDBGrid::SetPopupIndicator(QMenu *menu)
{
    FPopupIndicator = menu;
    WatchPopup(menu);
    UpdatePopupState();
}

// Turning row select off switches at once to cell selection with editing. Turning it on changes
// nothing yet: each later press picks row or cell selection by where it lands.
void TZarnDBGrid::SetRowSelect(bool value)
{
    FRowSelect = value;
    if (!value) {
        FOptions &= ~TGridOptions(dgRowSelect);
        FOptions |= dgEditing;
        ApplyOptions();
    }
}

void TZarnDBGrid::SetOptions(TGridOptions options)
{
    // Picked records are dropped only when multi-select goes from on to off.
    const bool cleared = (FOptions & dgMultiSelect) && !(options & dgMultiSelect);
    FOptions = options;
    ApplyOptions();
    if (cleared) {
        FSelectedRows->Clear();
        SelectionChanged();
    }
}

void TZarnDBGrid::SelectionChanged()
{
    // Both areas draw picked records, so both are repainted.
    viewport()->update();
    verticalHeader()->viewport()->update();
}

bool TZarnDBGrid::RowSelected(int row) const
{
    // Tests the cheap conditions before asking the data set for the row's bookmark.
    if (!(FOptions & dgMultiSelect) || FSelectedRows->IsEmpty())
        return false;
    zarn::TDataSet *data = DataSet();
    return data && data->Active() && FSelectedRows->Contains(data->BookmarkAt(row));
}

void TZarnDBGrid::SetReadOnly(bool value)
{
    FReadOnly = value;
    ApplyOptions();
}

void TZarnDBGrid::SetTitleFont(const QFont &font)
{
    horizontalHeader()->setFont(font);
}

void TZarnDBGrid::ApplyOptions()
{
    setSelectionBehavior(FOptions & dgRowSelect ? QAbstractItemView::SelectRows
                                                : QAbstractItemView::SelectItems);
    // While records are selected one by one, the view's own cell selection would paint over them.
    if (FOptions & dgMultiSelect) {
        setSelectionMode(QAbstractItemView::NoSelection);
        if (selectionModel())
            selectionModel()->clearSelection();
    } else {
        // The current cell (or row) alone: the record commands act on the current cell or on the
        // selected records, so no range of cells or rows is drawn selected (Ctrl+click, Shift+click,
        // a drag over cells, the corner button).
        setSelectionMode(QAbstractItemView::SingleSelection);
    }
    // Editing by key or click is allowed only when dgEditing is set, multi-select is off and the
    // grid is not read-only.
    if ((FOptions & dgEditing) && !(FOptions & dgMultiSelect) && !FReadOnly)
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    else
        setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TZarnDBGrid::setModel(QAbstractItemModel *model)
{
    // The old data set stops driving this grid before the new model is attached.
    if (FLinkedDataSet)
        disconnect(FLinkedDataSet, nullptr, this, nullptr);
    FLinkedDataSet = nullptr;
    QTableView::setModel(model);
    if (!model)
        return;
    // Puts the current cell on the data set's current record, or on row 0 when there is none
    // (DataSetRow's -1 becomes 0). It is connected to reset and insert so that a model that starts
    // empty gets a current cell once rows arrive.
    auto placeCurrent = [this] {
        if (!currentIndex().isValid() && this->model() && this->model()->rowCount() > 0 &&
            this->model()->columnCount() > 0)
            setCurrentIndex(this->model()->index(qMax(0, DataSetRow()), 0));
    };
    connect(model, &QAbstractItemModel::modelReset, this, placeCurrent);
    connect(model, &QAbstractItemModel::rowsInserted, this, placeCurrent);
    // QTableView::setModel has just made a new selection model, so this connection is made after
    // that call. A row change moves the data set; a column change fires OnColEnter.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                verticalHeader()->viewport()->update();
                if (current.isValid() && current.row() != previous.row())
                    FollowCurrentRow(current.row());
                if (current.column() != previous.column() && OnColEnter)
                    OnColEnter(this);
            });
    if (auto *records = qobject_cast<zarn::TDataSetModel *>(model)) {
        FLinkedDataSet = records->DataSet();
        if (FLinkedDataSet) {
            connect(FLinkedDataSet, &zarn::TDataSet::recordsRemoved, this, [this] {
                if (!FSelectedRows->IsEmpty()) {
                    FSelectedRows->Purge(FLinkedDataSet);
                    SelectionChanged();
                }
            });
            connect(FLinkedDataSet, &zarn::TDataSet::stateChanged, this,
                    [this] { verticalHeader()->viewport()->update(); });
            connect(FLinkedDataSet, &zarn::TDataSet::reset, this, [this] {
                FSelectedRows->Clear();
                SelectionChanged();
            });
            // A long loop that holds the data set's controls repaints the grid once, at its end.
            connect(FLinkedDataSet, &zarn::TDataSet::controlsEnabled, this,
                    [this](bool enabled) { setUpdatesEnabled(enabled); });
            // Long loops move the data set record by record: the view follows once they let it.
            connect(FLinkedDataSet, &zarn::TDataSet::afterScroll, this, [this] {
                // Several moves in one event-loop pass give a single queued follow. Moves made
                // while the grid itself is moving the data set (FSyncing) are ignored.
                if (FFollowQueued || FSyncing)
                    return;
                FFollowQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        FFollowQueued = false;
                        FollowDataSet();
                    },
                    Qt::QueuedConnection);
            });
        }
    }
    // Bookmarks belong to the previous model, so the list is emptied.
    FSelectedRows->Clear();
    placeCurrent();
}

zarn::TDataSet *TZarnDBGrid::DataSet() const
{
    auto *records = qobject_cast<zarn::TDataSetModel *>(model());
    return records ? records->DataSet() : nullptr;
}

int TZarnDBGrid::DataSetRow() const
{
    zarn::TDataSet *data = DataSet();
    return data && data->Active() ? data->CurrentIndex() : -1;
}

// Moves the data set to the view's row. It returns at once when the record is already current,
// which also stops the recursion coming from the setCurrentIndex calls below. Example: an
// unchanged new record at row 2, a click on row 4: leaving drops the new record, the record that
// was at 4 is now at 3, GotoBookmark reaches it and FollowDataSet moves the view to row 3.
void TZarnDBGrid::FollowCurrentRow(int row)
{
    zarn::TDataSet *data = DataSet();
    if (FSyncing || !data || !data->Active() || data->CurrentIndex() == row)
        return;
    FSyncing = true;
    // Leaving a pending record posts it; when that fails the record stays current. An unchanged new
    // record is dropped, which moves the rows below it: the record is found by its bookmark.
    const zarn::TBookmark target = data->BookmarkAt(row);
    // Until the record is left, the highlight stays on it: also while the database is waited for
    // and while a refusal is shown.
    const bool pending = data->State() == zarn::dsEdit || data->State() == zarn::dsInsert;
    // FSyncing is still set here, so this move of the view does not call back into the data set.
    if (pending && data->CurrentIndex() >= 0 && data->CurrentIndex() < model()->rowCount())
        setCurrentIndex(model()->index(data->CurrentIndex(), qMax(0, currentIndex().column())));
    DataWork([&] {
        if (!target.IsNull())
            data->GotoBookmark(target);
    });
    FSyncing = false;
    FollowDataSet();
    // The record could not be left: the highlight stays with it, where typing goes.
    if (data->Active() && data->CurrentIndex() != row)
        HoldSelection();
}

// Selects only the current cell, or its whole row under row selection. Skipped in multi-select,
// where the view selects nothing.
void TZarnDBGrid::SelectCurrent()
{
    if ((FOptions & dgMultiSelect) || !selectionModel() || !currentIndex().isValid())
        return;
    selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect |
                                                 (selectionBehavior() == SelectRows ? QItemSelectionModel::Rows
                                                                                    : QItemSelectionModel::NoUpdate));
}

// Selects now and once more after the pending events have run, because the view's own press
// handling comes after this and would move the selection. Until then setSelection refuses every
// other selection.
void TZarnDBGrid::HoldSelection()
{
    SelectCurrent();
    if (FSelectionHeld)
        return;
    FSelectionHeld = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FSelectionHeld = false;
            SelectCurrent();
        },
        Qt::QueuedConnection);
}

void TZarnDBGrid::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // While a selection is held, any rectangle the view asks for is replaced by the current cell.
    if (FSelectionHeld) {
        SelectCurrent();
        return;
    }
    QTableView::setSelection(rect, command);
}

bool TZarnDBGrid::DataWork(const std::function<void()> &work)
{
    // Returns what the hook or zarn::Guarded returns; keyPressEvent treats false as "not done".
    if (OnDataWork)
        return OnDataWork(work);
    return zarn::Guarded(work);
}

void TZarnDBGrid::CommitCellEditor()
{
    auto *delegate = dynamic_cast<TZarnGridDelegate *>(itemDelegate());
    QWidget *editor = delegate ? delegate->OpenEditor() : nullptr;
    // Acts only when the view is in its editing state and an editor is open. The value is
    // committed before the editor is closed.
    if (state() != QAbstractItemView::EditingState || !editor)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QString TZarnDBGrid::IndicatorMark(int row) const
{
    zarn::TDataSet *data = DataSet();
    // A pending record shows "*" while it is being inserted and "I" while it is being edited. This
    // takes precedence over the ">" of the current row.
    if (data && data->Active() && data->IsPendingRow(row))
        return data->State() == zarn::dsInsert ? QStringLiteral("*") : QStringLiteral("I");
    if (currentIndex().isValid() && currentIndex().row() == row)
        return QStringLiteral(">");
    return QString();
}

void TZarnDBGrid::FollowDataSet()
{
    zarn::TDataSet *data = DataSet();
    // Moves the view to the data set's record. FSyncing stops currentChanged from sending the move
    // back. The column is kept; with no current cell, column 0 is used.
    if (FSyncing || !data || !data->Active() || !model())
        return;
    int row = data->CurrentIndex();
    if (row < 0 || row >= model()->rowCount() || row == currentIndex().row())
        return;
    FSyncing = true;
    setCurrentIndex(model()->index(row, qMax(0, currentIndex().column())));
    FSyncing = false;
}

// POS is in the grid's own coordinates. X 0 is the indicator column and Y 0 is the title row; data
// cells are counted from 1. Example: the cell at row 2, column 3 of the model gives {4, 3}. The
// corner gives {0, 0}. A point on no section gives an empty coordinate.
TGridCoord TZarnDBGrid::MouseCoord(const QPoint &pos) const
{
    const QHeaderView *hh = horizontalHeader();
    const QHeaderView *vh = verticalHeader();
    QRect vp = viewport()->geometry();
    bool titles = !hh->isHidden();
    bool indicator = !vh->isHidden();
    if (titles && indicator && QRect(vh->x(), hh->y(), vh->width(), hh->height()).contains(pos))
        return {0, 0};
    if (titles && hh->geometry().contains(pos)) {
        int col = hh->logicalIndexAt(pos.x() - hh->x());
        return col < 0 ? TGridCoord{} : TGridCoord{col + 1, 0};
    }
    if (indicator && vh->geometry().contains(pos)) {
        int row = vh->logicalIndexAt(pos.y() - vh->y());
        return row < 0 ? TGridCoord{} : TGridCoord{0, row + 1};
    }
    if (vp.contains(pos)) {
        QPoint p = pos - vp.topLeft();
        int col = columnAt(p.x());
        int row = rowAt(p.y());
        if (col >= 0 && row >= 0)
            return {col + 1, row + 1};
    }
    return {};
}

void TZarnDBGrid::MoveBy(int distance)
{
    // With a data set the record moves and the view follows it. An inactive data set moves
    // nothing.
    if (zarn::TDataSet *data = DataSet()) {
        if (data->Active())
            DataWork([&] { data->MoveBy(distance); });
        FollowDataSet();
        return;
    }
    if (!model() || model()->rowCount() == 0)
        return;
    QModelIndex cur = currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    int col = cur.isValid() ? cur.column() : 0;
    // Without a data set the row is clamped. Example: 10 rows, row 8, distance 5 gives row 9.
    row = qBound(0, row + distance, model()->rowCount() - 1);
    setCurrentIndex(model()->index(row, col));
}

void TZarnDBGrid::RightButtonDown(QMouseEvent *event, QWidget *from, const std::function<void()> &base)
{
    QPoint p = from->mapTo(this, event->position().toPoint());
    // Under row select, a press on the indicator selects whole rows; anywhere else selects cells
    // with editing on.
    if (FRowSelect) {
        if (MouseCoord(p).X == 0) {
            FOptions |= dgRowSelect;
        } else {
            FOptions &= ~TGridOptions(dgRowSelect);
            FOptions |= dgEditing;
        }
        ApplyOptions();
    }
    // The view's own press handling runs only after the options are set, so that it selects by the
    // mode just chosen.
    base();
    if (!FHasPopup)
        return;
    TGridCoord c = MouseCoord(p);
    QMenu *menu = nullptr;
    // The corner {0, 0} opens no menu. A title press can first move the current cell to that
    // column and select the column when PopupMoveColumn is set.
    if (c.X == 0) {
        if (c.Y != 0)
            menu = FPopupIndicator;
    } else if (c.Y == 0) {
        if (PopupMoveColumn && model()) {
            int row = currentIndex().isValid() ? currentIndex().row() : 0;
            if (row < model()->rowCount())
                setCurrentIndex(model()->index(row, c.X - 1));
            selectColumn(c.X - 1);
        }
        menu = FPopupTitle;
    } else {
        menu = FPopupData;
    }
    // Not modal: the menu opens at the press and this method returns at once.
    if (menu)
        menu->popup(event->globalPosition().toPoint());
}

void TZarnDBGrid::LeftButtonDown(QMouseEvent *event, QWidget *from, const std::function<void()> &base)
{
    QPoint p = from->mapTo(this, event->position().toPoint());
    if (FRowSelect) {
        FOptions &= ~TGridOptions(dgRowSelect);
        FOptions |= dgEditing;
        ApplyOptions();
    }
    // The pressed row's record, taken before the press can drop a new record above it.
    const TGridCoord c = MouseCoord(p);
    zarn::TDataSet *data = DataSet();
    // The bookmark is taken before base(), because the press can drop a new record and shift the
    // rows; the record is then looked up again by bookmark.
    const zarn::TBookmark pressed =
        data && data->Active() && c.Y > 0 ? data->BookmarkAt(c.Y - 1) : zarn::TBookmark();
    base();
    // A press on an indicator cell makes its record current (the view selects no row by itself
    // while it selects single cells).
    if (c.X == 0 && c.Y > 0 && !pressed.IsNull() && data->Active() && model()) {
        const int row = data->IndexOfBookmark(pressed);
        if (row >= 0 && row < model()->rowCount() && row != currentIndex().row())
            setCurrentIndex(model()->index(row, qMax(0, currentIndex().column())));
    }
    if ((FOptions & dgMultiSelect) && c.X == 0 && c.Y > 0 && !pressed.IsNull())
        IndicatorSelect(data->IndexOfBookmark(pressed), event->modifiers());
    // dmeRecord drags from any row cell including the indicator; dmeIndicator only from the
    // indicator column. Title presses never drag.
    if (FDragMode != dmeRecord && FDragMode != dmeIndicator)
        return;
    if (c.Y == 0 || (FDragMode == dmeIndicator && c.X > 0))
        return;
    // Whole-row selection is switched on for the drag so that the dragged record shows as a row.
    if (FRowSelect) {
        FOptions |= dgRowSelect;
        ApplyOptions();
    }
    StartRecordDrag();
}

void TZarnDBGrid::IndicatorSelect(int row, Qt::KeyboardModifiers modifiers)
{
    zarn::TDataSet *data = DataSet();
    // The press has made the record current, unless leaving a pending record failed.
    if (!data || !data->Active() || row < 0 || data->CurrentIndex() != row)
        return;
    const zarn::TBookmark bookmark = data->GetBookmark();
    // Only Ctrl with no Shift or Alt toggles the record. Any other combination, such as a plain
    // press or Ctrl+Shift, picks this record alone.
    if ((modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier)
        FSelectedRows->Toggle(data, bookmark);
    else
        FSelectedRows->SelectOnly(bookmark);
    SelectionChanged();
}

void TZarnDBGrid::DeleteRecords()
{
    zarn::TDataSet *data = DataSet();
    if (!data || !data->Active() || data->CurrentIndex() < 0)
        return;
    // Records that cannot be stored back say why, as pasting and duplicating do.
    if (FReadOnly) {
        const QString why = data->ModifyRefusal();
        if (!why.isEmpty())
            throw zarn::EZarnError(why);
        return;
    }
    // An unchanged new record is discarded without asking.
    if (data->State() == zarn::dsInsert && !data->Modified()) {
        data->Cancel();
        return;
    }
    const bool many = (FOptions & dgMultiSelect) && !FSelectedRows->IsEmpty();
    if (!zarn::TPrompt::Instance().YesNo(QStringLiteral("確認"),
                                         many ? QStringLiteral("選択したすべてのレコードを削除しますか?")
                                              : QStringLiteral("レコードを削除しますか?")))
        return;
    if (!many) {
        data->Delete();
        return;
    }
    // Each deleted record leaves the list; a failure keeps the rest selected.
    const QList<zarn::TBookmark> items = FSelectedRows->Items();
    for (const zarn::TBookmark &bookmark : items) {
        if (!data->BookmarkValid(bookmark))
            continue;
        data->GotoBookmark(bookmark);
        data->Delete();
    }
    FollowDataSet();
}

void TZarnDBGrid::StartRecordDrag()
{
    if (OnStartDrag)
        OnStartDrag(this);
    // OnStartDrag runs in both cases. QDrag::exec blocks until the drop ends.
    if (DragRunner()) {
        DragRunner()(this);
        return;
    }
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(RecordMime), QByteArray::number(quintptr(this)));
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

bool TZarnDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Presses on the header viewports and on the corner are taken over. base() sends the same
    // event to the widget again with FForwarding set to it, so this filter lets that second pass
    // through to the widget's own handling instead of calling itself without end.
    if (event->type() == QEvent::MouseButtonPress && watched != FForwarding &&
        (watched == horizontalHeader()->viewport() || watched == verticalHeader()->viewport() ||
         watched == FCorner)) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        auto base = [&] {
            FForwarding = watched;
            QCoreApplication::sendEvent(watched, event);
            FForwarding = nullptr;
        };
        if (me->button() == Qt::RightButton) {
            RightButtonDown(me, widget, base);
            return true;
        }
        if (me->button() == Qt::LeftButton) {
            LeftButtonDown(me, widget, base);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void TZarnDBGrid::mousePressEvent(QMouseEvent *event)
{
    // Presses in the cell area take the same path as header presses, with the view's own press
    // handler as base. Other buttons get the default handling.
    if (event->button() == Qt::RightButton)
        RightButtonDown(event, viewport(), [&] { QTableView::mousePressEvent(event); });
    else if (event->button() == Qt::LeftButton)
        LeftButtonDown(event, viewport(), [&] { QTableView::mousePressEvent(event); });
    else
        QTableView::mousePressEvent(event);
}

void TZarnDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    // The column comes from the release position, in viewport coordinates, after the view has
    // handled the release.
    if (event->button() == Qt::LeftButton && OnCellClick) {
        QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            OnCellClick(this, index.column());
    }
}

void TZarnDBGrid::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (FRowSelect && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        FOptions &= ~TGridOptions(dgRowSelect);
        FOptions |= dgEditing;
        ApplyOptions();
    }
    // When KEY is 0 after the hook, the key is consumed. A different non-zero key is passed on to
    // the view as a changed event.
    if (OnKeyDown) {
        OnKeyDown(this, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    // The data grid's own keys: Esc discards the pending record's changes, Ctrl+Delete deletes.
    const Qt::KeyboardModifiers state =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    zarn::TDataSet *data = DataSet();
    // Esc cancels a pending record; without one it goes to the view.
    if (key == Qt::Key_Escape && state == Qt::NoModifier && data &&
        (data->State() == zarn::dsEdit || data->State() == zarn::dsInsert)) {
        DataWork([data] { data->Cancel(); });
        FollowDataSet();
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete && state == Qt::ControlModifier) {
        // Inside DataWork, so an error thrown by DeleteRecords, such as a read-only refusal, is
        // handled there.
        DataWork([this] { DeleteRecords(); });
        event->accept();
        return;
    }
    // Ctrl+End goes to the last record of the whole result, not of the records read so far.
    if (key == Qt::Key_End && state == Qt::ControlModifier && data && data->Active() && !data->AllFetched()) {
        // The hook can refuse by setting DONE to false. Without a hook, RecordCount is called
        // inside DataWork, and a failure there keeps the key from moving.
        bool done = true;
        if (OnFetchAll)
            OnFetchAll(this, done);
        else
            done = DataWork([data] { data->RecordCount(); });
        if (!done) {
            event->accept();
            return;
        }
    }
    if (key != event->key()) {
        // The new event keeps the type and modifiers of the original but carries the changed key.
        // Its accepted state is copied back to the original.
        QKeyEvent changed(event->type(), key, event->modifiers());
        QTableView::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
        return;
    }
    QTableView::keyPressEvent(event);
}

void TZarnDBGrid::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    // A smooth wheel or a touchpad sends parts of a notch: they add up to notches of 120, and a
    // turn the other way starts afresh.
    if (event->phase() == Qt::ScrollBegin || (FWheelAngle > 0) != (dy > 0))
        FWheelAngle = 0;
    FWheelAngle += dy;
    const int notches = FWheelAngle / WheelNotch;
    FWheelAngle -= notches * WheelNotch;
    const TWheelEvent &handler = dy > 0 ? OnMouseWheelUp : OnMouseWheelDown;
    // Each notch is offered to the hook first; a notch the hook does not handle moves one record.
    for (int i = 0; i < qAbs(notches); ++i) {
        bool handled = false;
        if (handler)
            handler(this, event->modifiers(), event->position().toPoint(), handled);
        if (!handled)
            MoveBy(dy > 0 ? -1 : 1);
    }
    event->accept();
}

void TZarnDBGrid::verticalScrollbarValueChanged(int value)
{
    // The scroll bar at its end reads records for about one drag's time rather than one batch,
    // so that a few drags reach the end of a large result.
    auto *records = qobject_cast<zarn::TDataSetModel *>(model());
    // The batch is raised to 2048 and reading goes on until the result is complete or 60 ms have
    // passed. The old batch is restored afterwards.
    if (records && value == verticalScrollBar()->maximum() && records->canFetchMore(QModelIndex())) {
        const int batch = records->FetchBatch();
        records->SetFetchBatch(ScrollFetchBatch);
        QElapsedTimer spent;
        spent.start();
        {
            // The view takes the records read in one insertion.
            zarn::TControlsDisabled hold(records->DataSet());
            do
                records->fetchMore(QModelIndex());
            while (records->canFetchMore(QModelIndex()) && spent.elapsed() < ScrollFetchMs);
        }
        records->SetFetchBatch(batch);
    }
    QTableView::verticalScrollbarValueChanged(value);
}

bool TZarnDBGrid::DoDragOver(QObject *source, const QPoint &pos)
{
    // By default a drop is allowed over any row, indicator cells included, but not over the titles
    // or outside the cells; the hook can change this.
    bool accept = MouseCoord(pos).Y > 0;
    if (OnDragOver)
        OnDragOver(this, source, pos.x(), pos.y(), accept);
    return accept;
}

void TZarnDBGrid::DoDragDrop(QObject *source, const QPoint &pos)
{
    int row = MouseCoord(pos).Y;
    // FCurRow is the 1-based row of the focused cell, set while it is painted. Example: current
    // row 3, drop on row 6: offset is 3; after jumping, FCurRow is 6 and the hook gets -3, the
    // distance back to the dragged record.
    int offset = row - FCurRow;
    TDragItems items;
    TDropStatus status;
    bool jump = DropJump && model() && model()->columnCount() > 0;
    auto jumpThere = [&] {
        MoveBy(offset);
        setFocus();
        FCurRow = row;
        offset = -offset;
    };
    if (source != this) {
        status = dsOtherObj;
        if (jump)
            jumpThere();
    } else if (offset == 0) {
        status = dsThisRec;
    } else {
        status = dsOtherRec;
        if (jump) {
            // The dragged record's values are collected before the jump, while it is still
            // current: the data set's fields, or the model's edit values of the current row
            // without a data set. Drops from other objects carry no values.
            zarn::TDataSet *data = DataSet();
            if (data && data->Active()) {
                for (int f = 0; f < data->FieldCount(); ++f)
                    items.append(data->Fields(f)->Value());
            } else {
                int current = currentIndex().isValid() ? currentIndex().row() : 0;
                for (int c = 0; c < model()->columnCount(); ++c)
                    items.append(model()->data(model()->index(current, c), Qt::EditRole));
            }
            jumpThere();
        }
    }
    if (OnDragDropEx)
        OnDragDropEx(this, source, pos.x(), pos.y(), status, offset, items);
}

namespace
{
QObject *DragSource(QDropEvent *event, TZarnDBGrid *grid)
{
    QObject *source = event->source();
    // A drag reported from the grid's viewport counts as this grid, so DoDragDrop sees it as its
    // own.
    if (source == grid->viewport())
        return grid;
    return source;
}
} // namespace

void TZarnDBGrid::dragEnterEvent(QDragEnterEvent *event)
{
    if (FDragMode == dmeAutomatic) {
        QTableView::dragEnterEvent(event);
        return;
    }
    // Outside the automatic mode every drag is let in; dragMoveEvent decides through DoDragOver.
    event->acceptProposedAction();
}

void TZarnDBGrid::dragMoveEvent(QDragMoveEvent *event)
{
    // MouseCoord works in the grid's coordinates, not the viewport's.
    QPoint pos = viewport()->mapTo(this, event->position().toPoint());
    if (DoDragOver(DragSource(event, this), pos))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TZarnDBGrid::dropEvent(QDropEvent *event)
{
    QPoint pos = viewport()->mapTo(this, event->position().toPoint());
    DoDragDrop(DragSource(event, this), pos);
    event->acceptProposedAction();
}

void TZarnDBGrid::DrawCellHook(QPainter *painter, const QRect &rect, const QModelIndex &index,
                               TGridDrawState state)
{
    // A side effect of painting: DoDragDrop reads FCurRow to find the dragged record.
    if (state & gdFocused)
        FCurRow = index.row() + 1;
    if (OnDrawColumnCell) {
        // Saving and restoring keeps the hook's painter changes from reaching the next cell.
        painter->save();
        OnDrawColumnCell(this, painter, rect, index.column(), index, state);
        painter->restore();
    }
}

void TZarnDBGrid::SectionMoved(int logical, int oldVisual, int newVisual)
{
    Q_UNUSED(logical);
    // moveSection below emits sectionMoved again; FUndoingMove makes that second call return at
    // once.
    if (FUndoingMove)
        return;
    QHeaderView *hh = horizontalHeader();
    FUndoingMove = true;
    // The header move is undone straight away, so visual and logical column orders stay the same
    // and the model's own order is what changes.
    hh->moveSection(newVisual, oldVisual);
    FUndoingMove = false;
    if (!model())
        return;
    // Widths are taken before the move and reordered with the columns, so each column keeps its
    // width. With no active data set the header is put back and nothing else changes.
    QList<int> widths;
    for (int c = 0; c < model()->columnCount(); ++c)
        widths.append(columnWidth(c));
    if (auto *records = qobject_cast<zarn::TDataSetModel *>(model())) {
        if (!records->DataSet() || !records->DataSet()->Active())
            return;
        records->MoveColumn(oldVisual, newVisual);
    } else {
        // moveColumns puts the column before DEST, so a move to the right needs one past the
        // target. Example: 1 to 3 gives a DEST of 4.
        int dest = newVisual > oldVisual ? newVisual + 1 : newVisual;
        if (!model()->moveColumns(QModelIndex(), oldVisual, 1, QModelIndex(), dest))
            return;
    }
    widths.move(oldVisual, newVisual);
    for (int c = 0; c < widths.size(); ++c)
        setColumnWidth(c, widths[c]);
    if (OnColumnMoved)
        OnColumnMoved(this, oldVisual, newVisual);
}
