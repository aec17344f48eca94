#pragma once
// Every test process starts with a home of its own, so the suite neither reads the settings,
// port map and passwords of the user who runs it nor leaves anything in their home, and
// runs of the suite side by side do not meet. The programs a test starts inherit it.
#include <QByteArray>
#include <QDir>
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
    }

private:
    QTemporaryDir dir_;
};

} // namespace glint::test
