/*
 * Exercises the project format from both ends: models are built in memory, encoded to bytes, and
 * decoded into a second model that was first synced with a screen table. Re-encoding that model
 * and comparing the bytes is the main proof that nothing was lost. Other tests feed the decoder
 * input that does not fit, such as other tables, cut files and altered bytes, and check the
 * outcome, the number of screens loaded and the message. The last two tests cover ProjectDocument,
 * which adds a path and a modified flag to the model it works on.
 */
#include "ProjectFixtures.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "project/ProjectFile.h"
#include "strip/PackedStripImage.h"
#include "strip/TimePages.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace glint;
using namespace glint::test;

namespace {

// The expected bytes of a part come from its own write(), so a test using them checks the order
// and framing of the records, not the fields inside one.
QByteArray recordOf(const TimeTempPart& p)
{
    ArchiveWriter w;
    p.write(w);
    return w.data();
}
QByteArray recordOf(const LineTextPart& p)
{
    ArchiveWriter w;
    p.write(w);
    return w.data();
}

// Every kind of record: a KV1200-2 screen with two page sets, a graphic-text screen with all
// three parts and content, a KV1300-I screen with a picture page, and a graphic-text screen
// whose parts were all deleted.
void fillEverything(ProgramModel& m)
{
    // The columns are model, width, height and colour mode. Tests that decode these bytes repeat
    // this table, because the model of each section has to match its screen.
    m.syncWithTable(makeTable({{1, 64, 32}, {2, 128, 64}, {3, 64, 16, 1}, {2, 64, 32}}));
    // The set is found again by the id that addPageSet returns, not by its position. The second
    // set stays empty, so that an empty set is stored as well.
    const uint64_t s1 = *m.addPageSet(0);
    m.addPageSet(0);
    auto set = m.node(0).pageSetOf(s1);
    StripPage text;
    text.kind = uint16_t(StripPageKind::FontTextPage);
    // count covers the words set below it, at indexes 0 and 1.
    text.count = 2;
    text.setWord(0, 0x0141);
    text.setWord(1, 0x0142);
    set->appendPage(text);
    StripPage pic;
    pic.kind = uint16_t(StripPageKind::PicturePage);
    pic.hasImage = 1;
    pic.imageData = PackedStripImage::packKv1200(filledImage(64, 32, qRgb(255, 0, 0)), 64, 32);
    pic.imageSize = PackedStripImage::kv1200ImageSize(64, 32);
    set->addPictureRecord(pic);
    set->regeneratePages();

    // All three parts are added before any content goes in, because adding a part can shrink an
    // area and cost it its pages.
    m.addPart(1, ChildKind::TimeTemp);
    m.addPart(1, ChildKind::LineText);
    m.addPart(1, ChildKind::Area);
    ProgramEntry* e = m.node(1).graphicEntry();
    e->timeTemp->fixedText = QStringLiteral("北京");
    e->timeTemp->alignment = 2;
    e->lineText->text = QStringLiteral("欢迎光临\r\nWelcome");
    e->lineText->bold = 1;
    AreaPage page;
    // The page and the entry in pictures share this name, which ties the two together; both have
    // to be added.
    page.name = e->area->newPictureName();
    page.source = makeAreaSource(ContentKind::Picture, 0, 1);
    page.y = 16;
    page.width = 128;
    page.height = 32;
    page.image = filledImage(128, 32, qRgb(0, 255, 0));
    e->area->appendPage(page);
    e->area->pictures.push_back({page.name});

    const uint64_t k = *m.addPageSet(2);
    auto kset = m.node(2).pageSetOf(k);
    StripPage kpic;
    kpic.kind = uint16_t(StripPageKind::PicturePage);
    kpic.hasImage = 1;
    kpic.effect = 6;
    // The last argument is the colour mode and agrees with this screen's row in the table; the
    // size on the next line is computed from the same three numbers.
    kpic.imageData = PackedStripImage::packKv1300(filledImage(64, 16, qRgb(255, 255, 0)), 64, 16, 1);
    kpic.imageSize = PackedStripImage::kv1300ImageSize(64, 16, 1);
    kset->addPictureRecord(kpic);
    kset->regeneratePages();

    m.addPart(3, ChildKind::LineText);
    // Deleting the only part leaves a program entry with an empty mask, which is not the same as
    // having no entry. The round trip must keep that difference.
    m.deleteChild(m.node(3).children.front().id);
}

} // namespace

