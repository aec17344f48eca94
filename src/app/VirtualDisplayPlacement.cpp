#include "app/VirtualDisplayWnd.h"

#include "app/CScreenPreviewWnd.h"
#include "app/WindowControls.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QGuiApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

// Where the virtual display stands and how large it is: beside the main window, clear of
// the preview, large enough for every screen.

namespace glint {

namespace {

constexpr int kMaxDot = 6;
constexpr int kMinDot = 2;

} // namespace

QSize VirtualDisplayWnd::measured()
{
    // Layouts of hidden or not yet shown widgets update later; measure now.
    for (Panel* p : panels_) {
        p->layout()->invalidate();
        p->layout()->activate();
    }
    layout_->invalidate();
    layout_->activate();
    return content_->sizeHint().expandedTo(QSize(160, 60));
}

QSize VirtualDisplayWnd::sizeAt(int dot)
{
    const int before = dot_;
    if (dot == before)
        return measured();
    setDot(dot);
    const QSize s = measured();
    setDot(before);
    return s;
}

VirtualDisplayWnd::Placement VirtualDisplayWnd::placementBeside(const std::function<QSize(int)>& size,
                                                                 const QRect& main, const QRect& desk,
                                                                 const QList<QRect>& avoid)
{
    enum Side { Right, Left, Below, Above };
    auto free = [&](const QRect& r) {
        if (!desk.contains(r) || r.intersects(main))
            return false;
        for (const QRect& a : avoid)
            if (r.intersects(a))
                return false;
        return true;
    };
    auto at = [&](Side side, int dot) -> std::optional<QRect> {
        const QSize s = size(dot);
        if (s.width() > desk.width() || s.height() > desk.height())
            return std::nullopt;
        // Level with the main window's top (left) edge where the desktop allows, else just
        // past one of the windows to avoid.
        QList<int> ys{std::clamp(main.top(), desk.top(), desk.bottom() + 1 - s.height())};
        QList<int> xs{std::clamp(main.left(), desk.left(), desk.right() + 1 - s.width())};
        for (const QRect& a : avoid) {
            ys << a.bottom() + 1 + kGap;
            xs << a.right() + 1 + kGap;
        }
        QList<QRect> tries;
        switch (side) {
        case Right:
            for (int y : ys)
                tries << QRect(QPoint(main.right() + 1 + kGap, y), s);
            break;
        case Left:
            for (int y : ys)
                tries << QRect(QPoint(main.left() - kGap - s.width(), y), s);
            break;
        case Below:
            for (int x : xs)
                tries << QRect(QPoint(x, main.bottom() + 1 + kGap), s);
            break;
        case Above:
            for (int x : xs)
                tries << QRect(QPoint(x, main.top() - kGap - s.height()), s);
            break;
        }
        for (const QRect& r : tries)
            if (free(r))
                return r;
        return std::nullopt;
    };
    // Beside the window with dots of 3 pixels or more; a side wins over larger dots, so the
    // window stands where the eye expects it. Two-pixel dots only when no side has more room.
    for (Side side : {Right, Left, Below, Above})
        for (int dot = kMaxDot; dot >= 3; --dot)
            if (const auto r = at(side, dot))
                return {*r, dot, true};
    for (Side side : {Right, Left, Below, Above})
        if (const auto r = at(side, kMinDot))
            return {*r, kMinDot, true};
    const QSize s = size(kMinDot).boundedTo(desk.size());
    return {QRect(QPoint(desk.left(), desk.bottom() + 1 - s.height()), s), kMinDot, false};
}

QList<QRect> VirtualDisplayWnd::otherFloatingWindows() const
{
    QList<QRect> out;
    if (!mainWindow_)
        return out;
    for (const QWidget* w : mainWindow_->findChildren<QWidget*>())
        if (w != this && w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
            !w->inherits("QDialog"))
            out << w->frameGeometry();
    return out;
}

void VirtualDisplayWnd::placeBeside(const QRect& mainFrame, const QRect& desktop, const QList<QRect>& avoid)
{
    // The frame the window manager adds (nothing before the first show).
    const QSize frameExtra = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    Placement p = placementBeside([this, frameExtra](int dot) { return sizeAt(dot) + frameExtra; }, mainFrame, desktop, avoid);
    if (!p.besides)
        if (const auto over = placementOverMainWindow(frameExtra, desktop, avoid))
            p = *over;
    placing_ = true;
    setDot(p.dot);
    resize(p.geometry.size() - frameExtra);
    move(p.geometry.topLeft());
    placedAt_ = pos();
    placing_ = false;
    fittedFor_ = measured();
}

std::optional<VirtualDisplayWnd::Placement> VirtualDisplayWnd::placementOverMainWindow(const QSize& frameExtra,
                                                                                       const QRect& desktop,
                                                                                       const QList<QRect>& avoid)
{
    // A maximised main window leaves no side free: stand over it (a tool window stays above
    // it), where no control of it is covered, nearest the bottom-left corner.
    const QList<QRect> blocked = avoid + visibleControls(mainWindow_);
    for (int dot = kMaxDot; dot >= kMinDot; --dot) {
        const QSize s = sizeAt(dot) + frameExtra;
        if (const auto r = CScreenPreviewWnd::clearPlacement(s, QPoint(desktop.left(), desktop.bottom() + 1 - s.height()),
                                                             desktop, blocked))
            return Placement{*r, dot, false};
    }
    return std::nullopt;
}

void VirtualDisplayWnd::fitIfScreensChanged()
{
    // Placed when it is shown; after that, whenever the panels need another size.
    if (!isVisible() || placing_ || measured() == fittedFor_)
        return;
    fitScreens();
}

void VirtualDisplayWnd::followMainWindowState()
{
    auto* main = qobject_cast<QMainWindow*>(mainWindow_.data());
    if (!main)
        return;
    // Maximised as the window manager has made it: docking before the window has its new
    // size would widen it, and a window manager takes that for the end of the maximising.
    const QScreen* screen = main->screen();
    const bool full = (main->isMaximized() || main->isFullScreen())
        && (!screen || main->frameGeometry().width() * 10 >= screen->availableGeometry().width() * 9);
    if (full && !isDocked() && isVisible()) {
        auto* dock = qobject_cast<QDockWidget*>(dock_.data());
        if (!dock) {
            dock = new QDockWidget(windowTitle(), main);
            dock->setObjectName(QStringLiteral("virtualDisplayDock"));
            dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
            dock_ = dock;
        }
        placing_ = true;
        dock->setWidget(this); // a child now: it leaves the main window's area to nothing else
        main->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
        show();
        // As wide as the panels need, up to half the window (a size, not a minimum: that
        // would hold the window wide when it is restored); taller screens scroll.
        main->resizeDocks({dock}, {std::min(measured().width() + 24, main->width() / 2)}, Qt::Horizontal);
        placing_ = false;
    } else if (!full && isDocked()) {
        placing_ = true;
        setParent(main, Qt::Tool);
        if (dock_)
            dock_->hide();
        placing_ = false;
        // A window again, beside the main window: placed before it is shown, so the window
        // manager takes the place as ours rather than choosing one.
        userMoved_ = false;
        followMainWindow();
        show();
    }
}

void VirtualDisplayWnd::fitScreens()
{
    if (isDocked())
        return;
    if (!userMoved_ && mainWindow_) {
        followMainWindow();
        return;
    }
    const QScreen* screen = QWidget::screen() ? QWidget::screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->availableGeometry();
    const QSize frameExtra = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    // Where the user put it, as large as the panels need, at the largest dots up to the
    // present ones that let it fit the desktop.
    int dot = dot_;
    for (; dot > kMinDot; --dot) {
        const QSize s = sizeAt(dot) + frameExtra;
        if (s.width() <= desktop.width() && s.height() <= desktop.height())
            break;
    }
    const QSize size = (sizeAt(dot) + frameExtra).boundedTo(desktop.size());
    const QRect target = CScreenPreviewWnd::keptInside(QRect(frameGeometry().topLeft(), size), desktop);
    placing_ = true;
    setDot(dot);
    resize(target.size() - frameExtra);
    move(target.topLeft());
    placedAt_ = pos();
    placing_ = false;
    fittedFor_ = measured();
}

void VirtualDisplayWnd::followMainWindow()
{
    if (!mainWindow_ || userMoved_ || isDocked())
        return;
    const QScreen* s = mainWindow_->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QList<QRect> avoid = otherFloatingWindows();
    avoided_ = avoid;
    placeBeside(mainWindow_->frameGeometry(), s->availableGeometry(), avoid);
}

bool VirtualDisplayWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_) {
        const QEvent::Type t = event->type();
        if (t == QEvent::WindowStateChange || t == QEvent::Resize)
            QMetaObject::invokeMethod(this, [this] { followMainWindowState(); }, Qt::QueuedConnection);
        if (!userMoved_ && isVisible() && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::WindowStateChange))
            followMainWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void VirtualDisplayWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitScreens();
    // Opened over a maximised main window: docked at once.
    QMetaObject::invokeMethod(this, [this] { followMainWindowState(); }, Qt::QueuedConnection);
}

void VirtualDisplayWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager nudges a new window by its frame; a move by hand goes further.
    if (!placing_ && isVisible() && !isDocked() && (event->pos() - placedAt_).manhattanLength() > 48)
        userMoved_ = true;
}

} // namespace glint
