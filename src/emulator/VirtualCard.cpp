/*
 * Emulates a display control card on a serial line, taking host bytes one at a time and giving
 * back the card's replies with their delay. Impl gathers bytes into tokens; KV1200 frames and
 * KV1300 packets share this parser, and the model decides which of them the card acts on. Finished
 * transfers land in CardState, where stored program data is decoded into pages for the drawing
 * methods. Methods on live state hold one mutex, drawing works on a copied snapshot, and the
 * change listener runs after the lock is released. A host has to wake or select the card before
 * its frames count.
 */
#include "emulator/VirtualCard.h"
#include "core/Localize.h"

#include "emulator/Playback.h"

#include "core/TextCodec.h"
#include "emulator/PageRender.h"
#include "emulator/ProgramDecode.h"

#include <QDate>
#include <QTime>

namespace glint::emu {

// Model numbers start at zero, so 0 is the name ending in 1. An unknown number gives a printable
// "?" instead of a null pointer.
const char* cardModelName(int model)
{
    switch (model) {
    case 0: return "KV1200-1";
    case 1: return "KV1200-2";
    case 2: return "KV1200-3";
    case 3: return "KV1300-I";
    default: return "?";
    }
}

namespace {

// A byte that sits in a partial token longer than this belongs to nothing: the card
// drops it and waits for the start of the next exchange, as a UART receiver does.
constexpr int64_t kInterByteTimeoutMs = 100;
// The length field counts the data plus two checksum bytes, so this bound lets 1024 data bytes
// through.
constexpr int kMaxKv1200FrameLength = 1026; // configurators send up to 512 data bytes
// The image holds both fonts back to back: the first 4096 bytes become asc16 and the remaining
// 267616 become hzk16.
constexpr int kKv1200FontImageSize = 271712;
constexpr int kAsc16Size = 4096;
// A KV1300 selection carrying this number is accepted whatever the card's own address is, provided
// the answersToolAddress option is on.
constexpr int kToolAddress = 200;
// Program buffers of the cards (command 0x50), and a bound for the other blocks (font
// files included): a host that keeps sending is refused, not followed without end.
constexpr qsizetype kStripProgramCapacity = 262144;
constexpr qsizetype kAreaProgramCapacity = 503807;
// Also bounds each of the two KV1300 font streams, which are collected separately.
constexpr qsizetype kOtherTransferCapacity = 1 << 20;
// The largest display a virtual card drives (glintsim's --card size limits).
constexpr int kMaxDisplayWidth = 4096;
// Needed for KV1300 parameters, whose sizes are 16-bit words. The KV1200 parameter block sends
// single bytes, so it cannot exceed 255 * 16 = 4080 by 255.
constexpr int kMaxDisplayHeight = 512;
// Twelve parameter bytes, their checksum, a RAM text of at most 255 bytes, rounded down to 4.
constexpr int kMaxHardwareBlock = (255 + 17) & ~3;

// Low byte first: the bytes 34 12 give 0x1234. The caller must make sure that two bytes are
// readable at p.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Mirrors a byte by swapping its halves, then pairs of bits, then neighbouring bits: 0x01 becomes
// 0x10, 0x40 and finally 0x80. Applying it twice gives the original byte.
uint8_t reverseBits(uint8_t b)
{
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// Reads two decimal digits, so 0x59 gives 59. A digit above 9 clears ok, and ok is never set to
// true here, so the caller starts it as true and can check one flag after several calls.
int fromBcd(uint8_t b, bool* ok)
{
    const int hi = b >> 4, lo = b & 0x0F;
    if (hi > 9 || lo > 9)
        *ok = false;
    return hi * 10 + lo;
}

// These bytes open the four-byte selection and brightness sequences. The value is not compared
// with this card's own model.
bool isModelByte(uint8_t b) { return b == 0xC0 || b == 0xC2 || b == 0xC3; }

// Commands whose whole data fits one frame: the transfer ends with that frame.
int fixedTransferSize(int command)
{
    // Zero means a block of open length, which ends with a short frame. The font image is the one
    // entry larger than a frame, so its end is found by counting bytes over many frames.
    switch (command) {
    case 0x51: return 14;
    case 0x54: return kKv1200FontImageSize;
    case 0x55: return 7;
    case 0x59: return 1;
    case 0xF0: return 38;
    case 0xF5: return 5;
    default: return 0;
    }
}

} // namespace

// Holds the parser and the whole card state. It takes no lock itself, so VirtualCard must hold
// mutex_ around each call into it.
struct VirtualCard::Impl {
    // This is the part that snapshot() copies out; the parser's working fields below stay private
    // to Impl.
    CardState st;
    CardOptions opt;
    // The drop and corrupt counts are used up here as frames arrive, so VirtualCard::faults()
    // reports what is left of them.
    CardFaults faults;
    // Copied under the lock and run after it is released; see VirtualCard::feed().
    std::function<void()> listener;

    // Parity is kept with each byte because a mark-parity byte at the head of the buffer is a
    // wake-up, whatever its value.
    struct RxByte {
        uint8_t b;
        LineParity p;
    };
    // Bytes not yet consumed. Its first byte is where the next token is expected to begin.
    std::vector<RxByte> buf;
    // Line time of the newest byte, negative before the first one. It also serves as the time
    // stamp of transfers that this byte completes.
    int64_t lastByteMs = -1;
    int candidate = -1;  // a byte of unknown parity that may have been the wake-up byte
    bool woken = false;  // KV1200: the last wake-up named this card
    // Set by touch() and cleared before each byte, so VirtualCard::feed() knows whether this byte
    // altered anything.
    bool changed = false;

    // Data transfers in progress.
    bool kv12Open = false;
    // The block being gathered from successive frames. Its contents count as current while
    // kv12Open is true.
    TransferRecord kv12;
    // Pieces are gathered here and handed to the state at the closing command, so a download that
    // stops halfway leaves the old data in use.
    QByteArray kvFontHzk, kvFontEn, kvProgram;
    int kvFontStage = 0; // 1 receiving HZK16, 2 receiving EN.dat
    QByteArray kvHardware; // the hardware block since 0x8019 (or its first piece)
    bool kvProgramOpen = false;
    int kvProgramPieces = 0;
    QByteArray kvProgramAnnounced; // the two block-count bytes of 0x8016

    // Replies caused by the current byte, in sending order. VirtualCard::feed() empties it before
    // parsing and takes it afterwards.
    std::vector<CardReply> out;

    bool isKv13() const { return st.model == Kv1300_I; }

    // Marks a visible change in two ways: the revision serves callers that poll, the flag makes
    // feed() run the listener.
    void touch()
    {
        ++st.revision;
        changed = true;
    }

    // Queues the reply with the delay that is configured at this moment; a later setFaults() does
    // not alter queued replies.
    void send(QByteArray bytes) { out.push_back({std::move(bytes), faults.replyDelayMs}); }