TEST(ProjectFile, OneScreenWithoutPageSetsIs24Bytes)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{0, 128, 16, 0}}));
    // Six little-endian 32-bit numbers make the 24 bytes: one screen, model 0, width 128 (0x80),
    // height 16 (0x10), colour mode 0 and no page sets.
    EXPECT_EQ(encodeProject(m), QByteArray::fromHex("01000000" "00000000" "80000000" "10000000" "00000000" "00000000"));
}

TEST(ProjectFile, GraphicTextSections)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{2, 128, 64}, {2, 128, 64}}));
    // The line is added before the time part, yet the expected bytes hold the time part first: the
    // order in the file is fixed and does not follow the order of adding.
    m.addPart(1, ChildKind::LineText);
    m.addPart(1, ChildKind::TimeTemp);
    const ProgramEntry* e = m.node(1).graphicEntry();
    Bytes want;
    // After the screen count of 2, the first screen is just its model and zero entries. The second
    // has one entry, whose mask 0x103 joins 0x100 for the time part and 0x003 for the line.
    want.i32(2).i32(2).i32(0);
    want.i32(2).i32(1).i32(0x103).raw(recordOf(*e->timeTemp)).raw(recordOf(*e->lineText));
    EXPECT_EQ(encodeProject(m), want.b);
}

TEST(ProjectFile, EveryKindOfRecordRoundTripsByteForByte)
{
    ProgramModel m;
    fillEverything(m);
    const QByteArray first = encodeProject(m);

    ProgramModel loaded;
    loaded.syncWithTable(makeTable({{1, 64, 32}, {2, 128, 64}, {3, 64, 16, 1}, {2, 64, 32}}));
    const ProjectLoad load = decodeProjectInto(loaded, first);
    ASSERT_TRUE(load.ok()) << load.message.toStdString();
    EXPECT_EQ(load.screensLoaded, 4);
    // Comparing a second encoding covers every stored field at once. The checks after it make sure
    // that the content reached the objects too.
    EXPECT_EQ(encodeProject(loaded), first);
    EXPECT_EQ(loaded.node(0).children.size(), 2u);
    EXPECT_EQ(loaded.node(1).children.size(), 3u);
    EXPECT_EQ(loaded.node(1).graphicEntry()->lineText->text, QStringLiteral("欢迎光临\r\nWelcome"));
    EXPECT_EQ(loaded.node(1).graphicEntry()->area->pages.at(0).image.pixel(3, 3), qRgb(0, 255, 0));
    ASSERT_NE(loaded.node(3).graphicEntry(), nullptr); // an entry with no parts, as saved
    EXPECT_EQ(loaded.node(3).graphicEntry()->partMask.value, 0u);
}

