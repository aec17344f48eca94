// The page list's operations keep pages and pictureList in step, whoever calls them.
#include "strip/StripPageSet.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

StripPage page(StripPageKind kind, uint16_t label)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.count = 1;
    p.setWord(0, label);
    return p;
}

// A set with a text page, two pictures of the same label, a time page and another picture.
StripPageSet sampleSet()
{
    StripPageSet s;
    s.setScreen(0, 128, 16, 1);
    for (uint16_t label : {'A', 'A', 'B'})
        s.addPictureRecord(page(StripPageKind::PicturePage, label));
    s.appendPage(page(StripPageKind::FontTextPage, 'T'));
    s.appendPage(page(StripPageKind::TimePage, 0x20));
    s.appendPage(page(StripPageKind::TimePage, 0x21));
    s.time.enabled = 1;
    s.refreshPageList(); // T, time, time, A, A, B
    return s;
}

} // namespace

TEST(PageTiming, PicturePagesKeepTheirTimingThroughARegeneration)
{
    StripPageSet s = sampleSet();
    ASSERT_EQ(s.pages().size(), 6u);
    // The second of the two "A" pictures, and the text page.
    ASSERT_TRUE(s.setPageTiming({4, 0}, PageTiming{7, 12, 345}));
    s.refreshPageList();
    EXPECT_EQ(s.pages()[4].effect, 7);
    EXPECT_EQ(s.pages()[4].speed, 12);
    EXPECT_EQ(s.pages()[4].dwell, 345);
    EXPECT_EQ(s.pages()[3].effect, 0) << "the first A is another record";
    EXPECT_EQ(s.pictureList()[1].dwell, 345);
    EXPECT_EQ(s.pictureList()[0].dwell, 0);
    EXPECT_EQ(s.pages()[0].dwell, 345);
    // Only the fields given change.
    ASSERT_TRUE(s.setPageTiming({5}, PageTiming{{}, 29, {}}));
    EXPECT_EQ(s.pictureList()[2].speed, 29);
    EXPECT_EQ(s.pictureList()[2].effect, 0);
}

TEST(PageTiming, OutOfRangeChangesNothing)
{
    struct Case {
        std::vector<int> rows;
        PageTiming t;
    };
    for (const Case& c : {Case{{6}, {1, {}, {}}}, Case{{-1}, {1, {}, {}}}, Case{{0}, {15, {}, {}}}, Case{{0}, {{}, 30, {}}},
                          Case{{0}, {{}, {}, 65536}}, Case{{0, 9}, {3, {}, {}}}}) {
        StripPageSet s = sampleSet();
        EXPECT_FALSE(s.setPageTiming(c.rows, c.t));
        EXPECT_EQ(s.pages()[0].effect, 0);
        EXPECT_EQ(s.pages()[0].speed, 0);
        EXPECT_EQ(s.pages()[0].dwell, 0);
    }
}

TEST(DeletePage, ByKind)
{
    struct Case {
        const char* what;
        int index;
        size_t pagesLeft, picturesLeft;
        bool timeOn;
    };
    for (const Case& c : {Case{"text", 0, 5, 3, true}, Case{"one time page takes all", 2, 4, 3, false},
                          Case{"repeated label: exactly one record", 4, 5, 2, true}, Case{"last picture", 5, 5, 2, true},
                          Case{"out of range", 6, 6, 3, true}}) {
        SCOPED_TRACE(c.what);
        StripPageSet s = sampleSet();
        EXPECT_EQ(s.deletePage(c.index), c.index < 6);
        EXPECT_EQ(s.pages().size(), c.pagesLeft);
        EXPECT_EQ(s.pictureList().size(), c.picturesLeft);
        EXPECT_EQ(s.time.enabled != 0, c.timeOn);
        // The next regeneration agrees with what was deleted.
        const size_t pictures = s.pictureList().size();
        s.refreshPageList();
        size_t shown = 0;
        for (const StripPage& p : s.pages())
            shown += p.pageKind() == StripPageKind::PicturePage;
        EXPECT_EQ(shown, pictures);
    }
    StripPageSet s = sampleSet();
    ASSERT_TRUE(s.deletePage(5));
    EXPECT_EQ(s.pictureList().back().word(0), 'A') << "the B record went";
}

namespace {
std::vector<uint16_t> labels(const std::vector<StripPage>& pages)
{
    std::vector<uint16_t> out;
    for (const StripPage& p : pages)
        out.push_back(p.word(0));
    return out;
}
} // namespace

// The list operations of the conversions and generators keep pictureList in step.
TEST(PageListOperations, PicturesAndTheirRecordsGoAndComeTogether)
{
    StripPageSet s = sampleSet(); // T, time, time, A, A, B
    // The second "A" and the time pages go; the first "A" and "B" keep their records.
    int seen = 0;
    EXPECT_EQ(s.removePagesIf([&](const StripPage& p) {
        return p.pageKind() == StripPageKind::TimePage || (p.word(0) == 'A' && ++seen == 1);
    }), 3);
    EXPECT_EQ(labels(s.pages()), (std::vector<uint16_t>{'T', 'A', 'B'}));
    EXPECT_EQ(labels(s.pictureList()), (std::vector<uint16_t>{'A', 'B'}));

    s.appendPage(page(StripPageKind::PicturePage, 'C'));
    s.appendPage(page(StripPageKind::TimePage, 0x22));
    EXPECT_EQ(labels(s.pictureList()), (std::vector<uint16_t>{'A', 'B', 'C'}));
    s.addPictureRecord(page(StripPageKind::PicturePage, 'D'));
    s.replaceTextPages({page(StripPageKind::GraphicTextPage, 'U'), page(StripPageKind::FontTextPage, 'V')});
    s.refreshPageList();
    EXPECT_EQ(labels(s.pages()), (std::vector<uint16_t>{0x22, 'U', 'V', 'A', 'B', 'C', 'D'}));
    EXPECT_EQ(labels(s.pictureList()), (std::vector<uint16_t>{'A', 'B', 'C', 'D'}));
}
