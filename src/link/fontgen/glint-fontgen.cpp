// glint-fontgen UNIFONT_HEX OUT_DIR: writes ASC16 and HZK16 made from GNU Unifont's
// bitmaps. Run by the build; the files are installed beside the program's data.
#include "core/AtomicFile.h"
#include "link/FontLibrary.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "用法: glint-fontgen UNIFONT_HEX OUT_DIR\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "glint-fontgen: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    const auto glyphs = glint::parseUnifontHex(in.readAll());
    if (!glyphs) {
        std::fprintf(stderr, "glint-fontgen: %s: %s\n", argv[1], qPrintable(glyphs.status().message));
        return 1;
    }
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const struct {
        const char* name;
        QByteArray data;
    } files[] = {{"ASC16", glint::makeAsc16(*glyphs)}, {"HZK16", glint::makeHzk16(*glyphs)}};
    for (const auto& f : files) {
        const glint::Status s = glint::AtomicFile::write(dir + QLatin1Char('/') + QLatin1String(f.name), f.data);
        if (!s) {
            std::fprintf(stderr, "glint-fontgen: %s\n", qPrintable(s.message));
            return 1;
        }
    }
    return 0;
}
