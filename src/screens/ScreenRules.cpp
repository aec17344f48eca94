/*
 * Decides which values a screen entry may hold, and adjusts names and sizes when a model or a spin
 * changes. sizeRange and kv1300DotLimit supply the bounds; entryProblem tests a finished entry
 * against them, and entryProblemText and tableProblems turn its answer into messages. sizeForModel
 * and the two AfterSpin functions use the same bounds to correct a value instead of refusing it.
 * Nothing here keeps state or changes the entry passed in, so storing a corrected value is up to
 * the caller.
 */
#include "screens/ScreenRules.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "screens/ScreenConfig.h"

#include <algorithm>

namespace glint::ScreenRules {

QString nameWithNumeral(const QString& name, int model)
{
    const QByteArray bytes = toGbk(name);
    const qsizetype n = bytes.size();
    // Which bytes are the second byte of a double-byte character.
    std::vector<bool> trail(static_cast<size_t>(n), false);
    // The walk must start at the front, because a GBK trail byte can have the same value as an
    // ASCII letter and only the byte before it tells them apart. A lead byte at the very end has
    // no partner and marks nothing.
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x81 && i + 1 < n) {
            trail[static_cast<size_t>(i + 1)] = true;
            ++i;
        }
    }
    // The last three bytes; a trail byte never matches. A shorter name is padded in
    // front, so t[2] is always its last byte: padded behind, "I" or "II" would be read as
    // having no numeral and grow by one on every showing.
    char t[3] = {0, 0, 0};
    const qsizetype start = n >= 3 ? n - 3 : 0;
    for (qsizetype i = start, k = 3 - (n - start); i < n; ++i, ++k)
        t[k] = trail[static_cast<size_t>(i)] ? '\x01' : bytes[i];

    int cut = 0;
    if (t[0] == 'I' && t[1] == 'I' && t[2] == 'I')
        cut = 3;
    else if (t[0] == 'I')
        cut = 0;
    else if (t[1] == 'I' && (t[2] == 'I' || t[2] == 'V'))
        cut = 2;
    else if (t[1] == 'I')
        cut = 0;
    else if (t[2] == 'I')
        cut = 1;
    return fromGbk(bytes.left(n - cut)) + modelNumeral(model);
}

int kv1300DotLimit(int colorMode) { return colorMode == 1 ? 12288 : 24576; }

// The limits are inclusive: a bicolour screen of 256×48 has 12288 dots, which passes indoors and
// is refused outdoors. Indoor mono has no test here; its 24576 limit is applied by entryProblem.
QString kv1300CardRefusal(const ScreenConfig& s, CardKind kind)
{
    if (s.model != 3)
        return {};
    const int dots = s.width * s.height;
    const bool bicolour = s.colorMode == 1;
    if (kind == CardKind::Indoor && bicolour && dots > 12288)
        return QStringLiteral("室内双基色屏参越界!");
    if (kind == CardKind::Outdoor && bicolour && dots > 8192)
        return QStringLiteral("室外双基色屏参越界!");
    if (kind == CardKind::Outdoor && !bicolour && dots > 16384)
        return QStringLiteral("室外单基色屏参越界!");
    return {};
}

namespace {

bool rateOffered(int rate, int model)
{
    return rate == 9600 || rate == 19200 || rate == 57600 || (rate == 115200 && isKv1300(model));
}

} // namespace

