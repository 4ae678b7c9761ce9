/*
 * Lays one registered widget at a time over the grid's current cell and moves it as the selection,
 * scroll position, cell sizes or focus change. TCtrlGridCtrls holds the registrations, each a
 * column and row pattern with a control and a default text, and FindIndex takes the first that
 * matches a cell. UpdateControl hides the current control, handing its read-back text to
 * OnControlHide, then shows the one for the cell and loads the cell text into it; while a control
 * is shown the grid's inline editor mode is off. Enter, Space and mouse presses on the cell become
 * clicks or focus moves into the control. The grid filters each control's events, so Enter and
 * Escape there return the focus to the grid.
 */
#include "controls/CtrlGrid.h"

#include "controls/CkBoxCel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTextEdit>

namespace
{

// Stops a key event that a hosted control passes on from reaching the control's parents.
class TKeySwallow : public QObject
{
public:
    // A null target installs nothing. With a target, only the one event passed in is dropped
    // there, for as long as this object lives.
    TKeySwallow(QWidget *target, const QEvent *event) : FTarget(target), FEvent(event)
    {
        if (target)
            target->installEventFilter(this);
    }
    ~TKeySwallow() override
    {
        if (FTarget)
            FTarget->removeEventFilter(this);
    }
    // Events are matched by address, so every other event on the target passes through untouched.
    bool eventFilter(QObject *, QEvent *e) override { return e == FEvent; }

private:
    // A QPointer, so the destructor skips removeEventFilter when the target was destroyed in the
    // meantime.
    QPointer<QWidget> FTarget;
    const QEvent *FEvent;
};

bool IsCheckCell(const QWidget *w)
{
    return qobject_cast<const TCheckBoxCell *>(w) != nullptr;
}
bool IsPushButton(const QWidget *w)
{
    return qobject_cast<const QPushButton *>(w) != nullptr;
}

// The window text of a control of the last kind (neither combo box nor push button).
void SetControlText(QWidget *ctrl, const QString &text)
{
    // The edit classes are tested before the "text" property because QPlainTextEdit and QTextEdit
    // carry their text under other property names. A QLineEdit or QLabel takes the property
    // branch, and a widget with neither gets its window title.
    if (auto *c = qobject_cast<TCheckBoxCell *>(ctrl))
        c->SetText(text);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(ctrl))
        p->setPlainText(text);
    else if (auto *t = qobject_cast<QTextEdit *>(ctrl))
        t->setPlainText(text);
    else if (ctrl->metaObject()->indexOfProperty("text") >= 0)
        ctrl->setProperty("text", text);
    else
        ctrl->setWindowTitle(text);
}

// A cell's text into a control: a combo box selects the first item equal to it without regard to
// letter case; a push button gets nothing; any other control takes it as its text.
void LoadControl(QWidget *ctrl, const QString &text)
{
    // MatchFixedString is an exact match that ignores case. With items "Yes" and "No", the text
    // "yes" selects "Yes". An empty text that matches no item clears the selection to -1. Any
    // other unmatched text goes to the edit field, which only an editable combo box shows.
    if (auto *combo = qobject_cast<QComboBox *>(ctrl)) {
        const int i = combo->findText(text, Qt::MatchFixedString);
        if (i >= 0)
            combo->setCurrentIndex(i);
        else if (text.isEmpty())
            combo->setCurrentIndex(-1);
        else
            combo->setEditText(text);
    } else if (!IsPushButton(ctrl)) {
        // A push button's caption is not a cell value, so the cell text never reaches it.
        SetControlText(ctrl, text);
    }
}

} // namespace

// Reads in the same order as SetControlText writes, so a text loaded into a control reads back
// through the same branch. A null control gives an empty string.
QString CtrlGridControlText(const QWidget *ctrl)
{
    if (!ctrl)
        return QString();
    if (auto *combo = qobject_cast<const QComboBox *>(ctrl))
        return combo->currentText();
    if (auto *c = qobject_cast<const TCheckBoxCell *>(ctrl))
        return c->Text();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(ctrl))
        return p->toPlainText();
    if (auto *t = qobject_cast<const QTextEdit *>(ctrl))
        return t->toPlainText();
    if (ctrl->metaObject()->indexOfProperty("text") >= 0)
        return ctrl->property("text").toString();
    return ctrl->windowTitle();
}

// ---- Registrations.

