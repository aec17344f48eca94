/*
 * Keeps the pages and items of a graphic-text area and moves them to and from the project archive.
 * Pages are stored through a field list that reading and writing share, each image packed to two
 * bits a dot; pictures and texts follow as tagged records closed by an end tag. A text's document
 * lives in a temporary file found by screen index and text number: write() copies it into the
 * archive and read() puts it back. Page ids come from one counter shared by all areas and are
 * issued anew on loading.
 */
#include "area/AreaContent.h"
#include "core/Localize.h"

#include "core/AtomicFile.h"
#include "core/LedColours.h"
#include "core/Paths.h"
#include "core/TextCodec.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace glint {
namespace {

constexpr int32_t kEndTag = 0x55AA;
constexpr int32_t kPictureTag = 0;
constexpr int32_t kTextTag = 1;

// Starts at 1, so an issued id differs from the 0 of a page that was never appended. Being atomic,
// it gives different ids to callers on different threads too.
std::atomic<uint64_t> g_nextPageId{1};

} // namespace

AreaGeometry AreaGeometry::compute(int W, int H, uint32_t mask)
{
    const bool top = mask & PartMaskBits::TimeTempNibble;
    const bool bottom = mask & PartMaskBits::LineTextNibble;
    AreaGeometry g;
    g.x = 0;
    g.y = top ? 16 : 0;
    g.width = W;
    // A 128×64 screen with both strips gives y = 16 and height 32. The height is not clamped: at
    // 32 dots with both strips it is 0, at 16 it is -16, so callers must test it before drawing.
    g.height = H - (top ? 16 : 0) - (bottom ? 16 : 0);
    return g;
}

QString effectShortName(int effect)
{
    // The position in the table is the stored effect code, so a new name may only be added at the
    // end; one put in between would relabel the effects of existing projects.
    static const char* const names[] = {"随机",     "翻页",     "从左覆盖", "从右覆盖", "从上覆盖",
                                        "从下覆盖", "左右闭合", "左右对开", "上下闭合", "上下对开",
                                        "向左移动", "向右移动", "向上移动", "向下移动", "向左连移"};
    if (effect < 0 || effect >= int(std::size(names)))
        return {};
    return QString::fromUtf8(names[effect]);
}

int trailingNumber(const QByteArray& name)
{
    QByteArray tail = name.right(3);
    // Three bytes may begin inside a double-byte character. "图片7" leaves both bytes of 片 and "7",
    // so two are dropped; "图片12" leaves one byte of 片 and "12", so one is dropped. A name with
    // three digits keeps all of them.
    if (!tail.isEmpty() && uint8_t(tail[0]) >= 0x80) {
        tail.remove(0, 1);
        if (!tail.isEmpty() && uint8_t(tail[0]) >= 0x80)
            tail.remove(0, 1);
    }
    int n = 0;
    for (char c : tail) {
        // Reading stops at the first byte that is no digit, so a name that ends in text gives 0.
        // With three bytes at most the result lies in 0..999.
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

int trailingNumber(const QString& name) { return trailingNumber(toGbk(name)); }

int TextItem::number() const { return trailingNumber(name); }

QString textDocumentPath(int screenIndex, int number)
{
    return QDir(PrivateTempDir()).filePath(QStringLiteral("%1文本%2.rtf").arg(screenIndex).arg(number));
}

namespace PackedPageImage {

qint64 byteSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The product is taken in 64 bits because two large int sizes could overflow. It is divided as
    // a whole, not row by row: 130×32 gives 1040 bytes though its rows fill only 32 × 32 = 1024,
    // and the last 16 stay zero.
    return qint64(width) * qint64(height) / 4;
}

QByteArray pack(const QImage& image, int width, int height)
{
    QByteArray out(qsizetype(byteSize(width, height)), '\0');
    if (out.isEmpty())
        return out;
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    // Dots beyond the last multiple of four are not stored: at width 130 each row loses dots 128
    // and 129.
    const int rowBytes = width / 4;
    for (int y = 0; y < height; ++y)
        for (int j = 0; j < rowBytes; ++j) {
            uint8_t b = 0;
            for (int k = 0; k < 4; ++k) {
                const int x = 4 * j + k;
                // An image smaller than the page is padded with dark dots; QImage::pixel() must
                // not be asked outside the image.
                if (x >= image.width() || y >= image.height())
                    continue;
                const QRgb c = image.pixel(x, y);
                // Dot k owns two neighbouring bits, red below green. Red at dot 0 and green at dot
                // 1 give 0x01 | 0x08 = 0x09; a yellow dot sets both its bits.
                if (LedColour::litInStoredImage(qRed(c)))
                    b |= uint8_t(1u << (2 * k));
                if (LedColour::litInStoredImage(qGreen(c)))
                    b |= uint8_t(1u << (2 * k + 1));
            }
            p[qsizetype(y) * rowBytes + j] = b;
        }
    return out;
}

QImage unpack(const QByteArray& bytes, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // Never larger than the stored bytes can describe (four dots a byte, plus the tail).
    if (qint64(width) * height > qint64(bytes.size()) * 4 + 3)
        return {};
    QImage img(width, height, QImage::Format_RGB32);
    if (img.isNull())
        return {};
    // A new QImage has undefined contents, and the dots right of the last full byte are not
    // written below, so they need this black.
    img.fill(Qt::black);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int rowBytes = width / 4;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int j = 0; j < rowBytes; ++j) {
            const qsizetype at = qsizetype(y) * rowBytes + j;
            if (at >= bytes.size())
                return img;
            const uint8_t b = p[at];
            for (int k = 0; k < 4; ++k) {
                const int bits = (b >> (2 * k)) & 3;
                line[4 * j + k] = qRgb(bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, 0);
            }
        }
    }
    return img;
}

} // namespace PackedPageImage

