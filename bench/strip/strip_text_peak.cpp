// Peak memory of one conversion of a long one-paragraph text, measured from outside:
//   /usr/bin/time -v build/bin/strip_text_peak kv1200-graphics 100000
// ("Maximum resident set size"). Conversions: kv1200-graphics, kv1200-single,
// kv1300-page, kv1300-spaced, kv1300-single.
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>
#include <cstring>

using namespace glint;

// Does one conversion per run, because a process's peak resident size never falls and a second
// conversion would hide behind the first. Exits with 2 for bad arguments and 1 for a failed
// conversion.
int main(int argc, char** argv)
{
    // Must be set before the application object is built, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication, which removes the Qt options it recognises from argc and
    // argv.
    if (argc < 3) {
        std::fprintf(stderr, "usage: strip_text_peak CONVERSION CHARACTERS\n");
        return 2;
    }
    struct Kind {
        const char* name;
        // Same order as the values in each row: kv1300-spaced is model 3 on 160 × 32, not
        // single-line, with line spacing 2.
        int model, width, height, singleLine, lineSpacing;
    } kinds[] = {{"kv1200-graphics", 0, 128, 16, 0, 0}, {"kv1200-single", 0, 128, 16, 1, 0}, {"kv1300-page", 3, 160, 32, 0, 0},
                 {"kv1300-spaced", 3, 160, 32, 0, 2}, {"kv1300-single", 3, 160, 16, 1, 0}};
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
        if (std::strcmp(k.name, argv[1]) == 0)
            kind = &k;
    if (!kind) {
        std::fprintf(stderr, "unknown conversion %s\n", argv[1]);
        return 2;
    }
    const int length = std::atoi(argv[2]);
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome, new arrivals 20% off! ");
    QString text;
    while (text.size() < length)
        text += piece;
    // Cuts the last piece to the exact length; no piece holds a line break, so the text stays one
    // paragraph.
    text.truncate(length);
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    c.insertText(text, f);

    StripPageSet set;
    set.setScreen(kind->model, kind->width, kind->height, 1);
    StripEditorSettings s;
    s.textMode = 1;
    s.singleLine = kind->singleLine;
    s.lineSpacing = kind->lineSpacing;
    // The pages end up in set, from which the totals below are read.
    const Status st = convertText(set, doc, s);
    if (!st) {
        std::fprintf(stderr, "%s\n", qPrintable(st.message));
        return 1;
    }
    // Adds up image data alone, so the figure leaves out the pages' other fields.
    qint64 bytes = 0;
    for (const StripPage& p : set.pages())
        bytes += p.imageData.size();
    std::printf("%s %d characters: %zu pages, %lld bytes of page images\n", kind->name, length, set.pages().size(), bytes);
    return 0;
}