int TCtrlGridCtrls::Add(int aCol, int aRow, QWidget *ctrl, const QString &text)
{
    // The item is owned by the list, and the control is held through a QPointer, so a control
    // destroyed later reads back as null. A null control still takes its pattern, so FindCtrl
    // returns null for those cells and later registrations for them are never reached.
    auto *item = new TCtrlGridItem;
    item->FCol = aCol;
    item->FRow = aRow;
    item->FControl = ctrl;
    if (ctrl) {
        item->FText = text;
        ctrl->hide();
        // The grid sees the control's keys and its focus loss before the control's own handling.
        ctrl->installEventFilter(FGrid);
    }
    // OnChange is set by the grid to CtrlsChanged, which redoes the control over the current cell.
    FItems.append(item);
    if (OnChange)
        OnChange(this);
    // The index is the position in registration order, the same order FindIndex searches.
    return int(FItems.size()) - 1;
}

// Returns a copy; Control is null when the registered widget has been destroyed.
TCtrlGridCtrl TCtrlGridCtrls::Items(int index) const
{
    const TCtrlGridItem *item = FItems.at(index);
    return TCtrlGridCtrl{item->FCol, item->FRow, item->FControl, item->FText};
}

// The controls stay alive; only the grid's event filter and the registrations go.
void TCtrlGridCtrls::Clear()
{
    for (TCtrlGridItem *item : FItems) {
        if (item->FControl)
            item->FControl->removeEventFilter(FGrid);
        delete item;
    }
    FItems.clear();
}

// ---- Grid.

TCtrlGrid::TCtrlGrid(QWidget *parent) : zarn::TStringGrid(parent), FCtrls(new TCtrlGridCtrls(this))
{
    // CanShowCtrl needs goEditing, so without it no control would ever be shown.
    FCtrls->OnChange = [this](TCtrlGridCtrls *) { CtrlsChanged(); };
    SetOptions(Options() | zarn::goEditing);
}

TCtrlGrid::~TCtrlGrid()
{
    // With FCtrls null, FindIndex returns -1 and eventFilter skips the registration scan for any
    // event that arrives while the base grid is destroyed.
    FCurCtrl = nullptr;
    delete FCtrls;
    FCtrls = nullptr;
}

void TCtrlGrid::SetShowControls(bool value)
{
    // Turning it off leaves an already shown control in place; only later UpdateControl calls show
    // none.
    FShowControls = value;
    if (value)
        UpdateControl(Col(), Row());
}

QStringList TCtrlGrid::ColTitles() const
{
    QStringList titles;
    for (int c = 0; c < ColCount(); ++c)
        titles << Cells(c, 0);
    return titles;
}

void TCtrlGrid::SetColTitles(const QStringList &titles)
{
    // Missing titles become empty and extra ones are ignored. With 3 columns and {"A"}, row 0
    // becomes "A", "", "".
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, 0, c < titles.size() ? titles[c] : QString());
}

QStringList TCtrlGrid::RowTitles() const
{
    QStringList titles;
    for (int r = 0; r < RowCount(); ++r)
        titles << Cells(0, r);
    return titles;
}

void TCtrlGrid::SetRowTitles(const QStringList &titles)
{
    for (int r = 0; r < RowCount(); ++r)
        SetCells(0, r, r < titles.size() ? titles[r] : QString());
}

// With count 5: pattern 2 matches only index 2, -1 matches all, -2 gives 5 - 2 + 1 = 4 (the last),
// and -3 gives 3. A pattern below -count - 1, such as -7, yields a negative index and never
// matches.
bool TCtrlGrid::Matches(int pattern, int index, int count)
{
    if (pattern >= 0)
        return index == pattern;
    if (pattern == -1)
        return true;
    return index == count + pattern + 1;
}

int TCtrlGrid::FindIndex(int aCol, int aRow) const
{
    if (!FCtrls)
        return -1;
    // A linear scan; the first registration in list order wins, even over a more specific later
    // one.
    for (int i = 0; i < FCtrls->FItems.size(); ++i) {
        const TCtrlGridItem *item = FCtrls->FItems[i];
        if (Matches(item->FCol, aCol, ColCount()) && Matches(item->FRow, aRow, RowCount()))
            return i;
    }
    return -1;
}

QWidget *TCtrlGrid::FindCtrl(int aCol, int aRow) const
{
    const int i = FindIndex(aCol, aRow);
    return i < 0 ? nullptr : FCtrls->FItems[i]->FControl.data();
}

