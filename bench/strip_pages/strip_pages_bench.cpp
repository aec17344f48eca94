// How long the time dialog's fixed-text check takes when a text does not fit (the search for
// the longest part that does), and how long regeneration and a preview take.
#include "strip/PagePreview.h"
#include "strip/StripPageSet.h"
#include "strip/TimePages.h"

#include <benchmark/benchmark.h>

namespace {

glint::StripPageSet makeSet(int model, int width, int height)
{
    glint::StripPageSet set;
    set.model = model;
    set.width = width;
    set.height = height;
    set.tall = height != 16;
    set.colorMode = 1;
    return set;
}

// A pasted text of range(0) characters that does not fit a KV1200 template.
void BM_FitSearchKv1200(benchmark::State& state)
{
    const glint::StripPageSet set = makeSet(0, 128, 16);
    glint::TimeWindowSettings s;
    s.fixedText = QString::fromUtf8("欢迎光临 ").repeated(int(state.range(0)) / 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(glint::checkTimeFixedText(set, s));
}
BENCHMARK(BM_FitSearchKv1200)->Arg(250)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A screen so wide that one page of text passes the 608-byte page record.
void BM_FitSearchKv1300Wide(benchmark::State& state)
{
    const glint::StripPageSet set = makeSet(3, 5120, 16);
    glint::TimeWindowSettings s;
    s.fixedText = QString(int(state.range(0)), QLatin1Char('B'));
    for (auto _ : state)
        benchmark::DoNotOptimize(glint::checkTimeFixedText(set, s));
}
BENCHMARK(BM_FitSearchKv1300Wide)->Arg(700)->Arg(5000)->Unit(benchmark::kMillisecond);

// A long text with one character that has no GBK form (a single GBK pass finds it).
void BM_FitCheckNonGbk(benchmark::State& state)
{
    const glint::StripPageSet set = makeSet(3, 128, 16);
    glint::TimeWindowSettings s;
    s.fixedText = QString(int(state.range(0)) - 1, QChar(0x4E2D)) + QChar(0x0E01) /* Thai, no GBK form */;
    for (auto _ : state)
        benchmark::DoNotOptimize(glint::checkTimeFixedText(set, s));
}
BENCHMARK(BM_FitCheckNonGbk)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A long text that is too long for a KV1300-I page of a very wide screen.
void BM_FitSearchKv1300Long(benchmark::State& state)
{
    const glint::StripPageSet set = makeSet(3, 5120, 16);
    glint::TimeWindowSettings s;
    s.fixedText = QString(int(state.range(0)), QLatin1Char('B'));
    for (auto _ : state)
        benchmark::DoNotOptimize(glint::checkTimeFixedText(set, s));
}
BENCHMARK(BM_FitSearchKv1300Long)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RegenerateKv1300(benchmark::State& state)
{
    glint::StripPageSet set = makeSet(3, 128, 16);
    glint::TimeWindowSettings s;
    s.fixedText = QString(2000, QLatin1Char('C'));
    glint::applyTimeWindow(set, s);
    for (auto _ : state) {
        glint::generateKv13(set);
        benchmark::DoNotOptimize(set.pages().size());
    }
}
BENCHMARK(BM_RegenerateKv1300)->Unit(benchmark::kMicrosecond);

void BM_PreviewKv1200TimePage(benchmark::State& state)
{
    glint::StripPageSet set = makeSet(0, 256, 32);
    glint::TimeWindowSettings s;
    glint::applyTimeWindow(set, s);
    QImage area(256, 32, QImage::Format_RGB32);
    for (auto _ : state)
        benchmark::DoNotOptimize(glint::showSelectedPage(set, 0, area));
}
BENCHMARK(BM_PreviewKv1200TimePage)->Unit(benchmark::kMicrosecond);

} // namespace
