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

// The frames of a picture file, already placed in W × P page images, with the dwell of each
// (tenths of a second) and the effect to use. Decided by the file name's extension: "gif" is
// read frame by frame, anything else as a still picture stretched to the page.
struct PictureFrame {
    QImage image;
    uint16_t effect = 0;
    uint16_t speed = 4;
    uint16_t dwell = 10;
};
Result<std::vector<PictureFrame>> readPictureFrames(const QString& path, const QByteArray& bytes, int width,
                                                    int pageHeight);

// Dwell (tenths of a second) for a GIF frame delay in milliseconds: delays below 99 ms count
// as 100 ms.
uint16_t gifFrameDwell(int delayMs);

// "增加图片": reads the file, appends its pages to pictureList and regenerates the page list.
// Returns the number of pages added; an unreadable or undecodable file adds nothing and the
// status says why (the dialog stays silent, glintctl reports it).
Result<int> addPictureFile(StripPageSet& set, const QString& path);

} // namespace glint
