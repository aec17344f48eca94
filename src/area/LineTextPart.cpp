#include "area/LineTextPart.h"

#include "core/Localize.h"
#include "core/PartColours.h"

namespace glint {

// The default face is a setting of the running program, so it is looked up per part.
LineTextPart::LineTextPart() : fontFace(DefaultFaceName()) {}

void LineTextPart::reset() { *this = LineTextPart(); }

QColor LineTextPart::colour(int colorIndex) { return QColor::fromRgb(QRgb(partTextRgb(colorIndex))); }

void LineTextPart::write(ArchiveWriter& w) const
{
    w.writeI32(effect);
    w.writeI32(speed);
    w.writeI32(dwell);
    w.writeI32(colorIndex);
    w.writeText(fontFace);
    w.writeText(text);
    w.writeI32(italic);
    w.writeI32(bold);
    w.writeI32(underline);
}

bool LineTextPart::read(ArchiveReader& r)
{
    LineTextPart p;
    p.effect = r.readI32();
    p.speed = r.readI32();
    p.dwell = r.readI32();
    p.colorIndex = r.readI32();
    p.fontFace = r.readText();
    p.text = r.readText();
    p.italic = r.readI32();
    p.bold = r.readI32();
    p.underline = r.readI32();
    if (!r.ok())
        return false;
    *this = std::move(p);
    return true;
}

} // namespace glint
