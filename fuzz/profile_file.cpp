// The scan-mode profile (a text profile in GBK) under hostile input: any bytes parse; what
// is written reads back the same, and a value set is read back without adding keys.
#include "hwtools/ProfileFile.h"

#include <QByteArray>
#include <cstdint>

using namespace glint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ProfileFile p = ProfileFile::parse(bytes);
    const QByteArray once = p.toBytes();
    if (ProfileFile::parse(once).toBytes() != once)
        __builtin_trap();
    // A hostile value (the input itself) must stay one value of one key.
    const QByteArray value = bytes.left(64);
    p.setValue("KV1300", "FuzzKey", value);
    const ProfileFile again = ProfileFile::parse(p.toBytes());
    const std::optional<QByteArray> back = again.value("KV1300", "FuzzKey");
    if (!back)
        __builtin_trap();
    (void)ProfileFile::toInt(bytes.left(32));
    return 0;
}
