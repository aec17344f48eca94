#pragma once
#include <QByteArray>
#include <QColor>
#include <vector>

namespace glint::test {

// A small GIF89a writer for fixtures: a 4-colour palette and full-screen frames. The
// LZW stream restarts with a clear code every two pixels so codes stay 3 bits wide.
struct GifFrame {
    std::vector<uint8_t> pixels; // palette indices, width × height
    int delayCentiseconds = 0;
};

inline QByteArray makeGif(int width, int height, const std::vector<GifFrame>& frames,
                          const QColor (&palette)[4])
{
    QByteArray g("GIF89a");
    auto u16 = [&](int v) {
        g.append(char(v & 0xFF));
        g.append(char((v >> 8) & 0xFF));
    };
    u16(width);
    u16(height);
    g.append(char(0x81)); // global colour table of 4 entries
    g.append('\0');
    g.append('\0');
    for (const QColor& c : palette)
        g.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    for (const GifFrame& f : frames) {
        g.append("\x21\xF9\x04\x04", 4); // graphic control: keep the frame
        u16(f.delayCentiseconds);
        g.append("\x00\x00", 2);
        g.append('\x2C');
        u16(0), u16(0), u16(width), u16(height);
        g.append('\0');
        g.append('\x02'); // minimum code size

        QByteArray data;
        uint32_t acc = 0;
        int bits = 0;
        auto code = [&](int c) {
            acc |= uint32_t(c) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            if (i % 2 == 0)
                code(4); // clear
            code(f.pixels[i]);
        }
        code(5); // end of information
        if (bits > 0)
            data.append(char(acc & 0xFF));
        for (qsizetype pos = 0; pos < data.size(); pos += 255) {
            const QByteArray block = data.mid(pos, 255);
            g.append(char(block.size()));
            g.append(block);
        }
        g.append('\0');
    }
    g.append('\x3B');
    return g;
}

} // namespace glint::test
