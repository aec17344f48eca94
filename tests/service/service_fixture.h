// Programs a test runs the service with: virtual cards on ptys (glintsim), glintctl for the
// same change made the command line's way, and glintboard-service on a free loopback port.
#pragma once
#include "screens/SettingsFile.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace glint::testing {

inline const QString kBin = QStringLiteral(GLINT_BIN_DIR);

struct CtlRun {
    int exit = -1;
    QString out, err;
};

// One glintsim: its pty and the directory its cards' state lands in.
struct Sim {
    std::unique_ptr<QProcess> process;
    QString pty, states;

    ~Sim()
    {
        if (process) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
    // The card's state once it holds at least `programs` programs (glintsim writes it when
    // the line is quiet).
    QJsonObject card(int screen, int programs = 1, int revisionAbove = -1) const
    {
        return cardWhen(screen, [&](const QJsonObject& o) {
            return o.value(QStringLiteral("programs")).toInt() >= programs
                && o.value(QStringLiteral("revision")).toInt() > revisionAbove;
        });
    }
    // The card's state once pred holds for it (or the last one read, after 30 s: as long as
    // a busy machine may take to let glintsim write).
    QJsonObject cardWhen(int screen, const std::function<bool(const QJsonObject&)>& pred) const
    {
        QJsonObject o;
        for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(50)) {
            QFile f(QStringLiteral("%1/card-%2.json").arg(states).arg(screen));
            if (f.open(QIODevice::ReadOnly)) {
                o = QJsonDocument::fromJson(f.readAll()).object();
                if (pred(o))
                    return o;
            }
        }
        return o;
    }
};

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service closes a connection that sends too much while the client still
        // writes: the write fails, it must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        project = dir.filePath(QStringLiteral("show.kvl"));
        env = QProcessEnvironment::systemEnvironment();
        // The user's own port map and tokens stay out of the test.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The lock files that name a port's holder, private to the test.
        QDir().mkpath(dir.filePath(QStringLiteral("locks")));
        env.insert(QStringLiteral("GLINTBOARD_LOCK_DIR"), dir.filePath(QStringLiteral("locks")));
    }

    void TearDown() override
    {
        stopService();
        sims.clear();
    }

    void writeTable(const ScreenTable& t)
    {
        table = t;
        ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    }

    // Cards "SCREEN:MODEL[:WxH]" on a new pty.
    Sim& startSim(const QStringList& cards, const QStringList& extra = {})
    {
        auto sim = std::make_unique<Sim>();
        sim->states = dir.filePath(QStringLiteral("cards%1").arg(sims.size() + 1));
        QDir().mkpath(sim->states);
        QStringList args;
        for (const QString& c : cards)
            args << QStringLiteral("--card") << c;
        args << QStringLiteral("--state-dir") << sim->states << extra;
        sim->process = std::make_unique<QProcess>();
        sim->process->setProcessEnvironment(env);
        sim->process->start(kBin + QStringLiteral("/glintsim"), args);
        EXPECT_TRUE(sim->process->waitForStarted(5000));
        for (int i = 0; i < 100 && !sim->process->canReadLine(); ++i)
            sim->process->waitForReadyRead(100);
        sim->pty = QString::fromUtf8(sim->process->readLine()).trimmed();
        EXPECT_TRUE(sim->pty.startsWith(QStringLiteral("/dev/"))) << sim->pty.toStdString();
        sims.push_back(std::move(sim));
        return *sims.back();
    }

    CtlRun ctl(QStringList args, const QMap<int, QString>& ports = {})
    {
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList pre{QStringLiteral("--settings"), settings};
        for (auto it = ports.begin(); it != ports.end(); ++it)
            pre << QStringLiteral("--port") << QStringLiteral("COM%1=%2").arg(it.key()).arg(it.value());
        p.start(kBin + QStringLiteral("/glintctl"), pre + args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // The service on a free port of address; false (and reported) when it did not start.
    bool startService(const QMap<int, QString>& ports, const QString& address = QStringLiteral("127.0.0.1"),
                      const QString& projectFile = {})
    {
        QStringList args{QStringLiteral("--settings"), settings, QStringLiteral("--project"),
                         projectFile.isEmpty() ? project : projectFile, QStringLiteral("--listen"), address,
                         QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--token-file"), tokenFile()};
        for (auto it = ports.begin(); it != ports.end(); ++it)
            args << QStringLiteral("--port") << QStringLiteral("COM%1=%2").arg(it.key()).arg(it.value());
        service = std::make_unique<QProcess>();
        service->setProcessEnvironment(env);
        service->start(kBin + QStringLiteral("/glintboard-service"), args);
        if (!service->waitForStarted(5000))
            return false;
        for (int i = 0; i < 150 && !service->canReadLine(); ++i)
            service->waitForReadyRead(100);
        const QString first = QString::fromUtf8(service->readLine()).trimmed();
        const qsizetype colon = first.lastIndexOf(QLatin1Char(':'));
        port = first.startsWith(QStringLiteral("listening on http://")) ? first.mid(colon + 1).chopped(1).toInt() : 0;
        if (port <= 0) {
            service->waitForFinished(3000);
            ADD_FAILURE() << "service did not start: " << first.toStdString()
                          << QString::fromUtf8(service->readAllStandardError()).toStdString();
            return false;
        }
        return true;
    }

    // What the service said on stderr so far (the log).
    QString serviceLog()
    {
        if (service)
            log += QString::fromUtf8(service->readAllStandardError());
        return log;
    }

    void stopService()
    {
        if (!service)
            return;
        service->terminate();
        service->waitForFinished(15000);
        serviceLog();
        service.reset();
    }

    QString tokenFile() const { return dir.filePath(QStringLiteral("config/glintboard/service-tokens")); }

    httplib::Client client(const char* host = "127.0.0.1") const
    {
        httplib::Client c(host, port);
        c.set_read_timeout(60);
        return c;
    }

    static QJsonObject body(const httplib::Result& r)
    {
        return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
    }

    // The job once it has finished (read every 50 ms, at most a minute).
    QJsonObject waitJob(qint64 id)
    {
        httplib::Client c = client();
        QJsonObject j;
        for (int i = 0; i < 1200; ++i) {
            j = body(c.Get(QStringLiteral("/api/jobs/%1").arg(id).toStdString()));
            const QString state = j.value(QStringLiteral("state")).toString();
            if (state == QLatin1String("done") || state == QLatin1String("failed"))
                return j;
            QThread::msleep(50);
        }
        ADD_FAILURE() << "job " << id << " did not finish: " << QJsonDocument(j).toJson().toStdString();
        return j;
    }

    QTemporaryDir dir;
    QString settings, project;
    ScreenTable table;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<Sim>> sims;
    std::unique_ptr<QProcess> service;
    QString log;
    int port = 0;
};

inline std::string jsonBody(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

} // namespace glint::testing
