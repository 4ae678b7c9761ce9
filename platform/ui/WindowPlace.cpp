#include "platform/ui/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace zarn {

namespace {

// The window system's frame around WINDOW: as the platform tells it, or before a window manager
// has framed the window, what a title bar and borders usually take.
QMargins FrameOf(QWidget *window)
{
    window->winId(); // the platform window, which knows its frame once it has one
    const QMargins known = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (!known.isNull())
        return known;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    return {4, 30, 4, 4};
}

} // namespace

void PlaceOnScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = owner && owner->screen() ? owner->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    // The client area the screen leaves for the window, and the window's client rectangle.
    const QRect room = area.marginsRemoved(frame);
    QRect client = window->geometry();
    if (!window->testAttribute(Qt::WA_Moved) && owner && owner != window)
        client.moveCenter(owner->geometry().center());
    const QSize fits = client.size().boundedTo(room.size()).expandedTo(window->minimumSize());
    if (fits != client.size())
        client.setSize(fits);
    client.moveLeft(qBound(room.left(), client.left(), qMax(room.left(), room.right() + 1 - client.width())));
    client.moveTop(qBound(room.top(), client.top(), qMax(room.top(), room.bottom() + 1 - client.height())));
    if (client.size() != window->size())
        window->resize(client.size());
    if (client.topLeft() != window->geometry().topLeft() || !window->testAttribute(Qt::WA_Moved)) {
        // A top-level window's move places its frame.
        window->move(client.topLeft() - QPoint(frame.left(), frame.top()));
    }
}

} // namespace zarn
