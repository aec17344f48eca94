// glintboard-service: holds the lines of a screen table and a project, and serves the
// HTTP/JSON interface and the web page over them until SIGTERM or SIGINT.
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

constexpr int kDefaultPort = 8047;

const char kUsage[] =
    "usage: glintboard-service --project FILE [--settings FILE] [--port COMn=DEVICE]...\n"
    "                          [--listen ADDRESS] [--http-port N] [--token-file FILE]\n"
    "  --project FILE     the project it serves and saves (made empty for the table when missing)\n"
    "  --settings FILE    the screen table (default: KV1300_LedSetup.ini in the program directory)\n"
    "  --port COMn=DEV    a serial device for a COM port, as in glintctl\n"
    "  --listen ADDRESS   the IP address to listen on (default 127.0.0.1; any other needs a token)\n"
    "  --http-port N      the TCP port (default 8047; 0: any free port)\n"
    "  --token-file FILE  the access tokens (default ~/.config/glintboard/service-tokens)\n"
    "The first line on standard output is \"listening on http://ADDRESS:PORT/\".\n";

std::mutex logMutex;
void logLine(const QString& text)
{
    std::lock_guard lock(logMutex);
    QTextStream err(stderr);
    err << "glintboard-service: " << text << "\n";
    err.flush();
}

int usage(const QString& why)
{
    QTextStream err(stderr);
    err << "glintboard-service: " << why << "\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Pages are drawn with fonts, but nothing is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    int qtArgc = 1;
    provideRuntimeDir();
    QGuiApplication app(qtArgc, argv);

    ServiceOptions options;
    ListenOptions listen;
    listen.port = kDefaultPort;
    QString tokenFile = AccessTokens::defaultPath();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << kUsage;
            return 0;
        }
        if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
            QTextStream(stdout) << "glintboard-service " << GLINT_VERSION << "\n";
            return 0;
        }
        if (i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(a));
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
            if (!ok || listen.port < 0 || listen.port > 65535)
                return usage(QStringLiteral("--http-port wants 0..65535, not %1").arg(v));
        } else if (a == QLatin1String("--token-file")) {
            tokenFile = v;
        } else if (a == QLatin1String("--port")) {
            const QString com = v.section(QLatin1Char('='), 0, 0);
            const QString dev = v.section(QLatin1Char('='), 1);
            bool ok = false;
            const int n = com.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? com.mid(3).toInt(&ok) : 0;
            if (!ok || n < 1 || n > PortMap::kMaxPort || dev.isEmpty())
                return usage(QStringLiteral("--port wants COMn=DEVICE (COM1..COM20), not %1").arg(v));
            if (const QString why = PortMap::deviceProblem(dev); !why.isEmpty())
                return usage(QStringLiteral("--port %1: %2").arg(v, why));
            options.portOverrides[n] = dev;
        } else {
            return usage(QStringLiteral("unknown option %1").arg(a));
        }
    }
    if (options.projectPath.isEmpty())
        return usage(QStringLiteral("--project FILE is required"));

    if (!HttpApi::isLoopback(listen.address)) {
        bool created = false;
        Result<AccessTokens> tokens = AccessTokens::loadOrCreate(tokenFile, &created);
        if (!tokens) {
            logLine(tokens.error());
            return 2;
        }
        if (created)
            logLine(QStringLiteral("访问令牌已生成，保存在%1").arg(tokenFile));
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    HttpApi api(*service, listen, logLine);
    const Result<int> port = api.bind();
    if (!port) {
        logLine(port.error());
        return 1;
    }
    const QString host = listen.address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(listen.address) : listen.address;
    {
        QTextStream out(stdout);
        out << "listening on http://" << host << ":" << *port << "/\n";
        out.flush();
    }
    logLine(QStringLiteral("%1个显示屏，项目%2，监听%3:%4%5")
                .arg(service->screenCount())
                .arg(options.projectPath, host)
                .arg(*port)
                .arg(listen.tokens ? QStringLiteral("（需要访问令牌）") : QString()));

    std::thread server([&api] { api.serve(); });
    int sig = 0;
    sigwait(&stopSignals, &sig);
    logLine(QStringLiteral("stopping (signal %1); running jobs finish first").arg(sig));
    api.stop();
    server.join();
    service.reset();
    return 0;
}