// Reports only the first problem found, so the order of the tests decides what the user reads. The
// model comes first because sizeRange and the rate test depend on it, and sizeRange would treat an
// unknown model like model 3.
EntryProblem entryProblem(const ScreenConfig& c)
{
    auto problem = [](const char* field, const QString& text) { return EntryProblem{QLatin1String(field), LocalizeUiText(text)}; };
    auto outside = [&](const char* field, const char* label, qint64 v, qint64 lo, qint64 hi, const QString& of = {}) {
        return problem(field, QStringLiteral("%1为%2，超出%3范围%4..%5").arg(QString::fromUtf8(label)).arg(v).arg(of).arg(lo).arg(hi));
    };
    if (c.model < 0 || c.model > 3)
        return outside("model", "控制器型号", c.model, 0, 3);
    // Shown counted from 1, as the address lists show it.
    if (c.address < 0 || c.address >= ScreenTable::kMaxScreens)
        return outside("address", "控制卡地址", qint64(c.address) + 1, 1, ScreenTable::kMaxScreens);
    if (c.colorMode < 0 || c.colorMode > 1)
        return outside("colorMode", "颜色", c.colorMode, 0, 1);
    const SizeRange r = sizeRange(c.model, c.colorMode);
    const QString of = modelName(c.model) + QStringLiteral("的");
    if (c.width < r.minWidth || c.width > r.maxWidth)
        return outside("width", "横向点数", c.width, r.minWidth, r.maxWidth, of);
    if (c.height < r.minHeight || c.height > r.maxHeight)
        return outside("height", "纵向点数", c.height, r.minHeight, r.maxHeight, of);
    // Runs after both range tests, which keep the factors small enough for the product to fit an
    // int. A bicolour 512×32 passes the ranges but has 16384 dots, over 12288, and is reported
    // under "width".
    if (isKv1300(c.model) && c.width * c.height > kv1300DotLimit(c.colorMode))
        return problem("width", QStringLiteral("横向点数×纵向点数为%1×%2=%3，超出%4%5屏的%6点")
                                    .arg(c.width)
                                    .arg(c.height)
                                    .arg(c.width * c.height)
                                    .arg(modelName(c.model), c.colorMode == 1 ? QStringLiteral("双色") : QStringLiteral("单色"))
                                    .arg(kv1300DotLimit(c.colorMode)));
    if (!rateOffered(c.baudRate, c.model))
        return problem("baudRate", QStringLiteral("波特率为%1，%2只能用%3")
                                       .arg(c.baudRate)
                                       .arg(modelName(c.model),
                                            isKv1300(c.model) ? QStringLiteral("9600、19200、57600、115200")
                                                              : QStringLiteral("9600、19200、57600")));
    if (c.comPort < 1 || c.comPort > kComPorts)
        return outside("comPort", "串口号", c.comPort, 1, kComPorts);
    struct Option {
        const char* field;
        const char* label;
        int32_t value;
        int32_t max;
    };
    // These fields are plain choices counted from 0, so the largest allowed value describes each
    // of them; rowOrder has three choices, the others two.
    for (const Option& o : {Option{"serialInterface", "串行接口", c.serialInterface, 1}, Option{"rowOrder", "行顺序", c.rowOrder, 2},
                            Option{"startMode", "启动方式", c.startMode, 1}, Option{"oeLevel", "OE方向", c.oeLevel, 1},
                            Option{"programMode", "节目数据", c.programMode, 1}})
        if (o.value < 0 || o.value > o.max)
            return outside(o.field, o.label, o.value, 0, o.max);
    return {};
}

QString entryProblemText(const ScreenConfig& c, int index)
{
    const EntryProblem p = entryProblem(c);
    if (!p)
        return {};
    // The name is filled in last, so a "%1" typed into it is not taken for a placeholder. p.text
    // is already localised and is added unchanged.
    return LocalizeUiText(QStringLiteral("第%1项（%2-%3）：").arg(index + 1).arg(index + 1).arg(c.name)) + p.text;
}

QStringList tableProblems(const ScreenTable& table)
{
    QStringList out;
    for (int i = 0; i < table.size(); ++i)
        if (QString t = entryProblemText(table.at(i), i); !t.isEmpty())
            out << t;
    return out;
}

