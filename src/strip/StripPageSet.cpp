#include "strip/StripPageSet.h"
#include "core/Localize.h"

#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "strip/PackedStripImage.h"
#include "strip/TextReload.h"
#include "strip/TimePages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>

namespace glint {
namespace {

// speed, effect, tag, count, kind, dwell, content, hasImage: the smallest page entry.
constexpr qint64 kMinPageEntryBytes = 6 * 2 + kStripContentBytes + 4;

bool isPicture(const StripPage& p) { return p.kind == uint16_t(StripPageKind::PicturePage); }

// The image bytes exactly as long as the entry says, so a page whose data was cut short
// still leaves a file that reads back.
QByteArray fixedLength(const QByteArray& data, qint64 n)
{
    if (n <= 0)
        return {};
    // An entry of 10 bytes with 7 present gets three zero bytes at the end; longer data is cut to
    // 10.
    QByteArray out = data.left(qsizetype(n));
    if (out.size() < n)
        out.append(QByteArray(qsizetype(n - out.size()), '\0'));
    return out;
}

} // namespace

TimeWindowSettings TimeWindowSettings::newDefaults()
{
    TimeWindowSettings s;
    const QDateTime now = QDateTime::currentDateTime();
    setCountdownTarget(s, now.date(), now.time());
    return s;
}

// Any height other than 16 counts as tall. tall is derived here, so changing height alone would
// leave the two out of step.
void StripPageSet::setScreen(int m, int w, int h, int c)
{
    model = m;
    width = w;
    height = h;
    tall = h != 16;
    colorMode = c;
}

// Goes by the current height, so setScreen() has to come first: 16 dots select the font library
// mode, other heights the graphics mode.
void StripPageSet::applyNewSetEditorDefaults()
{
    editor = StripEditorSettings{};
    editor.textMode = height == 16 ? 0 : 1;
    editor.singleLine = 1;
}

// The path is chosen on the first call and kept in document, so later saves and loads of this set
// use the same file. The counter is atomic, so two threads cannot draw the same number.
QString StripPageSet::documentPath()
{
    if (document.isEmpty()) {
        // Any number unique among the sets of this run will do; the private temporary
        // directory keeps other running copies apart.
        static std::atomic<int> next{1};
        document = QDir(PrivateTempDir()).filePath(QStringLiteral("KvLineTemp%1.kvl~").arg(next++));
    }
    return document;
}

// write() and read() go through this same list, so a field added here changes the stored form for
// both, and archives written before no longer line up.
const FieldList<StripEditorSettings>& StripPageSet::editorFields()
{
    using S = StripEditorSettings;
    static const auto list = FieldList<S>()
                                 .i32("textMode", &S::textMode)
                                 .i32("effectKind", &S::effectKind)
                                 .i32("effectColor", &S::effectColor)
                                 .i32("lineSpacing", &S::lineSpacing)
                                 .i32("singleLine", &S::singleLine);
    return list;
}

// imageSize and imageData are left out because their presence depends on the card family and the
// page; write() and read() handle them right after these fields. The decoded image is not stored
// at all, as it can be unpacked again.
const FieldList<StripPage>& StripPageSet::pageFields()
{
    using P = StripPage;
    static const auto list =
        FieldList<P>()
            .u16("speed", &P::speed)
            .u16("effect", &P::effect)
            .u16("tag", &P::tag)
            .i16("count", &P::count)
            .u16("kind", &P::kind)
            .u16("dwell", &P::dwell)
            // The content is the card's own words; --json shows them through the page text.
            .custom(
                "content", [](ArchiveWriter& w, const P& p) { w.writeBytes(p.content.data(), kStripContentBytes); },
                [](ArchiveReader& r, P& p) { r.readInto(p.content.data(), kStripContentBytes); })
            .i32("hasImage", &P::hasImage);
    return list;
}

const FieldList<TimeWindowSettings>& StripPageSet::timeFields()
{
    using T = TimeWindowSettings;
    static const auto list = FieldList<T>()
                                 .i32("style", &T::style)
                                 .i32("enabled", &T::enabled)
                                 .i32("showYear", &T::showYear)
                                 .i32("showMonth", &T::showMonth)
                                 .i32("showDay", &T::showDay)
                                 .i32("showWeekday", &T::showWeekday)
                                 .i32("showHour", &T::showHour)
                                 .i32("showMinute", &T::showMinute)
                                 .i32("showSecond", &T::showSecond)
                                 .text("fixedText", &T::fixedText)
                                 .i32("color", &T::color)
                                 .i32("twoDigitYear", &T::twoDigitYear)
                                 .i32("countdown", &T::countdown)
                                 .i32("targetYear", &T::targetYear)
                                 .i32("targetMonth", &T::targetMonth)
                                 .i32("targetDay", &T::targetDay)
                                 .i32("targetHour", &T::targetHour)
                                 .i32("targetMinute", &T::targetMinute)
                                 .i32("targetSecond", &T::targetSecond)
                                 .i32("showDays", &T::showDays)
                                 .i32("showHours", &T::showHours)
                                 .i32("showMinutes", &T::showMinutes)
                                 .i32("showSeconds", &T::showSeconds);
    return list;
}

const FieldList<TemperatureWindowSettings>& StripPageSet::temperatureFields()
{
    using T = TemperatureWindowSettings;
    static const auto list = FieldList<T>()
                                 .i32("enabled", &T::enabled)
                                 .text("fixedText", &T::fixedText)
                                 .i32("unit", &T::unit)
                                 .i32("color", &T::color);
    return list;
}

// Serves both the time and the temperature template, which are the same type.
const FieldList<StripTemplate>& StripPageSet::templateFields()
{
    using T = StripTemplate;
    static const auto list = FieldList<T>().i32("templateCount", &T::count).words("words", &T::words);
    return list;
}

void StripPageSet::write(ArchiveWriter& w) const
{
    w.writeI32(width);
    // Stored so that read() can unpack the images at the size they were drawn for.
    w.writeI32(tall ? height : 16);
    editorFields().write(w, editor);

    QByteArray doc;
    bool hasDocument = false;
    // The text lives in a file of its own and is embedded whole. If there is none, or it cannot be
    // opened, the flag is 0 and no length or bytes follow.
    if (!document.isEmpty()) {
        QFile f(document);
        if (f.open(QIODevice::ReadOnly)) {
            doc = f.readAll();
            hasDocument = true;
        }
    }
    w.writeI32(hasDocument ? 1 : 0);
    if (hasDocument) {
        w.writeI32(int32_t(doc.size()));
        w.writeBytes(doc);
    }

    w.writeI32(int32_t(pages_.size()));
    for (const StripPage& p : pages_) {
        pageFields().write(w, p);
        // A KV1300-I text page is stored without its image, since read() rebuilds it from the
        // document. For KV1200 models, text pages with an image store it too. read() has to make
        // the same choice, or the entries after it are misread.
        if (isKv1300()) {
            if (isPicture(p)) {
                w.writeI32(p.imageSize);
                w.writeBytes(fixedLength(p.imageData, p.imageSize));
            }
        } else if (p.hasImage == 1) {
            w.writeI32(p.imageSize);
            // imageSize counts 16-bit units here, so 100 units are followed by 200 bytes.
            w.writeBytes(fixedLength(p.imageData, 2 * qint64(p.imageSize)));
        }
    }

    timeFields().write(w, time);
    templateFields().write(w, timeTemplate);
    temperatureFields().write(w, temperature);
    templateFields().write(w, temperatureTemplate);
}

bool StripPageSet::read(ArchiveReader& r)
{
    ArchiveContextScope scope(r);
    scope.set(LocalizeUiText(QStringLiteral("页面的头部")));
    pages_.clear();
    pictureList_.clear();
    pictureCounter = 0;

    // The stored size only tells how the images were drawn; the screen's own size stays.
    const int storedWidth = r.readI32();
    const int storedHeight = r.readI32();
    StripEditorSettings e;
    if (!r.ok() || !editorFields().read(r, e))
        return false;
    editor = e;

    scope.set(LocalizeUiText(QStringLiteral("页面的文字文档")));
    const int32_t hasDocument = r.readI32();
    if (hasDocument == 1) {
        const int32_t length = r.readI32();
        const QByteArray doc = r.readBytes(length);
        if (!r.ok())
            return false;
        // Without its document the set's text is gone, and the next save would store the set
        // without it: the read fails instead.
        if (const Status s = AtomicFile::write(documentPath(), doc, 0600); !s) {
            r.fail(LocalizeUiText(QStringLiteral("页面的文字无法保留：%1")).arg(s.message));
            return false;
        }
    } else if (!document.isEmpty()) {
        // A stale document of an earlier load would bring back text the file no longer has.
        QFile::remove(document);
    }

    scope.set(LocalizeUiText(QStringLiteral("页数")));
    const int32_t n = r.readI32();
    if (!r.ok())
        return false;
    if (!r.countFits(n, kMinPageEntryBytes, LocalizeUiText(QStringLiteral("页数"))))
        return false;
    for (int i = 0; i < n; ++i) {
        scope.set(LocalizeUiText(QStringLiteral("第%1页")).arg(i + 1));
        StripPage p;
        if (!pageFields().read(r, p))
            return false;
        if (isKv1300()) {
            if (isPicture(p)) {
                p.imageSize = r.readI32();
                p.imageData = r.readBytes(p.imageSize);
                if (r.ok())
                    p.image = PackedStripImage::unpackKv1300(p.imageData, storedWidth, storedHeight, colorMode);
            }
        } else if (p.hasImage == 1) {
            p.imageSize = r.readI32();
            p.imageData = r.readBytes(2 * qint64(p.imageSize));
            // Text pages stay packed (a sixteenth of RGB32: thousands of pages are common);
            // stripPageDots() unpacks them where they are shown. Pictures, and pages drawn
            // at another width, carry their image as before.
            if (r.ok() && (isPicture(p) || storedWidth != width))
                p.image = PackedStripImage::unpackKv1200(p.imageData, storedWidth, storedHeight);
        }
        if (!r.ok())
            return false;
        pages_.push_back(p);
        if (isPicture(p))
            pictureList_.push_back(p);
    }

    scope.set(LocalizeUiText(QStringLiteral("页面的时间设置")));
    TimeWindowSettings t;
    TimeTemplate tt;
    if (!timeFields().read(r, t) || !templateFields().read(r, tt))
        return false;
    // A countdown whose target the card cannot hold would be sent with its year cut to a byte.
    if (isKv1300() && t.enabled) {
        if (const Status target = checkCountdownTarget(t); !target) {
            r.fail(target.message);
            return false;
        }
    }

    scope.set(LocalizeUiText(QStringLiteral("页面的温度设置")));
    TemperatureWindowSettings temp;
    TemperatureTemplate tempT;
    if (!temperatureFields().read(r, temp) || !templateFields().read(r, tempT))
        return false;
    time = t;
    timeTemplate = tt;
    temperature = temp;
    temperatureTemplate = tempT;

    if (!isKv1300()) {
        regeneratePages();
        return true;
    }
    // KV1300-I text pages are rebuilt from the document; the stored effect, speed and dwell
    // go back onto the pages by position.
    struct Attributes {
        uint16_t effect, speed, dwell;
    };
    std::vector<Attributes> stored;
    stored.reserve(pages_.size());
    for (const StripPage& p : pages_)
        stored.push_back({p.effect, p.speed, p.dwell});
    reconvertTextPages(*this);
    regeneratePages();
    const size_t common = std::min(stored.size(), pages_.size());
    for (size_t i = 0; i < common; ++i) {
        pages_[i].effect = stored[i].effect;
        pages_[i].speed = stored[i].speed;
        pages_[i].dwell = stored[i].dwell;
    }
    return true;
}

// Runs the generator of the card family, then moves the picture pages behind whatever it produced.
void StripPageSet::regeneratePages()
{
    if (isKv1300())
        generateKv13(*this);
    else
        generateKv12(*this);
    refreshPageList();
}

// Works in three steps whose order matters: timing edits are copied into the records, the picture
// pages are dropped, and the records are appended. With pages [A, text, B] and records [A, B, C]
// the result is [text, A, B, C]. Dropping the pages first would lose the edits.
void StripPageSet::refreshPageList()
{
    // The page list is where effect, speed and dwell are edited; the picture pages there
    // stand, in order, for the records of pictureList, so their edits are kept.
    size_t k = 0;
    for (const StripPage& p : pages_) {
        if (!isPicture(p))
            continue;
        // A picture page beyond the last record has nowhere to keep its edits and disappears in
        // the rebuild below. In the other case, records without a page yet, such as newly added
        // ones, keep their own timing.
        if (k >= pictureList_.size())
            break;
        StripPage& keep = pictureList_[k++];
        keep.effect = p.effect;
        keep.speed = p.speed;
        keep.dwell = p.dwell;
    }
    std::erase_if(pages_, isPicture);
    pages_.insert(pages_.end(), pictureList_.begin(), pictureList_.end());
}

namespace {

bool sameLabel(const StripPage& a, const StripPage& b)
{
    if (a.count != b.count)
        return false;
    // count can come from a file, so it is held to the 304 words the content has; word() does no
    // bounds check.
    const int n = std::clamp<int>(a.count, 0, kStripContentBytes / 2);
    for (int i = 0; i < n; ++i)
        if (a.word(i) != b.word(i))
            return false;
    return true;
}

} // namespace

// Gives the index in pictureList_ for a page index, or -1 if the index is out of range, the page
// is no picture, or no record matches.
int StripPageSet::pictureRecordOf(int index) const
{
    if (index < 0 || index >= int(pages_.size()) || pages_[size_t(index)].pageKind() != StripPageKind::PicturePage)
        return -1;
    const StripPage& page = pages_[size_t(index)];
    // Labels repeat after a reload ("外部图片1" twice), so the record is found by its place:
    // the picture pages stand, in order, for the records of pictureList. Only a list that
    // is out of step falls back to the first record with the same label.
    size_t k = 0;
    // The comparison adds 1 for a picture and 0 otherwise: in [text, A, time, B], index 3 has one
    // picture before it and so stands for record 1.
    for (int i = 0; i < index; ++i)
        k += pages_[size_t(i)].pageKind() == StripPageKind::PicturePage;
    if (k < pictureList_.size() && sameLabel(pictureList_[k], page))
        return int(k);
    const auto match = std::find_if(pictureList_.begin(), pictureList_.end(), [&](const StripPage& p) { return sameLabel(p, page); });
    return match == pictureList_.end() ? -1 : int(match - pictureList_.begin());
}

// Values and indexes are checked before the first change, so a refused call alters nothing. Fields
// left unset in t stay as they are, an index given twice does no harm, and an empty index list
// succeeds without effect.
bool StripPageSet::setPageTiming(const std::vector<int>& indexes, const PageTiming& t)
{
    if ((t.effect && (*t.effect < 0 || *t.effect > 14)) || (t.speed && (*t.speed < 0 || *t.speed > 29))
        || (t.dwell && (*t.dwell < 0 || *t.dwell > 0xFFFF)))
        return false;
    for (int i : indexes)
        if (i < 0 || i >= int(pages_.size()))
            return false;
    auto apply = [&](StripPage& p) {
        if (t.effect)
            p.effect = uint16_t(*t.effect);
        if (t.speed)
            p.speed = uint16_t(*t.speed);
        if (t.dwell)
            p.dwell = uint16_t(*t.dwell);
    };
    for (int i : indexes) {
        // The record gets the same values as the page, so the two agree at once and not just after
        // the next refreshPageList().
        const int record = pictureRecordOf(i);
        apply(pages_[size_t(i)]);
        if (record >= 0)
            apply(pictureList_[size_t(record)]);
    }
    return true;
}

// Deleting one time or temperature page removes all pages of that kind and switches the window
// off, as they come from one setting. A text or picture page goes alone. Later indexes shift, so
// indexes held by the caller are out of date afterwards.
bool StripPageSet::deletePage(int index)
{
    if (index < 0 || index >= int(pages_.size()))
        return false;
    switch (pages_[size_t(index)].pageKind()) {
    case StripPageKind::TimePage:
        removePagesOfKind(StripPageKind::TimePage);
        time.enabled = 0;
        break;
    case StripPageKind::TemperaturePage:
        removePagesOfKind(StripPageKind::TemperaturePage);
        temperature.enabled = 0;
        break;
    case StripPageKind::PicturePage: {
        // Looked up before the page is erased, because the record is found by counting the
        // pictures in front of it.
        const int record = pictureRecordOf(index);
        if (record >= 0)
            pictureList_.erase(pictureList_.begin() + record);
        pages_.erase(pages_.begin() + index);
        break;
    }
    default:
        pages_.erase(pages_.begin() + index);
        break;
    }
    return true;
}

// For pictures the records must go too, or the next refreshPageList() would append them again. The
// enabled flags are left to the caller.
void StripPageSet::removePagesOfKind(StripPageKind kind)
{
    std::erase_if(pages_, [kind](const StripPage& p) { return p.pageKind() == kind; });
    if (kind == StripPageKind::PicturePage)
        pictureList_.clear();
}

// The new pages go to the end, behind any pictures, until refreshPageList() moves the pictures
// last again. An empty vector simply removes the text pages.
void StripPageSet::replaceTextPages(std::vector<StripPage> textPages)
{
    std::erase_if(pages_, [](const StripPage& p) { return p.isTextPage(); });
    for (StripPage& p : textPages)
        pages_.push_back(std::move(p));
}

// drop is asked once per page, from the last to the first. Unlike deletePage(), this leaves the
// time and temperature enabled flags alone, even when their pages are removed.
int StripPageSet::removePagesIf(const std::function<bool(const StripPage&)>& drop)
{
    int removed = 0;
    // From the end, so the picture records of earlier pages keep their places.
    for (int i = int(pages_.size()) - 1; i >= 0; --i) {
        if (!drop(pages_[size_t(i)]))
            continue;
        if (const int record = pictureRecordOf(i); record >= 0)
            pictureList_.erase(pictureList_.begin() + record);
        pages_.erase(pages_.begin() + i);
        ++removed;
    }
    return removed;
}

// A picture is copied into its record before the page is moved from. Both go to the end of their
// lists, which keeps the order matched.
void StripPageSet::appendPage(StripPage page)
{
    if (isPicture(page))
        pictureList_.push_back(page);
    pages_.push_back(std::move(page));
}

// The picture does not show in pages_ until the next refreshPageList(), so several can be added
// before one rebuild.
void StripPageSet::addPictureRecord(StripPage picture) { pictureList_.push_back(std::move(picture)); }

} // namespace glint
