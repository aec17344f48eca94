#pragma once
#include <cstdint>

namespace glint {

// The colour list of the graphic-text screen's strips ("黄色", "红色", "绿色"), shared by
// the single-line text and the time-temperature line: 0xRRGGBB for a colour index.
constexpr uint32_t partTextRgb(int colorIndex)
{
    switch (colorIndex) {
    case 1: return 0xFF0000; // 红色
    case 2: return 0x00FF00; // 绿色
    default: return 0xFFFF00; // 黄色
    }
}

} // namespace glint