    // Returns false when the fault swallows the acknowledgement (and the frame with it).
    bool takeAck()
    {
        // With dropAcks at 2, the next two frames that get this far go unanswered and unstored,
        // and the third is handled normally. Callers must ask before they change any state, so
        // that a repeated frame is not stored twice.
        if (faults.dropAcks > 0) {
            --faults.dropAcks;
            ++st.acksDropped;
            touch();
            return false;
        }
        return true;
    }

    bool corruptNext()
    {
        // Uses up one corruption. The frame itself is still carried out and just its reply is
        // spoiled. No touch() is needed, since both callers have already touched the state for the
        // same frame.
        if (faults.corruptAcks > 0) {
            --faults.corruptAcks;
            ++st.acksCorrupted;
            return true;
        }
        return false;
    }

    // --- the line, token by token -------------------------------------------------------

    void feed(uint8_t byte, LineParity parity, int64_t now)
    {
        // A negative value means the clock has been standing still; it starts to run from this
        // byte.
        if (st.clockSetAtMs < 0)
            st.clockSetAtMs = now;
        if (!buf.empty() && lastByteMs >= 0 && now - lastByteMs > kInterByteTimeoutMs)
            buf.clear();
        // A mark-parity byte always starts a new exchange.
        if (parity == LineParity::Mark)
            buf.clear();
        // Has to come after the gap test above, which would otherwise compare the time with
        // itself.
        lastByteMs = now;
        st.lastByteAtMs = now;
        buf.push_back({byte, parity});
        // One byte can release several tokens. When a false start is dropped, the bytes behind it
        // are read again from their own first byte: in 55 55 AA the first 55 goes and the second
        // opens a frame.
        while (!buf.empty()) {
            const int used = token();
            if (used == 0)
                break;
            buf.erase(buf.begin(), buf.begin() + used);
        }
    }

    // Consumes one token at the head of buf; 0 when it needs more bytes.
    int token()
    {
        // The head byte selects the form: 55 AA opens KV1200 commands and frames, 51 50 opens
        // KV1300 packets, and a model byte opens a selection or brightness sequence. Returning 0
        // leaves the buffer as it is until more bytes come. A mismatch costs one byte, so a real
        // start hidden behind it is still found.
        const size_t n = buf.size();
        const RxByte head = buf[0];
        // Such a byte can stand only at the head, because feed() clears the buffer before storing
        // it.
        if (head.p == LineParity::Mark) {
            wakeUp(head.b);
            return 1;
        }
        switch (head.b) {
        case 0x55: {
            if (n < 2)
                return 0;
            if (buf[1].b != 0xAA)
                return stray(head);
            if (n < 3)
                return 0;
            const uint8_t c = buf[2].b;
            // These four commands have no length field and no checksum; a single argument byte
            // completes them.
            if (c == 0x52 || c == 0x53 || c == 0x56 || c == 0xCD) {
                if (n < 4)
                    return 0;
                return rawCommand(c, buf[3].b) ? 4 : stray(head);
            }
            // The cable test is a fixed six-byte pattern, so 0x05 cannot serve as the command of
            // an ordinary frame.
            if (c == 0x05) {
                if (n < 6)
                    return 0;
                if (buf[3].b == 0x0A && buf[4].b == 0x50 && buf[5].b == 0xA0) {
                    cableTest();
                    return 6;
                }
                return stray(head);
            }
            if (n < 5)
                return 0;
            // The length covers the data and the two checksum bytes. A clock frame with 14 data
            // bytes sends 16 and takes 5 + 16 = 21 bytes in all, with its checksum at offsets 19
            // and 20.
            const int length = buf[3].b | (buf[4].b << 8);
            // Checked before waiting for the body, or a false length would hold back the parser
            // while real frames piled up behind it.
            if (length < 2 || length > kMaxKv1200FrameLength)
                return stray(head);
            if (n < static_cast<size_t>(5 + length))
                return 0;
            QByteArray data;
            data.reserve(length - 2);
            for (int i = 0; i < length - 2; ++i)
                data.append(static_cast<char>(buf[5 + i].b));
            const uint16_t sum = static_cast<uint16_t>(buf[5 + length - 2].b | (buf[5 + length - 1].b << 8));
            // A wake-up byte counts for the sequence that comes right after it, so a whole frame
            // in between cancels the candidate.
            candidate = -1;
            frame(c, data, sum);
            return 5 + length;
        }
        case 0x51: {
            if (n < 2)
                return 0;
            if (buf[1].b != 0x50)
                return stray(head);
            if (n < 4)
                return 0;
            // This length covers the command code, the payload and the counter. The two opening
            // bytes, the length itself and the checksum add 6 more, and the limit of 104 leaves
            // room for 100 payload bytes.
            const int length = buf[2].b | (buf[3].b << 8);
            if (length < 4 || length > 104)
                return stray(head);
            if (n < static_cast<size_t>(length + 6))
                return 0;
            std::vector<uint8_t> p(length + 6);
            for (int i = 0; i < length + 6; ++i)
                p[i] = buf[i].b;
            candidate = -1;
            packet(p);
            return length + 6;
        }
        default:
            break;
        }
        if (isModelByte(head.b)) {
            if (n < 4)
                return 0;
            const uint8_t x = buf[1].b, y = buf[2].b, z = buf[3].b;
            // The two forms cannot be confused: 0xAA is 170, far outside the brightness range of 1
            // to 16.
            if (z == 0xAA && y == 0xAA) {
                selection(x);
                return 4;
            }
            if (z == 0xAA && y >= 1 && y <= 16) {
                brightness(x, y);
                return 4;
            }
            // A model byte sent alone (a selection retry of the address configurator).
            candidate = -1;
            return 1;
        }
        return stray(head);
    }

    // A byte that starts nothing known. With unknown parity it may be a wake-up byte.
    int stray(const RxByte& b)
    {
        // For example, 05 with unknown parity followed by C0 05 AA AA: the 05 is remembered here,
        // and the selection that repeats it turns it into a wake-up. A byte known not to have mark
        // parity clears the memory instead.
        candidate = (b.p == LineParity::Unknown) ? b.b : -1;
        return 1;
    }

    // --- KV1200 selection ----------------------------------------------------------------

    void endOfExchange()
    {
        // A new exchange completes a KV1200 block that is still open. This matters for a block
        // whose last frame was full length, as no short frame marked its end.
        closeKv12Transfer();
    }

    // On the KV1200 line this byte names one card, so any other address deselects this one. A
    // KV1300 card is selected by packet instead and takes the wake-up as the end of its own
    // selection.
    void wakeUp(uint8_t address)
    {
        candidate = -1;
        endOfExchange();
        if (isKv13()) {
            if (st.selected) {
                st.selected = false;
                touch();
            }
            return;
        }
        woken = (address == st.address);
        // Touches the state just on a real change, so repeated wake-ups do not stir the listener.
        if (st.selected != woken) {
            st.selected = woken;
            touch();
        }
    }

