// libFuzzer target for the project file and the records inside it. The first byte picks
// the reader, so the record readers are reached directly as well as through the container.
#include "core/Archive.h"
#include "core/Paths.h"
#include "project/ProjectFile.h"

#include "FuzzApp.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glint;

namespace {

ScreenTable fuzzTable()
{
    ScreenTable t;
    const struct {
        int model, width, height, colorMode;
    } screens[] = {{0, 128, 16, 0}, {2, 128, 64, 1}, {3, 64, 16, 1}, {1, 64, 32, 0}, {3, 128, 32, 0}};
    for (const auto& s : screens) {
        t.addScreen();
        ScreenConfig& c = t.at(t.size() - 1);
        c.model = s.model;
        c.width = s.width;
        c.height = s.height;
        c.colorMode = s.colorMode;
    }
    return t;
}

void readProject(const QByteArray& bytes)
{
    static const ScreenTable table = fuzzTable();
    ProgramModel model;
    model.syncWithTable(table);
    const ProjectLoad load = decodeProjectInto(model, bytes);
    // Whatever was loaded must write back without trouble.
    (void)encodeProject(model);
    if (!load.ok() && load.message.isEmpty())
        __builtin_trap();
}

template <typename Read>
void readRecord(const QByteArray& bytes, Read read)
{
    ArchiveReader r(bytes);
    const bool ok = read(r);
    if (!ok && r.error().isEmpty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // KV1300-I page sets are reconverted from their documents, which needs fonts.
    glint::fuzz::ensureGuiApp();
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 6) {
    case 0:
    case 1:
        readProject(bytes);
        break;
    case 2:
        readRecord(bytes, [](ArchiveReader& r) {
            AreaContent a;
            return a.read(r, 1);
        });
        break;
    case 3:
        readRecord(bytes, [](ArchiveReader& r) {
            StripPageSet s;
            s.setScreen(1, 64, 32, 0);
            return s.read(r);
        });
        break;
    case 4:
        readRecord(bytes, [](ArchiveReader& r) {
            StripPageSet s;
            s.setScreen(3, 64, 16, 1);
            return s.read(r);
        });
        break;
    case 5:
        readRecord(bytes, [](ArchiveReader& r) {
            TimeTempPart t;
            LineTextPart l;
            return t.read(r) && l.read(r);
        });
        break;
    }
    // Each loaded page set names a new document; keep the private directory small.
    removeTemporaryPageDocuments();
    return 0;
}