// A screen whose entry the rules refuse keeps its section as stored: nothing of it is put
// on the screen or edited, a save writes it back byte for byte, and correcting the entry
// to the model the section was saved for brings the program back.
TEST(ProjectFile, AnInvalidEntryKeepsItsSectionUntilCorrected)
{
    ProgramModel m;
    fillEverything(m);
    const QByteArray bytes = encodeProject(m);
    const ScreenTable sound = makeTable({{1, 64, 32}, {2, 128, 64}, {3, 64, 16, 1}, {2, 64, 32}});
    // Each change breaks one value of an otherwise sound entry. Captureless lambdas convert to the
    // plain function pointers held here.
    const std::pair<const char*, void (*)(ScreenConfig&)> spoils[] = {
        {"width 100000", [](ScreenConfig& c) { c.width = 100000; }},
        {"model 9", [](ScreenConfig& c) { c.model = 9; }},
        {"port 0", [](ScreenConfig& c) { c.comPort = 0; }},
    };
    // Four screens times three changes gives twelve runs, so graphic-text sections are kept as
    // well as page sets.
    for (int e = 0; e < 4; ++e) {
        for (const auto& [what, spoil] : spoils) {
            SCOPED_TRACE(testing::Message() << "screen " << e + 1 << ", " << what);
            ScreenTable spoiled = sound;
            spoil(spoiled.at(e));
            ProgramModel loaded;
            loaded.syncWithTable(spoiled);
            const ProjectLoad load = decodeProjectInto(loaded, bytes);
            ASSERT_TRUE(load.ok()) << load.message.toStdString();
            // A kept section still counts as loaded: the file is sound, only the table entry is
            // not.
            EXPECT_EQ(load.screensLoaded, 4);
            ASSERT_NE(loaded.node(e).kept, nullptr);
            EXPECT_TRUE(loaded.node(e).children.empty());
            EXPECT_TRUE(loaded.node(e).programs.empty());
            EXPECT_TRUE(loaded.editRefusal(e).startsWith(QStringLiteral("第%1项").arg(e + 1))) << loaded.editRefusal(e).toStdString();
            EXPECT_FALSE(loaded.addPageSet(e));
            EXPECT_FALSE(loaded.addPart(e, ChildKind::LineText));
            // The section must go back unaltered even though the screen shows no children.
            EXPECT_EQ(encodeProject(loaded), bytes) << "written back as read";

            // The file is not read again: syncing with the sound table is enough to turn the kept
            // section back into a program.
            loaded.syncWithTable(sound);
            EXPECT_EQ(loaded.node(e).kept, nullptr);
            EXPECT_EQ(loaded.node(e).children.size(), m.node(e).children.size()) << "the program is back";
            EXPECT_EQ(encodeProject(loaded), bytes);
        }
    }

    // Corrected to another model: the screen starts empty, as after any model change.
    ScreenTable spoiled = sound;
    spoiled.at(0).model = 9;
    ProgramModel loaded;
    loaded.syncWithTable(spoiled);
    ASSERT_TRUE(decodeProjectInto(loaded, bytes).ok());
    // Cleared here so that the flag checked below can only come from the sync that drops the kept
    // section.
    loaded.setModified(false);
    ScreenTable other = sound;
    other.at(0).model = 0;
    other.at(0).height = 16;
    loaded.syncWithTable(other);
    EXPECT_EQ(loaded.node(0).kept, nullptr);
    EXPECT_TRUE(loaded.node(0).children.empty());
    EXPECT_TRUE(loaded.isModified());

    // A section whose own model is unknown cannot be measured: damage from there on.
    QByteArray unknown = bytes;
    // Bytes 0 to 3 hold the screen count, so bytes 4 to 7 are the model of the first section.
    unknown.replace(4, 4, Bytes().i32(7).b);
    ProgramModel damaged;
    damaged.syncWithTable(spoiled);
    const ProjectLoad load = decodeProjectInto(damaged, unknown);
    EXPECT_EQ(load.outcome, ProjectLoad::Outcome::Damaged);
    EXPECT_TRUE(load.message.contains(QStringLiteral("型号7"))) << load.message.toStdString();
}

TEST(ProjectFile, ExtraSectionsIgnoredMissingOnesStayEmpty)
{
    ProgramModel three;
    three.syncWithTable(makeTable({{0}, {0}, {1, 128, 32}}));
    for (int i = 0; i < 3; ++i)
        three.addPageSet(i);
    const QByteArray threeBytes = encodeProject(three);

    ProgramModel two;
    two.syncWithTable(makeTable({{0}, {0}}));
    // The table is shorter than the file: the third section is passed over without an error, and
    // the result reports 2 loaded of 3 stored.
    ProjectLoad l = decodeProjectInto(two, threeBytes);
    EXPECT_TRUE(l.ok()) << l.message.toStdString();
    EXPECT_EQ(l.screensLoaded, 2);
    EXPECT_EQ(l.screensInFile, 3);
    EXPECT_EQ(two.node(0).children.size(), 1u);
    EXPECT_EQ(two.node(1).children.size(), 1u);

    ProgramModel one;
    one.syncWithTable(makeTable({{0}}));
    one.addPageSet(0);
    ProgramModel wide;
    wide.syncWithTable(makeTable({{0}, {0}, {2, 64, 64}}));
    // These two screens get content before the load, to show that screens the file does not reach
    // are emptied and do not keep what they had.
    wide.addPageSet(1);
    wide.addPart(2, ChildKind::Area);
    l = decodeProjectInto(wide, encodeProject(one));
    EXPECT_TRUE(l.ok());
    EXPECT_EQ(wide.node(0).children.size(), 1u);
    EXPECT_TRUE(wide.node(1).children.empty());
    EXPECT_TRUE(wide.node(2).children.empty());
}

TEST(ProjectFile, StoredPageSetSizeIsUsed)
{
    ProgramModel saved;
    saved.syncWithTable(makeTable({{1, 64, 32, 1}}));
    saved.addPageSet(0);
    ProgramModel loaded;
    // The table differs from the saved set in width, height and colour mode, so each check below
    // tells which side won. Only the model has to agree.
    loaded.syncWithTable(makeTable({{1, 256, 16, 0}}));
    ASSERT_TRUE(decodeProjectInto(loaded, encodeProject(saved)).ok());
    const StripPageSet* set = loaded.node(0).pageSets().at(0);
    EXPECT_EQ(set->width, 64);
    EXPECT_EQ(set->height, 32);
    EXPECT_TRUE(set->tall);
    EXPECT_EQ(set->colorMode, 1);
}

