#include "app/CScreenPreviewWnd.h"

#include "core/Localize.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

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
}

void CScreenPreviewWnd::setScreenSize(int width, int height)
{
    setGeometry(QRect(geometry().topLeft(), QSize(std::max(1, width), std::max(1, height))));
    show();
}

void CScreenPreviewWnd::setPicture(const QImage& image)
{
    picture_ = image;
    update();
}

void CScreenPreviewWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull())
        p.drawImage(0, 0, picture_);
}

void CScreenPreviewWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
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
        move(event->globalPosition().toPoint() - grabOffset_);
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
