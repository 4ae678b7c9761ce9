#pragma once
#include <QList>
#include <QPointer>
#include <QTableView>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

#include <QMenu>

namespace zarn
{
class TDataSet;
class TRecordSelection;
} // namespace zarn

// How record dragging starts.
enum TDragModeEx : uint8_t { dmeManual, dmeAutomatic, dmeRecord, dmeIndicator };
// What was dropped on the grid.
enum TDropStatus : uint8_t { dsOtherObj, dsThisRec, dsOtherRec };
// The field values of a dragged record, in field order.
using TDragItems = QList<QVariant>;

// Grid options the program switches.
enum TGridOption { dgEditing = 0x1, dgRowSelect = 0x2, dgMultiSelect = 0x4, dgAlwaysShowSelection = 0x8 };
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// Drawing state of one cell.
enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// A cell in grid coordinates: row 0 is the title row, column 0 the indicator column; -1, -1
// outside every cell.
struct TGridCoord {
    int X = -1;
    int Y = -1;
};

// The result data grid: a table view over a record model (column k shows field k) with a popup
// menu per area, switching between row selection and cell editing, and record dragging.
class TZarnDBGrid : public QTableView
{
    Q_OBJECT
public:
    using TDragOverEvent = std::function<void(QObject *sender, QObject *source, int x, int y, bool &accept)>;
    using TDragDropExEvent = std::function<void(QObject *sender, QObject *source, int x, int y,
                                                TDropStatus status, int offset, const TDragItems &items)>;
    using TDrawColumnCellEvent =
        std::function<void(QObject *sender, QPainter *canvas, const QRect &rect, int dataCol,
                           const QModelIndex &index, TGridDrawState state)>;
    using TKeyEvent = std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)>;
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TMovedEvent = std::function<void(QObject *sender, int fromIndex, int toIndex)>;
    using TWheelEvent = std::function<void(QObject *sender, Qt::KeyboardModifiers shift,
                                           const QPoint &mousePos, bool &handled)>;
    using TFetchAllEvent = std::function<void(QObject *sender, bool &done)>;

    explicit TZarnDBGrid(QWidget *parent = nullptr);
    ~TZarnDBGrid() override;

    TDragModeEx DragMode() const { return FDragMode; }
    void SetDragMode(TDragModeEx value);
    QMenu *PopupTitle() const { return FPopupTitle; }
    QMenu *PopupData() const { return FPopupData; }
    QMenu *PopupIndicator() const { return FPopupIndicator; }
    void SetPopupTitle(QMenu *menu);
    void SetPopupData(QMenu *menu);
    void SetPopupIndicator(QMenu *menu);
    bool PopupMoveColumn = false;
    bool DropJump = false;
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool value);

    TGridOptions Options() const { return FOptions; }
    // Clearing dgMultiSelect empties the selected records.
    void SetOptions(TGridOptions options);
    // The selected records (bookmarks of the data set, in record order). While dgMultiSelect is
    // set, Ctrl+click on a record's indicator cell adds or removes the record, a plain click there
    // selects it alone, the selected records are drawn selected and no cell is edited. Deleted
    // records leave the list; closing or reopening the data set empties it.
    zarn::TRecordSelection &SelectedRows() const { return *FSelectedRows; }
    // Repaints after the selected records were changed from outside.
    void SelectionChanged();
    // Whether record ROW (0-based) is drawn selected by the multi-row selection.
    bool RowSelected(int row) const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Puts the text of an open cell editor into its field, as leaving the cell does.
    void CommitCellEditor();
    // The indicator cell's mark for record ROW: "I" for the record being edited, "*" for a new
    // record being entered, ">" for the current record, empty for the others.
    QString IndicatorMark(int row) const;
    void SetTitleFont(const QFont &font);

    // Own events, called after the grid's own step.
    TDragOverEvent OnDragOver;
    TDragDropExEvent OnDragDropEx;
    TDrawColumnCellEvent OnDrawColumnCell;
    TKeyEvent OnKeyDown;
    // Events of the base grid.
    std::function<void(QObject *sender, int column)> OnCellClick;
    TNotifyEvent OnColEnter;
    TMovedEvent OnColumnMoved;
    TWheelEvent OnMouseWheelUp;
    TWheelEvent OnMouseWheelDown;
    TNotifyEvent OnStartDrag;
    // Reads the rest of the data set before Ctrl+End moves to its last record; DONE false (STOP,
    // an error) leaves the current cell where it is. Unassigned, the grid reads the rest itself.
    TFetchAllEvent OnFetchAll;
    // Runs the grid's own work on the data set (leaving a record stores it, Esc, Ctrl+Delete, the
    // wheel) and reports its failure; returns false when the work raised. Unassigned, the failure
    // shows in the error box.
    std::function<bool(const std::function<void()> &work)> OnDataWork;

    // The cell under POS, in the grid's own coordinates.
    TGridCoord MouseCoord(const QPoint &pos) const;
    // Moves the current record by DISTANCE records (within the first and last).
    void MoveBy(int distance);
    // Drop handling for SOURCE at POS (the grid's coordinates); called by the drop event.
    void DoDragDrop(QObject *source, const QPoint &pos);
    // Whether a drag from SOURCE may end at POS (the grid's coordinates).
    bool DoDragOver(QObject *source, const QPoint &pos);

    // The data set behind a record model, or null. The view's current row follows the data set's
    // current record when events are next processed, and moving the row moves the record.
    zarn::TDataSet *DataSet() const;
    // Puts the view's current row on the data set's current record now.
    void FollowDataSet();
    // The grid's own Ctrl+Delete: after a confirmation, deletes the selected records (while
    // dgMultiSelect is set and some are selected), else the current one. An unchanged new record
    // is discarded without asking.
    void DeleteRecords();

    bool HasPopup() const { return FHasPopup; }
    int CurRow() const { return FCurRow; }
    // Replaces the real drag loop (tests).
    static void SetDragRunner(std::function<void(TZarnDBGrid *)> runner);

    void setModel(QAbstractItemModel *model) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void verticalScrollbarValueChanged(int value) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;

