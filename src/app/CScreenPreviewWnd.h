#pragma once
#include <QImage>
#include <QWidget>

namespace glint {

// The floating preview of the selected screen ("显示屏"): frameless, always on top, a tool
// window on black. Having no caption, it is dragged by any point inside it.
class CScreenPreviewWnd : public QWidget {
    Q_OBJECT
public:
    explicit CScreenPreviewWnd(QWidget* parent = nullptr);

    // Shows the screen's size at the present top-left corner.
    void setScreenSize(int width, int height);
    void setPicture(const QImage& image);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool dragging_ = false;
    QPoint grabOffset_; // the pressed point inside the window
};

} // namespace glint
