/*
 * Shows the virtual cards, or pages handed in by a source function, as simulated LED dots in a
 * floating window. Each screen has a Panel that holds its pages, turns them with its own timer and
 * passes a colour-reduced picture to a LedView. With cards, refresh and the one-second tick first
 * match the panels to the set and then reload those whose revision moved or whose content follows
 * the clock. The rest is placement: dot size and position are chosen together beside the main
 * window, until a move by hand sets userMoved_ and ends the following.
 */
#include "app/VirtualDisplayWnd.h"

#include "core/Localize.h"
#include "emulator/VirtualCardSet.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace glint {

namespace {

constexpr int kMaxDot = 6;
constexpr int kMinDot = 2;
constexpr int kTickMs = 1000;
// A floor for page changes: a dwell of 2 tenths, or 200 ms, is shown for 500 ms.
constexpr int kMinDwellMs = 500;
constexpr int kGraphicTextDwellTenths = 30; // a graphic-text screen without area pages
const QColor kUnlit(45, 10, 10);
const QColor kGround(20, 20, 20);

// The LED dots of one page, dot × dot pixels each, with a dark gap from 3 pixels on.
class LedView : public QWidget {
public:
    // WA_OpaquePaintEvent stops Qt from clearing the background, so paintEvent has to cover the
    // whole widget, gaps included, which its first fillRect does.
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
        // Four pixels a dot give a 3-pixel square and a 1-pixel gap. At 2 pixels a gap would take
        // half of each dot's width, so the squares touch.
        const int inner = dot_ >= 3 ? dot_ - 1 : dot_;
        for (int y = 0; y < dots_.height(); ++y)
            for (int x = 0; x < dots_.width(); ++x) {
                // Dots beyond the picture's edge count as black, so a small or null picture leaves
                // the rest of the panel unlit instead of reading outside the image.
                const QRgb c = x < lit_.width() && y < lit_.height() ? lit_.pixel(x, y) : qRgb(0, 0, 0);
                p.fillRect(x * dot_, y * dot_, inner, inner, (c & 0xFFFFFF) == 0 ? kUnlit : QColor(c));
            }
    }

private:
    QImage lit_;
    QSize dots_{128, 16};
    int dot_ = 4;
};

} // namespace

// One screen: its title, its pages and which one is on show.
class VirtualDisplayWnd::Panel : public QGroupBox {
public:
    Panel(int screen, QWidget* parent) : QGroupBox(parent), screen_(screen)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(6, 6, 6, 6);
        view_ = new LedView(this);
        l->addWidget(view_, 0, Qt::AlignLeft | Qt::AlignTop);
        pager_ = new QTimer(this);
        pager_->setSingleShot(true);
        connect(pager_, &QTimer::timeout, this, [this] { showPage(index_ + 1); });
    }

    int screen() const { return screen_; }
    int pageCount() const { return int(pages_.size()); }
    int pageShown() const { return index_; }
    const QImage& picture() const { return lit_; }

    // From a card of the set: pages rendered at line time nowMs. A changed program starts
    // again at its first page; the same program keeps its page and only redraws.
    void loadFromCard(const emu::VirtualCard& card, int64_t nowMs)
    {
        // Read before the snapshot: should the card change in between, the stored number is older
        // than the pages and the next load picks the change up. Read afterwards, it could hide
        // that change.
        const uint64_t revision = card.revision();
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
        std::vector<Page> pages;
        // Dwells are reused in turn when there are more images than entries: with 30 and 50, a
        // third image gets 30 again. With no entries the remainder would divide by zero, hence the
        // fixed value.
        for (size_t i = 0; i < images.size(); ++i)
            pages.push_back({images[i], dwells.empty() ? kGraphicTextDwellTenths : dwells[i % dwells.size()]});
        live_ = card.showsClock();
        // The colour mode and the dot count must be set before setPages, which already redraws
        // with them.
        colorMode_ = s.colorMode;
        dots_ = QSize(s.width, s.height);
        setTitle(LocalizeUiText(QStringLiteral("%1号显示屏")).arg(s.address + 1) + QStringLiteral("  ") +
                 QString::fromLatin1(emu::cardModelName(s.model)) + QStringLiteral("  %1×%2").arg(s.width).arg(s.height));
        revision_ = revision;
        setPages(std::move(pages), changed);
    }

    // From a page source (one screen, its own title).
    void loadFromSource(std::vector<Page> pages)
    {
        setTitle(LocalizeUiText(QStringLiteral("%1号显示屏")).arg(screen_ + 1));
        if (!pages.empty() && !pages.front().image.isNull())
            dots_ = pages.front().image.size();
        setPages(std::move(pages), true);
    }

    void setDot(int dot)
    {
        dot_ = dot;
        redraw();
    }

