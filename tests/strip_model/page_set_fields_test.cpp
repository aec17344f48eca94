// The page set record in its file order: every field holds a value of its own, and the
// bytes are laid down here by hand, so two fields swapped in a field list fail.
#include "strip/StripPageSet.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

// A KV1200-1 set without a document, one font text page, every field distinct.
StripPageSet fixture()
{
    StripPageSet s;
    s.setScreen(0, 128, 16, 1);
    s.editor = StripEditorSettings{1, 2, 3, 4, 5};
    StripPage p;
    p.speed = 11;
    p.effect = 12;
    p.tag = 13;
    p.count = 14;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.dwell = 16;
    for (int i = 0; i < kStripContentBytes; ++i)
        p.content[size_t(i)] = uint8_t(i * 7 + 1);
    p.hasImage = 0;
    s.appendPage(p);
    TimeWindowSettings& t = s.time;
    t.style = 21;
    t.enabled = 22;
    t.showYear = 23;
    t.showMonth = 24;
    t.showDay = 25;
    t.showWeekday = 26;
    t.showHour = 27;
    t.showMinute = 28;
    t.showSecond = 29;
    t.fixedText = QStringLiteral("时间");
    t.color = 30;
    t.twoDigitYear = 31;
    t.countdown = 32;
    t.targetYear = 33;
    t.targetMonth = 34;
    t.targetDay = 35;
    t.targetHour = 36;
    t.targetMinute = 37;
    t.targetSecond = 38;
    t.showDays = 39;
    t.showHours = 40;
    t.showMinutes = 41;
    t.showSeconds = 42;
    s.timeTemplate.count = 43;
    for (int i = 0; i < StripTemplate::kWords; ++i)
        s.timeTemplate.words[size_t(i)] = uint16_t(1000 + i);
    s.temperature = TemperatureWindowSettings{51, QStringLiteral("温度"), 52, 53};
    s.temperatureTemplate.count = 54;
    for (int i = 0; i < StripTemplate::kWords; ++i)
        s.temperatureTemplate.words[size_t(i)] = uint16_t(3000 + i);
    return s;
}

// The same record, written field by field in the order the file has always had.
QByteArray expectedBytes(const StripPageSet& s)
{
    ArchiveWriter w;
    w.writeI32(128);
    w.writeI32(16);
    for (int v : {1, 2, 3, 4, 5})
        w.writeI32(v);
    w.writeI32(0); // no document
    w.writeI32(1); // one page
    const StripPage& p = s.pages().front();
    w.writeU16(11); // speed
    w.writeU16(12); // effect
    w.writeU16(13); // tag
    w.writeI16(14); // count
    w.writeU16(p.kind);
    w.writeU16(16); // dwell
    w.writeBytes(p.content.data(), kStripContentBytes);
    w.writeI32(0); // hasImage
    w.writeI32(21); // style before enabled
    w.writeI32(22);
    for (int v = 23; v <= 29; ++v)
        w.writeI32(v);
    w.writeText(QStringLiteral("时间"));
    for (int v = 30; v <= 42; ++v)
        w.writeI32(v);
    w.writeI32(43);
    for (int i = 0; i < StripTemplate::kWords; ++i)
        w.writeU16(uint16_t(1000 + i));
    w.writeI32(51);
    w.writeText(QStringLiteral("温度"));
    w.writeI32(52);
    w.writeI32(53);
    w.writeI32(54);
    for (int i = 0; i < StripTemplate::kWords; ++i)
        w.writeU16(uint16_t(3000 + i));
    return w.data();
}

} // namespace

TEST(PageSetFields, WrittenInFileOrder)
{
    const StripPageSet s = fixture();
    ArchiveWriter w;
    s.write(w);
    EXPECT_EQ(w.data(), expectedBytes(s));
}

TEST(PageSetFields, ReadBackFieldForField)
{
    const StripPageSet s = fixture();
    StripPageSet back;
    back.setScreen(0, 128, 16, 1);
    ArchiveReader r(expectedBytes(s));
    ASSERT_TRUE(back.read(r)) << r.error().toStdString();
    EXPECT_EQ(back.editor, s.editor);
    EXPECT_EQ(back.time, s.time);
    EXPECT_EQ(back.timeTemplate, s.timeTemplate);
    EXPECT_EQ(back.temperature, s.temperature);
    EXPECT_EQ(back.temperatureTemplate, s.temperatureTemplate);
    // The font text page comes back as stored (time pages are rebuilt from the settings).
    ASSERT_FALSE(back.pages().empty());
    const StripPage& p = back.pages().front();
    EXPECT_EQ(p.speed, 11);
    EXPECT_EQ(p.effect, 12);
    EXPECT_EQ(p.tag, 13);
    EXPECT_EQ(p.count, 14);
    EXPECT_EQ(p.dwell, 16);
    EXPECT_EQ(p.content, s.pages().front().content);
}

TEST(PageSetFields, JsonNamesFollowTheFieldLists)
{
    const StripPageSet s = fixture();
    const QJsonObject page = StripPageSet::pageFields().toJson(s.pages().front());
    EXPECT_EQ(page.value(QStringLiteral("speed")).toInt(), 11);
    EXPECT_EQ(page.value(QStringLiteral("effect")).toInt(), 12);
    EXPECT_EQ(page.value(QStringLiteral("dwell")).toInt(), 16);
    EXPECT_EQ(page.value(QStringLiteral("count")).toInt(), 14);
    EXPECT_FALSE(page.contains(QStringLiteral("content")));
    const QJsonObject time = StripPageSet::timeFields().toJson(s.time);
    EXPECT_EQ(time.value(QStringLiteral("style")).toInt(), 21);
    EXPECT_EQ(time.value(QStringLiteral("enabled")).toInt(), 22);
    EXPECT_EQ(time.value(QStringLiteral("fixedText")).toString(), QStringLiteral("时间"));
    EXPECT_EQ(StripPageSet::timeFields().names().first(), QStringLiteral("style"));
    EXPECT_EQ(StripPageSet::temperatureFields().toJson(s.temperature).value(QStringLiteral("unit")).toInt(), 52);
    EXPECT_EQ(StripPageSet::editorFields().toJson(s.editor).value(QStringLiteral("lineSpacing")).toInt(), 4);
}