    // Was this selection frame preceded by the wake-up byte for x?
    bool wakeFor(uint8_t x)
    {
        // A byte of unknown parity is proved to be a wake-up when the sequence repeats its value;
        // the wake-up is then carried out late. With mark parity, woken is already up to date and
        // no candidate is pending.
        const bool fromCandidate = candidate >= 0 && candidate == x;
        candidate = -1;
        if (fromCandidate)
            wakeUp(x);
        return woken && x == st.address;
    }

    void selection(uint8_t x)
    {
        // wakeFor() must stay first in this condition, because it uses up the candidate and may
        // change the selection even on a card that then gives no answer.
        if (!wakeFor(x) || isKv13()) {
            // A refused sequence that names another card ends this card's selection. One that
            // names this card without a wake-up leaves the state alone.
            if (candidateNamesOther(x))
                deselect();
            return;
        }
        ++st.selections;
        touch();
        // The reply is 55, the address, 00, AA; the third byte keeps the zero it was created with.
        QByteArray r(4, '\0');
        r[0] = char(0x55);
        r[1] = static_cast<char>(x);
        r[3] = char(0xAA);
        send(r);
    }

    // Looks at the address in the sequence itself, as wakeFor() has already used up the candidate.
    bool candidateNamesOther(uint8_t x) const { return x != st.address; }

    void deselect()
    {
        // Traffic meant for other cards would raise the revision each time if this were not tested
        // first.
        if (woken || st.selected) {
            woken = false;
            st.selected = false;
            touch();
        }
    }

    void brightness(uint8_t x, uint8_t level)
    {
        if (!wakeFor(x) || isKv13()) {
            if (candidateNamesOther(x))
                deselect();
            return;
        }
        // token() has already limited the level to 1 to 16. The reply has the shape of the
        // selection reply but repeats the level instead of the address.
        st.brightness = level;
        touch();
        QByteArray r(4, '\0');
        r[0] = char(0x55);
        r[1] = static_cast<char>(level);
        r[3] = char(0xAA);
        send(r);
    }

    // --- KV1200 raw commands and frames ----------------------------------------------------

    bool rawCommand(uint8_t c, uint8_t d)
    {
        // The result tells whether the four bytes form a command, not whether this card obeys it.
        // An idle card still returns true so that the whole command is consumed, while false makes
        // token() drop the head byte alone.
        const bool known = (c == 0x52 && (d == 0xF1 || d == 0xF0)) || (c == 0x53 && d == 0xF0)
            || (c == 0x56 && d == 0xF0) || (c == 0xCD && d == 0xDC);
        if (!known)
            return false;
        candidate = -1;
        if (isKv13() || !woken)
            return true;
        // A raw command completes an open block before it takes effect, as a new exchange does.
        closeKv12Transfer();
        if (c == 0x52) {
            st.powerOn = (d == 0xF1);
        } else if (c == 0x53) {
            ++st.trailers;
        } else if (c == 0x56) {
            ++st.resets;
        } else {
            ++st.versionQueries;
            // "KV1" + model digit, scan "16", date "240601": 控制卡型号:KV1200-1 …
            QByteArray v("KV1");
            // KV1300 cards have returned above, so the sum gives the last digit of a KV1200 name.
            // Model 2 answers KV1316240601.
            v.append(static_cast<char>('1' + st.model));
            v.append("16240601");
            send(v);
        }
        touch();
        return true;
    }

    void cableTest()
    {
        // Either card family answers this without being woken or selected, as long as the option
        // is on.
        candidate = -1;
        if (!opt.echoesCableTest)
            return;
        ++st.cableTests;
        touch();
        send(QByteArray("\x55\xAA\x05\x0A\x50\xA0", 6));
    }

    void frame(uint8_t command, const QByteArray& data, uint16_t sum)
    {
        // The order of checks matters. Silence is the refusal: a frame that is not for this card,
        // has a wrong sum, is dropped by a fault or is not acceptable returns without a reply and
        // without its data being stored.
        if (isKv13() || !woken)
            return;
        uint16_t actual = 0;
        // The sum wraps at 65536 and covers the data bytes alone, so the data FF 02 must carry
        // 0x0101.
        for (char ch : data)
            actual = static_cast<uint16_t>(actual + static_cast<uint8_t>(ch));
        if (actual != sum) {
            ++st.badFrames;
            touch();
            return;
        }
        if (!takeAck())
            return;
        // A different command completes the block before it. This happens even when the new frame
        // is then refused below.
        if (kv12Open && kv12.command != command)
            closeKv12Transfer();
        const int fixed = fixedTransferSize(command);
        // The font image is left out of this check because its frames are mere pieces. The other
        // fixed blocks must arrive whole in one frame.
        if (fixed > 0 && fixed < kKv1200FontImageSize && !acceptFixed(command, data)) {
            ++st.badFrames;
            touch();
            return;
        }
        const qsizetype held = kv12Open ? kv12.data.size() : 0;
        // Tested before appending, so a refused frame leaves the gathered block unchanged and
        // still open.
        if (fixed == 0 && held + data.size() > transferCapacity(command)) {
            ++st.badFrames;
            touch();
            return;
        }
        if (!kv12Open) {
            kv12 = TransferRecord{};
            kv12.command = command;
            kv12Open = true;
        }
        kv12.data.append(data);
        ++kv12.pieces;
        ++st.framesAcked;
        touch();

        // The acknowledgement repeats the checksum of the frame, low byte first: 0x1234 is
        // answered with 55 34 12 AA.
        QByteArray ack(4, '\0');
        ack[0] = char(0x55);
        ack[1] = static_cast<char>(sum & 0xFF);
        ack[2] = static_cast<char>(sum >> 8);
        ack[3] = char(0xAA);
        // Inverting the low byte makes the reply differ from the expected one for any checksum:
        // 0x34 becomes 0xCB.
        if (corruptNext())
            ack[1] = static_cast<char>(~sum & 0xFF);
        send(ack);

        // A transfer of known size ends with its last byte; a block ends with a short frame.
        if ((fixed > 0 && kv12.data.size() >= fixed) || (fixed == 0 && data.size() < 256))
            closeKv12Transfer();
    }

    // What the card's buffer for a block of frames holds.
    qsizetype transferCapacity(uint8_t command) const
    {
        // Model Kv1200_3 takes area programs, which have the larger buffer; the other KV1200
        // models take strip programs.
        if (command == 0x50)
            return st.model == Kv1200_3 ? kAreaProgramCapacity : kStripProgramCapacity;
        return kOtherTransferCapacity;
    }