private:
    void setPages(std::vector<Page> pages, bool restart)
    {
        pages_ = std::move(pages);
        loaded_ = true;
        // A plain redraw leaves the pager running, so a clock redrawn each second does not hold
        // its page up. index_ is kept too, which needs a new list that still reaches that far.
        if (restart)
            showPage(0);
        else
            redraw();
    }

    void showPage(int index)
    {
        pager_->stop();
        index_ = pages_.empty() ? 0 : index % int(pages_.size());
        redraw();
        if (pages_.size() > 1)
            pager_->start(std::max(kMinDwellMs, pages_[size_t(index_)].dwellTenths * 100));
    }

    void redraw()
    {
        QImage lit;
        if (!pages_.empty()) {
            const QImage& img = pages_[size_t(index_)].image;
            // The conversion gives 32-bit pixels, which the QRgb cast below relies on. scanLine
            // detaches from shared data, so the image in pages_ keeps its own colours for the next
            // redraw.
            lit = img.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < lit.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(lit.scanLine(y));
                for (int x = 0; x < lit.width(); ++x)
                    row[x] = litColour(row[x], colorMode_);
            }
        }
        lit_ = lit;
        view_->setPicture(lit_, dots_, dot_);
    }

    int screen_;
    LedView* view_ = nullptr;
    QTimer* pager_ = nullptr;
    std::vector<Page> pages_;
    QImage lit_;
    int index_ = 0;
    int dot_ = 4;
    int colorMode_ = 1;
    QSize dots_;
    uint64_t revision_ = 0;
    bool loaded_ = false;
    bool live_ = false;
};

// A channel counts as on from 128 up, and blue is ignored. (200, 130, 90) becomes red in mode 0
// and red plus green, seen as yellow, in other modes; pure blue turns black, which LedView paints
// as unlit.
QRgb VirtualDisplayWnd::litColour(QRgb c, int colorMode)
{
    const bool red = qRed(c) >= 128, green = qGreen(c) >= 128;
    if (colorMode == 0)
        return red || green ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    return qRgb(red ? 255 : 0, green ? 255 : 0, 0);
}

// The delegated constructor runs before cards_ points to the set and builds an empty window, so
// the panels are made here. The set is not owned and must outlive the window.
VirtualDisplayWnd::VirtualDisplayWnd(emu::VirtualCardSet& cards, QWidget* parent) : VirtualDisplayWnd(PageSource{}, parent)
{
    cards_ = &cards;
    syncPanels();
}