SizeRange sizeRange(int model, int colorMode)
{
    // The minimums, 16 wide and 8 high, come from the struct's defaults; the cases set only the
    // maximums. colorMode matters for model 0 alone.
    SizeRange r;
    switch (model) {
    case 0:
        r.maxHeight = 16;
        r.maxWidth = colorMode == 1 ? 256 : 512;
        break;
    case 1:
        r.maxHeight = 32;
        r.maxWidth = 1024;
        break;
    case 2:
        r.maxHeight = 128;
        r.maxWidth = 1024;
        break;
    default:
        r.maxHeight = 64;
        r.maxWidth = 1536;
        break;
    }
    return r;
}

// The height is limited first because the width is then computed from it. Switching 1024×128 mono
// to model 3 gives height 64, and 1024×64 exceeds 24576, so the width becomes 384. Unlike after a
// spin, the quotient is not rounded to a multiple of 16.
Size sizeForModel(int model, int colorMode, Size s)
{
    const SizeRange r = sizeRange(model, colorMode);
    s.height = std::min(s.height, r.maxHeight);
    if (model == 3) {
        const int limit = kv1300DotLimit(colorMode);
        if (s.height > 0 && s.width * s.height > limit)
            s.width = limit / s.height;
    }
    // A width over the model's maximum is brought down to it: the spin cannot show more,
    // and the card could not drive it.
    s.width = std::clamp(s.width, r.minWidth, r.maxWidth);
    // Raising a small height to 8 cannot break the dot limit again: the widest screen, 1536×8, has
    // 12288 dots, which even bicolour allows.
    s.height = std::clamp(s.height, r.minHeight, r.maxHeight);
    return s;
}

// Integer division does the rounding: for height 40 in bicolour, 12288 / 40 is 307, and 307 / 16 *
// 16 is 304. A product within the limit leaves the width as given, even if it is no multiple of
// 16.
int kv1300WidthAfterSpin(int width, int height, int colorMode)
{
    const int limit = kv1300DotLimit(colorMode);
    if (height > 0 && width * height > limit)
        width = (limit / height) / 16 * 16;
    return std::max(width, 16);
}

int kv1300HeightAfterSpin(int width, int height, int colorMode)
{
    const int limit = kv1300DotLimit(colorMode);
    height = std::min(height, 64);
    if (width > 0 && width * height > limit)
        height = (limit / width) / 16 * 16;
    // Rounding can reach 0: a bicolour width of 1536 allows 8 rows, which rounds down to 0, and
    // the minimum makes it 8 again, still exactly 12288 dots.
    return std::max(height, 8);
}

// The dots values repeat the limits of kv1300DotLimit and kv1300CardRefusal as literals, so a
// changed limit has to be entered here as well.
std::vector<RangeColumn> kv1300RangeTable()
{
    // The rows printed on the card's range sheet (outdoor widths are rounded to the
    // panel modules, so they are listed, not computed).
    return {
        {QStringLiteral("室内单色"), 24576, {{1536, 16}, {768, 32}, {512, 48}, {384, 64}}},
        {QStringLiteral("室内双色"), 12288, {{768, 16}, {384, 32}, {256, 48}, {192, 64}}},
        {QStringLiteral("室外单色"), 16384, {{1024, 16}, {672, 24}, {512, 32}, {400, 40}, {336, 48}, {288, 56}, {256, 64}}},
        {QStringLiteral("室外双色"), 8192, {{512, 16}, {336, 24}, {256, 32}, {208, 40}, {160, 48}, {144, 56}, {128, 64}}},
    };
}

// Lists the same four rates that rateOffered accepts for a KV1300-I; keep the two in step.
std::vector<JumperRow> kv1300RateJumpers()
{
    return {{QStringLiteral("1-2, 4-5"), 19200},
            {QStringLiteral("1-2, 5-6"), 9600},
            {QStringLiteral("2-3, 4-5"), 115200},
            {QStringLiteral("2-3, 5-6"), 57600}};
}

} // namespace glint::ScreenRules
