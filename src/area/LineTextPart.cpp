/*
 * Gives a line of text its starting values, its colours and its stored form. write and read both
 * go through the one list in fields(), so the two directions cannot drift apart.
 */
#include "area/LineTextPart.h"

#include "core/Localize.h"
#include "core/PartColours.h"

namespace glint {

// The default face is a setting of the running program, so it is looked up per part.
LineTextPart::LineTextPart() : fontFace(DefaultFaceName()) {}

void LineTextPart::reset() { *this = LineTextPart(); }

QColor LineTextPart::colour(int colorIndex) { return QColor::fromRgb(QRgb(partTextRgb(colorIndex))); }

// The list is built once and shared. Its order is the order in the file, so moving, adding or
// removing an entry changes the stored format.
const FieldList<LineTextPart>& LineTextPart::fields()
{
    static const auto list = FieldList<LineTextPart>()
                                 .i32("effect", &LineTextPart::effect)
                                 .i32("speed", &LineTextPart::speed)
                                 .i32("dwell", &LineTextPart::dwell)
                                 .i32("colorIndex", &LineTextPart::colorIndex)
                                 .text("fontFace", &LineTextPart::fontFace)
                                 .text("text", &LineTextPart::text)
                                 .i32("italic", &LineTextPart::italic)
                                 .i32("bold", &LineTextPart::bold)
                                 .i32("underline", &LineTextPart::underline);
    return list;
}

void LineTextPart::write(ArchiveWriter& w) const { fields().write(w, *this); }

// Reads into a fresh part and takes it over only on success. This also empties pages, which must
// then be rendered again.
bool LineTextPart::read(ArchiveReader& r)
{
    LineTextPart p;
    if (!fields().read(r, p))
        return false;
    *this = std::move(p);
    return true;
}

} // namespace glint
