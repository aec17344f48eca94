#pragma once
// A tiny GIF89a writer for test fixtures (Qt reads GIFs but cannot write them): a
// four-colour table (black, red, green, yellow), one frame per image, delays in hundredths.
#include <QByteArray>
#include <QImage>
#include <vector>

namespace gif_fixture {

inline int paletteIndex(QRgb c)
{
    const bool r = qRed(c) >= 128, g = qGreen(c) >= 128;
    return (r ? 1 : 0) | (g ? 2 : 0); // 0 black, 1 red, 2 green, 3 yellow
}

inline QByteArray write(const std::vector<QImage>& frames, const std::vector<int>& delays)
{
    QByteArray out("GIF89a");
    auto u16 = [&](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const int w = frames.empty() ? 1 : frames[0].width(), h = frames.empty() ? 1 : frames[0].height();
    u16(w);
    u16(h);
    out.append(char(0x91)).append(char(0)).append(char(0));
    out.append(QByteArray("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\xFF\xFF\x00", 12));
    out.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    for (size_t f = 0; f < frames.size(); ++f) {
        const QImage& img = frames[f];
        out.append(QByteArray("\x21\xF9\x04\x04", 4));
        u16(delays[f]);
        out.append(char(0)).append(char(0));
        out.append(char(0x2C));
        u16(0);
        u16(0);
        u16(img.width());
        u16(img.height());
        out.append(char(0));
        out.append(char(2)); // LZW minimum code size
        // Codes of 3 bits, a clear code before every two pixels, so the width never grows.
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        auto code = [&](int c) {
            acc |= quint32(c) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (n++ % 2 == 0)
                    code(4);
                code(paletteIndex(img.pixel(x, y)));
            }
        code(5);
        if (bits > 0)
            data.append(char(acc & 0xFF));
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size())).append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

} // namespace gif_fixture
