#include "strip/TextForms.h"

#include "strip/PackedStripImage.h"

#include <algorithm>

namespace glint::textforms {
namespace {

// Conversions pack hundreds of pages; in RGB32 the packer reads them by scan line, where
// per-dot access dominated their time.
QImage scanLineForm(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

// "第%d页" in GBK: the label of a graphics page.
QByteArray pageLabel(int number) { return QByteArray("\xB5\xDA") + QByteArray::number(number) + QByteArray("\xD2\xB3"); }

} // namespace

QImage blackImage(int w, int h)
{
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

Attributes inheritedAttributes(const std::vector<StripPage>& pages, TextConversion kind, const Screen& sc)
{
    for (const StripPage& p : pages) {
        const bool match = kind == TextConversion::Kv1200SingleLine
                               ? p.kind == uint16_t(StripPageKind::GraphicTextPage)
                               : p.isTextPage();
        if (match)
            return {p.effect, p.speed, p.dwell};
    }
    if (kind == TextConversion::Kv1300SingleLine) {
        Attributes a;
        a.effect = 10; // "(11)向左移动"
        a.dwell = 0;
        if (sc.height == 16)
            a.speed = uint16_t(sc.width < 544 ? 17 - sc.width / 32 : 0);
        else
            a.speed = 4;
        return a;
    }
    return {};
}

StripPage newPage(StripPageKind kind, const Attributes& a)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.effect = a.effect;
    p.speed = a.speed;
    p.dwell = a.dwell;
    p.tag = kStripPageTag;
    return p;
}

void Builder::addImagePage(const QImage& image)
{
    StripPage p = newPage(StripPageKind::GraphicTextPage, attr_);
    const QByteArray label = pageLabel(++pageNumber_);
    const uint16_t high = sc_.kv1300() ? 0x30 : 3;
    const int n = std::min<int>(int(label.size()), kContentWords);
    for (int i = 0; i < n; ++i)
        p.setWord(i, uint16_t(high << 8 | uint8_t(label[i])));
    p.count = int16_t(n);
    p.hasImage = 1;
    if (sc_.kv1300()) {
        p.imageData = PackedStripImage::packKv1300(scanLineForm(image), sc_.width, sc_.height, sc_.colorMode);
        p.imageSize = PackedStripImage::kv1300ImageSize(sc_.width, sc_.height, sc_.colorMode);
    } else {
        const int rows = image.height();
        p.imageData = PackedStripImage::packKv1200(scanLineForm(image), sc_.width, rows);
        p.imageSize = PackedStripImage::kv1200ImageSize(sc_.width, rows);
    }
    pages.push_back(std::move(p));
}

} // namespace glint::textforms
