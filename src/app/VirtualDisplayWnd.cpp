#include "app/VirtualDisplayWnd.h"

#include "core/Localize.h"
#include "emulator/VirtualCardSet.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// The window and its panels; where it stands and how large it is lives in
// VirtualDisplayPlacement.cpp, one screen's panel in VirtualDisplayPanel.cpp.

namespace glint {

namespace {

constexpr int kTickMs = 1000;

} // namespace

VirtualDisplayWnd::VirtualDisplayWnd(emu::VirtualCardSet& cards, QWidget* parent) : VirtualDisplayWnd(PageSource{}, parent)
{
    cards_ = &cards;
    syncPanels();
    refresh();
    resize(sizeAt(dot_));
    fittedFor_ = content_->sizeHint();
}

VirtualDisplayWnd::VirtualDisplayWnd(PageSource source, QWidget* parent)
    // A tool window of the main window: the window manager keeps it above the main window,
    // maximised or not, and it leaves the task bar to the main window.
    : QWidget(parent, parent ? Qt::Tool : Qt::Window), source_(std::move(source))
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
        mainWindow_->installEventFilter(this);
    }
    if (!cards_)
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
        const int index = int(at - panels_.begin());
        panels_.insert(at, p);
        layout_->insertWidget(index, p);
        p->show(); // now, not at the next turn of the event loop: the fit must count it
        changed = true;
    }
    empty_->setVisible(panels_.empty());
    if (changed)
        fitIfScreensChanged();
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
    fitIfScreensChanged();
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
    // A card that received its parameters may have changed size.
    fitIfScreensChanged();
    if (saver_) {
        const uint64_t revision = cardsRevision();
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
QWidget* VirtualDisplayWnd::panel(int i) const { return i >= 0 && i < panelCount() ? panels_[size_t(i)] : nullptr; }

void VirtualDisplayWnd::setDot(int dot)
{
    dot_ = dot;
    for (Panel* p : panels_)
        p->setDot(dot);
}


} // namespace glint