VirtualDisplayWnd::VirtualDisplayWnd(PageSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source))
{
    setWindowTitle(LocalizeUiText(QStringLiteral("虚拟显示屏")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget;
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(8, 8, 8, 8);
    layout_->setSpacing(8);
    empty_ = new QLabel(LocalizeUiText(QStringLiteral("没有虚拟控制卡")), content_);
    layout_->addWidget(empty_);
    layout_->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_);
    ticker_ = new QTimer(this);
    ticker_->setInterval(kTickMs);
    connect(ticker_, &QTimer::timeout, this, &VirtualDisplayWnd::tick);
    ticker_->start();
    if (parent) {
        mainWindow_ = parent->window();
        // Brings in the main window's moves and size changes, which eventFilter turns into a new
        // placement.
        mainWindow_->installEventFilter(this);
    }
    resize(sizeAt(dot_));
}

VirtualDisplayWnd::~VirtualDisplayWnd()
{
    if (mainWindow_)
        mainWindow_->removeEventFilter(this);
}

VirtualDisplayWnd::Panel* VirtualDisplayWnd::panelFor(int screen) const
{
    for (Panel* p : panels_)
        if (p->screen() == screen)
            return p;
    return nullptr;
}

void VirtualDisplayWnd::syncPanels()
{
    std::vector<int> wanted;
    if (cards_) {
        for (const auto& c : cards_->cards())
            wanted.push_back(c->address());
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    } else if (screen_ >= 0) {
        wanted.push_back(screen_);
    }
    bool changed = false;
    for (auto it = panels_.begin(); it != panels_.end();) {
        if (std::find(wanted.begin(), wanted.end(), (*it)->screen()) == wanted.end()) {
            delete *it;
            it = panels_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (int screen : wanted) {
        if (panelFor(screen))
            continue;
        auto* p = new Panel(screen, content_);
        p->setDot(dot_);
        const auto at = std::find_if(panels_.begin(), panels_.end(), [screen](Panel* q) { return q->screen() > screen; });
        // Taken before the insert, which invalidates the iterator. Panels fill the first layout
        // places, ahead of the label and the stretch, so one index serves both lists: screen 3
        // between 1 and 4 goes in at index 1.
        const int index = int(at - panels_.begin());
        panels_.insert(at, p);
        layout_->insertWidget(index, p);
        changed = true;
    }
    empty_->setVisible(panels_.empty());
    if (changed && !userMoved_ && isVisible())
        followMainWindow();
}

void VirtualDisplayWnd::setScreen(int screen)
{
    screen_ = screen;
    refresh();
}

void VirtualDisplayWnd::refresh()
{
    syncPanels();
    if (cards_) {
        const int64_t now = cards_->line().clock().nowMs();
        for (Panel* p : panels_)
            if (const auto card = cards_->cardAt(p->screen()))
                p->loadFromCard(*card, now);
    } else if (Panel* p = panelFor(screen_)) {
        p->loadFromSource(source_ ? source_(screen_) : std::vector<Page>{});
    }
    for (Panel* p : panels_)
        p->setFlat(p->screen() != screen_); // the current screen's panel framed
}

void VirtualDisplayWnd::tick()
{
    // Only cards: a page source gives finished pictures, which do not run on their own.
    // The preview beside the pane changes size with the screen shown: keep out of its way.
    if (!userMoved_ && isVisible() && otherFloatingWindows() != avoided_)
        followMainWindow();
    if (!cards_)
        return;
    syncPanels();
    const int64_t now = cards_->line().clock().nowMs();
    for (Panel* p : panels_)
        if (const auto card = cards_->cardAt(p->screen()))
            p->loadFromCard(*card, now);
    if (saver_) {
        const uint64_t revision = cardsRevision();
        // A save waits until the total has held still for one tick. Saved at 10, ticks that see 12
        // and then 15 only note the value; the next one that still sees 15 saves. Without the
        // wait, a long transfer would call the saver again at tick after tick.
        if (revision != savedRevision_ && revision == seenRevision_) {
            saver_();
            savedRevision_ = revision;
        }
        seenRevision_ = revision;
    }
}

uint64_t VirtualDisplayWnd::cardsRevision() const
{
    if (!cards_)
        return 0;
    // Revisions only grow; their sum and the number of cards tell any change.
    uint64_t revision = cards_->cards().size();
    // Starting from the number of cards makes a new card at revision 0 count as a change: two
    // cards at 5 and 7 give 14, and a third at 0 gives 15.
    for (const auto& c : cards_->cards())
        revision += c->revision();
    return revision;
}

void VirtualDisplayWnd::setMemorySaver(MemorySaver save)
{
    saver_ = std::move(save);
    // What the cards hold now (restored, or new) needs no save.
    savedRevision_ = seenRevision_ = cardsRevision();
}

int VirtualDisplayWnd::pageCount() const
{
    const Panel* p = panelFor(screen_);
    return p ? p->pageCount() : 0;
}

int VirtualDisplayWnd::pageShown() const
{
    const Panel* p = panelFor(screen_);
    return p ? p->pageShown() : 0;
}

int VirtualDisplayWnd::panelCount() const { return int(panels_.size()); }
QString VirtualDisplayWnd::panelTitle(int i) const { return i >= 0 && i < panelCount() ? panels_[size_t(i)]->title() : QString(); }
int VirtualDisplayWnd::panelScreen(int i) const { return i >= 0 && i < panelCount() ? panels_[size_t(i)]->screen() : -1; }
QImage VirtualDisplayWnd::panelPicture(int i) const
{
    return i >= 0 && i < panelCount() ? panels_[size_t(i)]->picture() : QImage();
}

void VirtualDisplayWnd::setDot(int dot)
{
    dot_ = dot;
    for (Panel* p : panels_)
        p->setDot(dot);
}

QSize VirtualDisplayWnd::sizeAt(int dot)
{
    // The layouts can only measure what the panels currently show, so the trial dot size is really
    // applied to them and undone after the measurement.
    const int before = dot_;
    setDot(dot);
    // Layouts of hidden or not yet shown widgets update later; measure now.
    for (Panel* p : panels_) {
        p->layout()->invalidate();
        p->layout()->activate();
    }
    layout_->invalidate();
    layout_->activate();
    QSize s = content_->sizeHint();
    setDot(before);
    return s.expandedTo(QSize(160, 60));
}

// Works on rectangles alone and calls size for the extent at a given dot size. Sides are tried in
// the order right, left, below, above; if 3-pixel dots fit on the right and 6-pixel dots only
// below, the right wins. The last field of the result is false when no side has room.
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
        // Also guards the clamps below: for a window larger than the desktop the lower bound would
        // exceed the upper one, which std::clamp does not allow.
        if (s.width() > desk.width() || s.height() > desk.height())
            return std::nullopt;
        // Level with the main window's top (left) edge where the desktop allows, else just
        // past one of the windows to avoid.
        QList<int> ys{std::clamp(main.top(), desk.top(), desk.bottom() + 1 - s.height())};
        // QRect::right() is left + width - 1, hence the + 1: a desktop starting at 0 and 1920 wide
        // has right() 1919, and a window 500 wide may start at 1420 at most.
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
    // With no room on any side, the window goes to the lower left corner of the desktop, cut to
    // its size, and may cover the main window.
    const QSize s = size(kMinDot).boundedTo(desk.size());
    return {QRect(QPoint(desk.left(), desk.bottom() + 1 - s.height()), s), kMinDot, false};
}

QList<QRect> VirtualDisplayWnd::otherFloatingWindows() const
{
    QList<QRect> out;
    if (!mainWindow_)
        return out;
    // findChildren searches at every depth, so windows owned by nested widgets count as well.
    // Dialogs and popups are left out, so opening one does not push the display away.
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
    // The sizes offered for placement include the frame, so the chosen rectangle is that of the
    // framed window. resize takes the frame off again, while move places the frame's corner.
    const Placement p = placementBeside([this, frameExtra](int dot) { return sizeAt(dot) + frameExtra; }, mainFrame, desktop, avoid);
    // Marks the moves made here, so that moveEvent does not take them for a move by hand.
    placing_ = true;
    setDot(p.dot);
    resize(p.geometry.size() - frameExtra);
    move(p.geometry.topLeft());
    placedAt_ = pos();
    placing_ = false;
}

void VirtualDisplayWnd::followMainWindow()
{
    if (!mainWindow_ || userMoved_)
        return;
    const QScreen* s = mainWindow_->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QList<QRect> avoid = otherFloatingWindows();
    // tick compares the current windows with this list; without it, an open preview would cause a
    // new placement every second.
    avoided_ = avoid;
    placeBeside(mainWindow_->frameGeometry(), s->availableGeometry(), avoid);
}

bool VirtualDisplayWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_ && !userMoved_ && isVisible()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::WindowStateChange)
            followMainWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void VirtualDisplayWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!userMoved_)
        followMainWindow();
}

// The distance is counted from placedAt_ as across plus down: 30 and 30 make 60 and count as a
// move by hand, 20 and 20 make 40 and do not. From then on followMainWindow returns at once.
void VirtualDisplayWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager nudges a new window by its frame; a move by hand goes further.
    if (!placing_ && isVisible() && (event->pos() - placedAt_).manhattanLength() > 48)
        userMoved_ = true;
}

} // namespace glint