TEST(ProjectFile, ModelMismatchStopsAtThatScreen)
{
    ProgramModel saved;
    saved.syncWithTable(makeTable({{0}, {1}, {0}}));
    for (int i = 0; i < 3; ++i)
        saved.addPageSet(i);
    ProgramModel loaded;
    // Only the second model differs, 1 in the file against 3 here. The third screen would match,
    // but it stays empty because reading ends at the mismatch.
    loaded.syncWithTable(makeTable({{0}, {3}, {0}}));
    const ProjectLoad l = decodeProjectInto(loaded, encodeProject(saved));
    EXPECT_EQ(l.outcome, ProjectLoad::Outcome::ModelMismatch);
    EXPECT_EQ(l.message, QStringLiteral("2号显示屏的节目和控制卡的型号不一致,请重新编辑!"));
    EXPECT_EQ(loaded.node(0).children.size(), 1u);
    EXPECT_TRUE(loaded.node(1).children.empty());
    EXPECT_TRUE(loaded.node(2).children.empty());
}

TEST(ProjectFile, EveryTruncationIsDamageNamingTheScreen)
{
    ProgramModel m;
    fillEverything(m);
    const QByteArray full = encodeProject(m);
    // Every length below 2000 is tried, where the counts and small records of the first sections
    // are, then every 53rd to keep the run short.
    for (qsizetype n = 0; n < full.size(); n += (n < 2000 ? 1 : 53)) {
        ProgramModel loaded;
        loaded.syncWithTable(makeTable({{1, 64, 32}, {2, 128, 64}, {3, 64, 16, 1}, {2, 64, 32}}));
        const ProjectLoad l = decodeProjectInto(loaded, full.left(n));
        ASSERT_EQ(l.outcome, ProjectLoad::Outcome::Damaged) << n;
        EXPECT_TRUE(l.message.startsWith(QStringLiteral("项目文件已损坏"))) << n;
        // Screens before the broken one are whole; the broken one and later ones are empty.
        for (int s = l.screensLoaded; s < loaded.size(); ++s)
            EXPECT_TRUE(loaded.node(s).children.empty()) << n << " screen " << s;
        // With fewer than 4 bytes not even the screen count is complete, so there is no screen to
        // name.
        if (l.screensLoaded < 4 && n >= 4) {
            EXPECT_TRUE(l.message.contains(QStringLiteral("第%1号显示屏部分").arg(l.screensLoaded + 1)))
                << l.message.toStdString();
        }
    }
}

// A countdown target year the card cannot hold, in a file from elsewhere: the load says so
// and the screen stays empty, instead of sending the year cut to a byte.
TEST(ProjectFile, CountdownYearOutsideWhatTheCardHoldsIsRefusedOnLoad)
{
    // The years that load are 0 to 255, or 1980 to 2235. A stored 300 means 2280; cut to a byte it
    // would be 44, which is 2024.
    const struct {
        int32_t storedYear; // years since 1980, as the file keeps it
        int32_t enabled, countdown;
        bool loads;
    } cases[] = {
        {0, 1, 1, true},     {255, 1, 1, true},    {-1, 1, 1, false},  {256, 1, 1, false},
        {300, 1, 1, false},  {std::numeric_limits<int32_t>::min(), 1, 1, false},
        // Not sent: a time/date window, or one switched off, keeps what it holds.
        {300, 1, 0, true},   {300, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedYear);
        ProgramModel saved;
        saved.syncWithTable(makeTable({{0}, {3, 64, 16}}));
        // The first screen gets a set so that the refused cases can show that it survives the
        // failure of the second.
        saved.addPageSet(0);
        const uint64_t id = *saved.addPageSet(1);
        auto set = saved.node(1).pageSetOf(id);
        TimeWindowSettings t = set->time;
        t.countdown = 1;
        t.showDays = 1;
        setCountdownTarget(t, QDate(2030, 6, 15), QTime(8, 9, 10));
        // The set first takes a valid countdown through the normal route. The fields are then
        // overwritten directly, since the values under test are meant to come from outside that
        // route.
        ASSERT_TRUE(applyTimeWindow(*set, t).ok);
        // What another program might have stored.
        set->time.targetYear = c.storedYear;
        set->time.enabled = c.enabled;
        set->time.countdown = c.countdown;
        set->regeneratePages();
        const QByteArray bytes = encodeProject(saved);

        ProgramModel loaded;
        loaded.syncWithTable(makeTable({{0}, {3, 64, 16}}));
        const ProjectLoad l = decodeProjectInto(loaded, bytes);
        if (c.loads) {
            ASSERT_TRUE(l.ok()) << l.message.toStdString();
            // For a window that is off or not a countdown, even 300 must come back as stored;
            // correcting it would change the file on the next save.
            EXPECT_EQ(loaded.node(1).pageSets().at(0)->time.targetYear, c.storedYear);
            EXPECT_EQ(encodeProject(loaded), bytes);
            continue;
        }
        EXPECT_EQ(l.outcome, ProjectLoad::Outcome::Damaged);
        EXPECT_EQ(l.screensLoaded, 1);
        EXPECT_TRUE(l.message.contains(QStringLiteral("第2号显示屏部分"))) << l.message.toStdString();
        // The message gives the calendar year, not the stored offset: -1 appears as 1979 and 256
        // as 2236.
        EXPECT_TRUE(l.message.contains(QString::number(qint64(1980) + c.storedYear))) << l.message.toStdString();
        EXPECT_EQ(loaded.node(0).children.size(), 1u);
        EXPECT_TRUE(loaded.node(1).children.empty());
    }
}