    // Checks the single-frame commands before acknowledging them: a card refuses a block
    // that is not what it expects.
    bool acceptFixed(uint8_t command, const QByteArray& d) const
    {
        // Passing this check is what lets closeKv12Transfer() read fixed offsets in these blocks
        // without testing their size again.
        const auto* p = reinterpret_cast<const uint8_t*>(d.constData());
        switch (command) {
        case 0x51: {
            if (d.size() != 14)
                return false;
            // Seven little-endian words run from seconds up to the year, with the weekday between
            // month and year.
            const int sec = le16(p), min = le16(p + 2), hour = le16(p + 4), day = le16(p + 6), month = le16(p + 8);
            const int wd = le16(p + 10), year = le16(p + 12);
            // Kv1200_3 numbers the weekdays 0 to 6, the other models 1 to 7.
            const bool wdOk = st.model == Kv1200_3 ? wd <= 6 : (wd >= 1 && wd <= 7);
            return QDate::isValid(year, month, day) && QTime::isValid(hour, min, sec) && wdOk;
        }
        case 0x55: return d.size() == 7 && p[0] == 0x55 && p[6] == 0xAA;
        case 0x59: return d.size() == 1;
        case 0xF0: {
            if (d.size() != 38 || p[0] != 0x55 || p[1] != 0xAA || p[36] != 0x5F || p[37] != 0xF5)
                return false;
            int s = 0;
            for (int i = 2; i < 26; ++i)
                s += p[i];
            // The second check byte is the high byte of the sum after the first check byte has
            // been added. With s = 0x01F0 the first byte is 0xF0, and 0x01F0 + 0xF0 = 0x02E0 makes
            // the second one 0x02.
            return p[34] == (s & 0xFF) && p[35] == (((s + (s & 0xFF)) >> 8) & 0xFF);
        }
        case 0xF5: return d.size() == 5 && p[0] == 0x55 && p[1] < 128;
        default: return true;
        }
    }

    void closeKv12Transfer()
    {
        // Callers may call this at any time, as it does nothing without an open block.
        if (!kv12Open)
            return;
        kv12Open = false;
        kv12.complete = true;
        const QByteArray& d = kv12.data;
        const auto* p = reinterpret_cast<const uint8_t*>(d.constData());
        switch (kv12.command) {
        case 0x50:
            // A program has no fixed size, so it is taken at whatever length had arrived when the
            // block closed.
            st.programData = d;
            // Playback is timed from here. If a later exchange closed the block, this is the time
            // of that exchange's byte.
            st.programAtMs = lastByteMs;
            ++st.programs;
            rebuildKv12Pages();
            break;
        case 0x51: {
            st.clock = QDateTime(QDate(le16(p + 12), le16(p + 8), le16(p + 6)), QTime(le16(p + 4), le16(p + 2), le16(p)));
            st.clockWeekday = le16(p + 10);
            st.clockSet = true;
            st.clockSetAtMs = lastByteMs;
            break;
        }
        case 0x54: {
            QByteArray plain(d.size(), '\0');
            // The image arrives with the bits of each byte mirrored compared with what the font
            // buffers hold.
            for (qsizetype i = 0; i < d.size(); ++i)
                plain[i] = static_cast<char>(reverseBits(static_cast<uint8_t>(d[i])));
            st.asc16 = plain.left(kAsc16Size);
            st.hzk16 = plain.mid(kAsc16Size);
            // Another command or a new wake-up can close the download early. The bytes received so
            // far are still stored, and this flag tells a whole image from a partial one.
            st.fontComplete = d.size() == kKv1200FontImageSize;
            ++st.fontDownloads;
            break;
        }
        case 0x55: {
            Kv1200Params& k = st.kv1200Params;
            k.valid = true;
            k.raw = d;
            k.address = p[1];
            k.mono = p[2];
            // The width is sent in units of 16 dots, so 8 stands for 128.
            k.width = p[3] * 16;
            k.height = p[4];
            k.rowOrder = p[5];
            st.width = k.width;
            // A KV1200-2 24-dot screen is sent as 32; the card drives what it is told.
            st.height = k.height;
            // Mode 0 makes the drawing methods reduce pages to red.
            st.colorMode = k.mono ? 0 : 1;
            // Stored pages were decoded for the previous size, so the program data has to be
            // decoded again.
            rebuildKv12Pages();
            break;
        }
        case 0x57:
            st.lineTextData = d;
            st.programAtMs = lastByteMs;
            rebuildKv12Pages();
            break;
        case 0x58:
            st.timeTempData = d;
            st.programAtMs = lastByteMs;
            rebuildKv12Pages();
            break;
        case 0x59:
            st.partMask = p[0];
            st.programAtMs = lastByteMs;
            rebuildKv12Pages();
            break;
        case 0xF0: {
            OutdoorConfig& o = st.outdoorConfig;
            o.valid = true;
            o.raw = d;
            o.scanRatio = le16(p + 2);
            o.rowsPerZone = le16(p + 4);
            o.ratio = le16(p + 6);
            o.outputMode = le16(p + 18);
            o.reverse = le16(p + 22);
            // The offset is sent with 0xFF00 added, so 0xFF03 means 3.
            o.rowOffset = le16(p + 24) - 0xFF00;
            break;
        }
        case 0xF5: {
            AddressConfig& a = st.addressConfig;
            a.valid = true;
            a.raw = d;
            a.newAddress = p[1];
            a.width = p[3] * 16;
            a.height = p[4];
            // The new address is compared from the next wake-up on. The woken flag stays set, so
            // the card keeps taking frames in the current exchange.
            st.address = a.newAddress;
            st.width = a.width;
            st.height = a.height;
            break;
        }
        default:
            break;
        }
        // Keeps the latest transfer of each command, replacing an earlier one with the same
        // number.
        st.lastTransfers[kv12.command] = kv12;
        touch();
    }

    void rebuildKv12Pages()
    {
        // Kv1200_3 builds its pages from up to three stored blocks in a fixed order: area program,
        // time and temperature, line text. Each block that arrives later causes all of them to be
        // decoded again.
        if (st.model == Kv1200_3) {
            DecodeResult all;
            if (!st.programData.isEmpty())
                all = decodeAreaProgram(st.programData, st.width, st.height);
            // Appends the pages of one more block and keeps the first error met, so a later error
            // does not hide an earlier one.
            auto addPart = [&](const DecodeResult& r) {
                all.pages.insert(all.pages.end(), r.pages.begin(), r.pages.end());
                if (all.error.isEmpty())
                    all.error = r.error;
            };
            if (!st.timeTempData.isEmpty())
                addPart(decodeTimeTemp(st.timeTempData));
            if (!st.lineTextData.isEmpty())
                addPart(decodeLineText(st.lineTextData, st.width));
            st.pages = std::move(all.pages);
            st.programError = all.error;
            return;
        }
        // Strip models decode their pages from the program alone. Without one the current pages
        // stay as they are.
        if (st.programData.isEmpty())
            return;
        DecodeResult r = decodeStripProgram(st.programData, st.model, st.width, st.height);
        st.pages = std::move(r.pages);
        st.programError = r.error;
    }

