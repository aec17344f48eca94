#pragma once
// glintsim on a pseudo-terminal, for end-to-end tests of the programs over a real
// termios port.
#include "link/SerialPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace glint::test {

class GlintSim {
public:
    explicit GlintSim(const QStringList& cards, const QStringList& extra = {})
    {
        const QString bin = QStringLiteral(GLINT_BIN_DIR "/glintsim");
        if (!QFile::exists(bin)) {
            error_ = QStringLiteral("glintsim is not built (%1)").arg(bin);
            return;
        }
        QStringList args;
        for (const QString& c : cards)
            args << QStringLiteral("--card") << c;
        args << QStringLiteral("--state-dir") << state_.path() << extra;
        proc_.setProgram(bin);
        proc_.setArguments(args);
        proc_.start();
        if (!proc_.waitForStarted(5000)) {
            error_ = QStringLiteral("glintsim did not start");
            return;
        }
        QDeadlineTimer deadline(5000);
        // Output may arrive in pieces, so the wait goes on until a whole line is there or 5
        // seconds have passed. A timeout with nothing printed is reported by the path check below.
        while (!proc_.canReadLine() && !deadline.hasExpired())
            proc_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        pty_ = QString::fromUtf8(proc_.readLine()).trimmed();
        if (!pty_.startsWith(QStringLiteral("/dev/")))
            error_ = QStringLiteral("glintsim printed no pty path: %1 %2").arg(pty_, QString::fromUtf8(proc_.readAllStandardError()));
    }
    ~GlintSim()
    {
        // Asks the process to end first and kills it only after 3 seconds, so that it is gone
        // before its state directory is deleted.
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(3000)) {
                proc_.kill();
                proc_.waitForFinished(3000);
            }
        }
    }

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QString& pty() const { return pty_; }

    PortFactory factory() const
    {
        // The path is copied into the lambda, which therefore does not refer to this object.
        const QString path = pty_;
        return [path](int n) { return std::make_unique<TermiosSerialPort>(n, path); };
    }

    // card-<screen>.json once key holds something: present and, for a text, a list or an
    // object, not empty (glintsim writes every card's file at start with such keys empty, and
    // again after each exchange once the line is quiet). The default limit suits a key that
    // may not come; a key that must come can be given kMustArriveMs, which only has to
    // outlast a busy machine.
    static constexpr int kMustArriveMs = 30000;
    QJsonObject state(int screen, const QString& key, int timeoutMs = 3000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        QJsonObject o;
        do {
            QFile f(QDir(state_.path()).filePath(QStringLiteral("card-%1.json").arg(screen)));
            if (f.open(QIODevice::ReadOnly)) {
                o = QJsonDocument::fromJson(f.readAll()).object();
                if (holds(o.value(key)))
                    return o;
            }
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return o;
    }

private:
    static bool holds(const QJsonValue& v)
    {
        if (v.isUndefined() || v.isNull())
            return false;
        if (v.isString())
            return !v.toString().isEmpty();
        if (v.isArray())
            return !v.toArray().isEmpty();
        if (v.isObject())
            return !v.toObject().isEmpty();
        return true;
    }

    QTemporaryDir state_;
    QProcess proc_;
    QString pty_;
    QString error_;
};

} // namespace glint::test
