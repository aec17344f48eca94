#include "app/CScreenPreviewWnd.h"

#include "app/WindowControls.h"
#include "core/Localize.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QMoveEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QWindow>
#include <algorithm>

namespace glint {

CScreenPreviewWnd::CScreenPreviewWnd(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(LocalizeUiText(QStringLiteral("显示屏")));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setGeometry(0, 0, 300, 200);
    if (parent)
        parent->window()->installEventFilter(this);
    // A dialog opening or closing changes what must stay uncovered.
    qApp->installEventFilter(this);
}

void CScreenPreviewWnd::restoreUserPlace(const QPoint& corner)
{
    userMoved_ = true;
    userPos_ = corner;
    relayout();
}

std::optional<QPoint> CScreenPreviewWnd::userPlace() const
{
    return userMoved_ ? std::optional<QPoint>(userPos_) : std::nullopt;
}

void CScreenPreviewWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Any move we did not make ourselves is the user's (a drag, the window manager's move).
    if (placing_ || !isVisible() || event->pos() == event->oldPos() || event->pos() == placedAt_)
        return;
    userMoved_ = true;
    userPos_ = event->pos();
}

QList<QRect> CScreenPreviewWnd::controlsToAvoid(bool wholeWindows) const
{
    QList<QRect> out;
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == this || !top->isVisible() || top->isMinimized())
            continue;
        const bool dialog = qobject_cast<QDialog*>(top) != nullptr;
        const bool display = top->inherits("glint::VirtualDisplayWnd");
        if (top != main && !dialog && !display)
            continue;
        if (display || (wholeWindows && top != main)) {
            out << top->frameGeometry();
            continue;
        }
        out << visibleControls(top);
    }
    return out;
}

std::optional<QRect> CScreenPreviewWnd::clearPlacement(const QSize& window, const QPoint& preferred, const QRect& desktop,
                                                       const QList<QRect>& avoid)
{
    if (desktop.isEmpty() || window.width() > desktop.width() || window.height() > desktop.height())
        return std::nullopt;
    constexpr int kStep = 8;
    std::optional<QRect> best;
    qint64 bestDistance = 0;
    for (int y = desktop.top(); y + window.height() - 1 <= desktop.bottom(); y += kStep)
        for (int x = desktop.left(); x + window.width() - 1 <= desktop.right(); x += kStep) {
            const QRect r(QPoint(x, y), window);
            const qint64 dx = x - preferred.x(), dy = y - preferred.y();
            const qint64 d = dx * dx + dy * dy;
            if (best && d >= bestDistance)
                continue;
            if (std::any_of(avoid.begin(), avoid.end(), [&](const QRect& a) { return a.intersects(r); }))
                continue;
            best = r;
            bestDistance = d;
        }
    return best;
}

QRect CScreenPreviewWnd::anchor() const
{
    if (placedByCaller_)
        return anchor_;
    const auto* main = parentWidget() ? qobject_cast<const QMainWindow*>(parentWidget()->window()) : nullptr;
    if (!main || !main->isVisible())
        return {};
    const QWidget* pane = main->centralWidget();
    if (const auto* splitter = qobject_cast<const QSplitter*>(pane); splitter && splitter->count() > 0)
        pane = splitter->widget(splitter->count() - 1);
    if (!pane)
        return {};
    // Down to the main window's lower edge, so "below" never covers its status bar.
    QRect r(pane->mapToGlobal(QPoint(0, 0)), pane->size());
    r.setBottom(std::max(r.bottom(), main->frameGeometry().bottom()));
    return r;
}

bool CScreenPreviewWnd::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (!isVisible() || !watched->isWidgetType() || watched == this)
        return QWidget::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    const bool mainWindow = parentWidget() && w == parentWidget()->window();
    // The main window moved, was resized or maximised: stay beside it, or at least on the
    // desktop. A dialog came or went: keep clear of its controls. The virtual display came,
    // went, moved or grew: keep off it.
    const bool display = w->isWindow() && w->inherits("glint::VirtualDisplayWnd");
    if (mainWindow && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::WindowStateChange))
        relayout();
    else if (!mainWindow && w->isWindow() && qobject_cast<QDialog*>(w) && (t == QEvent::Show || t == QEvent::Hide))
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    else if (display && (t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize))
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

QList<int> CScreenPreviewWnd::zoomChoices() { return {AutoZoom, 1, 2, 3, 4, 6, 8}; }

int CScreenPreviewWnd::autoZoomFor(const QSize& dots, const QRect& desktop)
{
    if (dots.isEmpty() || desktop.isEmpty())
        return kMinAutoZoom;
    for (int z = kMinAutoZoom; z > 1; --z)
        if (dots.width() * z <= desktop.width() && dots.height() * z <= desktop.height())
            return z;
    return 1;
}

QRect CScreenPreviewWnd::keptInside(const QRect& window, const QRect& desktop)
{
    if (desktop.isEmpty())
        return window;
    QRect r = window;
    // A window wider than the desktop shows its left part, one taller its top part.
    if (r.right() > desktop.right())
        r.moveRight(desktop.right());
    if (r.bottom() > desktop.bottom())
        r.moveBottom(desktop.bottom());
    if (r.left() < desktop.left())
        r.moveLeft(desktop.left());
    if (r.top() < desktop.top())
        r.moveTop(desktop.top());
    return r;
}

