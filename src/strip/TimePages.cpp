#include "strip/TimePages.h"

#include "richtext/GbkEncoder.h"
#include "strip/TimePageParts.h"

// The two dialogs' operations and limits. Page building lives in Kv12TimePages.cpp and
// Kv13TimePages.cpp, the display of time pages in TimeDisplay.cpp.
namespace glint {
namespace {

using namespace timepages;

// Tells what setBytes would not: that one cuts a page longer than the content without reporting
// it.
bool allFit(const std::vector<Bytes>& pages)
{
    return std::all_of(pages.begin(), pages.end(), [](const Bytes& p) { return p.size() <= size_t(kStripContentBytes); });
}

// Index of the first character of text without a GBK form, or -1: one pass.
int firstNonGbkCharacter(const QString& text)
{
    richtext::GbkEncoder gbk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        // A surrogate pair is one character stored in two units and must be encoded whole. The
        // index returned counts units, as QString does.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            len = 2;
        if (gbk.encode(text.mid(i, len)).isEmpty())
            return int(i);
        i += len - 1;
    }
    return -1;
}

// A leading part of text (in characters) for which fits() holds and that one character
// more would break: a binary search, so a pasted essay costs a few page builds, not one
// per character.
template <typename Fits>
FixedTextFit fitText(const QString& text, Fits fits)
{
    FixedTextFit r;
    // Comes before the length search, since an unencodable character is refused however short the
    // text is. The result holds its index, which equals the number of characters before it; the
    // message counts from 1.
    if (const int bad = firstNonGbkCharacter(text); bad >= 0) {
        r.fits = false;
        r.fittingCharacters = bad;
        r.message = LocalizeUiText(QStringLiteral("固定文字中第%1个字符无法在显示屏上显示，请删除或替换。")).arg(bad + 1);
        return r;
    }
    if (fits(text)) {
        r.fittingCharacters = int(text.size());
        return r;
    }
    r.fits = false;
    // fits(left(lo)) holds, fits(left(hi)) does not.
    int lo = 0, hi = int(text.size());
    // If even an empty text fails, the other settings alone take too much room. The search could
    // not start then, as it needs fits() to hold at lo; hi = 0 marks this case for the message
    // below.
    if (!fits(QString())) {
        hi = 0;
    } else {
        // Example with 10 characters of which 6 fit: mid is 5 (fits), 7 (does not), then 6 (fits),
        // and the loop ends with lo 6 and hi 7.
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (fits(text.left(mid)))
                lo = mid;
            else
                hi = mid;
        }
    }
    const int n = hi == 0 ? 0 : lo;
    r.fittingCharacters = n;
    r.message = n > 0 ? LocalizeUiText(QStringLiteral("固定文字太长，只能放下前%1个字符。")).arg(n)
                      : LocalizeUiText(QStringLiteral("固定文字放不下：显示屏已没有空间容纳固定文字。"));
    return r;
}

} // namespace

FixedTextFit checkTimeFixedText(const StripPageSet& set, const TimeWindowSettings& settings)
{
    TimeWindowSettings s = settings;
    if (!set.isKv1300())
        s.countdown = 0;
    // The trials differ in the fixed text alone, so the codes, units and header chosen in the
    // settings count against the room for it. On KV1300-I long text moves on to further pages and
    // the limit is the content size of each page; on KV1200 it is the word count of the template,
    // including the spaces that pad the lines.
    return fitText(settings.fixedText, [&](const QString& text) {
        s.fixedText = text;
        if (set.isKv1300())
            return allFit(kv13TimeContents(set, s));
        return buildKv12TimeTemplate(s, set.width).ok();
    });
}

FixedTextFit checkTemperatureFixedText(const StripPageSet& set, const TemperatureWindowSettings& settings)
{
    TemperatureWindowSettings s = settings;
    // Uses the limits of checkTimeFixedText, but the KV1200 template has no padding here: the
    // bytes of the fixed text plus five words for the reading must fit.
    return fitText(settings.fixedText, [&](const QString& text) {
        s.fixedText = text;
        if (set.isKv1300())
            return allFit(kv13TemperatureContents(set, s));
        return buildKv12TemperatureTemplate(s).ok();
    });
}

Status applyTimeWindow(StripPageSet& set, const TimeWindowSettings& settings)
{
    TimeWindowSettings s = settings;
    if (!set.isKv1300())
        s.countdown = 0; // KV1200 cards have no countdown
    if (!set.isKv1300() && set.width < 8)
        return Status::failure(LocalizeUiText(QStringLiteral("显示屏宽度不足8点，无法显示时间。")));
    if (const Status target = checkCountdownTarget(s); !target)
        return target;
    const FixedTextFit fit = checkTimeFixedText(set, s);
    if (!fit.fits)
        return Status::failure(fit.message);
    // KV1300-I pages are made from the settings; its template is kept only for the project file.
    auto tpl = buildKv12TimeTemplate(s, set.width);
    s.enabled = 1;
    set.time = s;
    set.timeTemplate = tpl.ok() ? tpl.value() : TimeTemplate{};
    set.regeneratePages();
    return Status::success();
}

Status applyTemperatureWindow(StripPageSet& set, const TemperatureWindowSettings& settings)
{
    TemperatureWindowSettings s = settings;
    const FixedTextFit fit = checkTemperatureFixedText(set, s);
    if (!fit.fits)
        return Status::failure(fit.message);
    // Follows the steps of applyTimeWindow: a failure here is possible on KV1300-I only, and an
    // empty template is stored then.
    auto tpl = buildKv12TemperatureTemplate(s);
    s.enabled = 1;
    set.temperature = s;
    set.temperatureTemplate = tpl.ok() ? tpl.value() : TemperatureTemplate{};
    set.regeneratePages();
    return Status::success();
}

} // namespace glint