    // --- KV1300 packets --------------------------------------------------------------------

    void packet(const std::vector<uint8_t>& p)
    {
        // The code sits at offset 4, the payload at 6, and the counter follows the payload. A
        // selection has 8 payload bytes, so its length is 12, the counter is at 14, the checksum
        // at 16 and the packet takes 18 bytes.
        const int length = le16(&p[2]);
        const int n = length - 4;
        uint32_t sum = 0;
        // The checksum adds 16-bit words from the first byte of the packet up to the checksum
        // itself. Rounding down to an even count keeps the loop on whole words.
        const int covered = (length + 4) & ~1;
        for (int i = 0; i < covered; i += 2)
            sum += le16(&p[i]);
        const uint16_t stored = le16(&p[length + 4]);
        const uint16_t code = le16(&p[4]);
        const uint16_t counter = le16(&p[6 + n]);
        const QByteArray payload(reinterpret_cast<const char*>(&p[6]), n);

        if (code == 0x8001 && !isKv13()) {
            // The line has moved on to a KV1300 exchange.
            endOfExchange();
            deselect();
            return;
        }
        if (!isKv13())
            return;
        if (static_cast<uint16_t>(sum) != stored) {
            // A card that is not selected cannot tell whom a damaged packet was meant for, so it
            // does not count it.
            if (st.selected) {
                ++st.badFrames;
                touch();
            }
            return;
        }
        if (code == 0x8001) {
            const bool tagOk = n == 8 && payload.left(6) == "KV1300";
            const int who = n == 8 ? static_cast<uint8_t>(payload[6]) : -1;
            // The number in the packet is one higher than the stored address: address 4 answers to
            // 5.
            const bool mine = tagOk && (who == st.address + 1 || (who == kToolAddress && opt.answersToolAddress));
            if (!mine) {
                // A selection meant for another card, or one that is malformed, ends this card's
                // selection.
                if (st.selected) {
                    st.selected = false;
                    touch();
                }
                return;
            }
            if (!takeAck())
                return;
            st.selected = true;
            ++st.selections;
            countPacket(counter);
            ack(code, counter);
            return;
        }
        // Everything below needs an earlier selection packet that this card accepted.
        if (!st.selected)
            return;
        switch (code) {
        case 0x800E: case 0x8018: case 0x801B: case 0x80F0:
            // These commands get no acknowledgement, so they do not use up a dropAcks fault.
            countPacket(counter);
            noReplyCommand(code);
            return;
        case 0x80F2: {
            countPacket(counter);
            ++st.versionQueries;
            touch();
            // The text itself is the reply, with no acknowledgement before it.
            send(toGbk(opt.outdoor ? QStringLiteral("KV1300-V2.30(室外)") : QStringLiteral("KV1300-V2.30(室内)")));
            return;
        }
        case 0x801E: {
            countPacket(counter);
            touch();
            // Sends just the twelve parameter bytes, even when a longer block with a RAM text is
            // stored.
            send(hardwareBlockOrDefault().left(12));
            return;
        }
        default:
            break;
        }
        // Asked before the command runs, so a dropped packet has no effect and the host can repeat
        // it as it was.
        if (!takeAck())
            return;
        // A refused command gets no reply and its counter is not recorded, so repeating it with
        // the same counter does not look like a jump.
        if (!ackedCommand(code, payload)) {
            ++st.badFrames;
            touch();
            return;
        }
        countPacket(counter);
        ++st.framesAcked;
        ack(code, counter);
    }

    void countPacket(uint16_t counter)
    {
        // The expected value wraps at 16 bits, so 0 follows 65535. Receiving the same counter
        // twice in a row counts as a jump, while the first packet has nothing to be compared with.
        if (st.lastCounter >= 0 && counter != static_cast<uint16_t>(st.lastCounter + 1))
            ++st.counterJumps;
        st.lastCounter = counter;
        touch();
    }

    void ack(uint16_t code, uint16_t counter)
    {
        // Inverts the counter and leaves the code intact: 0x0005 is sent back as 0xFFFA.
        if (corruptNext())
            counter = static_cast<uint16_t>(counter ^ 0xFFFF);
        QByteArray a(4, '\0');
        a[0] = static_cast<char>(code & 0xFF);
        a[1] = static_cast<char>(code >> 8);
        a[2] = static_cast<char>(counter & 0xFF);
        a[3] = static_cast<char>(counter >> 8);
        send(a);
    }

    QByteArray hardwareBlockOrDefault() const
    {
        if (st.hardwareBlock.size() >= 12)
            return st.hardwareBlock;
        // What a card fresh from the factory holds: its address, no special function,
        // normal direction, 2 s RAM interval, 1/16 scan, 16 rows, fold 8, "RAM".
        QByteArray b(12, '\0');
        // The block stores the address one higher than the card does; 0x801B subtracts the one
        // again.
        b[0] = static_cast<char>(st.address + 1);
        b[3] = 2;
        b[4] = 16;
        b[5] = 16;
        b[8] = 8;
        b[9] = 3;
        b[10] = 0;
        b[11] = 1;
        return b;
    }

    void record(int code, const QByteArray& payload, bool complete)
    {
        // Replaces the earlier record of this code, as the payload is the whole transfer or its
        // first piece.
        TransferRecord& t = st.lastTransfers[code];
        t.command = code;
        t.data = payload;
        t.pieces = 1;
        t.complete = complete;
    }

    void appendRecord(int code, const QByteArray& payload, bool fresh)
    {
        TransferRecord& t = st.lastTransfers[code];
        // The first piece starts an empty record, so pieces of an earlier download do not stay in
        // front of the new ones.
        if (fresh) {
            t = TransferRecord{};
            t.command = code;
        }
        t.data.append(payload);
        ++t.pieces;
    }

