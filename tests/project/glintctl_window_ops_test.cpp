// The window's tree and panel operations that glintctl offers as verbs: deleting a page, a
// page set or a part, adding a part, setting every page, editing an area text, save as.
#include "ProjectFixtures.h"
#include "area/AreaEditing.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// exit is the program's own exit code, or -1 after a crash, so that a crash can never pass for the
// 0 or the 2 the tests expect.
struct CtlResult {
    int exit = -1;
    QString out, err;
};

// Screens: 1 KV1200-1 64 × 16 (its text pages are kept in the file as they are), 2 KV1200-3
// 128 × 64, 3 KV1300-I 64 × 16 (its text pages are made from the set's document on reading).
class WindowOps : public ::testing::Test {
protected:
    // Each test gets its own directory with a settings file for the three screens and a fresh
    // project p.kvl. The settings must be written first, since every ctl call, the one for
    // "project new" included, passes them to the program.
    void SetUp() override
    {
        // Skipping inside SetUp also keeps the test body from running, so a build without the tool
        // reports skipped tests and no failures.
        if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
            GTEST_SKIP() << "glintctl is not built";
        ASSERT_TRUE(dir_.isValid());
        // The same table goes to glintctl through the settings file and to load() directly. If the
        // two differed, the project would be decoded against other screens than it was written
        // for.
        table_ = makeTable({{0, 64, 16, 1}, {2, 128, 64, 1}, {3, 64, 16, 1}});
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        ASSERT_TRUE(SettingsFile::save(table_, settings_).ok);
        file_ = dir_.filePath(QStringLiteral("p.kvl"));
        ok({"project", "new", file_});
    }
    // Runs glintctl to its end and checks nothing itself, so that tests of refusals can look at
    // the exit code and the message. The default locale yields the Simplified messages; the last
    // test passes zh_TW.
    CtlResult ctl(QStringList args, const QString& locale = QStringLiteral("C.UTF-8"))
    {
        QProcess p;
        // setProcessEnvironment replaces the whole environment, so the changes are made on a copy
        // of the current one. XDG_CONFIG_HOME points into the temporary directory to keep the
        // user's own configuration out of the test, and LC_ALL overrides the other locale
        // variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env.insert(QStringLiteral("LC_ALL"), locale);
        p.setProcessEnvironment(env);
        // The path is prepended before its option, so the final order is --settings, the path,
        // then the verb.
        args.prepend(settings_);
        args.prepend(QStringLiteral("--settings"));
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // For steps that must succeed. ASSERT_EQ leaves only this helper: after a failure the test
    // counts as failed, but its body runs on.
    void ok(const QStringList& args)
    {
        const CtlResult r = ctl(args);
        ASSERT_EQ(r.exit, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
    // A file that cannot be opened gives an empty array, which load() then reports as a failed
    // decode.
    QByteArray bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The project as the program reads it.
    void load(ProgramModel& model, const QString& path = {}) const
    {
        // The model needs its screens before decoding, because the stored sections are matched to
        // them by position and model.
        model.syncWithTable(table_);
        const ProjectLoad l = decodeProjectInto(model, bytes(path.isEmpty() ? file_ : path));
        ASSERT_TRUE(l.ok()) << l.message.toStdString();
    }
    // Page set 1 with text pages (font mode) followed by its time pages.
    void stripWithTextAndTime()
    {
        ok({"strip", "add-set", file_, "--screen", "1"});
        // The doubled backslash passes the two characters \n to the program, not a line break;
        // turning them into one is left to glintctl.
        ok({"strip", "add-text", file_, "--screen", "1", "--set", "1", "--mode", "font", "--text", "AB\\nCD"});
        ok({"strip", "add-time", file_, "--screen", "1", "--set", "1", "--fields", "H,M"});
    }

    QTemporaryDir dir_;
    ScreenTable table_;
    QString settings_, file_;
};

int countKind(const StripPageSet& set, StripPageKind kind)
{
    return int(std::count_if(set.pages().begin(), set.pages().end(), [&](const StripPage& p) { return p.pageKind() == kind; }));
}

} // namespace

// The time pages of a set go as a group: deleting one takes them all and clears time.enabled,
// while the text pages stay. The second half covers a single text page, page numbers out of range,
// and the KV1300-I screen.
TEST_F(WindowOps, DeletingATimePageTakesEveryTimePageAndSwitchesTheWindowOff)
{
    stripWithTextAndTime();
    int texts = 0, times = 0;
    {
        // glintctl changes the file in another process, so a loaded model goes stale with the next
        // command. Each stage therefore reads the file into a new ProgramModel.
        ProgramModel m;
        load(m);
        const StripPageSet& set = *m.node(0).pageSets().at(0);
        texts = countKind(set, StripPageKind::FontTextPage);
        times = countKind(set, StripPageKind::TimePage);
        ASSERT_GE(texts, 1);
        ASSERT_GE(times, 1);
        ASSERT_EQ(set.time.enabled, 1);
    }
    // Pages are numbered from 1 on the command line: with one text page, texts is 1 and the first
    // time page is number 2.
    const int firstTime = texts + 1; // the time pages follow the text pages
    ok({"strip", "delete", file_, "--screen", "1", "--set", "1", "--page", QString::number(firstTime)});
    {
        ProgramModel m;
        load(m);
        const StripPageSet& set = *m.node(0).pageSets().at(0);
        EXPECT_EQ(countKind(set, StripPageKind::TimePage), 0);
        EXPECT_EQ(countKind(set, StripPageKind::FontTextPage), texts);
        EXPECT_EQ(set.time.enabled, 0);
    }
    // A text page goes alone; a page that is not there is refused with the file untouched.
    ok({"strip", "delete", file_, "--screen", "1", "--set", "1", "--page", "1"});
    // Taken after the successful deletion, so the later comparison covers the two refused calls
    // alone.
    const QByteArray before = bytes(file_);
    // 0 lies just below the first valid number and 99 far beyond the last; both get the message
    // that numbering starts at 1.
    for (const char* page : {"0", "99"}) {
        const CtlResult r = ctl({"strip", "delete", file_, "--screen", "1", "--set", "1", "--page", page});
        EXPECT_EQ(r.exit, 2) << page;
        EXPECT_TRUE(r.err.contains(QStringLiteral("从 1 起编号"))) << r.err.toStdString();
    }
    EXPECT_EQ(bytes(file_), before);
    ProgramModel m;
    load(m);
    EXPECT_EQ(countKind(*m.node(0).pageSets().at(0), StripPageKind::FontTextPage), texts - 1);

    // A KV1300-I text page would be made again from the document at the next reading: refused.
    ok({"strip", "add-set", file_, "--screen", "3"});
    ok({"strip", "add-text", file_, "--screen", "3", "--set", "1", "--mode", "font", "--text", "AB"});
    const QByteArray kv13 = bytes(file_);
    const CtlResult r = ctl({"strip", "delete", file_, "--screen", "3", "--set", "1", "--page", "1"});
    EXPECT_EQ(r.exit, 2);
    // The refusal names the command that does change such text.
    EXPECT_TRUE(r.err.contains(QStringLiteral("strip add-text"))) << r.err.toStdString();
    EXPECT_EQ(bytes(file_), kv13);
}

TEST_F(WindowOps, SetAllChangesEveryPageOfTheSetOnly)
{
    stripWithTextAndTime();
    ok({"strip", "add-set", file_, "--screen", "1"});
    // The second set is the control: it must come through the --all on set 1 unchanged.
    ok({"strip", "add-text", file_, "--screen", "1", "--set", "2", "--mode", "font", "--text", "Z"});
    ok({"strip", "set", file_, "--screen", "1", "--set", "1", "--all", "--effect", "4", "--speed", "9", "--dwell", "33"});
    ProgramModel m;
    load(m);
    const auto sets = m.node(0).pageSets();
    // With fewer than two pages the loop could not tell --all from a change to one page.
    ASSERT_GE(sets[0]->pages().size(), 2u);
    for (const StripPage& p : sets[0]->pages()) {
        // Effects count from 1 on the strip command line and from 0 in the page, so --effect 4 is
        // stored as 3. Speed and dwell are stored as given.
        EXPECT_EQ(p.effect, 3);
        EXPECT_EQ(p.speed, 9);
        EXPECT_EQ(p.dwell, 33);
    }
    ASSERT_FALSE(sets[1]->pages().empty());
    EXPECT_NE(sets[1]->pages()[0].dwell, 33) << "the other set keeps its pages";
    // --all and --page contradict each other, so the command is refused and neither wins silently.
    EXPECT_EQ(ctl({"strip", "set", file_, "--screen", "1", "--set", "1", "--all", "--page", "1", "--speed", "1"}).exit, 2);
}

TEST_F(WindowOps, DeletingAPageSetKeepsTheOthersInOrder)
{
    const char* texts[] = {"ONE", "TWO", "THREE"};
    for (int n = 1; n <= 3; ++n) {
        ok({"strip", "add-set", file_, "--screen", "1"});
        // A new set goes to the end, so the n-th one added is also number n; the array index is
        // one less.
        ok({"strip", "add-text", file_, "--screen", "1", "--set", QString::number(n), "--mode", "font", "--text", texts[n - 1]});
    }
    // The text of the first page serves as the identity of a set, since set numbers shift when one
    // is deleted.
    auto content = [](const StripPageSet* set) { return stripPageText(set->pages().at(0), set->isKv1300()); };
    QString first, third;
    {
        ProgramModel m;
        load(m);
        const auto sets = m.node(0).pageSets();
        ASSERT_EQ(sets.size(), 3u);
        first = content(sets[0]), third = content(sets[2]);
        // If the texts read the same, the comparisons after the deletion could not show which set
        // had gone.
        ASSERT_NE(first, third);
        ASSERT_NE(content(sets[1]), first);
    }
    ok({"strip", "delete-set", file_, "--screen", "1", "--set", "2"});
    ProgramModel m;
    load(m);
    const auto sets = m.node(0).pageSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(content(sets[0]), first);
    EXPECT_EQ(content(sets[1]), third);
    // The numbers close up after a deletion: the old set 3 is now set 2, and 3 is out of range.
    EXPECT_EQ(ctl({"strip", "delete-set", file_, "--screen", "1", "--set", "3"}).exit, 2);
    EXPECT_EQ(ctl({"strip", "delete-set", file_, "--screen", "2", "--set", "1"}).exit, 2) << "a graphic-text screen has parts";
}

TEST_F(WindowOps, PartsComeAndGoAndTheAreaIsNotEmptiedWithoutForce)
{
    ok({"part", "add", file_, "--screen", "2", "--kind", "area"});
    ok({"area", "add-text", file_, "--screen", "2", "--text", "欢迎"});
    const QByteArray before = bytes(file_);
    // A line would shrink the area: its pages would go, so the user has to say so.
    CtlResult r = ctl({"part", "add", file_, "--screen", "2", "--kind", "line"});
    EXPECT_EQ(r.exit, 2);
    // The message counts what would be lost, here one text, and the next check wants it to name
    // the option that goes ahead anyway.
    EXPECT_TRUE(r.err.contains(QStringLiteral("1段文本"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--force"))) << r.err.toStdString();
    EXPECT_EQ(bytes(file_), before);
    ok({"part", "add", file_, "--screen", "2", "--kind", "line", "--force"});
    ok({"part", "add", file_, "--screen", "2", "--kind", "timetemp"});
    {
        ProgramModel m;
        load(m);
        const ProgramEntry* e = m.node(1).graphicEntry();
        ASSERT_NE(e, nullptr);
        // The mask joins the bits of the three parts: 0x003 for the line, 0x020 for the area and
        // 0x100 for the time and temperature part.
        EXPECT_EQ(e->partMask.value, 0x123u);
        // --force costs the area its content, not its place: the part is still there, but empty.
        EXPECT_TRUE(e->area->isEmpty());
    }
    // Adding what is there changes nothing; deleting takes the part's bits out.
    r = ctl({"part", "add", file_, "--screen", "2", "--kind", "line"});
    EXPECT_EQ(r.exit, 0);
    ok({"part", "delete", file_, "--screen", "2", "--kind", "line"});
    ok({"part", "delete", file_, "--screen", "2", "--kind", "area"});
    {
        ProgramModel m;
        load(m);
        // 0x123 without the line's 0x003 and the area's 0x020 leaves 0x100.
        EXPECT_EQ(m.node(1).graphicEntry()->partMask.value, 0x100u);
    }
    // The last two rows are a kind that "part add" does not accept and a call with no kind at all.
    const QStringList refused[] = {
        {"part", "delete", file_, "--screen", "2", "--kind", "area"},     // not there
        {"part", "add", file_, "--screen", "1", "--kind", "area"},        // a strip screen
        {"part", "add", file_, "--screen", "2", "--kind", "table"},
        {"part", "add", file_, "--screen", "2"},
    };
    for (const QStringList& args : refused)
        EXPECT_EQ(ctl(args).exit, 2) << args.join(' ').toStdString();
}

TEST_F(WindowOps, EditTextRemakesItsPagesAtTheEndAndKeepsItsStyle)
{
    // Background, spacing and dwell are given here so that the edit has values to keep or replace;
    // the edit below names only the spacing.
    ok({"area", "add-text", file_, "--screen", "2", "--text", "甲", "--background", "2", "--spacing", "3", "--dwell", "44"});
    ok({"area", "add-text", file_, "--screen", "2", "--text", "乙"});
    ok({"area", "edit-text", file_, "--screen", "2", "--item", "1", "--text", "丙丁", "--spacing", "5"});
    ProgramModel m;
    load(m);
    const AreaContent& a = *m.node(1).graphicEntry()->area;
    ASSERT_EQ(a.texts.size(), 2u);
    // The edited text keeps its index and its name in texts; only its pages move.
    EXPECT_EQ(a.texts[0].name, QStringLiteral("文本1"));
    EXPECT_EQ(a.texts[0].style.background, 2) << "kept";
    EXPECT_EQ(a.texts[0].style.lineSpacing, 5) << "given";
    ASSERT_GE(a.pages.size(), 2u);
    // The second text's page now plays first; the edited text's pages follow it and keep
    // the attributes its old pages had.
    EXPECT_EQ(listedPages(a, AreaSelection::text(2)).front(), 0);
    // listedPages gives positions in a.pages, so the result can index that list directly.
    // AreaSelection::text counts from 1, so text(1) is a.texts[0].
    const int edited = listedPages(a, AreaSelection::text(1)).front();
    EXPECT_GE(edited, 1);
    EXPECT_EQ(a.pages[size_t(edited)].dwell, 44);
    // An empty text removes the item.
    ok({"area", "edit-text", file_, "--screen", "2", "--item", "2", "--text", ""});
    ProgramModel after;
    load(after);
    EXPECT_EQ(after.node(1).graphicEntry()->area->texts.size(), 1u);
    // Only one text is left, so item 2 is refused; edit-text does not create a missing item.
    EXPECT_EQ(ctl({"area", "edit-text", file_, "--screen", "2", "--item", "2", "--text", "x"}).exit, 2);
}

TEST_F(WindowOps, SaveAsWritesTheSameProjectUnderTheNewName)
{
    stripWithTextAndTime();
    // The name is given without an extension on purpose; the file must appear as copy.kvl.
    ok({"project", "save-as", file_, dir_.filePath(QStringLiteral("copy"))});
    const QString copy = dir_.filePath(QStringLiteral("copy.kvl"));
    ASSERT_TRUE(QFileInfo::exists(copy)) << "the window's extension is added";
    EXPECT_EQ(bytes(copy), bytes(file_));
    // Here the name already ends in .kvl, so it means the file just written, and without --force
    // it must not be overwritten.
    const CtlResult r = ctl({"project", "save-as", file_, copy});
    EXPECT_EQ(r.exit, 2) << "an existing file is kept";
    EXPECT_TRUE(r.err.contains(QStringLiteral("--force"))) << r.err.toStdString();
    ok({"project", "save-as", file_, copy, "--force"});
}

TEST_F(WindowOps, TheSingleLinesEffectAndDwellAreSet)
{
    ok({"line", "set", file_, "--screen", "2", "--text", "通知", "--effect", "1", "--dwell", "55"});
    ProgramModel m;
    load(m);
    // No "part add" ran before, so "line set" alone has to bring the line part into being.
    const LineTextPart& l = *m.node(1).graphicEntry()->lineText;
    // Unlike the strip's, the line's effect is stored as given: 1 stays 1. The value 2 is refused
    // below.
    EXPECT_EQ(l.effect, 1);
    EXPECT_EQ(l.dwell, 55);
    EXPECT_EQ(ctl({"line", "set", file_, "--screen", "2", "--text", "x", "--effect", "2"}).exit, 2);
}

// A text file as Linux writes it (echo 欢迎光临 > t.txt) ends with a newline: that ends its
// line and makes no blank page after it on a KV1300-I screen in graphics mode, in the
// strip, the area and the single line alike.
TEST_F(WindowOps, ATextFilesFinalNewlineMakesNoBlankPage)
{
    const QString txt = dir_.filePath(QStringLiteral("t.txt"));
    {
        // The inner scope closes the file, which flushes it to disk before glintctl reads it.
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("欢迎光临\n").toUtf8());
    }
    ok({"strip", "add-set", file_, "--screen", "3"});
    ok({"strip", "add-set", file_, "--screen", "3"});
    ok({"strip", "add-text", file_, "--screen", "3", "--set", "1", "--mode", "graphics", "--txt", txt});
    // Set 2 gets the same words through --text, without a newline, as the yardstick for set 1. The
    // two area texts below are paired in the same way.
    ok({"strip", "add-text", file_, "--screen", "3", "--set", "2", "--mode", "graphics", "--text", "欢迎光临"});
    ok({"line", "set", file_, "--screen", "2", "--txt", txt});
    ok({"area", "add-text", file_, "--screen", "2", "--txt", txt, "--single-line"});
    ok({"area", "add-text", file_, "--screen", "2", "--text", "欢迎光临", "--single-line"});
    ProgramModel m;
    load(m);
    const auto sets = m.node(2).pageSets();
    ASSERT_EQ(sets.size(), 2u);
    // The exact count matters too: comparing the sets alone would also pass if both had a blank
    // page.
    EXPECT_EQ(countKind(*sets[0], StripPageKind::GraphicTextPage), 1);
    EXPECT_EQ(countKind(*sets[0], StripPageKind::GraphicTextPage), countKind(*sets[1], StripPageKind::GraphicTextPage));
    const ProgramEntry* e = m.node(1).graphicEntry();
    // The newline is dropped from the stored text, not merely left out of the pages.
    EXPECT_EQ(e->lineText->text, QStringLiteral("欢迎光临"));
    EXPECT_EQ(listedPages(*e->area, AreaSelection::text(1)).size(), listedPages(*e->area, AreaSelection::text(2)).size());
}

// Every kind of message follows the language: a usage error, a file error with the reason
// of the system call in our own words, a library's refusal; Traditional under zh_TW.
TEST_F(WindowOps, MessagesAreChineseAndTraditionalUnderZhTw)
{
    const QString junk = dir_.filePath(QStringLiteral("junk.gif"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This is only the signature of a GIF with no image after it, so the file opens and the
        // failure comes from decoding the picture.
        f.write("GIF89a");
    }
    // The set must exist, or "strip add-picture" could be refused for a missing set before it
    // reaches the picture.
    ok({"strip", "add-set", file_, "--screen", "1"});
    // Each row holds a command that must fail and the part of its message to look for, in
    // Simplified and in Traditional characters.
    const struct {
        QStringList args;
        const char* simplified;
        const char* traditional;
    } cases[] = {
        {{"project", "new"}, "需要一个文件", "需要一個文件"},
        {{"project", "show", dir_.filePath(QStringLiteral("none.kvl"))}, "文件或文件夹不存在", "文件或文件夾不存在"},
        {{"project", "show", dir_.path()}, "这是一个文件夹，不是文件", "這是一個文件夾，不是文件"},
        {{"strip", "add-picture", file_, junk, "--screen", "1", "--set", "1"}, "图片数据有误", "圖片數據有誤"},
        {{"area", "delete", file_, "--screen", "1", "--all"}, "不是图文屏", "不是圖文屏"},
        {{"brightness", "20", "--screen", "1"}, "亮度 LEVEL 必须在 1..16 之间，不是 20", "亮度 LEVEL 必須在 1..16 之間，不是 20"},
        {{"on", "--all", "--screen", "1"}, "--screen N 和 --all 只能给出一个", "--screen N 和 --all 只能給出一個"},
        {{"send", file_, "--all", "--screen", "1"}, "要给出其中一个，且只能一个", "要給出其中一個，且只能一個"},
        {{"send", file_, "--screen", "9"}, "--screen 9：屏参表有 3 个显示屏", "--screen 9：屏參表有 3 個顯示屏"},
        {{"screens", "extra"}, "除 --json 外不带参数", "除 --json 外不帶參數"},
    };
    for (const auto& c : cases) {
        const CtlResult s = ctl(c.args);
        EXPECT_EQ(s.exit, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(s.err.contains(QString::fromUtf8(c.simplified))) << s.err.toStdString();
        const CtlResult t = ctl(c.args, QStringLiteral("zh_TW.UTF-8"));
        EXPECT_EQ(t.exit, 2);
        EXPECT_TRUE(t.err.contains(QString::fromUtf8(c.traditional))) << t.err.toStdString();
        // No sentence of the C library or of Qt in English.
        for (const char* english : {"No such file", "Is a directory", "the ", "cannot", "must"})
            EXPECT_FALSE(t.err.contains(QLatin1String(english))) << t.err.toStdString();
    }
    // A path keeps its own characters: only the sentence around it is converted.
    const QString chinese = dir_.filePath(QStringLiteral("显示.kvl"));
    // The file name holds 显示, which a conversion of the whole message would turn into 顯示. Finding
    // the path unchanged shows that it was put in after the conversion or kept out of it.
    const CtlResult t = ctl({"project", "show", chinese}, QStringLiteral("zh_TW.UTF-8"));
    EXPECT_TRUE(t.err.contains(chinese)) << t.err.toStdString();
}
