/*
 * Writes a list of images as a GIF89a byte stream. All frames share one fixed palette, so each
 * pixel is mapped to an index by arithmetic, without analysing the picture. encodeGif lays out the
 * blocks, lzw compresses one frame's indices, and BitPacker joins the variable-width codes into
 * bytes.
 */
#include "imaging/GifWriter.h"

#include <unordered_map>

namespace glint {
namespace {

// Low byte first, so 320 becomes 0x40 0x01; bits above the sixteenth are lost.
void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Entries 0 to 215 form a 6 × 6 × 6 colour cube in steps of 51; 216 to 255 are 40 greys from black
// to white.
QColor paletteColor(int i)
{
    if (i < 216)
        return QColor((i / 36) * 51, ((i / 6) % 6) * 51, (i % 6) * 51);
    const int g = (i - 216) * 255 / 39;
    return QColor(g, g, g);
}

// Compares the nearest cube colour with the nearest grey by summed channel error; a tie keeps the
// cube. For (128, 128, 128) the cube offers 153 with error 75 and grey entry 236 offers 130 with
// error 6, so 236 wins.
uint8_t paletteIndex(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    const int ri = (r + 25) / 51, gi = (g + 25) / 51, bi = (b + 25) / 51;
    int best = ri * 36 + gi * 6 + bi;
    const QColor cube = paletteColor(best);
    int bestErr = std::abs(cube.red() - r) + std::abs(cube.green() - g) + std::abs(cube.blue() - b);
    const int grey = (r + g + b) / 3;
    const int gIndex = 216 + (grey * 39 + 127) / 255;
    const QColor gc = paletteColor(gIndex);
    const int gErr = std::abs(gc.red() - r) + std::abs(gc.green() - g) + std::abs(gc.blue() - b);
    if (gErr < bestErr)
        best = gIndex;
    return static_cast<uint8_t>(best);
}

class BitPacker {
public:
    void put(int code, int bits)
    {
        // Codes are packed from the lowest bit up. Fewer than 8 bits remain between calls, so a
        // 12-bit code fits easily.
        acc_ |= uint32_t(code) << nbits_;
        nbits_ += bits;
        while (nbits_ >= 8) {
            bytes_.append(char(acc_ & 0xFF));
            acc_ >>= 8;
            nbits_ -= 8;
        }
    }
    QByteArray finish()
    {
        if (nbits_ > 0)
            bytes_.append(char(acc_ & 0xFF));
        return bytes_;
    }

private:
    QByteArray bytes_;
    uint32_t acc_ = 0;
    int nbits_ = 0;
};

QByteArray lzw(const std::vector<uint8_t>& pixels)
{
    constexpr int minCode = 8;
    const int clear = 1 << minCode;
    const int eoi = clear + 1;
    BitPacker out;
    std::unordered_map<uint32_t, int> table;
    int next = eoi + 1;
    int width = minCode + 1;
    out.put(clear, width);
    if (pixels.empty()) {
        out.put(eoi, width);
        return out.finish();
    }
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t k = pixels[i];
        // A prefix stays below 4096, so shifting it by 8 leaves room for the pixel and every pair
        // gets its own key.
        const uint32_t key = (uint32_t(prefix) << 8) | k;
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        out.put(prefix, width);
        if (next < 4096) {
            table[key] = next++;
            // A decoder adds its entries one code later than this table does, so the width grows
            // only after code 512 is assigned, not 511.
            if (next > (1 << width) && width < 12)
                ++width;
        } else {
            // The table is full at 4096 codes. The clear code still goes out at the old width, and
            // coding restarts at 9 bits with k as the new prefix.
            out.put(clear, width);
            table.clear();
            next = eoi + 1;
            width = minCode + 1;
        }
        prefix = k;
    }
    // The last run is still held in prefix when the loop ends.
    out.put(prefix, width);
    out.put(eoi, width);
    return out.finish();
}

} // namespace

QByteArray encodeGif(QSize screen, const std::vector<GifWriterFrame>& frames, bool loop)
{
    QByteArray out("GIF89a");
    put16(out, screen.width());
    put16(out, screen.height());
    out.append(char(0xF7)); // global table of 256 entries
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        const QColor c = paletteColor(i);
        out.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    }
    if (loop && frames.size() > 1) {
        // The loop extension; the count of 0 that follows means repeat forever.
        out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        put16(out, 0);
        out.append(char(0));
    }
    for (const GifWriterFrame& f : frames) {
        // Gives each line the 32-bit layout that the QRgb cast needs; transparency is not kept.
        const QImage img = f.image.convertToFormat(QImage::Format_RGB32);
        if (f.withControlBlock) {
            out.append("\x21\xF9\x04", 3);
            out.append(char((f.disposal & 7) << 2));
            put16(out, f.delay);
            out.append(char(0)).append(char(0));
        }
        out.append(char(0x2C));
        put16(out, f.offset.x());
        put16(out, f.offset.y());
        put16(out, img.width());
        put16(out, img.height());
        out.append(char(0));
        std::vector<uint8_t> pixels;
        pixels.reserve(size_t(img.width()) * img.height());
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                pixels.push_back(paletteIndex(line[x]));
        }
        out.append(char(8));
        const QByteArray data = lzw(pixels);
        // A sub-block's length is one byte, so 600 bytes go out as 255, 255 and 90, closed by a
        // zero length.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - at);
            out.append(char(n));
            out.append(data.mid(at, n));
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

} // namespace glint
