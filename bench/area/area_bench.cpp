/*
 * Times two jobs: turning one 2,000-character text into 128 × 64 page images under three styles,
 * and playing the steps of a page-change effect. The text cases share render(), which builds the
 * document before the timed loop so that only renderAreaTextImages() is measured. The effect cases
 * share playEffect(), where planning the steps is timed together with drawing them.
 */
#include "area/AreaEffects.h"
#include "area/AreaTextRender.h"

#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace glint;

namespace {

// 2,000 characters of mixed Chinese and Latin text in paragraphs of about 60, Unifont 12 pt.
void makeText(QTextDocument& doc)
{
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome, 20% off! ");
    QString text;
    while (text.size() < 2000) {
        text += piece;
        // True when the last piece reached or passed a multiple of 60. A piece has 37 characters:
        // at 37 nothing happens, at 74 the remainder is 14 and the paragraph ends.
        if (text.size() % 60 < piece.size())
            text += QLatin1Char('\n');
    }
    // The loop adds whole pieces and overshoots, so the cut makes the length exact.
    text.truncate(2000);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("Unifont")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    QTextCursor(&doc).insertText(text, f);
}

void render(benchmark::State& state, AreaTextStyle style)
{
    QTextDocument doc;
    makeText(doc);
    size_t pages = 0;
    for (auto _ : state)
        pages = renderAreaTextImages(doc, 128, 64, style).size();
    state.counters["pages"] = double(pages);
}

void BM_Default_128x64(benchmark::State& s) { render(s, AreaTextStyle{}); }
void BM_FixedSpacingOutline_128x64(benchmark::State& s)
{
    AreaTextStyle st;
    st.lineSpacing = 3;
    st.effectColor = 1;
    st.verticalCenter = 1;
    render(s, st);
}
void BM_SingleLine_128x64(benchmark::State& s)
{
    AreaTextStyle st;
    st.singleLine = 1;
    render(s, st);
}

// Every step of a 256 × 128 cover and move, drawn on a screen-size canvas.
void playEffect(benchmark::State& state, int effect)
{
    // The canvas is 32 rows taller than the page, so the area at y = 16 has 16 rows above and
    // below it.
    QImage page(256, 128, QImage::Format_RGB32), old(256, 128, QImage::Format_RGB32), canvas(256, 160, QImage::Format_RGB32);
    page.fill(qRgb(255, 0, 0));
    old.fill(qRgb(0, 255, 0));
    canvas.fill(Qt::black);
    // The canvas is not cleared between iterations: each later one starts on the picture the
    // previous one left.
    for (auto _ : state) {
        const EffectPlan plan = planEffect(effect, 256, 128, 4, 10, false);
        for (const EffectStep& step : plan.steps)
            applyEffectStep(canvas, QRect(0, 16, 256, 128), page, old, step);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
void BM_Effect_CoverLeft(benchmark::State& s) { playEffect(s, 2); }
void BM_Effect_MoveLeft(benchmark::State& s) { playEffect(s, 10); }

BENCHMARK(BM_Default_128x64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedSpacingOutline_128x64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleLine_128x64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect_CoverLeft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effect_MoveLeft)->Unit(benchmark::kMillisecond);

} // namespace
