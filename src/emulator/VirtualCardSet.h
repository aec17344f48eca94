#pragma once
#include "core/VirtualLine.h"
#include "emulator/VirtualCard.h"

#include <memory>
#include <vector>

namespace glint::emu {

struct CardSpec {
    int address = 0; // 0-based bus address (screen number - 1)
    int model = 0;   // 0..3
    CardOptions options;
};

// A set of virtual cards hung on one VirtualLine: what the GUI's "virtual" port, glintctl
// and tests talk to. Only the first card answers the cable test, and only the first KV1300
// card answers the hardware tools' address, as with one such card on a real line.
class VirtualCardSet {
public:
    // Attaches the cards to a line the caller owns (it must outlive the set).
    VirtualCardSet(VirtualLine& line, const std::vector<CardSpec>& cards);
    // Owns its line, timed by clock (which must outlive the set).
    VirtualCardSet(Clock& clock, const std::vector<CardSpec>& cards);
    ~VirtualCardSet();

    VirtualLine& line() { return *line_; }

    // Adds one more card to the line.
    std::shared_ptr<VirtualCard> addCard(const CardSpec& wanted);

    const std::vector<std::shared_ptr<VirtualCard>>& cards() const { return cards_; }
    // Takes the card at this address off the line; false when there is none.
    bool removeCard(int address);

    // The card now at this address (addresses can change), else nullptr.
    std::shared_ptr<VirtualCard> cardAt(int address) const;

    // State and display of the card at an address; an empty state / no pages if none.
    CardState state(int address) const;
    std::vector<QImage> renderedPages(int address) const;

    // The line's time now: what displayFrame() and memory() of the cards take.
    int64_t nowMs() const { return line_->clock().nowMs(); }
    // What the card at an address displays now (a null image when there is none).
    QImage displayFrame(int address) const;

    // What every card holds (program, clock, brightness, power, parameters, fonts), one file
    // per card ("virtual-card-<screen>.json") in dir; a card keeps it when switched off.
    Status save(const QString& dir) const;
    // Gives each card what was saved for its screen number, when the model matches; cards
    // without a file keep what they have. A damaged file is skipped and named in the
    // returned failure; the other cards are still restored.
    Status restore(const QString& dir);

    void setFaults(const CardFaults& faults); // every card
    void setLineRate(int bitsPerSecond) { line_->setLineRate(bitsPerSecond); }

private:
    void wire(const std::vector<CardSpec>& cards);

    std::unique_ptr<VirtualLine> ownedLine_;
    VirtualLine* line_;
    std::vector<std::shared_ptr<VirtualCard>> cards_;
};

} // namespace glint::emu