QRect CScreenPreviewWnd::placementBeside(const QSize& window, const QRect& anchor, const QRect& desktop)
{
    const QRect area = desktop.isEmpty() ? QRect(anchor.topLeft(), window) : desktop;
    // Right of the pane, top edges level: the pane ends at the main window's right edge, so
    // this covers nothing of it. Moved up only as far as the desktop's bottom needs.
    const QRect right(QPoint(anchor.right() + 1 + kGap, anchor.top()), window);
    if (right.right() <= area.right())
        return keptInside(right, area);
    // Below the pane, left edges level (or as far left as the desktop needs).
    const QRect below(QPoint(anchor.left(), anchor.bottom() + 1 + kGap), window);
    if (below.bottom() <= area.bottom())
        return keptInside(below, area);
    // Inside the pane, at its top-left corner: over part of the pane, under the menus.
    return keptInside(QRect(anchor.topLeft(), window), area);
}

QRect CScreenPreviewWnd::desktop() const
{
    if (placedByCaller_ && !desktop_.isEmpty())
        return desktop_;
    const QRect a = anchor();
    const QScreen* s = QGuiApplication::screenAt(a.isNull() ? geometry().center() : a.center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void CScreenPreviewWnd::relayout()
{
    if (dots_.isEmpty())
        return;
    const QRect area = desktop();
    zoom_ = zoomChoice_ == AutoZoom ? autoZoomFor(dots_, area) : zoomChoice_;
    QSize size(dots_.width() * zoom_, dots_.height() * zoom_);
    QRect target;
    const QRect a = anchor();
    if (userMoved_ || a.isNull()) {
        // Where the user put it (or where it is), moved only as far as the desktop needs.
        target = keptInside(QRect(userMoved_ ? userPos_ : geometry().topLeft(), size), area);
    } else {
        target = placementBeside(size, a, area);
        // Beside the pane there was no room: find a place that covers no control, first
        // outside every dialog, then at smaller dots; as a last resort the place beside.
        const QList<QRect> controls = controlsToAvoid(false);
        const QList<QRect> windows = controls + controlsToAvoid(true);
        auto clear = [](const QRect& r, const QList<QRect>& avoid) {
            return std::none_of(avoid.begin(), avoid.end(), [&](const QRect& x) { return x.intersects(r); });
        };
        if (!clear(target, windows)) {
            const QRect current(geometry().topLeft(), size);
            if (isVisible() && area.contains(current) && clear(current, windows)) {
                target = current; // still clear where it is: it does not jump about
            } else {
                std::optional<QRect> found;
                for (int z = zoom_; z >= 1 && !found; --z) {
                    const QSize s(dots_.width() * z, dots_.height() * z);
                    found = clearPlacement(s, target.topLeft(), area, windows);
                    if (!found)
                        found = clearPlacement(s, target.topLeft(), area, controls);
                    if (found)
                        zoom_ = z;
                }
                if (found)
                    target = *found;
            }
        }
    }
    placing_ = true;
    placedAt_ = target.topLeft();
    setGeometry(target);
    placing_ = false;
    update();
}

void CScreenPreviewWnd::setScreenSize(int width, int height)
{
    dots_ = QSize(std::max(1, width), std::max(1, height));
    relayout();
    show();
}

void CScreenPreviewWnd::setZoomChoice(int choice)
{
    if (!zoomChoices().contains(choice))
        return;
    zoomChoice_ = choice;
    relayout();
}

void CScreenPreviewWnd::placeBeside(const QRect& anchorGlobal, const QRect& availableDesktop)
{
    anchor_ = anchorGlobal;
    desktop_ = availableDesktop;
    placedByCaller_ = true;
    userMoved_ = false;
    relayout();
}

void CScreenPreviewWnd::setPicture(const QImage& image)
{
    picture_ = image;
    refilter();
}

void CScreenPreviewWnd::setDotFilter(DotFilter filter)
{
    filter_ = std::move(filter);
    refilter();
}

void CScreenPreviewWnd::refilter()
{
    shown_ = filter_ && !picture_.isNull() ? filter_(picture_) : picture_;
    update();
}

QMenu* CScreenPreviewWnd::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    auto* group = new QActionGroup(menu);
    for (int choice : zoomChoices()) {
        const QString text = choice == AutoZoom ? LocalizeUiText(QStringLiteral("自动缩放"))
                                                : LocalizeUiText(QStringLiteral("每点%1像素")).arg(choice);
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(choice == zoomChoice_);
        a->setData(choice);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, choice] { setZoomChoice(choice); });
    }
    return menu;
}

void CScreenPreviewWnd::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void CScreenPreviewWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (shown_.isNull())
        return;
    // Nearest-neighbour scaling: every dot a sharp square, as on the sign.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, shown_.width() * zoom_, shown_.height() * zoom_), shown_);
}

void CScreenPreviewWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Once moved by hand the window stays where the user put it.
    userMoved_ = true;
    userPos_ = pos();
    // Let the window manager move it when it can (Wayland has no other way); otherwise
    // follow the mouse ourselves.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    dragging_ = true;
    grabOffset_ = event->position().toPoint();
    event->accept();
}

void CScreenPreviewWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        userPos_ = event->globalPosition().toPoint() - grabOffset_;
        move(userPos_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CScreenPreviewWnd::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace glint
