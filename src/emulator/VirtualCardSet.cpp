/*
 * Builds virtual cards from their specs, hangs them on one line and keeps a shared list that
 * lookups, faults, saving and restoring walk. Both constructors go through wire() and addCard(),
 * so the roles only one card may hold are dealt out in the order the cards arrive. Saving and
 * restoring carry on past a failing card and return the messages joined by line breaks.
 */
#include "emulator/VirtualCardSet.h"
#include "core/Localize.h"

#include <QFileInfo>
#include <QStringList>

namespace glint::emu {

VirtualCardSet::VirtualCardSet(VirtualLine& line, const std::vector<CardSpec>& cards) : line_(&line)
{
    wire(cards);
}

VirtualCardSet::VirtualCardSet(Clock& clock, const std::vector<CardSpec>& cards)
    : ownedLine_(std::make_unique<VirtualLine>(clock)), line_(ownedLine_.get())
{
    wire(cards);
}

VirtualCardSet::~VirtualCardSet()
{
    if (ownedLine_)
        ownedLine_->detachAll();
}

void VirtualCardSet::wire(const std::vector<CardSpec>& cards)
{
    for (const CardSpec& wanted : cards)
        addCard(wanted);
}

std::shared_ptr<VirtualCard> VirtualCardSet::addCard(const CardSpec& wanted)
{
    // Works on a copy of the options, judged against the cards in the set at this moment. Specs of
    // models 0, 3, 3 let the first card echo the cable test, the second answer the tools' address
    // and the third do neither. A spec can turn a role down, but not claim one that is taken.
    CardOptions options = wanted.options;
    // One card echoes the cable test and one KV1300 card answers the tools' address;
    // two would talk over each other.
    options.echoesCableTest = cards_.empty() && wanted.options.echoesCableTest;
    bool kv13Before = false;
    for (const auto& c : cards_)
        kv13Before = kv13Before || c->model() == Kv1300_I;
    options.answersToolAddress = !kv13Before && wanted.options.answersToolAddress;
    auto card = std::make_shared<VirtualCard>(wanted.address, wanted.model, options);
    cards_.push_back(card);
    line_->attach(card);
    return card;
}

bool VirtualCardSet::removeCard(int address)
{
    const auto card = cardAt(address);
    if (!card)
        return false;
    // The local pointer keeps the card alive through both steps, and erasing by pointer removes
    // this very card even if another has the same address.
    line_->detach(card.get());
    std::erase(cards_, card);
    return true;
}

std::shared_ptr<VirtualCard> VirtualCardSet::cardAt(int address) const
{
    // Asks each card for its current address; where two share one, the card added first wins.
    for (const auto& c : cards_)
        if (c->address() == address)
            return c;
    return nullptr;
}

CardState VirtualCardSet::state(int address) const
{
    auto c = cardAt(address);
    return c ? c->snapshot() : CardState{};
}

std::vector<QImage> VirtualCardSet::renderedPages(int address) const
{
    auto c = cardAt(address);
    // No time is passed, so the pages are as of the last byte received, while displayFrame()
    // follows the line's time.
    return c ? c->renderPages() : std::vector<QImage>{};
}

QImage VirtualCardSet::displayFrame(int address) const
{
    auto c = cardAt(address);
    return c ? c->displayFrame(nowMs()) : QImage();
}

Status VirtualCardSet::save(const QString& dir) const
{
    // Read once, so every card is saved as of the same moment.
    const int64_t now = nowMs();
    QStringList failed;
    for (const auto& c : cards_) {
        const Status st = saveCardMemory(dir, c->memory(now));
        if (!st)
            failed << st.message;
    }
    return failed.isEmpty() ? Status::success() : Status::failure(failed.join(QLatin1Char('\n')));
}

Status VirtualCardSet::restore(const QString& dir)
{
    const int64_t now = nowMs();
    QStringList failed;
    for (const auto& c : cards_) {
        // The file goes by initialAddress, not by the address() that cardAt() compares:
        // initialAddress 0 looks for screen 1.
        const int screen = c->snapshot().initialAddress + 1;
        const QString path = cardMemoryPath(dir, screen);
        if (!QFileInfo::exists(path))
            continue;
        QString why;
        const auto m = loadCardMemory(path, &why);
        if (!m) {
            failed << why;
            continue;
        }
        // The screen is checked first, so a file naming another screen never reaches the card.
        if (m->screen != screen || !c->restore(*m, now))
            failed << LocalizeUiText(QStringLiteral("%1 保存的是另一种型号或另一块屏的卡，没有恢复")).arg(path);
    }
    return failed.isEmpty() ? Status::success() : Status::failure(failed.join(QLatin1Char('\n')));
}

void VirtualCardSet::setFaults(const CardFaults& faults)
{
    for (const auto& c : cards_)
        c->setFaults(faults);
}

} // namespace glint::emu
