#pragma once
#include "core/Status.h"
#include "strip/StripPage.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace glint {

class StripPageSet;

// Picture pages ("外部图片%d"): a still picture stretched to the page, or one page per frame
// of an animated GIF at the frame's own size. The page image is W × P dots (P the screen
// height on a tall screen, else 16), packed in the card family's form.

// Height of a picture page image for the set's screen.
int picturePageHeight(const StripPageSet& set);

// One picture page from an image that is already W × P (anything else is cut or padded
// dark). pictureCounter is raised by one and used in the label.
StripPage makePicturePage(StripPageSet& set, const QImage& pageImage, uint16_t effect, uint16_t speed,
                          uint16_t dwell);

// Dwell (tenths of a second) for a GIF frame delay in milliseconds: delays below 99 ms count
// as 100 ms.
uint16_t gifFrameDwell(int delayMs);

// Why a picture file added nothing.
enum class PictureRefusal {
    None,
    Unreadable, // not a file, unreadable or undecodable: the dialog stays silent
    TooLarge,   // more page bytes than the card's program can hold: said before any decoding
};

// Page image bytes one picture page of the set takes on the card, and the most that new
// picture pages may still take (the program holds kKv1200ProgramBytes or
// kKv1300ProgramBytes, less what the set's pages already carry).
qint64 picturePageBytes(const StripPageSet& set);
qint64 pictureRoomBytes(const StripPageSet& set);

// "增加图片": reads the file, appends its pages to pictureList and regenerates the page list.
// Returns the number of pages added; a file that adds nothing leaves the set as it was and
// the status says why; why (when given) tells the kinds apart. A GIF whose frames could
// never be sent (more page bytes than the program holds) is refused from its frame count,
// before a frame is decoded.
Result<int> addPictureFile(StripPageSet& set, const QString& path, PictureRefusal* why = nullptr);

} // namespace glint
