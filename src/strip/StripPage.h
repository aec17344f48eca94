#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace glint {

// Page kinds as the card knows them (the marker word of a page record).
enum class StripPageKind : uint16_t {
    FontTextPage = 0x5C5C,
    GraphicTextPage = 0x4C4C,
    TimePage = 0x5D5D,
    TemperaturePage = 0x5E5E,
    PicturePage = 0x3C3C,
};

constexpr int kStripContentBytes = 608;
// Program bytes a card holds: the KV1200 strip image and the KV1300-I image. No program
// of a screen can carry more page image bytes than this.
constexpr int kKv1200ProgramBytes = 262144;
constexpr int kKv1300ProgramBytes = 233472;
constexpr uint16_t kStripPageTag = 0xC5C5;

// One page in card form. count is in 16-bit words for KV1200 models, in bytes for KV1300-I.
// image is the decoded dot image (black/red/green/yellow pixels) and imageData the packed
// bytes the card receives; both are implicitly shared, so a copy in pictureList costs nothing.
struct StripPage {
    uint16_t kind = static_cast<uint16_t>(StripPageKind::FontTextPage);
    int16_t count = 0;
    std::array<uint8_t, kStripContentBytes> content{};
    uint16_t effect = 0;
    uint16_t speed = 0;
    uint16_t dwell = 0;
    uint16_t tag = kStripPageTag;
    int32_t hasImage = 0;
    QImage image;
    int32_t imageSize = 0; // KV1200: 16-bit units (bytes = 2 × imageSize); KV1300-I: bytes
    QByteArray imageData;

    StripPageKind pageKind() const { return static_cast<StripPageKind>(kind); }
    bool isTextPage() const
    {
        return kind == uint16_t(StripPageKind::FontTextPage) || kind == uint16_t(StripPageKind::GraphicTextPage);
    }
    // KV1200 content word i (little-endian in content).
    uint16_t word(int i) const { return uint16_t(content[size_t(2 * i)] | (content[size_t(2 * i + 1)] << 8)); }
    void setWord(int i, uint16_t w)
    {
        content[size_t(2 * i)] = uint8_t(w & 0xFF);
        content[size_t(2 * i + 1)] = uint8_t(w >> 8);
    }
};

// Last settings of the strip text editor.
struct StripEditorSettings {
    int32_t textMode = 0;    // 0 font library "字库方式", 1 graphics "图形方式"
    int32_t effectKind = 0;  // 0 "套色" outline, 1 "阴影" shadow
    int32_t effectColor = 0; // 0 "无", 1 "红色", 2 "绿色", 3 "黄色"
    int32_t lineSpacing = 0; // list index: 0 "缺省", i ≥ 1 means i − 1 dots
    int32_t singleLine = 1;  // "处理为单行(连续左移)"
    bool operator==(const StripEditorSettings&) const = default;
};

struct TimeWindowSettings {
    int32_t enabled = 0;
    int32_t style = 0; // 0 "2008-10-01 10:20:30", 1 "10/01/2008 10:20:30", 2 "2008年10月01日10点20分30秒"
    int32_t showYear = 1, showMonth = 1, showDay = 1, showWeekday = 1, showHour = 1, showMinute = 1, showSecond = 1;
    QString fixedText;
    int32_t color = 2;        // 0 red, 1 green, 2 yellow
    int32_t twoDigitYear = 0; // 0 four digits, 1 two digits
    int32_t countdown = 0;    // 0 time/date, 1 countdown
    int32_t targetYear = 0;   // years since 1980
    int32_t targetMonth = 1, targetDay = 1, targetHour = 0, targetMinute = 0, targetSecond = 0;
    int32_t showDays = 1, showHours = 1, showMinutes = 1, showSeconds = 1;
    bool operator==(const TimeWindowSettings&) const = default;
    // Defaults of a new set: the countdown target is the PC's local date and time now.
    static TimeWindowSettings newDefaults();
};

struct TemperatureWindowSettings {
    int32_t enabled = 0;
    QString fixedText;
    int32_t unit = 0;  // 0 "℃", 1 "度"
    int32_t color = 2; // 0 red, 1 green, 2 yellow
    bool operator==(const TemperatureWindowSettings&) const = default;
};

// 200 16-bit words and the number used.
struct StripTemplate {
    static constexpr int kWords = 200;
    int32_t count = 0;
    std::array<uint16_t, kWords> words{};
    bool operator==(const StripTemplate&) const = default;
};
using TimeTemplate = StripTemplate;
using TemperatureTemplate = StripTemplate;

} // namespace glint