TEST(ProjectFile, HostileCountsAreRefusedQuickly)
{
    const struct {
        const char* name;
        QByteArray bytes;
        // The number of whole sections before the bad value: 0 when the first section or the
        // screen count is at fault, 1 when it sits in the second.
        int screensLoaded;
    } cases[] = {
        {"screen count negative", Bytes().i32(-1).b, 0},
        {"page sets two billion", Bytes().i32(1).i32(0).i32(128).i32(16).i32(0).i32(2000000000).b, 0},
        {"page sets negative", Bytes().i32(1).i32(0).i32(128).i32(16).i32(0).i32(-7).b, 0},
        {"stored width absurd", Bytes().i32(1).i32(0).i32(2000000000).i32(16).i32(0).i32(0).b, 0},
        {"stored height zero", Bytes().i32(1).i32(0).i32(128).i32(0).i32(0).i32(0).b, 0},
        {"area page count", Bytes().i32(2).i32(0).i32(128).i32(16).i32(0).i32(0).i32(2).i32(1).i32(0x20).i32(2000000000).b, 1},
        {"line text length", Bytes().i32(2).i32(0).i32(128).i32(16).i32(0).i32(0).i32(2).i32(1).i32(0x3).i32(0).i32(0).i32(0).i32(0)
                                 .raw(QByteArray::fromHex("FFFFFFFFFFFF7F")).b, 1},
    };
    for (const auto& c : cases) {
        ProgramModel m;
        // The models agree with those in the bytes, so a refusal must come from the counts and
        // sizes and not from a model mismatch.
        m.syncWithTable(makeTable({{0}, {2, 128, 64}}));
        const ProjectLoad l = decodeProjectInto(m, c.bytes);
        EXPECT_EQ(l.outcome, ProjectLoad::Outcome::Damaged) << c.name;
        EXPECT_EQ(l.screensLoaded, c.screensLoaded) << c.name;
        EXPECT_FALSE(l.message.isEmpty()) << c.name;
    }
}

TEST(ProjectFile, RandomBytesNeverCrash)
{
    // The fixed seed makes every run use the same bytes, so a failing round can be repeated.
    QRandomGenerator rng(12345);
    ProgramModel good;
    fillEverything(good);
    const QByteArray base = encodeProject(good);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = base;
        // bounded(8) gives 0 to 7, so 1 to 8 bytes are overwritten, possibly twice at one place or
        // with the value already there.
        const int flips = 1 + int(rng.bounded(8));
        for (int i = 0; i < flips; ++i)
            bytes[int(rng.bounded(uint32_t(bytes.size())))] = char(rng.bounded(256));
        // Every third round drops the altered project for 0 to 599 wholly random bytes. The other
        // rounds stay close to a valid file and so get deeper into the decoder.
        if (round % 3 == 0) {
            bytes.resize(int(rng.bounded(600)));
            for (char& c : bytes)
                c = char(rng.bounded(256));
        }
        ProgramModel m;
        m.syncWithTable(makeTable({{1, 64, 32}, {2, 128, 64}, {3, 64, 16, 1}, {2, 64, 32}}));
        const ProjectLoad l = decodeProjectInto(m, bytes);
        // Success is allowed, since a changed byte may still be a legal value. A failure must come
        // with a message.
        if (!l.ok()) {
            EXPECT_FALSE(l.message.isEmpty());
        }
    }
}

