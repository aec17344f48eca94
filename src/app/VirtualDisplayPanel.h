#pragma once
#include <QGroupBox>
#include <QImage>
#include <vector>

class QTimer;

namespace glint {
namespace emu {
class VirtualCard;
}

// One page of a virtual display panel: the picture the card shows and how long it stays.
struct DisplayPage {
    QImage image;
    int dwellTenths = 0;
};

class LedView;

// One screen of "虚拟显示屏": its title, its pages and which one is on show, drawn as the
// card holds it: dark while the card is switched off, and at the card's brightness.
class VirtualDisplayPanel : public QGroupBox {
public:
    VirtualDisplayPanel(int screen, QWidget* parent);

    int screen() const { return screen_; }
    int pageCount() const { return int(pages_.size()); }
    int pageShown() const { return index_; }
    // The dots on show, one pixel each, as lit: black where dark (all of it while the card
    // is off), lit dots at the card's brightness.
    const QImage& picture() const { return lit_; }
    bool poweredOn() const { return powerOn_; }
    int brightness() const { return brightness_; }

    // From a card: pages rendered at line time nowMs. A changed program starts again at
    // its first page; the same program keeps its page and only redraws.
    void loadFromCard(const emu::VirtualCard& card, int64_t nowMs);
    // From a page source (one screen, its own title, always on at full brightness).
    void loadFromSource(std::vector<DisplayPage> pages);
    void setDot(int dot);

    // What a dot of a rendered page looks like on a screen of this colour mode: a mono
    // screen has red LEDs only, so every lit dot is red there.
    static QRgb litColour(QRgb rendered, int colorMode);
    // A lit LED colour at a brightness level of the card (1..16; 16 is full). The dimmest
    // level is still plainly lit, as on a real sign in the dark.
    static QRgb atBrightness(QRgb lit, int level);
    static constexpr int kFullBrightness = 16;

private:
    void setPages(std::vector<DisplayPage> pages, bool restart);
    void showPage(int index);
    void redraw();

    int screen_;
    LedView* view_ = nullptr;
    QTimer* pager_ = nullptr;
    std::vector<DisplayPage> pages_;
    QImage lit_;
    int index_ = 0;
    int dot_ = 4;
    int colorMode_ = 1;
    bool powerOn_ = true;
    int brightness_ = kFullBrightness;
    QSize dots_;
    QString title_;
    uint64_t revision_ = 0;
    bool loaded_ = false;
    bool live_ = false;
};

} // namespace glint
