/*
 * A focusable framed cell that draws a tick and keeps a checked flag in step with the text "1" or
 * "0". SetText derives the flag from the text and reports through OnValChange. SetChecked writes
 * the text first, so both entries end in the same state. A left click released inside the cell, or
 * a Space press, goes through Click, which toggles and then calls OnClick. Other keys go first to
 * OnKeyDown, which can consume them by setting the key to 0.
 */
#include "controls/CkBoxCel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TCheckBoxCell::TCheckBoxCell(QWidget *parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    // The Window role takes the Base color, so the fill in paintEvent uses the text-entry
    // background.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    resize(16, 16);
    SetCtl3D(true);
}

void TCheckBoxCell::SetCtl3D(bool on)
{
    FCtl3D = on;
    if (on) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
    update();
}

void TCheckBoxCell::SetChecked(bool value)
{
    const QString s = value ? QStringLiteral("1") : QStringLiteral("0");
    // The text is rewritten only when it differs, so OnValChange fires only on a real change.
    if (FText != s)
        SetText(s);
    FChecked = value;
    update();
}

void TCheckBoxCell::SetCheckColor(const QColor &color)
{
    FCheckColor = color;
    update();
}

void TCheckBoxCell::SetText(const QString &text)
{
    FText = text;
    TextChanged();
}

void TCheckBoxCell::TextChanged()
{
    // Any text but exactly "1" unchecks: "0", "" or "true" all give false.
    FChecked = FText == QLatin1String("1");
    update();
    if (OnValChange)
        OnValChange(this);
}

void TCheckBoxCell::Click()
{
    // When the state changes, OnValChange runs before OnClick.
    SetChecked(!FChecked);
    if (OnClick)
        OnClick(this);
}

void TCheckBoxCell::DrawCheck(QPainter &painter, const QRect &rect)
{
    // The tick fits an 8 by 7 box centred in RECT. For a 16 by 16 rect at the origin, x0 = y0 = 4,
    // giving points (4,6), (6,8), (10,4), (11,5), (6,10), (4,8).
    const int x0 = rect.left() + rect.width() / 2 - 4;
    const int y0 = rect.top() + rect.height() / 2 - 4;
    const QPoint points[6] = {{x0, y0 + 2},     {x0 + 2, y0 + 4}, {x0 + 6, y0},
                              {x0 + 7, y0 + 1}, {x0 + 2, y0 + 6}, {x0, y0 + 4}};
    painter.drawPolygon(points, 6);
}

void TCheckBoxCell::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect client = contentsRect();
    p.fillRect(client, palette().color(QPalette::Window));
    if (hasFocus() && isActiveWindow()) {
        // Dotted focus rectangle, the pen or-ed with the inverse of what lies beneath.
        QPen pen(palette().color(QPalette::Dark));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The raster operation applies only to the focus rectangle. The mode is reset so the tick
        // paints normally.
        p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
        p.drawRect(client.adjusted(1, 1, -2, -2));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (FChecked) {
        // A disabled cell draws its tick in the button color.
        const QColor c = isEnabled() ? FCheckColor : palette().color(QPalette::Button);
        p.setPen(c);
        p.setBrush(c);
        DrawCheck(p, client);
    }
}

void TCheckBoxCell::keyPressEvent(QKeyEvent *e)
{
    const Qt::KeyboardModifiers shift = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    int key = e->key();
    if (key == Qt::Key_Space) {
        // A held Space ticks once.
        if (!e->isAutoRepeat())
            Click();
        e->accept();
        return;
    }
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        // A key OnKeyDown sets to 0 is consumed. Any other key goes to QFrame.
        if (key == 0) {
            e->accept();
            return;
        }
    }
    QFrame::keyPressEvent(e);
}

void TCheckBoxCell::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        FPressed = true;
    QFrame::mousePressEvent(e);
}

void TCheckBoxCell::mouseReleaseEvent(QMouseEvent *e)
{
    // A click needs a left press that began here and a left release inside the cell. Dragging out
    // before releasing cancels it.
    const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        FPressed = false;
    QFrame::mouseReleaseEvent(e);
    if (click)
        Click();
}

void TCheckBoxCell::changeEvent(QEvent *e)
{
    // Repaints because the tick color depends on whether the cell is enabled.
    if (e->type() == QEvent::EnabledChange)
        update();
    QFrame::changeEvent(e);
}
