// glintsim: virtual controller cards on a pseudo-terminal (glintsim --help lists the options).
// Prints the pty's slave path on its first line and serves the cards until SIGINT/SIGTERM.
#include "core/CommandLine.h"
#include "core/ErrorText.h"
#include "core/Localize.h"
#include "core/Paths.h"
#include "emulator/VirtualCard.h"
#include "emulator/main/PtyServer.h"

#include <QDir>
#include <QGuiApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace glint;
using namespace glint::emu;
using namespace glint::cmdline;
using namespace glint::emu::glintsim;

namespace {

// Built once, on the first call, and shared by the help and the unknown-option message. main()
// matches the options in its own chain of comparisons, so a new option goes in both places.
const Program& program()
{
    static const Program p = [] {
        Program p;
        p.name = QStringLiteral("glintsim");
        p.summary = QStringLiteral("伪终端上的虚拟控制卡");
        p.description = {
            QStringLiteral("glintsim 在一个伪终端上模拟一条串口线和线上的 KV1200、KV1300 控制卡，"
                           "第一行打印伪终端的路径，直到收到 SIGINT 或 SIGTERM。"
                           "把这个路径交给 glintctl --port COMn=路径 或主程序的串口映射，不用硬件就能试用全部功能。"),
            QStringLiteral("--card SCREEN:MODEL[:OPTION...]：SCREEN 1..128（地址 SCREEN-1），"
                           "MODEL 0 KV1200-1、1 KV1200-2、2 KV1200-3、3 KV1300-I；"
                           "卡的选项：WIDTHxHEIGHT（尺寸）、mono（单色）、outdoor（室外卡）、silent（不应答）、"
                           "drop=N（丢掉前 N 个应答）、delay=MS（应答推迟）、corrupt=N（前 N 个应答校验和错误）。"),
        };
        p.options = {
            {"--card", "SCREEN:MODEL[:OPTION...]", "线上的一块控制卡（可给出多次）", Required, nullptr, true},
            {"--state-dir", "DIR", "每块卡收到的内容写成 JSON，显示的画面写成 PNG"},
            {"--memory-dir", "DIR", "控制卡在这里保存节目、时钟和设置，下次启动时恢复"},
            {"--drop-acks", "N", "每块卡丢掉前 N 个应答"},
            {"--silent", "", "所有卡都不应答"},
            {"--reply-delay-ms", "MS", "应答推迟 MS 毫秒"},
            {"--line-rate", "BPS", "字节按此波特率在线路上花费真实的时间"},
            {"--corrupt-acks", "N", "前 N 个应答的校验和错误"},
            {"--temperature", "C", "卡测得的温度（℃）"},
        };
        for (const Option& o : standardOptions())
            p.options.push_back(o);
        p.exitCodes = {{0, QStringLiteral("收到 SIGINT 或 SIGTERM 后正常结束")},
                       {1, QStringLiteral("伪终端不能建立或使用")},
                       {2, QStringLiteral("用法错误")}};
        p.seeAlso = {QStringLiteral("glintctl(1)"), QStringLiteral("glintboard(1)")};
        return p;
    }();
    return p;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Takes text that say() has already localized. Callers lean on it not returning: they dereference
// an optional right after the check that calls it. Exit code 2 is the one program() lists for
// wrong usage.
[[noreturn]] void usage(const std::string& why)
{
    std::fprintf(stderr, "glintsim: %s\n%s\n", why.c_str(),
                 qPrintable(LocalizeUiText(QStringLiteral("（“glintsim --help”列出全部选项）"))));
    std::exit(2);
}

// Accepts s only when the whole of it is a decimal number within lo..hi: "12a" stops at the a and
// gives nullopt, as does "129" against 1..128.
std::optional<int> toInt(const std::string& s, int lo, int hi)
{
    // strtol would read an empty string as 0 with end at the terminator, and it would pass as a
    // number.
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return std::nullopt;
    return static_cast<int>(v);
}

// Empty pieces are kept: "1::mono" gives "1", "" and "mono", and an empty string gives one empty
// piece, so the result is never empty.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// One --card argument taken apart. faults is set only when the card names a fault of its own;
// otherwise main() gives it the global ones.
struct CardArg {
    int screen = 0;
    int model = 0;
    CardOptions options;
    std::optional<CardFaults> faults;
};

// Reads "2:3:160x32:drop=3" as screen 2, model 3, width 160, height 32 and dropAcks 3. An error
// ends the program through usage(), so a returned CardArg has passed its range checks.
CardArg parseCard(const std::string& text, const CardFaults& global)
{
    const auto parts = split(text, ':');
    if (parts.size() < 2)
        usage(say("--card 要的是 SCREEN:MODEL，不是“%1”", {q(text)}));
    CardArg c;
    const auto screen = toInt(parts[0], 1, 128);
    const auto model = toInt(parts[1], 0, 3);
    if (!screen)
        usage(say("屏号“%1”不在 1..128 之间", {q(parts[0])}));
    if (!model)
        usage(say("型号“%1”不在 0..3 之间", {q(parts[1])}));
    c.screen = *screen;
    c.model = *model;
    // The card starts from the global faults and replaces just what it names: with
    // --reply-delay-ms 50, a card with drop=3 keeps the delay of 50. No card option takes back a
    // global --silent.
    CardFaults f = global;
    bool ownFaults = false;
    for (size_t i = 2; i < parts.size(); ++i) {
        const std::string& o = parts[i];
        const size_t x = o.find('x');
        if (o == "mono") {
            c.options.colorMode = 0;
        } else if (o == "outdoor") {
            c.options.outdoor = true;
        } else if (o == "silent") {
            f.silent = ownFaults = true;
        } else if (o.rfind("drop=", 0) == 0) {
            const auto v = toInt(o.substr(5), 0, 1000000);
            if (!v)
                usage(say("卡的选项 %1 有误", {q(o)}));
            f.dropAcks = *v;
            ownFaults = true;
        } else if (o.rfind("delay=", 0) == 0) {
            const auto v = toInt(o.substr(6), 0, 60000);
            if (!v)
                usage(say("卡的选项 %1 有误", {q(o)}));
            f.replyDelayMs = *v;
            ownFaults = true;
        } else if (o.rfind("corrupt=", 0) == 0) {
            const auto v = toInt(o.substr(8), 0, 1000000);
            if (!v)
                usage(say("卡的选项 %1 有误", {q(o)}));
            f.corruptAcks = *v;
            ownFaults = true;
        } else if (x != std::string::npos) {
            // Sizes are tried after the named options, so another word with an x in it ends as a
            // bad size, not as an unknown option. "x32" fails too, since toInt() refuses the empty
            // width.
            const auto w = toInt(o.substr(0, x), 8, 4096);
            const auto h = toInt(o.substr(x + 1), 8, 512);
            if (!w || !h)
                usage(say("尺寸 %1 有误", {q(o)}));
            c.options.width = *w;
            c.options.height = *h;
        } else {
            usage(say("未知的卡选项 %1", {q(o)}));
        }
    }
    if (ownFaults)
        c.faults = f;
    return c;
}

} // namespace

// The options and cards are settled before the pty is opened, and the path is printed only once
// the pty, the signals and the cards' memory are ready, since a script may connect as soon as it
// reads that line.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QGuiApplication is constructed, so this has to come first;
    // offscreen needs no display. A value the user set stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Help and version need no cards and no pseudo-terminal.
    if (const auto rc = answerStandardOptions(program(), argumentsOf(argc, argv)))
        return *rc;