uint64_t AreaContent::issuePageId() { return g_nextPageId++; }

uint64_t AreaContent::appendPage(AreaPage page)
{
    // Any id the caller's page carried is replaced, so a copied page becomes a page of its own.
    page.pageId = issuePageId();
    pages.push_back(std::move(page));
    return pages.back().pageId;
}

int AreaContent::removePagesIf(const std::function<bool(uint32_t)>& match)
{
    // The predicate sees the packed source word, not the page, so callers take kind and item out
    // of its bits themselves.
    return int(std::erase_if(pages, [&](const AreaPage& p) { return match(p.source); }));
}

bool AreaContent::swapWithNext(int i)
{
    if (i < 0 || size_t(i) + 1 >= pages.size())
        return false;
    std::swap(pages[size_t(i)], pages[size_t(i) + 1]);
    return true;
}

const AreaPage* AreaContent::findPage(uint64_t id) const
{
    // The pointer goes into the vector and lasts only until pages are added, removed or reordered.
    for (const AreaPage& p : pages)
        if (p.pageId == id)
            return &p;
    return nullptr;
}

AreaPage* AreaContent::findPage(uint64_t id)
{
    return const_cast<AreaPage*>(static_cast<const AreaContent*>(this)->findPage(id));
}

QString AreaContent::newPictureName() { return QStringLiteral("图片%1").arg(++nextPictureNumber); }
QString AreaContent::newTextName() { return QStringLiteral("文本%1").arg(++nextTextNumber); }

void AreaContent::clearContent()
{
    pages.clear();
    pictures.clear();
    texts.clear();
}

const FieldList<AreaPage>& AreaContent::pageFields()
{
    // The order here is the order in the project file, so moving, adding or dropping a field
    // changes the format. Width and height must come before the image, whose reader works out its
    // byte count from them.
    static const auto list =
        FieldList<AreaPage>()
            .text("name", &AreaPage::name)
            .i32("effect", &AreaPage::effect)
            .i32("dwell", &AreaPage::dwell)
            .i32("speed", &AreaPage::speed)
            .i32("clearFirst", &AreaPage::clearFirst)
            .i32("x", &AreaPage::x)
            .i32("y", &AreaPage::y)
            .i32("width", &AreaPage::width)
            .i32("height", &AreaPage::height)
            .u32("source", &AreaPage::source)
            .custom(
                "image",
                [](ArchiveWriter& w, const AreaPage& p) { w.writeBytes(PackedPageImage::pack(p.image, p.width, p.height)); },
                [](ArchiveReader& r, AreaPage& p) {
                    // byteSize() answers 0 for a negative size, so without this test the damaged
                    // page would be accepted with no image bytes read.
                    if (p.width < 0 || p.height < 0) {
                        r.fail(LocalizeUiText(QStringLiteral("%1：不可能的尺寸 %2 × %3")).arg(r.context()).arg(p.width).arg(p.height));
                        return;
                    }
                    const QByteArray bits = r.readBytes(PackedPageImage::byteSize(p.width, p.height));
                    if (r.ok())
                        p.image = PackedPageImage::unpack(bits, p.width, p.height);
                });
    return list;
}

