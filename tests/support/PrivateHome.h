#pragma once
// Every test process starts with a home of its own, so the suite neither reads the settings,
// port map and passwords of the user who runs it nor leaves anything in their home, and
// runs of the suite side by side do not meet. The programs a test starts inherit it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace glint::test {

class PrivateHome {
public:
    PrivateHome() : dir_(QDir::tempPath() + QStringLiteral("/glint-test-home-XXXXXX"))
    {
        if (!dir_.isValid())
            return;
        const QByteArray home = QFile::encodeName(dir_.path());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_STATE_HOME", home + "/.local/state");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        // Without a session Qt would fall back on /tmp/runtime-<user>, one for every run.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QString run = dir_.filePath(QStringLiteral("run"));
            if (QDir().mkpath(run) && QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        }
    }

private:
    QTemporaryDir dir_;
};

} // namespace glint::test
