// The binary settings file under hostile input: any bytes load, load in part or are
// refused with a reason; whatever was loaded writes back and reads back whole, and from
// then on the same (bytes that are no GBK text come back as "?" once).
#include "screens/SettingsFile.h"

#include <QByteArray>
#include <cstdint>

using namespace glint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SettingsFile::LoadResult r = SettingsFile::decode(bytes);
    if (r.outcome == SettingsFile::LoadOutcome::Damaged && r.detail.isEmpty())
        __builtin_trap(); // damage is always explained
    if (r.outcome != SettingsFile::LoadOutcome::Missing) {
        const SettingsFile::LoadResult again = SettingsFile::decode(SettingsFile::encode(r.table));
        if (again.outcome != SettingsFile::LoadOutcome::Loaded || again.table.size() != r.table.size())
            __builtin_trap();
        const SettingsFile::LoadResult third = SettingsFile::decode(SettingsFile::encode(again.table));
        if (third.outcome != SettingsFile::LoadOutcome::Loaded || !(third.table == again.table))
            __builtin_trap();
    }
    return 0;
}