const FieldList<AreaTextStyle>& AreaContent::textStyleFields()
{
    // This is the file order, which differs from the order of the struct's members.
    static const auto list = FieldList<AreaTextStyle>()
                                 .i32("background", &AreaTextStyle::background)
                                 .i32("effectColor", &AreaTextStyle::effectColor)
                                 .i32("effectKind", &AreaTextStyle::effectKind)
                                 .i32("lineSpacing", &AreaTextStyle::lineSpacing)
                                 .i32("verticalCenter", &AreaTextStyle::verticalCenter);
    return list;
}

void AreaContent::write(ArchiveWriter& w, int screenIndex) const
{
    // The layout is the page count, the pages, each picture as tag and name, each text as tag,
    // name, document length, document and style, then the end tag. Items carry no count, so the
    // end tag alone tells a reader where they stop.
    w.writeI32(int32_t(pages.size()));
    for (const AreaPage& p : pages)
        pageFields().write(w, p);
    for (const PictureItem& item : pictures) {
        w.writeI32(kPictureTag);
        w.writeText(item.name);
    }
    for (const TextItem& item : texts) {
        w.writeI32(kTextTag);
        w.writeText(item.name);
        QByteArray doc;
        QFile f(textDocumentPath(screenIndex, item.number()));
        // A document that cannot be opened is written with length 0, so the record keeps its shape
        // and the save goes on.
        if (f.open(QIODevice::ReadOnly))
            doc = f.readAll();
        w.writeI32(int32_t(doc.size()));
        w.writeBytes(doc);
        textStyleFields().write(w, item.style);
    }
    w.writeI32(kEndTag);
}

bool AreaContent::read(ArchiveReader& r, int screenIndex)
{
    ArchiveContextScope scope(r);
    scope.set(LocalizeUiText(QStringLiteral("图文区的页数")));
    const int32_t n = r.readI32();
    if (!r.ok())
        return false;
    // name prefix + eight i32 + source: 37 bytes at least per page.
    if (!r.countFits(n, 37, LocalizeUiText(QStringLiteral("图文区的页数"))))
        return false;
    // Pages are added to whatever the object already holds; nothing is cleared first.
    for (int i = 0; i < n; ++i) {
        scope.set(LocalizeUiText(QStringLiteral("图文区第%1页")).arg(i + 1));
        AreaPage p;
        if (!pageFields().read(r, p))
            return false;
        appendPage(std::move(p));
    }

    // The loop has two ways out: the end tag, which is success, and a failed read, which is where
    // cut-off data ends up.
    for (int item = 1;; ++item) {
        scope.set(LocalizeUiText(QStringLiteral("图文区第%1项")).arg(item));
        const int32_t tag = r.readI32();
        if (!r.ok())
            return false;
        if (tag == kEndTag)
            return true;
        if (tag == kPictureTag) {
            PictureItem pic;
            const QByteArray name = r.readTextBytes();
            if (!r.ok())
                return false;
            pic.name = fromGbk(name);
            // The last picture read sets the counter, so after 图片1 and 图片4 the next new one is
            // 图片5. Texts do the same below.
            nextPictureNumber = trailingNumber(name);
            pictures.push_back(pic);
        } else if (tag == kTextTag) {
            const QByteArray name = r.readTextBytes();
            const int number = trailingNumber(name);
            const int32_t length = r.readI32();
            const QByteArray doc = r.readBytes(length);
            TextItem text;
            // The name is rebuilt from the number, so that TextItem::number() later leads write()
            // to the very file the document is put in here.
            text.name = QStringLiteral("文本%1").arg(number);
            if (!textStyleFields().read(r, text.style))
                return false;
            text.style.singleLine = 0;
            nextTextNumber = number;
            // A document that cannot be written leaves the item with an empty text.
            AtomicFile::write(textDocumentPath(screenIndex, number), doc, 0600);
            texts.push_back(text);
        }
        // Any other tag stands alone; the next word is the next tag.
    }
}

} // namespace glint