TEST(ProjectFile, ExtensionRule)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/p/a", "/p/a.kvl"},           {"/p/a.kvl", "/p/a.kvl"}, {"/p/a.kvl.bak", "/p/a.kvl.bak"},
                 {"/p/x.kvlz", "/p/x.kvlz"},     {"/p/a.KVL", "/p/a.KVL.kvl"}};
    for (const auto& c : cases)
        EXPECT_EQ(withProjectExtension(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

TEST(ProjectDocument, SaveOpenNewAndTheModifiedFlag)
{
    QTemporaryDir dir;
    ProgramModel m;
    fillEverything(m);
    // The document works on this very model and takes no copy: changes made through m below show
    // up in what it saves and in its flag.
    ProjectDocument doc(m);
    EXPECT_TRUE(doc.isModified());
    EXPECT_FALSE(doc.save().ok); // no path yet
    ASSERT_TRUE(doc.saveAs(dir.filePath(QStringLiteral("show"))).ok);
    EXPECT_EQ(doc.path(), dir.filePath(QStringLiteral("show.kvl")));
    EXPECT_FALSE(doc.isModified());
    QFile f(doc.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), encodeProject(m));
    f.close();

    doc.newProject();
    EXPECT_TRUE(doc.path().isEmpty());
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(m.node(0).children.empty());

    ProjectLoad l = doc.open(dir.filePath(QStringLiteral("show.kvl")));
    ASSERT_TRUE(l.ok()) << l.message.toStdString();
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(m.node(0).children.size(), 2u);
    m.node(1).graphicEntry()->lineText->bold = 0;
    // Writing to a field directly tells no one, so the caller has to raise the flag itself.
    m.markModified();
    EXPECT_TRUE(doc.isModified());
    // No name is needed now, because open() made the file the document's path.
    EXPECT_TRUE(doc.save().ok);
    EXPECT_FALSE(doc.isModified());
}

TEST(ProjectDocument, FailuresKeepWhatWasThere)
{
    QTemporaryDir dir;
    ProgramModel m;
    m.syncWithTable(makeTable({{0}}));
    m.addPageSet(0);
    ProjectDocument doc(m);
    ASSERT_TRUE(doc.saveAs(dir.filePath(QStringLiteral("a.kvl"))).ok);

    // A file that cannot be opened changes nothing.
    ProjectLoad l = doc.open(dir.filePath(QStringLiteral("missing.kvl")));
    EXPECT_EQ(l.outcome, ProjectLoad::Outcome::Unreadable);
    EXPECT_FALSE(l.message.isEmpty());
    // Both the path and the content stay, so a failed open leaves the user in the project they
    // had.
    EXPECT_EQ(doc.path(), dir.filePath(QStringLiteral("a.kvl")));
    EXPECT_EQ(m.node(0).children.size(), 1u);

    // A damaged file is not made the path, so Save cannot overwrite it.
    const QString broken = dir.filePath(QStringLiteral("broken.kvl"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The section breaks off after its width: one screen, model 0, width 128, and then no
        // height.
        f.write(Bytes().i32(1).i32(0).i32(128).b);
    }
    l = doc.open(broken);
    EXPECT_EQ(l.outcome, ProjectLoad::Outcome::Damaged);
    EXPECT_TRUE(doc.path().isEmpty());
    // The document counts as modified, so what is left in the model is not taken for a saved
    // project.
    EXPECT_TRUE(doc.isModified());

    // A directory that does not exist cannot take the file.
    const Status s = doc.saveAs(dir.filePath(QStringLiteral("no/such/dir/x.kvl")));
    // saveAs does not create missing directories; it returns a failed Status with a message for
    // the user.
    EXPECT_FALSE(s.ok);
    // The stored text first, then why, in Chinese.
    EXPECT_TRUE(s.message.startsWith(QStringLiteral("Unable to Create file\n"))) << s.message.toStdString();
    EXPECT_TRUE(s.message.contains(QStringLiteral("文件夹不存在"))) << s.message.toStdString();
}
