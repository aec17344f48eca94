#pragma once
#include "core/VirtualLine.h"
#include "emulator/CardMemory.h"
#include "emulator/CardState.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <functional>
#include <vector>

namespace glint::emu {

// Faults a card can be told to show.
struct CardFaults {
    int dropAcks = 0;       // the first N acknowledgements never leave: the frame counts as lost
    bool silent = false;    // a dead card: takes nothing in, answers nothing
    int replyDelayMs = 0;   // every answer leaves this much later
    int corruptAcks = 0;    // the first N acknowledgements carry a wrong checksum byte
                            // (KV1200, byte 1) or a wrong counter (KV1300)
};

// How a card is set up before anything reaches it.
struct CardOptions {
    int width = 0;                 // 0: 128
    int height = 0;                // 0: 16 (KV1200-3: 64)
    int colorMode = 1;
    bool outdoor = false;          // KV1300: the version text says "(室外)" instead of "(室内)"
    bool echoesCableTest = true;   // answers the cable test (one card per line should)
    bool answersToolAddress = true;// KV1300: answers the hardware tools' address 200
    QDateTime clock;               // the card's clock at start; invalid: the system's local time
    int temperature = 25;
};

// One answer of a card: the bytes and how long after the last byte received they leave.
struct CardReply {
    QByteArray bytes;
    int64_t delayMs = 0;
};

// A virtual controller card: KV1200-1/-2/-3 (model 0..2) or KV1300-I (model 3) at a bus
// address (0-based). It follows the whole line, so it stays in step with frames meant for
// other cards, and answers only when it is the selected card.
//
// Attach it to a VirtualLine (line.attach(card)); bytes with LineParity::Mark are wake-up
// bytes. With LineParity::Unknown (a pty) the wake-up byte is recognised by its place: the
// byte right before a selection frame that names the same address.
class VirtualCard final : public LineDevice {
public:
    VirtualCard(int address, int model, CardOptions options = {});
    ~VirtualCard() override;

    // LineDevice: feeds the byte and queues the answers on the line.
    void onHostByte(uint8_t byte, LineParity parity, VirtualLine& line) override;

    // The transport-neutral core (glintsim's pty loop uses it): one byte received at line
    // time nowMs; returns what the card sends back.
    std::vector<CardReply> feed(uint8_t byte, LineParity parity, int64_t nowMs);

    void setFaults(const CardFaults& faults);
    CardFaults faults() const;
    void setEchoesCableTest(bool on);
    void setAnswersToolAddress(bool on);
    void setTemperature(int celsius);

    int address() const;
    int model() const;
    CardState snapshot() const;
    uint64_t revision() const;

    // What the display shows, one image per page (one pixel per LED dot). Time and
    // temperature pages are filled from the card's clock as it runs at line time nowMs
    // (-1: the time of the last byte received).
    // A mono card lights only red.
    std::vector<QImage> renderPages(int64_t nowMs = -1) const;

    // The whole display at line time nowMs (-1: the last byte received), as the card plays
    // its program from the moment it arrived: entry effects, speeds, dwell times and clear
    // flags; on a KV1200-3 the time line from the clock, the area and the single line.
    QImage displayFrame(int64_t nowMs = -1) const;
    // Pictures to look at: KV1200-3 one full screen per area page (its time line, area page
    // and line segment), other models renderPages().
    std::vector<QImage> screenImages(int64_t nowMs = -1) const;
    // Whether what the display shows changes with the clock (time or temperature fields).
    bool showsClock() const;

    // What the card keeps when switched off, at line time nowMs (the clock as it runs then).
    CardMemory memory(int64_t nowMs = -1) const;
    // Takes back what a card kept; its clock ran on for the wall time since the save. The
    // model must match (false otherwise, nothing changed).
    bool restore(const CardMemory& memory, int64_t nowMs = -1);

    // Called after every change (from the thread that fed the byte). Keep it short.
    void setChangeListener(std::function<void()> listener);

private:
    struct Impl;
    mutable QMutex mutex_;
    Impl* d_;
};

} // namespace glint::emu
