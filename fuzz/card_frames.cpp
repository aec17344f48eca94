// The virtual card's frame parser under hostile bytes: a card of the model the first byte
// names takes any byte stream (the second byte spreads mark and space parity over it),
// never crashes or hangs, and shows whatever program it ended up holding.
#include "FuzzApp.h"
#include "emulator/VirtualCard.h"

#include <cstdint>

using namespace glint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    glint::fuzz::ensureGuiApp();
    if (size < 2)
        return 0;
    emu::CardOptions options;
    options.width = 64;
    options.height = (data[0] & 4) ? 32 : 16;
    emu::VirtualCard card(data[0] & 7 ? (data[0] >> 4) : 0, data[0] & 3, options);
    const uint8_t parityMask = data[1];
    int64_t now = 0;
    for (size_t i = 2; i < size; ++i) {
        const bool mark = (parityMask >> (i & 7)) & 1 && data[i] < 0x80;
        const LineParity parity = (parityMask & 0x80) ? LineParity::Unknown : (mark ? LineParity::Mark : LineParity::Space);
        now += 1 + (data[i] & 1) * 200; // now and then a pause long enough to end a frame
        for (const emu::CardReply& r : card.feed(data[i], parity, now))
            if (r.delayMs < 0)
                __builtin_trap();
    }
    for (const QImage& page : card.renderPages(now))
        if (page.isNull())
            __builtin_trap();
    (void)card.snapshot();
    return 0;
}
