/*
 * Draws one screen's pages as LED dots and turns them by a single-shot timer. Both load functions
 * set the look (size, and for a card also power, brightness and colour mode) before calling
 * setPages(), because the redraw it triggers reads those fields. showPage() arms the timer, whose
 * timeout calls showPage() again for the next page. redraw() turns the page's image into lit dots
 * and passes them to the LedView.
 */
#include "app/VirtualDisplayPanel.h"

#include "core/Localize.h"
#include "emulator/VirtualCard.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace glint {

namespace {

// Floor for the page timer, so a dwell of 0 cannot make the pages spin: 3 tenths would be 300 ms
// and become 500.
constexpr int kMinDwellMs = 500;
constexpr int kGraphicTextDwellTenths = 30; // a graphic-text screen without area pages
// The dimmest level still lights a dot at this share of full brightness.
constexpr int kDimmestPercent = 30;
const QColor kUnlit(45, 10, 10);
const QColor kGround(20, 20, 20);

} // namespace

// The LED dots of one page, dot × dot pixels each, with a dark gap from 3 pixels on.
class LedView : public QWidget {
public:
    explicit LedView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void setPicture(const QImage& lit, QSize dots, int dot)
    {
        lit_ = lit;
        dots_ = dots.isEmpty() ? QSize(128, 16) : dots;
        dot_ = std::max(1, dot);
        setFixedSize(dots_.width() * dot_, dots_.height() * dot_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kGround);
        // A 4-pixel dot is 3 pixels lit and 1 of ground; a 2-pixel dot is filled whole.
        const int inner = dot_ >= 3 ? dot_ - 1 : dot_;
        for (int y = 0; y < dots_.height(); ++y)
            for (int x = 0; x < dots_.width(); ++x) {
                // The grid follows the card's size, not the picture's, so dots beyond a smaller
                // picture count as dark. Dark dots get kUnlit to stay visible against the ground.
                const QRgb c = x < lit_.width() && y < lit_.height() ? lit_.pixel(x, y) : qRgb(0, 0, 0);
                p.fillRect(x * dot_, y * dot_, inner, inner, (c & 0xFFFFFF) == 0 ? kUnlit : QColor(c));
            }
    }

private:
    QImage lit_;
    QSize dots_{128, 16};
    int dot_ = 4;
};

VirtualDisplayPanel::VirtualDisplayPanel(int screen, QWidget* parent) : QGroupBox(parent), screen_(screen)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    view_ = new LedView(this);
    l->addWidget(view_, 0, Qt::AlignLeft | Qt::AlignTop);
    pager_ = new QTimer(this);
    pager_->setSingleShot(true);
    connect(pager_, &QTimer::timeout, this, [this] { showPage(index_ + 1); });
}

// A channel counts as on from 128, and blue is ignored. (0, 200, 0) gives red in mode 0 and green
// otherwise; pure blue stays dark.
QRgb VirtualDisplayPanel::litColour(QRgb c, int colorMode)
{
    const bool red = qRed(c) >= 128, green = qGreen(c) >= 128;
    if (colorMode == 0)
        return red || green ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    return qRgb(red ? 255 : 0, green ? 255 : 0, 0);
}

QRgb VirtualDisplayPanel::atBrightness(QRgb lit, int level)
{
    const int l = std::clamp(level, 1, kFullBrightness);
    // Integer steps from 30 to 100 percent: level 1 gives 30, level 8 gives 30 + 70 * 7 / 15 = 62,
    // level 16 gives 100.
    const int percent = kDimmestPercent + (100 - kDimmestPercent) * (l - 1) / (kFullBrightness - 1);
    return qRgb(qRed(lit) * percent / 100, qGreen(lit) * percent / 100, qBlue(lit) * percent / 100);
}

