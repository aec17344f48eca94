#include "richtext/Render.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace glint;

namespace {

// 5,000 characters: Chinese and Latin mixed, in paragraphs of about 100.
void makeText(QTextDocument& doc)
{
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome, new arrivals 20% off! ");
    QString text;
    while (text.size() < 5000) {
        text += piece;
        if (text.size() % 100 < piece.size())
            text += QLatin1Char('\n');
    }
    text.truncate(5000);
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    c.insertText(text, f);
}

void convert(benchmark::State& state, int model, int width, int height, StripEditorSettings s)
{
    QTextDocument doc;
    makeText(doc);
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
}

// The reference: lay the same document out once and draw it into one tall image.
void drawOnce(benchmark::State& state, int width)
{
    QTextDocument doc;
    makeText(doc);
    for (auto _ : state) {
        std::unique_ptr<QTextDocument> copy(doc.clone());
        richtext::prepareForLed(*copy, width);
        const int h = int(copy->size().height()) + 1;
        QImage img(width, h, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        copy->drawContents(&p);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
}

void BM_Graphics_Kv1200_2_512x32(benchmark::State& st)
{
    StripEditorSettings s;
    s.textMode = 1;
    s.singleLine = 0;
    convert(st, 1, 512, 32, s);
}
void BM_DrawOnce_512(benchmark::State& st) { drawOnce(st, 512); }
void BM_SingleLine_Kv1300_1536x16(benchmark::State& st)
{
    StripEditorSettings s;
    s.textMode = 1;
    s.singleLine = 1;
    convert(st, 3, 1536, 16, s);
}
void BM_DrawOnce_1536(benchmark::State& st) { drawOnce(st, 1536); }

BENCHMARK(BM_Graphics_Kv1200_2_512x32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOnce_512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleLine_Kv1300_1536x16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOnce_1536)->Unit(benchmark::kMillisecond);

} // namespace
