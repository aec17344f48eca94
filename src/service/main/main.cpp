// glintboard-service: holds the lines of a screen table and a project, and serves the
// HTTP/JSON interface and the web page over them until SIGTERM or SIGINT.
#include "core/CommandLine.h"
#include "core/Localize.h"
#include "core/Paths.h"
#include "link/PortMap.h"
#include "service/AccessTokens.h"
#include "service/HttpApi.h"
#include "service/SignService.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace glint;
using namespace glint::service;

namespace {

// Reads the command line into ServiceOptions and ListenOptions, opens the SignService, binds an
// HttpApi to it and serves on a second thread while the main thread waits for SIGTERM or SIGINT.
// The order matters: tokens are loaded before the project is opened, signals are blocked before
// the server thread starts, and that thread is joined before the service goes. A failed bind ends
// with 1, a usage or opening error with 2, a stop signal with 0. Messages go to stderr through
// logLine, so stdout carries the listening line alone.
constexpr int kDefaultPort = 8047;

// Built once, on the first call, and returned by reference. main() checks arguments against this
// option list before looking at their values, so a new option needs both an entry here and a
// branch in main().
const cmdline::Program& program()
{
    static const cmdline::Program p = [] {
        cmdline::Program p;
        p.name = QStringLiteral("glintboard-service");
        p.summary = QStringLiteral("显示屏服务：HTTP/JSON 接口和网页");
        p.description = {
            QStringLiteral("glintboard-service 掌管一个屏参表的线路和一个项目，提供 HTTP/JSON 接口和网页："
                           "列出显示屏和状态，修改页面或图文区的文本并发送，发送项目或一个显示屏，开屏、关屏、亮度、校时。"
                           "发送是任务：请求立即返回任务号，同一线路上的任务依次进行，不同线路同时进行。"),
            QStringLiteral("默认只在 127.0.0.1 上监听。在其他地址上监听时每个请求都需要访问令牌"
                           "（Authorization: Bearer 令牌），第一次启动时生成并保存在 ~/.config/glintboard/service-tokens（只有本用户可读）。"),
            QStringLiteral("标准输出的第一行是“listening on http://地址:端口/”；SIGTERM 或 SIGINT 让正在进行的任务结束后退出。"
                           "接口见网页服务的 /api/openapi.json。")};
        p.options = {
            {"--project", "FILE", "服务的项目文件（没有时为屏参表建立一个空项目）", cmdline::Required},
            {"--settings", "FILE", "屏参表（默认：程序目录中的 KV1300_LedSetup.ini）"},
            {"--port", "COMn=DEVICE", "串口号对应的设备，同 glintctl", cmdline::Optional, nullptr, true},
            {"--listen", "ADDRESS", "监听的 IP 地址（默认 127.0.0.1；其他地址需要访问令牌）"},
            {"--http-port", "N", "TCP 端口（默认 8047；0：任一空闲端口）"},
            {"--token-file", "FILE", "访问令牌文件（默认 ~/.config/glintboard/service-tokens）"},
        };
        for (const cmdline::Option& o : cmdline::standardOptions())
            p.options.push_back(o);
        p.exitCodes = {{0, QStringLiteral("收到 SIGTERM 或 SIGINT 后正常结束")},
                       {1, QStringLiteral("不能在该地址和端口上监听")},
                       {2, QStringLiteral("用法错误，或屏参表、项目、访问令牌文件不能使用")}};
        p.files = {QStringLiteral("~/.config/glintboard/service-tokens\t访问令牌：每行“名称 令牌”"),
                   QStringLiteral("~/.config/glintboard/glintboard.conf\t串口映射 [ports]")};
        p.seeAlso = {QStringLiteral("glintctl(1)"), QStringLiteral("glintboard(1)"), QStringLiteral("glintsim(1)")};
        return p;
    }();
    return p;
}

std::mutex logMutex;
// Handed to the service and to HttpApi as their log, so it can be called from several threads. The
// lock covers the whole line and its flush, which keeps two messages from mixing.
void logLine(const QString& text)
{
    std::lock_guard lock(logMutex);
    QTextStream err(stderr);
    err << "glintboard-service: " << text << "\n";
    err.flush();
}

// Returns the exit code, so that main() can report and leave in one statement.
int usage(const QString& why)
{
    QTextStream err(stderr);
    err << "glintboard-service: " << why << "\n"
        << LocalizeUiText(QStringLiteral("（“glintboard-service --help”列出全部选项）")) << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Pages are drawn with fonts, but nothing is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList args = cmdline::argumentsOf(argc, argv);
    // Answered before QGuiApplication exists, so these options do not need a Qt platform to start.
    if (const auto rc = cmdline::answerStandardOptions(program(), args))
        return *rc;
    // Qt is shown the program name alone and cannot take any of the service's options for its own.
    // QGuiApplication keeps a reference to this variable, so it has to outlive app.
    int qtArgc = 1;
    provideRuntimeDir();
    QGuiApplication app(qtArgc, argv);

    ServiceOptions options;
    ListenOptions listen;
    listen.port = kDefaultPort;
    QString tokenFile = AccessTokens::defaultPath();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!cmdline::findOption(program().options, a))
            return cmdline::unknownOption(program(), a);
        if (i + 1 >= args.size())
            return usage(LocalizeUiText(QStringLiteral("选项 %1 需要一个值")).arg(a));
        // The next argument is taken as it stands, even when it looks like an option: "--project
        // --settings" names a project file called "--settings".
        const QString v = args[++i];
        if (a == QLatin1String("--project")) {
            options.projectPath = v;
        } else if (a == QLatin1String("--settings")) {
            options.settingsPath = v;
        } else if (a == QLatin1String("--listen")) {
            listen.address = v;
        } else if (a == QLatin1String("--http-port")) {
            bool ok = false;
            listen.port = v.toInt(&ok);
            // A failed toInt() also yields 0, which is a valid choice here (any free port), so ok
            // has to be tested as well as the range.
            if (!ok || listen.port < 0 || listen.port > 65535)
                return usage(LocalizeUiText(QStringLiteral("--http-port 必须在 0..65535 之间，不是 %1")).arg(v));
        } else if (a == QLatin1String("--token-file")) {
            tokenFile = v;
        } else if (a == QLatin1String("--port")) {
            // Split at the first "=", so a device name may contain more of them.
            // "COM3=/dev/ttyUSB0" gives "COM3" and "/dev/ttyUSB0"; without any "=" the device is
            // empty and the value is refused below.
            const QString com = v.section(QLatin1Char('='), 0, 0);
            const QString dev = v.section(QLatin1Char('='), 1);
            bool ok = false;
            const int n = com.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? com.mid(3).toInt(&ok) : 0;
            if (!ok || n < 1 || n > PortMap::kMaxPort || dev.isEmpty())
                return usage(LocalizeUiText(QStringLiteral("--port 要 COMn=DEVICE（COM1..COM20），不是 %1")).arg(v));
            if (const QString why = PortMap::deviceProblem(dev); !why.isEmpty())
                return usage(QStringLiteral("--port %1: %2").arg(v, why));
            // Keyed by number, so "com3" and "COM3" are the same port and the last one given wins.
            options.portOverrides[n] = dev;
        } else {
            return usage(LocalizeUiText(QStringLiteral("未知选项 %1")).arg(a));
        }
    }
    if (options.projectPath.isEmpty())
        return usage(LocalizeUiText(QStringLiteral("缺少 --project FILE")));

    // On a loopback address the token file is neither read nor created, and listen.tokens stays
    // unset.
    if (!HttpApi::isLoopback(listen.address)) {
        bool created = false;
        Result<AccessTokens> tokens = AccessTokens::loadOrCreate(tokenFile, &created);
        if (!tokens) {
            logLine(tokens.error());
            return 2;
        }
        if (created)
            logLine(LocalizeUiText(QStringLiteral("访问令牌已生成，保存在%1")).arg(tokenFile));
        listen.tokens = std::move(tokens).value();
    }

    options.log = logLine;
    Result<std::unique_ptr<SignService>> opened = SignService::open(options);
    if (!opened) {
        logLine(opened.error());
        return 2;
    }
    std::unique_ptr<SignService> service = std::move(opened).value();
    service->setLog(logLine);

    // SIGTERM and SIGINT are taken by sigwait below, on this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The server thread inherits this mask. Were the signals left open there, one could arrive on
    // that thread and end the process by its default action instead of waking sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    HttpApi api(*service, listen, logLine);
    const Result<int> port = api.bind();
    if (!port) {
        logLine(port.error());
        return 1;
    }
    // An IPv6 address needs brackets in a URL: "::1" becomes "[::1]", which keeps its colons apart
    // from the port's.
    const QString host = listen.address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(listen.address) : listen.address;
    {
        // Written after bind() has succeeded, with the port it returned, which matters for
        // --http-port 0. The flush is needed because stdout is buffered when it goes to a pipe,
        // and a program waiting for this line would not see it.
        QTextStream out(stdout);
        out << "listening on http://" << host << ":" << *port << "/\n";
        out.flush();
    }
    logLine(LocalizeUiText(QStringLiteral("%1个显示屏，项目%2，监听%3:%4%5"))
                .arg(service->screenCount())
                .arg(options.projectPath, host)
                .arg(*port)
                .arg(listen.tokens ? LocalizeUiText(QStringLiteral("（需要访问令牌）")) : QString()));

    std::thread server([&api] { api.serve(); });
    int sig = 0;
    sigwait(&stopSignals, &sig);
    logLine(LocalizeUiText(QStringLiteral("收到信号 %1，正在进行的任务结束后退出")).arg(sig));
    // stop() makes way for the join; the service is destroyed once serve() has returned, because
    // api works on it by reference.
    api.stop();
    server.join();
    service.reset();
    return 0;
}