    // Returns whether packet() may acknowledge. Each case checks its payload before it changes
    // anything, so false leaves the state as it was.
    bool ackedCommand(uint16_t code, const QByteArray& payload)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
        const int n = payload.size();
        switch (code) {
        // Acknowledged without any other effect.
        case 0x800C:
            return true;
        case 0x800D: {
            if (n != 20)
                return false;
            // The word at offset 14 must equal the 16-bit sum of the seven words before it.
            uint32_t s = 0;
            for (int i = 0; i < 14; i += 2)
                s += le16(p + i);
            if (static_cast<uint16_t>(s) != le16(p + 14))
                return false;
            // Every page is drawn at the card's size: refuse one no display has.
            const int width = le16(p + 4), height = le16(p + 6);
            if (width < 1 || width > kMaxDisplayWidth || height < 1 || height > kMaxDisplayHeight)
                return false;
            Kv1300Params& k = st.kv1300Params;
            k.valid = true;
            k.raw = payload;
            k.address = p[0];
            k.fixed3 = p[1];
            k.rateCode = p[2];
            k.colorMode = p[3];
            k.width = le16(p + 4);
            k.height = le16(p + 6);
            k.startMode = le16(p + 8);
            k.oeLevel = le16(p + 10);
            k.programMode = le16(p + 12);
            st.width = k.width;
            st.height = k.height;
            st.colorMode = k.colorMode;
            record(code, payload, true);
            // Pages depend on size and colour mode, so a stored program is decoded again with the
            // new values.
            rebuildKv13Pages();
            touch();
            return true;
        }
        case 0x800F: {
            if (n != 8)
                return false;
            bool ok = true;
            // The year is sent as two decimal digits counted from 1970: 0x55 gives 2025. The
            // reachable range is 1970 to 2069.
            const int year = 1970 + fromBcd(p[0], &ok);
            const int wd = fromBcd(p[1], &ok);
            const int month = fromBcd(p[2], &ok), day = fromBcd(p[3], &ok);
            const int hour = fromBcd(p[4], &ok), min = fromBcd(p[5], &ok), sec = fromBcd(p[6], &ok);
            if (!ok || wd < 1 || wd > 7 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, min, sec))
                return false;
            st.clock = QDateTime(QDate(year, month, day), QTime(hour, min, sec));
            st.clockWeekday = wd;
            st.clockSet = true;
            st.clockSetAtMs = lastByteMs;
            record(code, payload, true);
            touch();
            return true;
        }
        case 0x8010:
            // A font download runs through 0x8010, pieces of 0x8011, 0x8013, pieces of 0x8014 and
            // 0x8015. kvFontStage refuses steps that come out of order, while 0x8010 restarts the
            // sequence from any point.
            kvFontHzk.clear();
            kvFontEn.clear();
            kvFontStage = 1;
            return true;
        case 0x8011:
            if (kvFontStage != 1 || kvFontHzk.size() + n > kOtherTransferCapacity)
                return false;
            // Must come before the append below, because an empty buffer is what marks the first
            // piece.
            appendRecord(code, payload, kvFontHzk.isEmpty());
            kvFontHzk.append(payload);
            return true;
        case 0x8013:
            if (kvFontStage != 1)
                return false;
            kvFontStage = 2;
            return true;
        case 0x8014:
            if (kvFontStage != 2 || kvFontEn.size() + n > kOtherTransferCapacity)
                return false;
            appendRecord(code, payload, kvFontEn.isEmpty());
            kvFontEn.append(payload);
            return true;
        case 0x8015:
            if (kvFontStage != 2)
                return false;
            kvFontStage = 0;
            // Both parts replace the old font together, so an unfinished download does not mix two
            // fonts.
            st.hzk16 = kvFontHzk;
            st.en = kvFontEn;
            st.asc16.clear();
            st.fontComplete = true;
            ++st.fontDownloads;
            touch();
            return true;
        case 0x8016:
            if (n != 2)
                return false;
            kvProgram.clear();
            kvProgramOpen = true;
            kvProgramPieces = 0;
            // The two counts are kept unchecked until 0x8018, when the real size is known.
            kvProgramAnnounced = payload;
            record(code, payload, true);
            return true;
        case 0x8017:
            // Pieces are accepted between 0x8016 and 0x8018. One that would pass the limit is
            // refused whole, and what was gathered before stays.
            if (!kvProgramOpen || kvProgram.size() + n > 233472)
                return false;
            kvProgram.append(payload);
            ++kvProgramPieces;
            return true;
        case 0x8019:
            // Emptying the buffer makes the next 0x801A count as a first piece. The stored
            // hardware block stays in place until that piece arrives.
            kvHardware.clear();
            return true;
        case 0x801A: {
            // A long RAM text makes the block longer than one packet: the parameters and
            // their checksum come in the first piece, the rest of the text follows.
            if (kvHardware.isEmpty()) {
                if (n < 14)
                    return false;
                uint32_t s = 0;
                for (int i = 0; i < 12; i += 2)
                    s += le16(p + i);
                // The six parameter words must add up to the word behind them. The first byte is
                // an address from 1 to 128, which the card stores as 0 to 127.
                if (static_cast<uint16_t>(s) != le16(p + 12) || p[0] < 1 || p[0] > 128)
                    return false;
                // Stays incomplete until 0x801B closes the block.
                record(code, payload, false);
            } else {
                if (kvHardware.size() + n > kMaxHardwareBlock)
                    return false;
                appendRecord(code, payload, false);
            }
            kvHardware.append(payload);
            st.hardwareBlock = kvHardware;
            touch();
            return true;
        }
        case 0x801C:
        case 0x801D:
            st.powerOn = (code == 0x801C);
            touch();
            return true;
        case 0x80F1:
            ++st.resets;
            touch();
            return true;
        default:
            return false;
        }
    }

    void noReplyCommand(uint16_t code)
    {
        switch (code) {
        case 0x8018:
            // A closing command without an open program is ignored, so sending it twice does not
            // count the program twice.
            if (kvProgramOpen) {
                kvProgramOpen = false;
                st.programData = kvProgram;
                ++st.programs;
                st.programAtMs = lastByteMs;
                TransferRecord t;
                t.command = 0x8017;
                t.data = kvProgram;
                t.pieces = kvProgramPieces;
                t.complete = true;
                // Filed under 0x8017, the code of the data pieces, although 0x8018 is what
                // completes it.
                st.lastTransfers[0x8017] = t;
                rebuildKv13Pages();
                // Has to follow the rebuild, which overwrites programError; in the other order
                // this message would be lost.
                checkAnnouncedBlocks();
            }
            break;
        case 0x801B:
            kvHardware.clear();
            // The new address takes effect when the hardware block is closed.
            if (st.hardwareBlock.size() >= 12) {
                st.address = static_cast<uint8_t>(st.hardwareBlock[0]) - 1;
                st.lastTransfers[0x801A].complete = true;
            }
            break;
        case 0x800E:
            // The lookup comes first because indexing the map would create an empty record.
            if (st.lastTransfers.count(0x800D))
                st.lastTransfers[0x800D].complete = true;
            break;
        default:
            break;
        }
        touch();
    }

