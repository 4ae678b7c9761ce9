#pragma once
// A grid of text cells addressed by column and row, on QTableWidget. Row 0 is the fixed title row
// (shown as the horizontal header) when FixedRows is 1; the first FixedCols columns are fixed: not
// selectable, not editable, drawn in the button face colour. Cell texts live in the grid.
#include <QFlags>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QTableWidget>
#include <functional>

class QKeyEvent;

namespace zarn
{

enum TStringGridOption {
    goFixedVertLine = 0x1,
    goFixedHorzLine = 0x2,
    goVertLine = 0x4,
    goHorzLine = 0x8,
    goRangeSelect = 0x10,
    goColSizing = 0x20,
    goColMoving = 0x40,
    goEditing = 0x80,
};
Q_DECLARE_FLAGS(TStringGridOptions, TStringGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringGridOptions)

// A cell range, inclusive on every side.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = -1;
    int Bottom = -1;
};

// How a cell is being drawn.
struct TCellDrawState {
    bool Selected = false;
    bool Focused = false; // the current cell
    bool Fixed = false;
};

// The character a key event types, as the program's key-press handlers see it: Enter types "\r",
// Ctrl+Enter a line feed "\n"; keys that type nothing give an empty text.
QString KeyPressText(const QKeyEvent *e);

class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);
    ~TStringGrid() override;

    // ---- Size. Counts include the fixed row and columns; a grid keeps at least one row below
    // its fixed row.
    int ColCount() const { return columnCount(); }
    void SetColCount(int count);
    int RowCount() const { return rowCount() + FFixedRows; }
    void SetRowCount(int count);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int count); // 0 or 1
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int count);

    // ---- Cells. Out-of-range cells read empty and ignore writes.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);

    // ---- Current cell and selection.
    int Col() const;
    int Row() const;
    // Makes (COL, ROW) the current cell, selecting it alone.
    void FocusCell(int col, int row);
    void SetCol(int col) { FocusCell(col, Row()); }
    void SetRow(int row) { FocusCell(Col(), row); }
    // The selected range (the current cell alone when nothing else is selected).
    TGridRect Selection() const;
    void SetSelection(const TGridRect &rect);

    // ---- Look.
    TStringGridOptions Options() const { return FOptions; }
    void SetOptions(TStringGridOptions options);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    // The first scrollable column in view. With fixed columns the grid scrolls sideways by leaving
    // out the scrollable columns before it, so the fixed columns stay in place.
    int LeftCol() const { return FFixedCols > 0 ? FLeftCol : columnAt(0); }
    void SetLeftCol(int col);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int height);

    // ---- The in-place cell editor.
    bool EditorMode() const { return FEditor != nullptr; }
    // On: opens the cell editor on the current cell when the grid has the focus and the cell may
    // be edited; off: closes it, keeping its text in the cell.
    void SetEditorMode(bool on);
    QWidget *InplaceEditor() const { return FEditor; }

    // ---- Geometry. The rectangle of a cell in the grid's own coordinates, clipped to the part in
    // view (empty when none is); CellRectFull is unclipped.
    QRect CellRect(int col, int row) const;
    QRect CellRectFull(int col, int row) const;

    // ---- Events for the owner, each called at the point its name says. Setting KEY to 0 or
    // emptying TEXT consumes the key.
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyUp;
    std::function<void(QObject *sender, QString &text)> OnKeyPress;
    // The cell editor changed the text of (COL, ROW); the cell already holds VALUE.
    std::function<void(QObject *sender, int col, int row, const QString &value)> OnSetEditText;
    // The current cell is about to move to (COL, ROW); clearing CANSELECT refuses the move.
    std::function<void(QObject *sender, int col, int row, bool &canSelect)> OnSelectCell;
    std::function<void(QObject *sender)> OnEnter;
    std::function<void(QObject *sender)> OnExit;
    std::function<void(QObject *sender)> OnTopLeftChanged;

    // Draws one cell as the grid does by default (the delegate's painting).
    void DefaultDrawCell(QPainter &painter, int col, int row, const QRect &rect, TCellDrawState state,
                         bool withText = true);

protected:
    // Hooks for derived grids; each base implementation does the grid's own step.
    virtual bool CanEditShow() const;
    virtual void DrawCell(QPainter &painter, int col, int row, const QRect &rect, TCellDrawState state);
    // Asked before the current cell moves to (COL, ROW) (keys, mouse, FocusCell); the base asks
    // OnSelectCell. False keeps the current cell.
    virtual bool SelectCell(int col, int row);
    // The current cell has moved to (COL, ROW).
    virtual void CurrentCellChanged(int col, int row);
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void TopLeftChanged();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    // Key down: the base calls OnKeyDown; when KEY stays non-zero the grid moves the selection.
    virtual void KeyDown(int &key, Qt::KeyboardModifiers shift);
    virtual void KeyUp(int &key, Qt::KeyboardModifiers shift);
    virtual void KeyPress(QString &text);
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos);
    virtual void MouseMove(Qt::KeyboardModifiers shift, const QPoint &pos);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos);
    // The focus came into the grid from outside / is leaving it for NEXT (null when unknown).
    virtual void DoEnter();
    virtual void DoExit(QWidget *next);
    // The cell (COL, ROW) under POS in grid coordinates; false outside every cell.
    bool MouseToCell(const QPoint &pos, int &col, int &row) const;
    // Repaints one cell.
    void InvalidateCell(int col, int row);

    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    // Typing jumps to no matching cell: typed keys are the owner's or the cell editor's.
    void keyboardSearch(const QString &) override {}
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TStringGridDelegate;
    void FillItems();
    void ApplyItemFlags(QTableWidgetItem *item, int col) const;
    void ApplyOptions();
    void FocusChanged(QWidget *old, QWidget *now);
    bool Contains(const QWidget *w) const;
    // Called by the delegate for every key that reaches the cell editor; true consumes it.
    bool EditorKey(QKeyEvent *e);
    void EditorTextEdited(const QString &text);

    void SyncHorzScrollBar();

    int FFixedRows = 1;
    int FFixedCols = 0;
    int FLeftCol = 0;               // with fixed columns: the first scrollable column shown
    QHash<int, int> FLeftOutWidths; // widths of the scrollable columns left out before it
    bool FHorzScrolling = false;    // the view itself is moving the horizontal scroll bar
    int FDefaultRowHeight = 24;
    TStringGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
    QPointer<QWidget> FEditor;
    const QKeyEvent *FGridKey = nullptr; // the key the grid is handling (and may pass to a new editor)
};

} // namespace zarn
