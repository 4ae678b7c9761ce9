#pragma once
// A string grid that lays a registered control over its current cell. Every other cell is drawn
// by the grid: a tick for check box cells holding "1", a button face for push buttons, else the
// text. The values stay in the cell texts; the owner keeps a control's edits itself.
#include "platform/ui/StringGrid.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TCtrlGrid;

// A registration as passed to and read from the list. Patterns: 0 or more is that index, -1 every
// index, -2 the last, -3 the one before the last, and so on.
struct TCtrlGridCtrl {
    int Col = 0;
    int Row = 0;
    QWidget *Control = nullptr;
    QString Text; // default text, used when the control is entered on an empty cell
};

// One registration as the list keeps it.
struct TCtrlGridItem {
    int FCol = 0;
    int FRow = 0;
    QPointer<QWidget> FControl;
    QString FText;
};

// The registrations of a grid, in registration order; the first match of a cell wins.
class TCtrlGridCtrls
{
public:
    explicit TCtrlGridCtrls(TCtrlGrid *grid) : FGrid(grid) {}
    ~TCtrlGridCtrls() { Clear(); }
    TCtrlGridCtrls(const TCtrlGridCtrls &) = delete;
    TCtrlGridCtrls &operator=(const TCtrlGridCtrls &) = delete;

    // Registers CTRL for the cells matching (ACOL, AROW) with the default TEXT; hides CTRL and
    // routes its keys and focus loss through the grid. Returns the registration's index.
    int Add(int aCol, int aRow, QWidget *ctrl, const QString &text);
    int Count() const { return int(FItems.size()); }
    TCtrlGridCtrl Items(int index) const;
    void Clear();

    std::function<void(TCtrlGridCtrls *sender)> OnChange;

private:
    friend class TCtrlGrid;
    QList<TCtrlGridItem *> FItems;
    TCtrlGrid *FGrid;
};

class TCtrlGrid : public zarn::TStringGrid
{
    Q_OBJECT
public:
    // After a control is laid over a cell, with the text loaded into it.
    using TCtrlGridShowEvent = std::function<void(QObject *sender, QWidget *ctrl, const QString &text)>;
    // Before the current control is taken away, with the text read back from it.
    using TCtrlGridHideEvent =
        std::function<void(QObject *sender, int aCol, int aRow, QWidget *ctrl, QString &text)>;

    explicit TCtrlGrid(QWidget *parent = nullptr);
    ~TCtrlGrid() override;

    TCtrlGridCtrls &Ctrls() { return *FCtrls; }
    bool ShowControls() const { return FShowControls; }
    void SetShowControls(bool value);
    // The texts of row 0 and of column 0.
    QStringList ColTitles() const;
    void SetColTitles(const QStringList &titles);
    QStringList RowTitles() const;
    void SetRowTitles(const QStringList &titles);
    // The control now laid over a cell, or null, and that cell.
    QWidget *CurrentControl() const { return FCurCtrl; }
    int CtrlCol() const { return FCtrlCol; }
    int CtrlRow() const { return FCtrlRow; }

    int FindIndex(int aCol, int aRow) const;
    QWidget *FindCtrl(int aCol, int aRow) const;
    QString GetItemText(int aCol, int aRow) const;

    TCtrlGridShowEvent OnControlShow;
    TCtrlGridHideEvent OnControlHide;

protected:
    bool CanEditShow() const override;
    void DrawCell(QPainter &painter, int col, int row, const QRect &rect,
                  zarn::TCellDrawState state) override;
    void CurrentCellChanged(int col, int row) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;
    void TopLeftChanged() override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
    void KeyUp(int &key, Qt::KeyboardModifiers shift) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos) override;
    void MouseMove(Qt::KeyboardModifiers shift, const QPoint &pos) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos) override;
    void DoEnter() override;
    void DoExit(QWidget *next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    friend class TCtrlGridCtrls;
    void UpdateControl(int aCol, int aRow);
    void HideControl();
    void ShowControl(int aCol, int aRow);
    bool IsCellShown(int aCol, int aRow) const;
    bool CanShowCtrl(int aCol, int aRow) const;
    void PlaceControl(int aCol, int aRow);
    void DrawButtonCell(QPainter &painter, int aCol, int aRow, const QRect &cell, bool focused, bool down);
    void CtrlsChanged();
    void EnterControl(); // Enter on the current cell
    void CtrlKeyPress(QWidget *sender, QKeyEvent *e, bool &consumed);
    bool FCtrlKeyOwn = false; // a key is being handed to the hosted control's own handling
    void CtrlExit(QWidget *sender);
    void ClickControl(QWidget *ctrl);
    static bool Matches(int pattern, int index, int count);

    QPointer<QWidget> FCurCtrl;
    int FCtrlCol = -1;
    int FCtrlRow = -1;
    bool FBtnTracking = false;
    bool FBtnDown = false;
    bool FSpaceDown = false;
    TCtrlGridCtrls *FCtrls;
    bool FShowControls = true;
    bool FInternalFocus = false; // the grid takes the focus back from a control it hides
};

// The text shown by CTRL (a combo box's current text, a check box cell's "1"/"0", an edit's text).
QString CtrlGridControlText(const QWidget *ctrl);
