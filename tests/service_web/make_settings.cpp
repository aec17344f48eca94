// Writes a screen table for the service's web tests: make_settings OUT MODEL:WxH:COMn...
#include "screens/SettingsFile.h"

#include <cstdio>
#include <QRegularExpression>
#include <QString>

// Returns 2 for bad arguments and 1 when saving fails. The table is saved only after every entry
// has been accepted, so one bad entry leaves OUT unwritten.
int main(int argc, char** argv)
{
    using namespace glint;
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_settings OUT MODEL:WxH:COMn...\n");
        return 2;
    }
    // Anchored at both ends: 1:64x32:COM3 gives model 1, 64 by 32 dots and port 3, while model 4
    // is refused.
    static const QRegularExpression entry(QStringLiteral("^([0-3]):(\\d+)x(\\d+):COM(\\d+)$"));
    ScreenTable t;
    for (int i = 2; i < argc; ++i) {
        const auto m = entry.match(QString::fromLocal8Bit(argv[i]));
        if (!m.hasMatch() || !t.addScreen(m.captured(4).toInt(), 0, 9600)) {
            std::fprintf(stderr, "make_settings: bad screen %s\n", argv[i]);
            return 2;
        }
        ScreenConfig& s = t.at(t.size() - 1);
        s.model = m.captured(1).toInt();
        s.width = m.captured(2).toInt();
        s.height = m.captured(3).toInt();
        // size() already counts the new screen, so names start at 1.
        s.name = QStringLiteral("%1号屏").arg(t.size());
    }
    const auto saved = SettingsFile::save(t, QString::fromLocal8Bit(argv[1]));
    if (!saved.ok) {
        std::fprintf(stderr, "make_settings: %s\n", qPrintable(saved.message));
        return 1;
    }
    return 0;
}