QString TCtrlGrid::GetItemText(int aCol, int aRow) const
{
    const int i = FindIndex(aCol, aRow);
    return i < 0 ? QString() : FCtrls->FItems[i]->FText;
}

bool TCtrlGrid::CanShowCtrl(int aCol, int aRow) const
{
    // All three must hold: a registration with a live control, the goEditing option and
    // FShowControls.
    return FindCtrl(aCol, aRow) && (Options() & zarn::goEditing) && FShowControls;
}

bool TCtrlGrid::CanEditShow() const
{
    // Keeps the inline editor from opening on a cell that a control covers.
    return zarn::TStringGrid::CanEditShow() && !CanShowCtrl(Col(), Row());
}

// Shown unless cut off at the left or top; a cell cut at the right or bottom still counts.
bool TCtrlGrid::IsCellShown(int aCol, int aRow) const
{
    const QRect r = CellRect(aCol, aRow);
    // An empty CellRect means that no part of the cell is in view.
    if (r.isEmpty())
        return false;
    const QRect full = CellRectFull(aCol, aRow);
    return r.left() == full.left() && r.top() == full.top();
}

void TCtrlGrid::UpdateControl(int aCol, int aRow)
{
    // Hides even when the same control stays on the same cell, so OnControlHide and OnControlShow
    // always come in pairs and the control reloads from the cell.
    HideControl();
    ShowControl(aCol, aRow);
}

void TCtrlGrid::HideControl()
{
    QWidget *ctrl = FCurCtrl;
    if (!ctrl)
        return;
    // The text is read before the control is hidden, while it still holds the user's edit.
    QString text = CtrlGridControlText(ctrl);
    if (OnControlHide)
        OnControlHide(this, FCtrlCol, FCtrlRow, ctrl, text);
    // Cleared before the focus moves, so the focus-out that the control gets, and the grid's
    // DoEnter, find no current control to act on again.
    FCurCtrl = nullptr;
    // Hiding a focused widget would hand the focus to the next one in the window: give it to the
    // grid instead.
    if (ctrl->hasFocus()) {
        FInternalFocus = true;
        setFocus(Qt::OtherFocusReason);
        FInternalFocus = false;
    }
    ctrl->hide();
    // Cells without a control get their inline editor back.
    SetEditorMode(true);
}

void TCtrlGrid::PlaceControl(int aCol, int aRow)
{
    QWidget *ctrl = FCurCtrl;
    if (!ctrl)
        return;
    const QRect r = CellRect(aCol, aRow);
    // Mapped through global coordinates because the control's parent need not be the grid. For a
    // cell of 64x20 at (10,30) in a control parented to the grid, the geometry is (9,29) with size
    // 66x22.
    QPoint p = mapToGlobal(r.topLeft());
    if (ctrl->parentWidget())
        p = ctrl->parentWidget()->mapFromGlobal(p);
    // Over the cell and its grid lines.
    ctrl->setGeometry(p.x() - 1, p.y() - 1, r.width() + 2, r.height() + 2);
}

void TCtrlGrid::ShowControl(int aCol, int aRow)
{
    // A cell cut off at the left or top gets no control and keeps its grid drawing.
    if (!IsCellShown(aCol, aRow) || !CanShowCtrl(aCol, aRow))
        return;
    SetEditorMode(false);
    FCurCtrl = FindCtrl(aCol, aRow);
    QWidget *ctrl = FCurCtrl;
    PlaceControl(aCol, aRow);
    // A push button stays hidden: the grid paints its face and clicks it from code. FCurCtrl is
    // still set, so keys on that cell route to it.
    if (!IsPushButton(ctrl)) {
        ctrl->show();
        ctrl->raise();
    }
    // Loaded after placing. OnControlShow gets the control's text, which can differ from the cell:
    // a combo box may match an item whose letter case differs.
    LoadControl(ctrl, Cells(aCol, aRow));
    if (OnControlShow)
        OnControlShow(this, ctrl, CtrlGridControlText(ctrl));
    // Stored last; resizeEvent and moveEvent re-place the control at this cell.
    FCtrlCol = aCol;
    FCtrlRow = aRow;
}

void TCtrlGrid::CtrlsChanged()
{
    UpdateControl(Col(), Row());
}

void TCtrlGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect, zarn::TCellDrawState state)
{
    // Fixed rows and cells keep the base drawing, even when a registration matches them.
    if (state.Fixed || row < FixedRows()) {
        zarn::TStringGrid::DrawCell(painter, col, row, rect, state);
        return;
    }
    QWidget *ctrl = FindCtrl(col, row);
    const bool current = col == Col() && row == Row();
    // Only the current cell has the check box over it, so every other check box cell is painted
    // here. The tick appears only for the exact text "1", and the cell shows a pressed face while
    // Space is held on it.
    if (auto *check = qobject_cast<TCheckBoxCell *>(ctrl)) {
        if (current && FSpaceDown)
            DrawButtonCell(painter, col, row, rect, true, true);
        else
            DefaultDrawCell(painter, col, row, rect, state, false);
        if (Cells(col, row) == QLatin1String("1")) {
            painter.setPen(check->CheckColor());
            painter.setBrush(check->CheckColor());
            TCheckBoxCell::DrawCheck(painter, rect);
        }
        return;
    }
    if (IsPushButton(ctrl)) {
        // Pressed while the mouse holds it, during the Enter flash (FBtnDown), or while Space is
        // held.
        DrawButtonCell(painter, col, row, rect, state.Focused, current && (FBtnDown || FSpaceDown));
        return;
    }
    // Any other control cell only changes its look while Space is held on it as the current cell.
    if (ctrl && current && FSpaceDown) {
        DrawButtonCell(painter, col, row, rect, true, true);
        return;
    }
    zarn::TStringGrid::DrawCell(painter, col, row, rect, state);
}

void TCtrlGrid::DrawButtonCell(QPainter &painter, int aCol, int aRow, const QRect &cell, bool focused,
                               bool down)
{
    QRect r = cell;
    // A focused cell is inset by one pixel, leaving room for the focus bevel drawn below.
    if (focused)
        r.adjust(1, 1, -1, -1);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.state = QStyle::State_Enabled | (down ? QStyle::State_Sunken : QStyle::State_Raised);
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &painter, this);
    r.adjust(1, 1, -1, -1);
    if (auto *button = qobject_cast<QPushButton *>(FindCtrl(aCol, aRow))) {
        painter.setFont(button->font());
        painter.setPen(palette().color(QPalette::ButtonText));
        const QFontMetrics fm(button->font());
        const QString caption = button->text();
        // Centred by hand inside the inner rect. A caption 30 wide in an inner rect 80 wide starts
        // at left + 25, and the text rect fits the caption exactly.
        const int x = r.left() + (r.width() - fm.horizontalAdvance(caption)) / 2;
        const int y = r.top() + (r.height() - fm.height()) / 2;
        painter.drawText(QRect(x, y, fm.horizontalAdvance(caption), fm.height()),
                         Qt::AlignLeft | Qt::AlignTop, caption);
    }
    // A one-pixel bevel inside the face, light at the top left and dark at the bottom right, with
    // the colours swapped when down.
    if (focused) {
        const QColor light = Qt::white;
        const QColor shadow = palette().color(QPalette::Dark);
        painter.setPen(down ? shadow : light);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(down ? light : shadow);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

// The move was allowed (SelectCell): the control follows. Leaving a control's cell switches the
// editor mode on, so a cell without a control opens its editor.
void TCtrlGrid::CurrentCellChanged(int col, int row)
{
    zarn::TStringGrid::CurrentCellChanged(col, row);
    UpdateControl(col, row);
}

void TCtrlGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    zarn::TStringGrid::SizeChanged(oldColCount, oldRowCount);
    // Repaints the last row's cell in the current column and then the whole viewport, since rows
    // or columns may have been added or removed.
    InvalidateCell(Col(), RowCount() - 1);
    viewport()->update();
    UpdateControl(Col(), Row());
}

void TCtrlGrid::TopLeftChanged()
{
    zarn::TStringGrid::TopLeftChanged();
    // Scrolling moves the cell, so the control is hidden and shown again, or not shown if the cell
    // is now cut off.
    UpdateControl(Col(), Row());
}

void TCtrlGrid::ColWidthsChanged()
{
    zarn::TStringGrid::ColWidthsChanged();
    // A new width moves or resizes the current cell, so the control is placed again.
    UpdateControl(Col(), Row());
}

void TCtrlGrid::RowHeightsChanged()
{
    zarn::TStringGrid::RowHeightsChanged();
    // Same as for widths: a new height changes the cell rect.
    UpdateControl(Col(), Row());
}