void VirtualDisplayPanel::loadFromCard(const emu::VirtualCard& card, int64_t nowMs)
{
    const uint64_t revision = card.revision();
    // loaded_ lets the first load through even if the card's revision equals the initial 0. live_,
    // from the previous load, keeps a clock redrawn while the revision stands still.
    const bool changed = revision != revision_ || !loaded_;
    if (!changed && !live_)
        return;
    const emu::CardState s = card.snapshot();
    // A graphic-text screen shows its parts together: one whole screen per area page.
    const std::vector<QImage> images = card.screenImages(nowMs);
    std::vector<int> dwells;
    for (const emu::DecodedPage& d : s.pages)
        if (s.model != emu::Kv1200_3 || d.kind == emu::PageKind::AreaPage)
            dwells.push_back(d.dwell);
    std::vector<DisplayPage> pages;
    // Dwells repeat when there are more images than dwells: three images with dwells 20 and 50 get
    // 20, 50, 20.
    for (size_t i = 0; i < images.size(); ++i)
        pages.push_back({images[i], dwells.empty() ? kGraphicTextDwellTenths : dwells[i % dwells.size()]});
    live_ = card.showsClock() && s.powerOn;
    colorMode_ = s.colorMode;
    // Switching off or dimming changes how the card shows its program, not the program:
    // the page on show stays, and the pages turn on from it when the card is back on.
    const bool lookOnly = s.powerOn != powerOn_ || s.brightness != brightness_;
    const bool restart = changed && !lookOnly;
    powerOn_ = s.powerOn;
    brightness_ = s.brightness;
    dots_ = QSize(s.width, s.height);
    QString title = LocalizeUiText(QStringLiteral("%1号显示屏")).arg(s.address + 1) + QStringLiteral("  ")
        + QString::fromLatin1(emu::cardModelName(s.model)) + QStringLiteral("  %1×%2").arg(s.width).arg(s.height);
    if (!s.powerOn)
        title += QStringLiteral("  ") + LocalizeUiText(QStringLiteral("（已关闭）"));
    setTitle(title);
    revision_ = revision;
    setPages(std::move(pages), restart);
}

void VirtualDisplayPanel::loadFromSource(std::vector<DisplayPage> pages)
{
    setTitle(LocalizeUiText(QStringLiteral("%1号显示屏")).arg(screen_ + 1));
    if (!pages.empty() && !pages.front().image.isNull())
        dots_ = pages.front().image.size();
    setPages(std::move(pages), true);
}

void VirtualDisplayPanel::setDot(int dot)
{
    dot_ = dot;
    redraw();
}

void VirtualDisplayPanel::setPages(std::vector<DisplayPage> pages, bool restart)
{
    pages_ = std::move(pages);
    loaded_ = true;
    // Also catches an empty list and a list that has become too short, so index_ is a valid page
    // for the code below.
    if (restart || index_ >= int(pages_.size())) {
        showPage(0);
        return;
    }
    redraw();
    // A running timer is left alone: a clock reloads about once a second, and restarting a
    // 5-second dwell each time would never let the page turn.
    if (!powerOn_)
        pager_->stop();
    else if (pages_.size() > 1 && !pager_->isActive())
        pager_->start(std::max(kMinDwellMs, pages_[size_t(index_)].dwellTenths * 100));
}

void VirtualDisplayPanel::showPage(int index)
{
    pager_->stop();
    // Wraps past the last page: with three pages, index 3 shows page 0.
    index_ = pages_.empty() ? 0 : index % int(pages_.size());
    redraw();
    // A card that is off shows nothing and turns no page.
    if (powerOn_ && pages_.size() > 1)
        pager_->start(std::max(kMinDwellMs, pages_[size_t(index_)].dwellTenths * 100));
}

void VirtualDisplayPanel::redraw()
{
    QImage lit;
    if (!powerOn_) {
        // At least 1 × 1, as dots_ has no valid size until something is loaded.
        lit = QImage(std::max(1, dots_.width()), std::max(1, dots_.height()), QImage::Format_RGB32);
        lit.fill(Qt::black);
    } else if (!pages_.empty()) {
        const QImage& img = pages_[size_t(index_)].image;
        // Works on a copy, so the stored page keeps its rendered colours for the next change of
        // brightness.
        lit = img.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < lit.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(lit.scanLine(y));
            // Colour first, then brightness: full red at level 1 is 76, which litColour() would
            // take for dark.
            for (int x = 0; x < lit.width(); ++x)
                row[x] = atBrightness(litColour(row[x], colorMode_), brightness_);
        }
    }
    lit_ = lit;
    view_->setPicture(lit_, dots_, dot_);
}

} // namespace glint
