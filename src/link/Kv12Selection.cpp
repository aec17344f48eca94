/*
 * Wakes the cards with an address byte, sends the four selection bytes and waits for an answer, in
 * three variants that differ in what they repeat and how long they wait. Each starts the reply
 * timer right after writing, because the waits are measured from it. After a successful selection
 * the port stays open with space parity for what follows; an exchange that fails leaves it
 * released.
 */
#include "link/Kv12Selection.h"

#include "link/WireFormats.h"

namespace glint::kv12 {

bool wakeUp(LinkPort& port, int a)
{
    const int rate = port.line().rate;
    if (!port.applySettings(rate, 'M'))
        return false;
    // Mark parity has to be in force when this byte is written, so the change to space parity
    // comes only after the write and the reopen.
    if (!port.write(QByteArray(1, static_cast<char>(a & 0xFF))))
        return false;
    if (!port.reopen())
        return false;
    return port.applySettings(rate, 'S');
}

bool selectScreen(LinkPort& port, int a, uint8_t modelByte)
{
    Clock& clock = port.clock();
    const QByteArray sel = byteString({modelByte, static_cast<uint8_t>(a & 0xFF), 0xAA, 0xAA});
    auto sendSelection = [&] {
        const int64_t t = clock.nowMs();
        if (!port.writeEachByte(sel))
            return false;
        port.startReplyTimer(t, sel.size());
        return true;
    };
    bool portOk = wakeUp(port, a);
    if (portOk) {
        clock.sleepMs(10);
        // Stale bytes go before the selection, so nothing the card answers is lost.
        port.flushInput();
        portOk = sendSelection();
    }
    // The result counts the timeouts: 0 when the first send was answered, kTries when none was, -1
    // when a write failed. A silent card therefore costs four waits of 400 ms, about 1.6 s.
    const int timeouts = portOk ? port.awaitWithResends(kSelectionTimeoutMs, kTries, sendSelection, isSelectionAnswer)
                                : -1;
    if (timeouts < 0) {
        port.release();
        return false;
    }
    const bool ok = timeouts < kTries;
    port.setLastError(ok ? LinkError::None : port.silence(LinkError::NoAnswer));
    clock.sleepMs(30);
    if (!ok)
        port.release();
    // Runs after a failure as well; it depends on the line settings alone, so the released port
    // does not matter.
    port.pause();
    return ok;
}

bool selectOutdoor(LinkPort& port, int a, uint8_t modelByte)
{
    // Addresses outside 0 to 63 are refused before the port is touched.
    if (a < 0 || a >= 64)
        return false;
    Clock& clock = port.clock();
    const QByteArray sel = byteString({modelByte, static_cast<uint8_t>(a), 0xAA, 0xAA});
    constexpr int kTimeoutMs = 200;
    bool ok = false;
    for (int tries = 0; tries < kTries && !ok; ++tries) {
        // Closing the port first makes select() open it afresh, so each try begins from the same
        // state.
        port.release();
        if (!port.select() || !wakeUp(port, a))
            return port.release(), false;
        port.port()->setRts(true);
        port.flushInput();
        const int64_t t = clock.nowMs();
        if (!port.write(sel))
            return port.release(), false;
        clock.sleepMs(1);
        port.startReplyTimer(t, sel.size());
        // A wrong answer is consumed by the check, and the wait goes on for the rest of the 200
        // ms.
        ok = port.awaitAnswer(kTimeoutMs, [&] { return isSelectionAnswer(port.takeInput()); });
    }
    clock.sleepMs(200);
    clock.sleepMs(1);
    if (!ok)
        port.release();
    return ok;
}

bool selectAddressSearch(LinkPort& port, int a, uint8_t modelByte)
{
    Clock& clock = port.clock();
    constexpr int kStepMs = 10;
    port.release();
    if (!port.select() || !wakeUp(port, a))
        return port.release(), false;
    port.flushInput();
    const int64_t t = clock.nowMs();
    if (!port.writeEachByte(byteString({modelByte, static_cast<uint8_t>(a & 0xFF), 0xAA, 0xAA})))
        return port.release(), false;
    port.startReplyTimer(t, 4);
    int64_t start = port.replyTimerMs();
    int resends = 0;
    for (;;) {
        if (port.available() >= 4) {
            port.takeInput(); // any answer will do; its content is not looked at
            return true;
        }
        const int64_t elapsed = clock.nowMs() - start;
        if (elapsed > kStepMs) {
            // The selection and three model bytes each get a step of just over 10 ms; when the
            // last one runs out the search gives up.
            if (resends == 3)
                break;
            const int64_t w = clock.nowMs();
            if (!port.write(QByteArray(1, static_cast<char>(modelByte))))
                break;
            ++resends;
            port.startReplyTimer(w, 1);
            // The step restarts from the end of the resent byte on the line, not from the moment
            // it was written.
            start = port.replyTimerMs();
            continue;
        }
        port.waitForInput(kStepMs - elapsed + 1);
    }
    port.release();
    return false;
}

} // namespace glint::kv12
