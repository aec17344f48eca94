#include "link/Kv12Frames.h"

#include "core/Localize.h"
#include "link/Kv12Selection.h"
#include "link/WireFormats.h"

#include <algorithm>

namespace glint {

void Kv12Frames::framePause()
{
    if (params_.framePauseMs < 0)
        port_.pause();
    else if (params_.framePauseMs > 0)
        port_.clock().sleepMs(params_.framePauseMs);
}

int Kv12Frames::send(uint8_t command, const QByteArray& data, bool checkSum)
{
    Clock& clock = port_.clock();
    const uint16_t sum = kv12Checksum(data);
    QByteArray len;
    appendU16(len, static_cast<uint16_t>(data.size() + 2));
    QByteArray chk;
    appendU16(chk, sum);
    const qsizetype frameBytes = data.size() + 7;
    int copies = 0;
    int64_t copyDoneMs = 0; // when the card can have had the whole of the latest copy
    auto sendOnce = [&] {
        if (params_.frameFlushAndRts) {
            port_.flushInput();
            port_.port()->setRts(true);
        }
        const int64_t t = clock.nowMs();
        if (copies++ > 0)
            ++resends_;
        if (!(port_.write(QByteArray(1, '\x55')) && port_.write(QByteArray(1, '\xAA'))
              && port_.write(QByteArray(1, static_cast<char>(command))) && port_.write(len)
              && (data.isEmpty() || port_.write(data)) && port_.write(chk)))
            return false;
        // The acknowledgement time counts from the frame's last byte: at 9600 bit/s a
        // 256-byte frame alone outlasts the 180 ms, and a resend of a frame the card
        // has already taken would be stored twice.
        port_.port()->waitSent();
        port_.startReplyTimer(t, frameBytes);
        copyDoneMs = t + port_.lineTimeMs(frameBytes);
        return true;
    };
    const int sends = std::max(1, params_.frameSends);
    const int timeout = params_.frameAckTimeoutMs;

    if (!port_.isOpen()) {
        port_.failNotOpen();
        return sends;
    }
    // Anything waiting now came unasked; after a resend it may be the late answer to a
    // copy, and a card that answered twice holds the frame twice.
    if (resends_ > 0 && port_.available() > 0 && strayAcks(port_.buffered()) > 0)
        duplicate_ = true;
    port_.flushInput();
    auto accept = [&](const QByteArray& r) {
        if (!isKv12Ack(r, checkSum, sum))
            return false;
        lastAckMs_ = clock.nowMs();
        // An answer before the resent copy can have reached the card belongs to an
        // earlier copy, and the resent one is stored as well.
        if (copies > 1 && lastAckMs_ < copyDoneMs)
            duplicate_ = true;
        return true;
    };
    const int timeouts = sendOnce() ? port_.awaitWithResends(timeout, sends, sendOnce, accept) : -1;
    const int retries = timeouts < 0 ? sends : timeouts;
    if (timeouts >= 0)
        port_.setLastError(retries < sends ? LinkError::None : port_.silence(LinkError::NoAcknowledgement));
    if (timeouts >= 0 && retries < sends)
        acked_ += data.size();
    framePause();
    return retries;
}

int Kv12Frames::strayAcks(const QByteArray& b)
{
    int n = 0;
    for (qsizetype i = 0; i + 3 < b.size(); ++i)
        if (static_cast<uint8_t>(b[i]) == 0x55 && static_cast<uint8_t>(b[i + 3]) == 0xAA) {
            ++n;
            i += 3;
        }
    return n;
}

void Kv12Frames::collectLateAcks()
{
    Clock& clock = port_.clock();
    // A copy's answer comes at most the retry span after the one taken.
    const int64_t span = int64_t(std::max(1, params_.frameSends))
        * (params_.frameAckTimeoutMs + port_.lineTimeMs(params_.frameDataMax + 7));
    const int64_t until = std::max(clock.nowMs(), lastAckMs_) + span;
    for (;;) {
        if (port_.available() >= 4 && strayAcks(port_.buffered()) > 0) {
            duplicate_ = true;
            return;
        }
        const int64_t left = until - clock.nowMs();
        if (left <= 0)
            return;
        port_.waitForInput(left);
    }
}

void Kv12Frames::drainLine()
{
    Clock& clock = port_.clock();
    constexpr int64_t kQuietMs = kv12::kSelectionTimeoutMs;
    constexpr int64_t kLimitMs = 10000;
    const int64_t start = clock.nowMs();
    int64_t lastByte = start;
    while (clock.nowMs() - lastByte < kQuietMs && clock.nowMs() - start < kLimitMs) {
        if (port_.available() > 0) {
            port_.dropBuffered();
            lastByte = clock.nowMs();
            continue;
        }
        port_.waitForInput(kQuietMs - (clock.nowMs() - lastByte));
    }
    port_.flushInput();
}

int Kv12Frames::sendBlocks(uint8_t command, const QByteArray& data, bool checkSum)
{
    const qsizetype n = data.size();
    const qsizetype m = std::max(1, params_.frameDataMax);
    reset();
    for (qsizetype o = 0; o < n; o += m) {
        const qsizetype len = std::min(m, n - o);
        if (send(command, data.mid(o, len), checkSum) >= std::max(1, params_.frameSends)) {
            if (duplicate_)
                drainLine();
            port_.release();
            return -1;
        }
        const qsizetype end = o + len;
        if (len == m) {
            const int percent = static_cast<int>(100 * end / n);
            sinks_.advance(percent,
                           LocalizeUiText(QStringLiteral("状态: 正在发送......%1").arg(percent)) + QLatin1Char('%'));
        }
    }
    if (resends_ > 0 && !duplicate_)
        collectLateAcks();
    if (duplicate_) {
        port_.setLastError(LinkError::Duplicate);
        drainLine();
        port_.release();
        return -1;
    }
    if (n > 0)
        sinks_.say(LocalizeUiText(QStringLiteral("状态: 发送完成")));
    return 0;
}

} // namespace glint
