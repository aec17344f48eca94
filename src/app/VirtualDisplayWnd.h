#pragma once
#include "app/VirtualDisplayPanel.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace glint {
namespace emu {
class VirtualCardSet;
}

// "虚拟显示屏": what the virtual cards display, one panel per card (its screen number,
// model and size in the panel's title), page after page, each for its dwell time, enlarged
// so the dots can be seen. A mono screen lights red dots only; a card switched off is dark,
// and the dots shine at the brightness the card holds. Time and temperature pages run from
// the card's clock: the panels are redrawn every second from the line's clock.
// The window opens beside the main window (its parent), never over it, and follows it
// until the user moves the window by hand. It is a tool window of the main window, which
// window managers keep above it; while the main window is maximised (no side has room, and
// not every window manager keeps a tool window above a maximised one) it docks at the main
// window's right edge instead, and floats again when the main window is restored. It is as
// large as every screen needs (smaller dots where the desktop is smaller), also after
// screens are added or resized.
class VirtualDisplayWnd : public QWidget {
    Q_OBJECT
public:
    using Page = DisplayPage;
    // Reads the pages of one screen's card (the window then shows that screen's panel only).
    using PageSource = std::function<std::vector<Page>(int screen)>;

    // A panel for every card of the set, kept in step with the cards on the line.
    explicit VirtualDisplayWnd(emu::VirtualCardSet& cards, QWidget* parent = nullptr);
    explicit VirtualDisplayWnd(PageSource source, QWidget* parent = nullptr);
    ~VirtualDisplayWnd() override;

    // The screen whose panel is the current one (the others keep playing).
    void setScreen(int screen);
    int screen() const { return screen_; }
    // Re-reads the cards (after a transfer); also done every second by itself.
    void refresh();
    // Redraws every panel at the line's present time (time pages tick); the one-second
    // timer calls it.
    void tick();

    // Keeps what the cards hold across runs, as real cards do: called once the cards have
    // settled after a change (one tick with no change since the one before) with the line's
    // time, not in the middle of a transfer. The caller restores the cards before.
    using MemorySaver = std::function<void()>;
    void setMemorySaver(MemorySaver save);

    int pageCount() const;  // of the current screen's panel
    int pageShown() const;
    int panelCount() const;
    QString panelTitle(int index) const;
    int panelScreen(int index) const;
    QImage panelPicture(int index) const; // the page on show, one pixel per dot, as lit
    QWidget* panel(int index) const;
    int dotSize() const { return dot_; }
    // Docked in the main window (maximised) rather than a window of its own.
    bool isDocked() const { return !isWindow(); }

    // Places the window beside the main window's frame, clear of the windows to avoid:
    // right of it, else left, else below, else above, with the largest dots (3..6 pixels) that let it fit there, then the same
    // with 2-pixel dots; when no side has room it goes to the desktop's bottom-left corner.
    // avoid: other windows beside the main window (the preview), all global frames.
    void placeBeside(const QRect& mainFrameGlobal, const QRect& availableDesktop, const QList<QRect>& avoid = {});
    struct Placement {
        QRect geometry;
        int dot = 1;
        bool besides = false; // false: no side had room
    };
    // size(dot) is the window's size at a dot size.
    static Placement placementBeside(const std::function<QSize(int dot)>& size, const QRect& mainFrame,
                                     const QRect& desktop, const QList<QRect>& avoid = {});
    static constexpr int kGap = 8;

    // What a dot of a rendered page looks like on a screen of this colour mode: a mono
    // screen has red LEDs only, so every lit dot is red there.
    static QRgb litColour(QRgb rendered, int colorMode) { return VirtualDisplayPanel::litColour(rendered, colorMode); }

    // Shows every panel whole: the window grows to the size they need (at the largest dots
    // up to the present ones that fit the desktop), keeping its place or the place beside
    // the main window. Called whenever panels come, go or change size.
    void fitScreens();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    using Panel = VirtualDisplayPanel;
    Panel* panelFor(int screen) const;
    void syncPanels();
    QSize sizeAt(int dot);
    QSize measured(); // the panels' size at the present dots
    void followMainWindow();
    uint64_t cardsRevision() const;
    QList<QRect> otherFloatingWindows() const; // the main window's other top-level children
    // When no side of the main window has room: a place over it that covers none of its
    // controls, if there is one, at dots down to the smallest.
    std::optional<Placement> placementOverMainWindow(const QSize& frameExtra, const QRect& desktop,
                                                     const QList<QRect>& avoid);
    void setDot(int dot);
    void fitIfScreensChanged();
    // Docks into or floats out of the main window as its state asks.
    void followMainWindowState();

    emu::VirtualCardSet* cards_ = nullptr;
    PageSource source_;
    int screen_ = -1;
    std::vector<Panel*> panels_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QLabel* empty_ = nullptr;
    QTimer* ticker_ = nullptr;
    int dot_ = 4;
    bool userMoved_ = false;
    bool placing_ = false;
    QPoint placedAt_;
    QSize fittedFor_; // the panels' size the window was last fitted to
    QPointer<QWidget> dock_; // the main window's dock for it, made when first needed
    QPointer<QWidget> mainWindow_;
    QList<QRect> avoided_;
    MemorySaver saver_;
    uint64_t seenRevision_ = 0;  // of all cards, at the last tick
    uint64_t savedRevision_ = 0; // what the last save held
};

} // namespace glint
