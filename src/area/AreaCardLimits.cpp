/*
 * Holds the arithmetic and the user messages for values the card cannot take: dwell times beyond
 * its range and area heights it does not show. The dwell messages derive their seconds from the
 * same constant that cardDwell() clamps to, so limit and wording move together.
 */
#include "area/AreaCardLimits.h"

#include "area/AreaContent.h"
#include "core/Localize.h"

#include <algorithm>

namespace glint {

int cardDwell(int dwell) { return std::clamp(dwell, 0, kMaxCardDwell); }

QString dwellRangeText()
{
    // Dividing by 10.0 turns tenths into seconds: 65535 is shown as 6553.5.
    return LocalizeUiText(QStringLiteral("停留时间必须在0和%1之间（控制卡能保存的最长停留时间是 %2 秒）。")
                              .arg(kMaxCardDwell)
                              .arg(kMaxCardDwell / 10.0, 0, 'f', 1));
}

QString areaDwellCutText(int n)
{
    // arg() replaces every place with the same number, so the one value fills both %2.
    return LocalizeUiText(QStringLiteral("图文区有 %1 页的停留时间超过控制卡能保存的 %2 秒，按 %2 秒发送")
                              .arg(n)
                              .arg(kMaxCardDwell / 10.0, 0, 'f', 1));
}

QString lineDwellCutText()
{
    return LocalizeUiText(QStringLiteral("单行文本的停留时间超过控制卡能保存的 %1 秒，按 %1 秒发送")
                              .arg(kMaxCardDwell / 10.0, 0, 'f', 1));
}

int areaExtraRows(uint32_t partMask)
{
    return (partMask & PartMaskBits::LineTextNibble ? 16 : 0) + (partMask & PartMaskBits::TimeTempNibble ? 16 : 0);
}

// For example h = 40 with e = 16 makes 56 rows and is refused, while h = 40 with e = 32 makes 72
// and passes.
bool cardShowsAreaHeight(int h, int e) { return h + e > 64 || h == 16 || h == 32 || h == 48 || h == 64; }

QString areaLeftOutText(int h, int e)
{
    if (cardShowsAreaHeight(h, e))
        return {};
    if (h <= 0)
        return LocalizeUiText(QStringLiteral("时间温度行和单行文本占满了显示屏，图文区没有高度，它的页不发送"));
    return LocalizeUiText(
               QStringLiteral("控制卡显示不了这个图文区（高 %1 点；显示屏不高于 64 点时只能是 16、32、48 或 64 点高），它的页不发送"))
        .arg(h);
}

} // namespace glint