    // The first payload tells the card how many 4096-byte blocks to make room for.
    void checkAnnouncedBlocks()
    {
        // An exact multiple needs one block more: 4095 bytes give 1 and 4096 give 2.
        const int want = static_cast<int>(st.programData.size() / 4096 + 1);
        const QByteArray& n = kvProgramAnnounced; // 0x8016 takes exactly two bytes
        const int a = static_cast<uint8_t>(n[0]), b = static_cast<uint8_t>(n[1]);
        if (a == want && b == want)
            return;
        const QString e = LocalizeUiText(QStringLiteral("节目说有 %1 和 %2 个 4096 字节的块，但它的 %3 字节需要 %4 个"))
                              .arg(a)
                              .arg(b)
                              .arg(st.programData.size())
                              .arg(want);
        // This message goes in front of a decoder error instead of replacing it.
        st.programError = st.programError.isEmpty() ? e : e + QStringLiteral("; ") + st.programError;
    }

    void rebuildKv13Pages()
    {
        // Without a program the current pages and error stay, so new parameters alone do not clear
        // them.
        if (st.programData.isEmpty())
            return;
        DecodeResult r = decodeKv1300Program(st.programData, st.width, st.height, st.colorMode);
        st.pages = std::move(r.pages);
        st.programError = r.error;
    }
};

VirtualCard::VirtualCard(int address, int model, CardOptions options) : d_(new Impl)
{
    d_->opt = options;
    CardState& s = d_->st;
    // Both start equal. The host may change address later, while initialAddress keeps naming the
    // screen that memory() saves.
    s.address = s.initialAddress = address;
    s.model = model;
    s.outdoor = options.outdoor;
    s.width = options.width > 0 ? options.width : 128;
    // A size that is not positive means unset, and the default is 128 by 64 for Kv1200_3 and 128
    // by 16 for the others.
    s.height = options.height > 0 ? options.height : (model == Kv1200_3 ? 64 : 16);
    s.colorMode = options.colorMode;
    s.temperature = options.temperature;
    // An invalid clock option means the computer's current local time.
    s.clock = options.clock.isValid() ? options.clock : QDateTime::currentDateTime();
    s.clockSetAtMs = -1; // the clock runs from the first byte the card sees
}

VirtualCard::~VirtualCard() { delete d_; }

std::vector<CardReply> VirtualCard::feed(uint8_t byte, LineParity parity, int64_t nowMs)
{
    std::vector<CardReply> out;
    std::function<void()> listener;
    {
        QMutexLocker l(&mutex_);
        // A silent card does not even buffer the byte, so nothing that arrives meanwhile can
        // complete a frame later.
        if (d_->faults.silent)
            return out;
        d_->out.clear();
        d_->changed = false;
        d_->feed(byte, parity, nowMs);
        out.swap(d_->out);
        // Copying the listener under the lock protects it from a setChangeListener() call in
        // another thread.
        if (d_->changed)
            listener = d_->listener;
    }
    // Runs outside the lock, so that a listener can call snapshot() or another locking method
    // without waiting for its own thread.
    if (listener)
        listener();
    return out;
}

void VirtualCard::onHostByte(uint8_t byte, LineParity parity, VirtualLine& line)
{
    // Replies go to the line in the order they were produced, each with its own delay, measured on
    // the line's clock.
    for (auto& r : feed(byte, parity, line.deviceNowMs()))
        line.reply(r.bytes, r.delayMs);
}

void VirtualCard::setFaults(const CardFaults& faults)
{
    QMutexLocker l(&mutex_);
    // Replaces the remaining drop and corrupt counts as well, rather than adding to them.
    d_->faults = faults;
}

CardFaults VirtualCard::faults() const
{
    QMutexLocker l(&mutex_);
    return d_->faults;
}

void VirtualCard::setEchoesCableTest(bool on)
{
    QMutexLocker l(&mutex_);
    d_->opt.echoesCableTest = on;
}

void VirtualCard::setAnswersToolAddress(bool on)
{
    QMutexLocker l(&mutex_);
    d_->opt.answersToolAddress = on;
}

void VirtualCard::setTemperature(int celsius)
{
    QMutexLocker l(&mutex_);
    d_->st.temperature = celsius;
    // Just the revision shows this change; the listener is run from feed() and restore().
    ++d_->st.revision;
}

int VirtualCard::address() const
{
    QMutexLocker l(&mutex_);
    return d_->st.address;
}

int VirtualCard::model() const
{
    QMutexLocker l(&mutex_);
    return d_->st.model;
}

CardState VirtualCard::snapshot() const
{
    QMutexLocker l(&mutex_);
    // The copy lets callers draw or save at leisure while bytes keep coming in.
    return d_->st;
}

uint64_t VirtualCard::revision() const
{
    QMutexLocker l(&mutex_);
    return d_->st.revision;
}

void VirtualCard::setChangeListener(std::function<void()> listener)
{
    QMutexLocker l(&mutex_);
    // A call that feed() or restore() has already prepared may still run the previous listener
    // after this returns.
    d_->listener = std::move(listener);
}

namespace {

RenderContext contextOf(const CardState& s, int64_t at)
{
    // The font is not filled in here. Callers that draw must set it to a CardFont that outlives
    // the use of the context.
    RenderContext ctx;
    ctx.width = s.width;
    ctx.height = s.height;
    ctx.colorMode = s.colorMode;
    ctx.model = s.model;
    ctx.temperature = s.temperature;
    ctx.partMask = s.partMask;
    // The card's clock is its set time plus the line time since then: set at 1000 ms and asked at
    // 61000 ms, it reads one minute later. A clock that has not started shows its set time
    // unchanged.
    ctx.now = s.clockSetAtMs >= 0 ? s.clock.addMSecs(at - s.clockSetAtMs) : s.clock;
    return ctx;
}

// A negative time means the moment of the last received byte.
int64_t lineTime(const CardState& s, int64_t nowMs) { return nowMs >= 0 ? nowMs : s.lastByteAtMs; }

} // namespace

std::vector<QImage> VirtualCard::renderPages(int64_t nowMs) const
{
    // One copy serves the whole method, so all pages belong to the same state even if a new
    // program arrives while they are drawn.
    const CardState s = snapshot();
    RenderContext ctx = contextOf(s, lineTime(s, nowMs));
    CardFont font(s.asc16, s.hzk16);
    ctx.font = &font;
    std::vector<QImage> images;
    images.reserve(s.pages.size());
    for (const auto& p : s.pages) {
        images.push_back(renderPage(p, ctx));
        if (s.colorMode == 0)
            keepRedOnly(images.back());
    }
    return images;
}

