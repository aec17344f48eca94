// The GIF block walker under hostile input: a walk ends cleanly or says where the data
// breaks off; every frame it finds is a GIF of its own that walks to that one frame.
#include "imaging/GifWalker.h"

#include <QByteArray>
#include <cstdint>

using namespace glint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!isGif(bytes) && size > 0 && (data[0] & 1))
        bytes.prepend("GIF89a"); // reach past the signature check more often
    const Result<GifStructure> walk = walkGif(bytes);
    if (!walk) {
        if (walk.error().isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const GifFrameBlock& f : walk->frames) {
        if (f.rect.width() < 0 || f.rect.height() < 0 || f.delay < 0)
            __builtin_trap();
        const Result<GifStructure> one = walkGif(f.standalone);
        if (!one || one->frames.size() != 1)
            __builtin_trap();
        (void)gifFrameIntervalMs(f.delay);
    }
    return 0;
}
