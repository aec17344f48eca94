/*
 * Builds the input of the project tests: expected file bytes through chained calls, a screen table
 * from a short list of specs, and one-colour images.
 */
#pragma once
#include "core/Archive.h"
#include "project/ProgramModel.h"
#include "screens/ScreenConfig.h"

#include <QByteArray>
#include <QImage>

namespace glint::test {

struct Bytes {
    QByteArray b;
    Bytes& i32(int32_t v)
    {
        // Low byte first whatever the host's order: i32(128) appends 80 00 00 00. The unsigned
        // cast keeps the shift clear of the sign bit.
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& raw(const QByteArray& x)
    {
        b.append(x);
        return *this;
    }
};

struct ScreenSpec {
    int model;
    int width = 128;
    int height = 16;
    int colorMode = 0;
};

inline ScreenTable makeTable(std::initializer_list<ScreenSpec> rows)
{
    ScreenTable t;
    for (const ScreenSpec& s : rows) {
        t.addScreen();
        ScreenConfig& c = t.at(t.size() - 1);
        c.model = s.model;
        c.width = s.width;
        c.height = s.height;
        c.colorMode = s.colorMode;
    }
    return t;
}

inline QImage filledImage(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace glint::test
