#include "core/Paths.h"
#include "project/ProjectFile.h"
#include "richtext/Rtf.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

using namespace glint;

// The halves of a project's open and save, for deciding what may stay on the UI thread:
// encoding (after the editors were flushed) against the atomic write and the decode with
// its KV1300-I text rebuild. Argument: page sets of 3,000 characters on a KV1300-I screen.

namespace {

ScreenTable table()
{
    ScreenTable t;
    t.addScreen();
    ScreenConfig& k = t.at(0);
    k.model = 3;
    k.width = 128;
    k.height = 16;
    k.colorMode = 1;
    return t;
}

void fill(ProgramModel& m, int sets)
{
    m.syncWithTable(table());
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome, new arrivals 20% off! ");
    for (int i = 0; i < sets; ++i) {
        auto set = m.node(0).pageSetOf(*m.addPageSet(0));
        set->editor = StripEditorSettings{1, 0, 0, 0, 0};
        QString text;
        while (text.size() < 3000)
            text += piece;
        QTextDocument doc;
        QTextCursor(&doc).insertText(text);
        richtext::saveRtfFile(set->documentPath(), doc);
    }
    // Pages as the editor leaves them.
    DecodedProject d = decodeProject(projectShape(m), encodeProject(m));
    installDecodedProject(m, d);
}

void BM_Encode(benchmark::State& state)
{
    ProgramModel m;
    fill(m, int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = encodeProject(m).size();
    state.counters["bytes"] = double(bytes);
}

void BM_AtomicWrite(benchmark::State& state)
{
    ProgramModel m;
    fill(m, int(state.range(0)));
    const QByteArray bytes = encodeProject(m);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.kvl"));
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectDocument::writeProjectBytes(path, bytes).ok);
}

void BM_Decode(benchmark::State& state)
{
    ProgramModel m;
    fill(m, int(state.range(0)));
    const QByteArray bytes = encodeProject(m);
    const auto shape = projectShape(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeProject(shape, bytes).screens.size());
}

} // namespace

BENCHMARK(BM_Encode)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicWrite)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
