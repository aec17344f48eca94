#include "richtext/Render.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <benchmark/benchmark.h>

using namespace glint;

// Conversion of one-paragraph texts of 10,000 and 40,000 characters (Chinese and Latin
// mixed, no line break) in every graphics conversion, next to one plain layout and draw
// of the same document: the time per character must not grow with the text, and a
// conversion should stay within a few plain draws. Run with --benchmark_filter=... to
// compare BM_<Conversion>/10000 with /40000 and with BM_DrawOnce_<width>.

namespace {

void makeText(QTextDocument& doc, int length)
{
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome, new arrivals 20% off! ");
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    c.insertText(text, f);
}

StripEditorSettings graphics(int singleLine, int lineSpacing = 0)
{
    StripEditorSettings s;
    s.textMode = 1;
    s.singleLine = singleLine;
    s.lineSpacing = lineSpacing;
    return s;
}

void convert(benchmark::State& state, int model, int width, int height, StripEditorSettings s)
{
    QTextDocument doc;
    makeText(doc, int(state.range(0)));
    StripPageSet set;
    set.setScreen(model, width, height, 1);
    size_t pages = 0;
    for (auto _ : state) {
        auto r = buildTextPages(set, doc, s);
        if (!r.ok())
            state.SkipWithError("conversion failed");
        else
            pages = r->pages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
    state.counters["us_per_char"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reference: lay the same document out once and draw it whole into one image (a wrapped
// text W dots wide, or the unwrapped line 32 rows high).
void drawOnce(benchmark::State& state, int width, bool wrap)
{
    QTextDocument doc;
    makeText(doc, int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<QTextDocument> copy(doc.clone());
        richtext::prepareForLed(*copy, width, wrap);
        const QSizeF size = copy->size();
        const int w = wrap ? width : int(std::ceil(copy->idealWidth())) + 1;
        QImage img(w, wrap ? int(size.height()) + 1 : 32, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        copy->drawContents(&p);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
    state.counters["us_per_char"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Kv1200Graphics_128x16(benchmark::State& st) { convert(st, 0, 128, 16, graphics(0)); }
void BM_Kv1200Graphics_512x32(benchmark::State& st) { convert(st, 1, 512, 32, graphics(0)); }
void BM_Kv1300PageLayout_160x32(benchmark::State& st) { convert(st, 3, 160, 32, graphics(0)); }
void BM_Kv1300SpacedLines_160x32(benchmark::State& st) { convert(st, 3, 160, 32, graphics(0, 2)); }
void BM_Kv1300SingleLine_160x16(benchmark::State& st) { convert(st, 3, 160, 16, graphics(1)); }
void BM_Kv1200SingleLine_128x16(benchmark::State& st) { convert(st, 0, 128, 16, graphics(1)); }
void BM_DrawOnce_128(benchmark::State& st) { drawOnce(st, 128, true); }
void BM_DrawOnce_160(benchmark::State& st) { drawOnce(st, 160, true); }
void BM_DrawOnce_512(benchmark::State& st) { drawOnce(st, 512, true); }
void BM_DrawOnce_OneLine(benchmark::State& st) { drawOnce(st, 160, false); }

#define TEXT_SIZES Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Kv1200Graphics_128x16)->TEXT_SIZES;
BENCHMARK(BM_DrawOnce_128)->TEXT_SIZES;
BENCHMARK(BM_Kv1200Graphics_512x32)->TEXT_SIZES;
BENCHMARK(BM_DrawOnce_512)->TEXT_SIZES;
BENCHMARK(BM_Kv1300PageLayout_160x32)->TEXT_SIZES;
BENCHMARK(BM_Kv1300SpacedLines_160x32)->TEXT_SIZES;
BENCHMARK(BM_DrawOnce_160)->TEXT_SIZES;
BENCHMARK(BM_Kv1300SingleLine_160x16)->TEXT_SIZES;
BENCHMARK(BM_Kv1200SingleLine_128x16)->TEXT_SIZES;
BENCHMARK(BM_DrawOnce_OneLine)->TEXT_SIZES;

} // namespace
