// Runs every fuzz entry point on seeds made here and a few hundred mutations of them
// (deterministic: the same inputs every run). A reader that crashes or trips its target's
// checks ends the process with a failure; a run prints what each target got.
#include "configurators/outdoor/OutdoorConfig.h"
#include "core/TextCodec.h"
#include "screens/SettingsFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// The list is included twice, here to declare the entry points with C linkage and below to fill
// kTargets, so a name added to fuzz_entries.inc gets both. A name without a branch in seedsFor
// still runs, on the fallback seed.
#define FUZZ_ENTRY(n) extern "C" int fuzz_entry_##n(const uint8_t*, size_t);
#include "fuzz_entries.inc"
#undef FUZZ_ENTRY

namespace {

using Entry = int (*)(const uint8_t*, size_t);
struct Target {
    // The name also picks the seeds and becomes part of the crash file's name.
    const char* name;
    Entry entry;
};
const Target kTargets[] = {
#define FUZZ_ENTRY(n) {#n, fuzz_entry_##n},
#include "fuzz_entries.inc"
#undef FUZZ_ENTRY
};

// The lengths are given explicitly because the data holds zero bytes, where a plain C string would
// end. The 0x80 flag announces a global table of two colours, hence the 6 bytes that follow the
// 13-byte header.
QByteArray tinyGif()
{
    // 2 × 1, two frames, a graphic control block each.
    QByteArray g("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13);
    g.append("\xFF\x00\x00\x00\xFF\x00", 6);
    for (int k = 0; k < 2; ++k) {
        g.append("\x21\xF9\x04\x04\x05\x00\x00\x00", 8);
        g.append("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10);
        g.append("\x02\x02\x44\x01\x00", 5);
    }
    g.append('\x3B');
    return g;
}

QByteArray settingsFile()
{
    glint::ScreenTable t;
    t.addScreen(1, 0, 9600);
    t.addScreen(2, 1, 19200);
    t.at(1).model = 3;
    t.at(1).width = 160;
    t.at(1).height = 32;
    return glint::SettingsFile::encode(t);
}

// KV1200 selection of card 0 and a short program frame, as a host sends them.
QByteArray cardBytes()
{
    QByteArray b;
    b.append('\x03'); // model 3 card, address 0
    b.append('\x01'); // first byte with mark parity
    b.append("\x00\xAA\x55\x00\x50\x10\x00", 7);
    for (int i = 0; i < 16; ++i)
        b.append(char(0x5C + (i & 1)));
    b.append("\x12\x34", 2);
    return b;
}

std::vector<QByteArray> seedsFor(const std::string& name)
{
    if (name == "settings_file")
        return {settingsFile(), QByteArray(glint::SettingsFile::kSignature)};
    if (name == "gif_walker")
        return {tinyGif(), QByteArray("GIF87a")};
    if (name == "profile_file")
        return {glint::toGbk(QStringLiteral("[KV1300]\r\n扫描方式=1/16\r\nRAM=\"12 34\"\r\n[其他]\r\nx = 5\r\n")),
                QByteArray("[a]\nb=c\n[a]\nb=d")};
    if (name == "plain_text")
        return {glint::toGbk(QStringLiteral("欢迎光临\r\nWelcome")), QByteArray("\xEF\xBB\xBF\xE4\xB8\xAD"),
                QByteArray("\xFF\xFE\x2D\x4E\x00", 5)};
    if (name == "outdoor_settings")
        return {glint::outdoor::encodeSettings(glint::outdoor::OutdoorSettings{})};
    if (name == "card_frames")
        return {cardBytes(), QByteArray("\x00\x00\x01\x02\x03", 5)};
    if (name == "telnet_stream")
        // After a valid start (first byte 1): data with a doubled FF, a purge answer, a
        // sub-negotiation cut short; without one (0): a refusal among data.
        return {QByteArray("\x01\x55\x00\x00\xAA\xFF\xFF\xFF\xFA\x2C\x70\x01\xFF\xF0\x12\xFF\xFA\x2C\x65", 19),
                QByteArray("\x00\x41\xFF\xFC\x2C\x42\xFF\xFD\x01\xFF\xFB\x00", 12)};
    if (name == "rtf_reader")
        return {QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 SimSun;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs24\\cf1 Hi\\par "
                           "\\'b9\\'fa}")};
    return {QByteArray("\x00\x01\x02", 3)};
}

// The input being run, so a crash leaves it behind for libFuzzer or a debugger to replay.
const char* currentTarget = "";
const QByteArray* currentInput = nullptr;

// Leaves the input in the working directory, replacing an earlier crash file of the same target.
// It then restores the default action and raises the signal again, so the process still ends by
// that signal and the caller sees a failure.
extern "C" void onCrash(int sig)
{
    char path[256];
    std::snprintf(path, sizeof path, "fuzz-smoke-crash-%s.bin", currentTarget);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && currentInput) {
        (void)!::write(fd, currentInput->constData(), size_t(currentInput->size()));
        ::close(fd);
    }
    const char msg[] = "fuzz smoke: crash, input written to ";
    (void)!::write(2, msg, sizeof msg - 1);
    (void)!::write(2, path, std::strlen(path));
    (void)!::write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Applies one to four steps to a copy of the seed. Each choice draws from rng, so adding a case or
// a draw changes all later inputs of the target. An empty array is possible after a cut, which is
// why the in-place edits test for it.
QByteArray mutate(const QByteArray& seed, std::mt19937& rng)
{
    QByteArray b = seed;
    std::uniform_int_distribution<int> byte(0, 255);
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const int pos = b.isEmpty() ? 0 : int(rng() % uint32_t(b.size()));
        switch (rng() % 7) {
        case 0: // flip a bit
            if (!b.isEmpty())
                b[pos] = char(b[pos] ^ (1 << (rng() % 8)));
            break;
        case 1: // an interesting value
            if (!b.isEmpty()) {
                const char values[] = {'\0', '\x7F', '\x80', '\xFF', '\x01'};
                b[pos] = values[rng() % 5];
            }
            break;
        case 2: // cut
            // pos is below the size, so at least one byte goes; pos 0 empties the array.
            b.truncate(pos);
            break;
        case 3: // insert random bytes
            // Counts down to 0 inclusive, so one to eight bytes go in.
            for (int k = int(rng() % 8); k >= 0; --k)
                b.insert(pos, char(byte(rng)));
            break;
        case 4: // repeat a slice
            b.insert(pos, b.mid(pos, int(rng() % 32)));
            break;
        case 5: // a big little-endian number
            // Written only where four bytes remain. FF FF FF 7F reads as 0x7FFFFFFF, the largest
            // signed 32-bit value, which makes length sums overflow.
            if (b.size() >= pos + 4)
                std::memcpy(b.data() + pos, "\xFF\xFF\xFF\x7F", 4);
            break;
        default: // random bytes of their own
            // Discards the seed and the earlier steps; the result has 0 to 63 bytes.
            b.clear();
            for (int k = int(rng() % 64); k > 0; --k)
                b.append(char(byte(rng)));
            break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    // An argument that is no number gives 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    // Line buffering gets the lines of finished targets out even when a later target crashes with
    // stdout going to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int sig : {SIGILL, SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGTRAP})
        std::signal(sig, onCrash);
    for (const Target& t : kTargets) {
        currentTarget = t.name;
        // Restarted for each target, so its inputs do not depend on which targets ran before it.
        std::mt19937 rng(12345);
        const std::vector<QByteArray> seeds = seedsFor(t.name);
        QElapsedTimer timer;
        timer.start();
        qint64 bytes = 0;
        for (const QByteArray& s : seeds) {
            currentInput = &s;
            t.entry(reinterpret_cast<const uint8_t*>(s.constData()), size_t(s.size()));
        }
        for (int i = 0; i < runs; ++i) {
            // Seeds take turns: with 300 runs and two seeds, each is mutated 150 times.
            const QByteArray input = mutate(seeds[size_t(i) % seeds.size()], rng);
            currentInput = &input;
            bytes += input.size();
            t.entry(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        }
        std::printf("%-18s %d inputs (%lld bytes) in %lld ms\n", t.name, runs + int(seeds.size()), bytes,
                    timer.elapsed());
    }
    return 0;
}
