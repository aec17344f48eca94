#pragma once
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;

namespace glint {

// The floating preview of the selected screen ("显示屏"): frameless, always on top, a tool
// window on black. Having no caption, it is dragged by any point inside it. Each LED dot is
// drawn as a square of zoom × zoom pixels; the automatic zoom makes a dot at least 3 pixels,
// as far as the desktop has room.
class CScreenPreviewWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int AutoZoom = 0;
    static constexpr int kMinAutoZoom = 3;
    static constexpr int kGap = 8; // between the pane and the window

    explicit CScreenPreviewWnd(QWidget* parent = nullptr);

    // Shows the screen's size in dots. A window placed beside a pane stays beside it; one
    // the user moved keeps its corner. Either way it stays within the desktop.
    void setScreenSize(int width, int height);
    QSize screenSize() const { return dots_; }
    // The picture as the editors rendered it; what the window shows is that picture read
    // through the dot filter (the card's own dots), when one is set.
    void setPicture(const QImage& image);
    const QImage& picture() const { return picture_; }
    const QImage& shownPicture() const { return shown_; }
    using DotFilter = std::function<QImage(const QImage&)>;
    void setDotFilter(DotFilter filter);
    // Reads the picture through the filter again (the screen's parts or colours changed).
    void refilter();

    // The zoom chosen: AutoZoom or pixels per dot (1..8). zoom() is the one in use.
    void setZoomChoice(int choice);
    int zoomChoice() const { return zoomChoice_; }
    int zoom() const { return zoom_; }
    static QList<int> zoomChoices(); // AutoZoom first

    // Places the window next to a pane of the main window (both rectangles in global
    // coordinates; the desktop is the available area of the screen the pane is on) and
    // keeps it there when the screen size changes, until the user moves it. Until this is
    // called the window finds the pane itself: the right part of its parent main window's
    // central splitter, followed as the main window moves.
    void placeBeside(const QRect& anchorGlobal, const QRect& availableDesktop);

    // The placement arithmetic. The window goes right of the anchor, else below it, else
    // inside it at its top-left corner, and never outside the desktop. Beside or below the
    // pane it covers no menu; inside, it keeps below the pane's top edge (the menus and the
    // toolbar are above it) unless the window is taller than the room below.
    static QRect placementBeside(const QSize& window, const QRect& anchor, const QRect& desktop);
    // The largest zoom from kMinAutoZoom down to 1 at which the dots fit the desktop.
    static int autoZoomFor(const QSize& dots, const QRect& desktop);
    // A window of this size kept inside the desktop, moving it as little as possible.
    static QRect keptInside(const QRect& window, const QRect& desktop);

    // A place for a window of this size on the desktop that covers none of the rectangles
    // to avoid, as near as may be to preferred (the grid of candidates is 8 pixels); nullopt
    // when the desktop has none.
    static std::optional<QRect> clearPlacement(const QSize& window, const QPoint& preferred, const QRect& desktop,
                                               const QList<QRect>& avoid);

    // The corner the user moved the window to (nullopt while it is placed automatically),
    // and putting it back there in a later run.
    std::optional<QPoint> userPlace() const;
    void restoreUserPlace(const QPoint& corner);

    // The context menu (zoom choices); built fresh each time.
    QMenu* makeContextMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // What the window must not cover: the controls of the main window and of every dialog
    // on show, the dialogs themselves and the virtual display (all global).
    QList<QRect> controlsToAvoid(bool wholeWindows) const;
    QRect desktop() const;
    QRect anchor() const; // global; null when there is nothing to stand beside
    void relayout();

    QImage picture_;
    QImage shown_;
    DotFilter filter_;
    QSize dots_; // invalid until a screen is shown
    int zoomChoice_ = AutoZoom;
    int zoom_ = 1;
    QRect anchor_;       // global; null until placeBeside()
    QRect desktop_;      // as given with the anchor
    bool placedByCaller_ = false;
    bool userMoved_ = false;
    bool dragging_ = false;
    bool placing_ = false; // our own setGeometry: a move that is not the user's
    QPoint grabOffset_; // the pressed point inside the window
    QPoint userPos_;    // the corner the user chose
    QPoint placedAt_;   // the corner we placed it at last
};

} // namespace glint