QImage VirtualCard::displayFrame(int64_t nowMs) const
{
    const CardState s = snapshot();
    const int64_t at = lineTime(s, nowMs);
    RenderContext ctx = contextOf(s, at);
    CardFont font(s.asc16, s.hzk16);
    ctx.font = &font;
    // Playback time counts from the arrival of the program and stays at zero while there is none.
    const int64_t t = s.programAtMs >= 0 ? at - s.programAtMs : 0;
    QImage frame;
    if (!s.powerOn) {
        // A width or height of zero would give a null image, so at least one dot is used.
        frame = QImage(std::max(s.width, 1), std::max(s.height, 1), QImage::Format_RGB32);
        frame.fill(Qt::black);
        return frame;
    }
    // This model composes its pages into a single picture, unlike the others, which play them one
    // after another.
    if (s.model == Kv1200_3)
        return graphicTextFrame(s.pages, ctx, t);
    std::vector<PlayItem> items;
    for (const auto& p : s.pages) {
        int effect = p.effect;
        // KV1300 programs number their effects differently, so they are translated to the
        // numbering that playAt() is given for the other models.
        if (s.model == Kv1300_I)
            effect = storedEffectFromKv1300(p.effect);
        items.push_back({renderPage(p, ctx), effect, p.speed, false, p.dwell * 100});
    }
    frame = playAt(items, t, std::max(s.width, 1), std::max(s.height, 1));
    if (s.colorMode == 0)
        keepRedOnly(frame);
    return frame;
}

std::vector<QImage> VirtualCard::screenImages(int64_t nowMs) const
{
    const CardState s = snapshot();
    // renderPages() takes a snapshot of its own, which may be newer than this one. The model is
    // the same in both, as it is set at construction and restore() refuses another.
    if (s.model != Kv1200_3)
        return renderPages(nowMs);
    RenderContext ctx = contextOf(s, lineTime(s, nowMs));
    CardFont font(s.asc16, s.hzk16);
    ctx.font = &font;
    return graphicTextScreens(s.pages, ctx);
}

bool VirtualCard::showsClock() const
{
    QMutexLocker l(&mutex_);
    // Finds pages whose picture can change without any new byte from the host. The pages are read
    // in place under the lock, which spares a copy of the state.
    for (const auto& p : d_->st.pages)
        if (p.kind == PageKind::Time || p.kind == PageKind::Countdown || p.kind == PageKind::Temperature
            || p.kind == PageKind::TimeTemp)
            return true;
    return false;
}

CardMemory VirtualCard::memory(int64_t nowMs) const
{
    const CardState s = snapshot();
    CardMemory m;
    m.screen = s.initialAddress + 1;
    m.address = s.address;
    m.model = s.model;
    m.width = s.width;
    m.height = s.height;
    m.colorMode = s.colorMode;
    m.powerOn = s.powerOn;
    m.brightness = s.brightness;
    m.clockSet = s.clockSet;
    // Saves the running time rather than the time last set, so that restore() has just the
    // switched-off period to add.
    m.clock = contextOf(s, lineTime(s, nowMs)).now;
    m.savedAtUtc = QDateTime::currentDateTimeUtc();
    m.clockWeekday = s.clockWeekday;
    m.temperature = s.temperature;
    m.programData = s.programData;
    m.programs = s.programs;
    m.partMask = s.partMask;
    m.lineTextData = s.lineTextData;
    m.timeTempData = s.timeTempData;
    // Parameter blocks are saved as raw bytes, and restore() splits them into fields again.
    m.kv1200Params = s.kv1200Params.raw;
    m.kv1300Params = s.kv1300Params.raw;
    m.hardwareBlock = s.hardwareBlock;
    m.asc16 = s.asc16;
    m.hzk16 = s.hzk16;
    m.en = s.en;
    m.fontComplete = s.fontComplete;
    return m;
}

bool VirtualCard::restore(const CardMemory& m, int64_t nowMs)
{
    std::function<void()> listener;
    {
        QMutexLocker l(&mutex_);
        CardState& st = d_->st;
        // Tested before anything is written, so a refusal leaves the card as it was and the
        // listener is not called.
        if (m.model != st.model)
            return false;
        st.address = m.address;
        // A memory without a size keeps the one the card was constructed with.
        if (m.width > 0)
            st.width = m.width;
        if (m.height > 0)
            st.height = m.height;
        st.colorMode = m.colorMode;
        st.powerOn = m.powerOn;
        st.brightness = m.brightness;
        st.clockSet = m.clockSet;
        // The card's clock kept running while it was off.
        const qint64 off = std::max<qint64>(0, m.savedAtUtc.msecsTo(QDateTime::currentDateTimeUtc()));
        // Saved at 12:00:00 and restored 90 seconds later, the clock reads 12:01:30. The period is
        // held at zero or more, so the card's clock does not go back if the computer's was set
        // back.
        st.clock = m.clock.addMSecs(off);
        st.clockSetAtMs = nowMs; // -1: runs from the first byte, as at power-up
        st.clockWeekday = m.clockWeekday;
        st.temperature = m.temperature;
        st.programData = m.programData;
        st.programs = m.programs;
        st.partMask = m.partMask;
        st.lineTextData = m.lineTextData;
        st.timeTempData = m.timeTempData;
        // Without a line time, playback counts from zero on the line's clock.
        st.programAtMs = nowMs >= 0 ? nowMs : 0;
        st.hardwareBlock = m.hardwareBlock;
        st.asc16 = m.asc16;
        st.hzk16 = m.hzk16;
        st.en = m.en;
        st.fontComplete = m.fontComplete;
        const auto* k = reinterpret_cast<const uint8_t*>(m.kv1200Params.constData());
        // A wrong size means that no valid block was saved, and the parameters are then left
        // untouched. The offsets are those used for command 0x55.
        if (m.kv1200Params.size() == 7) {
            Kv1200Params& p = st.kv1200Params;
            p.valid = true;
            p.raw = m.kv1200Params;
            p.address = k[1];
            p.mono = k[2];
            p.width = k[3] * 16;
            p.height = k[4];
            p.rowOrder = k[5];
        }
        const auto* q = reinterpret_cast<const uint8_t*>(m.kv1300Params.constData());
        // Reads the same offsets as command 0x800D. The active size and colour mode come from the
        // memory's own fields above.
        if (m.kv1300Params.size() == 20) {
            Kv1300Params& p = st.kv1300Params;
            p.valid = true;
            p.raw = m.kv1300Params;
            p.address = q[0];
            p.fixed3 = q[1];
            p.rateCode = q[2];
            p.colorMode = q[3];
            p.width = le16(q + 4);
            p.height = le16(q + 6);
            p.startMode = le16(q + 8);
            p.oeLevel = le16(q + 10);
            p.programMode = le16(q + 12);
        }
        // Cleared first because both rebuild methods can return early when no program is stored,
        // which would leave the old pages showing.
        st.pages.clear();
        st.programError.clear();
        if (st.model == Kv1300_I)
            d_->rebuildKv13Pages();
        else
            d_->rebuildKv12Pages();
        d_->touch();
        listener = d_->listener;
    }
    // Called without the lock for the same reason as in feed().
    if (listener)
        listener();
    return true;
}

} // namespace glint::emu