private:
    friend class TZarnGridDelegate;
    void RightButtonDown(QMouseEvent *event, QWidget *from, const std::function<void()> &base);
    void LeftButtonDown(QMouseEvent *event, QWidget *from, const std::function<void()> &base);
    void UpdatePopupState();
    void WatchPopup(QMenu *menu);
    void ApplyOptions();
    void StartRecordDrag();
    void DrawCellHook(QPainter *painter, const QRect &rect, const QModelIndex &index, TGridDrawState state);
    void SectionMoved(int logical, int oldVisual, int newVisual);
    int DataSetRow() const;
    void FollowCurrentRow(int row);
    void IndicatorSelect(int row, Qt::KeyboardModifiers modifiers);
    bool DataWork(const std::function<void()> &work);
    // Draws the current cell (or row) alone selected.
    void SelectCurrent();
    // Keeps the selection on the current cell until the events now queued have run: a move the
    // data set refused (its pending record could not be stored) selects nothing else meanwhile.
    void HoldSelection();
    bool FSelectionHeld = false;

    TDragModeEx FDragMode = dmeRecord;
    QPointer<QMenu> FPopupTitle;
    QPointer<QMenu> FPopupData;
    QPointer<QMenu> FPopupIndicator;
    bool FHasPopup = false;
    bool FRowSelect = false;
    bool FReadOnly = false;
    int FCurRow = 1;
    TGridOptions FOptions = dgEditing | dgAlwaysShowSelection;
    QWidget *FCorner = nullptr;
    QObject *FForwarding = nullptr;
    bool FUndoingMove = false;
    bool FSyncing = false;
    bool FFollowQueued = false;
    int FWheelAngle = 0; // wheel angle not yet a whole notch
    QPointer<zarn::TDataSet> FLinkedDataSet;
    std::unique_ptr<zarn::TRecordSelection> FSelectedRows;
};