    CardFaults global;
    QString stateDir;
    QString memoryDir;
    int lineRate = 0;
    int temperature = 25;
    // Kept as text until all options are read, so a global fault given after --card still applies
    // to that card.
    std::vector<std::string> cardTexts;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(say("选项 %1 需要一个值", {q(a)}));
            // Moves i on to the value, so the loop does not take it for an option.
            return argv[++i];
        };
        auto number = [&](int lo, int hi) {
            const std::string v = value();
            const auto n = toInt(v, lo, hi);
            if (!n)
                usage(say("%1：“%2”不是 %3..%4 之间的数", {q(a), q(v), QString::number(lo), QString::number(hi)}));
            return *n;
        };
        if (a == "--card")
            cardTexts.push_back(value());
        else if (a == "--state-dir")
            stateDir = QString::fromLocal8Bit(value().c_str());
        else if (a == "--drop-acks")
            global.dropAcks = number(0, 1000000);
        else if (a == "--silent")
            global.silent = true;
        else if (a == "--reply-delay-ms")
            global.replyDelayMs = number(0, 60000);
        else if (a == "--line-rate")
            lineRate = number(0, 4000000);
        else if (a == "--corrupt-acks")
            global.corruptAcks = number(0, 1000000);
        else if (a == "--memory-dir")
            memoryDir = QString::fromLocal8Bit(value().c_str());
        else if (a == "--temperature")
            temperature = number(-99, 999);
        else
            std::exit(unknownOption(program(), QString::fromLocal8Bit(a.c_str())));
    }
    if (cardTexts.empty())
        usage(say("没有给出 --card"));

    // Fonts for the built-in glyphs need a gui application; nothing is shown. Under cron or
    // a service there is no XDG_RUNTIME_DIR, and Qt would warn about it on stderr.
    provideRuntimeDir();
    QGuiApplication app(argc, argv);

    std::vector<std::shared_ptr<VirtualCard>> cards;
    bool kv13Seen = false;
    std::map<int, bool> screens;
    for (const auto& text : cardTexts) {
        CardArg c = parseCard(text, global);
        // operator[] adds a screen not seen yet as false, so only a second card on the same screen
        // finds true.
        if (screens[c.screen])
            usage(say("第 %1 屏有两块卡", {QString::number(c.screen)}));
        screens[c.screen] = true;
        c.options.temperature = temperature;
        // Cards get these two roles in command-line order: of a KV1200-1, a KV1300-I and another
        // KV1300-I, the first gets echoesCableTest, the second answersToolAddress and the third
        // neither.
        c.options.echoesCableTest = cards.empty();
        c.options.answersToolAddress = c.model == Kv1300_I && !kv13Seen;
        kv13Seen = kv13Seen || c.model == Kv1300_I;
        // Screens 1..128 become addresses 0..127, all below the 0x80 that Server::incoming() sets
        // as the limit for a wake-up byte.
        auto card = std::make_shared<VirtualCard>(c.screen - 1, c.model, c.options);
        card->setFaults(c.faults.value_or(global));
        cards.push_back(card);
    }

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave cannot be opened before unlockpt(). The chain stops at the first failure, so errno
    // is still that call's when systemError() reads it.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        systemError("无法打开伪终端");
        return 1;
    }
    const char* name = ::ptsname(master);
    if (!name) {
        systemError("无法得到伪终端的名字");
        return 1;
    }
    // Copied because ptsname() returns a static buffer that a later call may overwrite.
    const std::string slavePath = name;
    // Holding the slave open keeps the master from hanging up while the host has the port
    // closed (between the wake-up byte and the selection it closes and reopens it).
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        systemError("无法打开伪终端的从设备");
        return 1;
    }
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t); // no echo, no line editing: bytes pass as they are
        tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // Blocked before signalfd(): an unblocked SIGTERM would still end the process by its default
    // action, without the last state and memory requests in run(). From here on a signal stays
    // pending until run() reads it.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sigFd = ::signalfd(-1, &mask, SFD_CLOEXEC);
    if (sigFd < 0) {
        systemError("无法接收信号");
        return 1;
    }

    // The cards are back with what they kept before the host sees the port.
    Server server(std::move(cards), stateDir, lineRate, memoryDir);
    server.restoreMemory();
    std::printf("%s\n", slavePath.c_str());
    // Into a pipe stdout is fully buffered; without the flush a script waiting for the path would
    // not see it while the cards are served.
    std::fflush(stdout);
    const int rc = server.run(master, slave, sigFd);
    ::close(sigFd);
    ::close(slave);
    ::close(master);
    return rc;
}