// Enter on the current cell while a control lies over it.
void TCtrlGrid::EnterControl()
{
    QWidget *ctrl = FCurCtrl;
    const int i = FindIndex(Col(), Row());
    // The default text of the cell's registration, or empty when none matches.
    const QString defText = i < 0 ? QString() : FCtrls->FItems[i]->FText;
    if (auto *combo = qobject_cast<QComboBox *>(ctrl)) {
        // Only an empty cell takes the default, matched exactly and with case. A default found in
        // no item gives index -1, which clears the selection.
        if (Cells(Col(), Row()).isEmpty())
            combo->setCurrentIndex(combo->findText(defText, Qt::MatchExactly | Qt::MatchCaseSensitive));
        combo->setFocus(Qt::OtherFocusReason);
    } else if (auto *check = qobject_cast<TCheckBoxCell *>(ctrl)) {
        // As a click: the owner's click handler keeps the cell in step with the box.
        check->Click();
    } else if (auto *button = qobject_cast<QPushButton *>(ctrl)) {
        // Paints the pressed face synchronously with repaint(), then queues a raised repaint
        // before the click, so the button flashes down once.
        FBtnDown = true;
        InvalidateCell(Col(), Row());
        repaint();
        FBtnDown = false;
        InvalidateCell(Col(), Row());
        button->click();
    } else {
        // An empty cell gets the default text before the focus moves in; a filled cell keeps the
        // text loaded by ShowControl.
        if (Cells(Col(), Row()).isEmpty())
            SetControlText(ctrl, defText);
        ctrl->setFocus(Qt::OtherFocusReason);
    }
}

void TCtrlGrid::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // With no control over the cell, every key keeps the grid's usual handling.
    if (!FCurCtrl) {
        zarn::TStringGrid::KeyDown(key, shift);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EnterControl();
        // Zeroing the key stops the base handling from acting on it as well.
        key = 0;
    } else if (key == Qt::Key_Space) {
        // Space only marks the cell pressed; the click comes at the key up, in KeyUp.
        FSpaceDown = true;
        InvalidateCell(Col(), Row());
        key = 0;
    } else {
        zarn::TStringGrid::KeyDown(key, shift);
    }
}

void TCtrlGrid::KeyUp(int &key, Qt::KeyboardModifiers shift)
{
    // Clicks only when the Space press was seen with a control over the cell, so a release without
    // a matching press does nothing.
    if (key == Qt::Key_Space && FCurCtrl && FSpaceDown) {
        FSpaceDown = false;
        InvalidateCell(Col(), Row());
        // FSpaceDown is cleared first, so the repaint shows the cell raised.
        ClickControl(FCurCtrl);
        key = 0;
        return;
    }
    zarn::TStringGrid::KeyUp(key, shift);
}

// Held keys repeat their key down only; the key up comes once, at the release.
void TCtrlGrid::keyReleaseEvent(QKeyEvent *e)
{
    // A held Space then gives one click at the real release, not one per repeat. The repeated
    // presses only set FSpaceDown again.
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    zarn::TStringGrid::keyReleaseEvent(e);
}

void TCtrlGrid::ClickControl(QWidget *ctrl)
{
    // QAbstractButton also covers check boxes and radio buttons; any other control gets no click.
    if (auto *check = qobject_cast<TCheckBoxCell *>(ctrl))
        check->Click();
    else if (auto *button = qobject_cast<QAbstractButton *>(ctrl))
        button->click();
}

void TCtrlGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos)
{
    zarn::TStringGrid::MouseDown(button, shift, pos);
    int c, r;
    // Tracking starts only for a left press on the current cell while a push button is its
    // control. Base handling runs first, so Col and Row are already updated for this press.
    if (FCurCtrl && button == Qt::LeftButton && MouseToCell(pos, c, r) && c == Col() && r == Row() &&
        IsPushButton(FCurCtrl)) {
        FBtnTracking = true;
        FBtnDown = true;
        InvalidateCell(c, r);
    }
}

void TCtrlGrid::MouseMove(Qt::KeyboardModifiers shift, const QPoint &pos)
{
    zarn::TStringGrid::MouseMove(shift, pos);
    if (!FBtnTracking)
        return;
    int c, r;
    const bool over = MouseToCell(pos, c, r) && c == Col() && r == Row();
    // Repaints only when the pointer crosses the cell edge, so the face shows down while the
    // pointer is over it.
    if (over != FBtnDown) {
        FBtnDown = over;
        InvalidateCell(Col(), Row());
    }
}

void TCtrlGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos)
{
    zarn::TStringGrid::MouseUp(button, shift, pos);
    if (!FBtnTracking)
        return;
    // A click happens only if the release came while the pointer was over the cell. The button is
    // looked up again, so FCurCtrl is not needed.
    const bool click = FBtnDown;
    FBtnTracking = false;
    FBtnDown = false;
    InvalidateCell(Col(), Row());
    if (click)
        if (auto *b = qobject_cast<QPushButton *>(FindCtrl(Col(), Row())))
            b->click();
}

void TCtrlGrid::DoEnter()
{
    zarn::TStringGrid::DoEnter();
    // A focus return made by HideControl must not show again the control it has just hidden.
    if (!FInternalFocus)
        UpdateControl(Col(), Row());
}

void TCtrlGrid::DoExit(QWidget *next)
{
    if (QWidget *ctrl = FCurCtrl) {
        // Focus going into the control or one of its children counts as entering it.
        const bool toControl = next && (next == ctrl || ctrl->isAncestorOf(next));
        if (toControl) {
            // A check box is left alone, since EnterControl would flip it.
            if (!IsCheckCell(ctrl))
                EnterControl();
        } else {
            // Focus leaving for anything else takes the control away, with OnControlHide.
            HideControl();
        }
    }
    zarn::TStringGrid::DoExit(next);
}

void TCtrlGrid::CtrlKeyPress(QWidget *, QKeyEvent *e, bool &consumed)
{
    // Keys count only while the current cell has a registration.
    if (FindIndex(Col(), Row()) < 0)
        return;
    const QString text = zarn::KeyPressText(e);
    if (text == QLatin1String("\r")) {
        consumed = true;
        // The focus coming back runs DoEnter and UpdateControl, so the control is reloaded from
        // the cell.
        setFocus(Qt::OtherFocusReason);
    } else if (e->key() == Qt::Key_Escape) {
        consumed = true;
        if (FCurCtrl)
            LoadControl(FCurCtrl, Cells(Col(), Row()));
        setFocus(Qt::OtherFocusReason);
    }
}

void TCtrlGrid::CtrlExit(QWidget *)
{
    if (FindIndex(Col(), Row()) < 0)
        return;
    // Another registered control losing focus does not hide the current one while that one still
    // has it.
    if (FCurCtrl && !FCurCtrl->hasFocus())
        HideControl();
}

bool TCtrlGrid::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    bool registered = false;
    if (w && FCtrls)
        for (const TCtrlGridItem *item : FCtrls->FItems)
            registered = registered || item->FControl == w;
    if (registered) {
        if (event->type() == QEvent::KeyPress && !FCtrlKeyOwn) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool gridKey =
                zarn::KeyPressText(key) == QLatin1String("\r") || key->key() == Qt::Key_Escape;
            if (gridKey && FindIndex(Col(), Row()) >= 0) {
                // The control's own key handling (and its owner's) comes first, then the grid's;
                // the key goes no further.
                QPointer<QWidget> guard(w);
                // A copy goes to the control so that its own handling and its owner's run first.
                // FCtrlKeyOwn keeps this filter from taking the copy again when sendEvent passes
                // it through.
                QKeyEvent own(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                              ushort(key->count()));
                FCtrlKeyOwn = true;
                {
                    // Stops the copy at the control's parent if the control leaves it unaccepted,
                    // so it goes no further up.
                    TKeySwallow swallow(w->parentWidget(), &own);
                    QCoreApplication::sendEvent(w, &own);
                }
                FCtrlKeyOwn = false;
                // The control's own handling may destroy it; the grid then skips its part.
                if (guard) {
                    bool consumed = false;
                    CtrlKeyPress(w, key, consumed);
                }
                // The original event is dropped, since the control has already had the copy.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Window deactivation and popups, such as a combo box's list, do not count as leaving
            // the control.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                CtrlExit(w);
        }
    }
    return zarn::TStringGrid::eventFilter(watched, event);
}

void TCtrlGrid::resizeEvent(QResizeEvent *e)
{
    zarn::TStringGrid::resizeEvent(e);
    // The control's parent may lie outside the grid, so a resize or move of the grid places it
    // again over the stored cell.
    if (FCurCtrl)
        PlaceControl(FCtrlCol, FCtrlRow);
}

void TCtrlGrid::moveEvent(QMoveEvent *e)
{
    zarn::TStringGrid::moveEvent(e);
    if (FCurCtrl)
        PlaceControl(FCtrlCol, FCtrlRow);
}
