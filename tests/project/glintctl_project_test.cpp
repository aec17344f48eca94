/*
 * Drives the built glintctl as a child process and checks what it lists, writes and refuses. The
 * tests start from a temporary settings file with three screens: two take page sets and one, model
 * 2, takes graphic parts. Projects come either from the tool's own verbs or from a ProgramModel
 * filled in the test and written out, and are then mostly read back through project show as JSON.
 * The settings file and the project must exist before a verb edits or shows the project. Exit
 * status 0 means done, 2 refused or damaged input, and 1 a save that failed.
 */
#include "ProjectFixtures.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"
#include "strip/TimePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace glint;
using namespace glint::test;

namespace {

struct CtlRun {
    int exitCode = -1;
    QByteArray out, err;
};

// The three screens are models 0, 2 and 3. Tests use this mix to get page sets of two models and
// the part mask of the graphic screen from one project.
class GlintctlProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running; a derived SetUp has to check for it
        // on its own.
        if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
            GTEST_SKIP() << "glintctl is not built";
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        ASSERT_TRUE(SettingsFile::save(makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}}), settings_).ok);
    }
    // Runs one verb to its end with the fixture's settings file and keeps stdout and stderr as raw
    // bytes. XDG_CONFIG_HOME is moved so that the user's own configuration stays out of the
    // result.
    CtlRun ctl(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        p.setProcessEnvironment(env);
        // The path is prepended before the option because each prepend goes to the front: the
        // result reads --settings, path, verb.
        args.prepend(settings_);
        args.prepend(QStringLiteral("--settings"));
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
        p.waitForFinished(30000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir_;
    QString settings_;
};

} // namespace

TEST_F(GlintctlProject, NewAddSetShowJson)
{
    const QString f = file("p.kvl");
    CtlRun r = ctl({"project", "new", f});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile bytes(f);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // The file is a run of 32-bit integers. After the screen count 3, a page-set screen stores
    // five values (0, 128, 16, 0 and a set count of 0) while the model 2 screen stores only two (2
    // and an empty part mask), so 13 integers or 52 bytes in all.
    EXPECT_EQ(bytes.readAll(), Bytes().i32(3).i32(0).i32(128).i32(16).i32(0).i32(0).i32(2).i32(0)
                                   .i32(3).i32(64).i32(16).i32(1).i32(0).b);
    bytes.close();
    EXPECT_EQ(ctl({"project", "new", f}).exitCode, 2); // no silent overwrite
    EXPECT_EQ(ctl({"strip", "add-set", f, "--screen", "3"}).exitCode, 0);
    EXPECT_EQ(ctl({"strip", "add-set", f, "--screen", "3"}).exitCode, 0);
    EXPECT_EQ(ctl({"strip", "add-set", f, "--screen", "2"}).exitCode, 2); // graphic-text screen
    EXPECT_EQ(ctl({"strip", "add-set", f, "--screen", "9"}).exitCode, 2);

    r = ctl({"project", "show", f, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray screens = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray();
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(screens[0].toObject().value(QStringLiteral("pageSets")).toArray().size(), 0);
    EXPECT_EQ(screens[1].toObject().value(QStringLiteral("partMask")).toInt(), 0);
    const QJsonArray sets = screens[2].toObject().value(QStringLiteral("pageSets")).toArray();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].toObject().value(QStringLiteral("width")).toInt(), 64);
    EXPECT_EQ(sets[0].toObject().value(QStringLiteral("editor")).toObject().value(QStringLiteral("singleLine")).toInt(), 1);
    EXPECT_EQ(screens[2].toObject().value(QStringLiteral("modelName")).toString(), QStringLiteral("KV1300-I"));

    r = ctl({"project", "show", f});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("页面 2：64x16")));
}

TEST_F(GlintctlProject, ShowListsPartsAndPages)
{
    // The model is filled in the test because exact page fields are wanted here. syncWithTable
    // must come first: addPart and node() address the screens of that table by an index counted
    // from 0, so node(1) is screen 2.
    ProgramModel m;
    m.syncWithTable(makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}}));
    m.addPart(1, ChildKind::TimeTemp);
    m.addPart(1, ChildKind::Area);
    AreaPage page;
    page.name = QStringLiteral("图片1");
    // Placed at y 16 with height 48, the page ends at 16 + 48 = 64, the bottom of the 64-row
    // screen.
    page.y = 16;
    page.width = 128;
    page.height = 48;
    page.image = filledImage(128, 48, qRgb(255, 0, 0));
    m.node(1).graphicEntry()->area->appendPage(page);
    const uint64_t id = *m.addPageSet(0);
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.count = 5;
    p.dwell = 30;
    m.node(0).pageSetOf(id)->appendPage(p);
    QFile f(file("parts.kvl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeProject(m));
    f.close();
    const CtlRun r = ctl({"project", "show", f.fileName(), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray screens = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray();
    const QJsonObject g = screens[1].toObject();
    // 0x120 has two bits set, 0x100 and 0x20, for the two parts added. The text line was not
    // added, so its key must be absent and not present with empty contents.
    EXPECT_EQ(g.value(QStringLiteral("partMask")).toInt(), 0x120);
    EXPECT_TRUE(g.contains(QStringLiteral("timeTemp")));
    EXPECT_FALSE(g.contains(QStringLiteral("lineText")));
    const QJsonObject areaPage = g.value(QStringLiteral("area")).toObject().value(QStringLiteral("pages")).toArray()[0].toObject();
    // 128 × 48 = 6144 pixels at four to a byte give 1536 bytes, that is two bits a pixel.
    EXPECT_EQ(areaPage.value(QStringLiteral("imageSize")).toInt(), 128 * 48 / 4);
    const QJsonObject page0 = screens[0].toObject().value(QStringLiteral("pageSets")).toArray()[0].toObject()
                                  .value(QStringLiteral("pages")).toArray()[0].toObject();
    EXPECT_EQ(page0.value(QStringLiteral("kind")).toString(), QStringLiteral("FontTextPage"));
    EXPECT_EQ(page0.value(QStringLiteral("count")).toInt(), 5);
    EXPECT_EQ(page0.value(QStringLiteral("dwell")).toInt(), 30);
    EXPECT_EQ(page0.value(QStringLiteral("hasImage")).toInt(), 0);
}

TEST_F(GlintctlProject, BadFilesExitTwoWithMessage)
{
    // Each file fails at a different depth. The first ends after the width, where a height is due.
    // The second says model 1 for a screen the settings give as model 0. The third has a matching
    // header but claims a page count of 2000000000 in a file of 24 bytes.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"truncated.kvl", Bytes().i32(3).i32(0).i32(128).b, "项目文件已损坏"},
        {"mismatch.kvl", Bytes().i32(1).i32(1).i32(128).i32(16).i32(0).i32(0).b, "型号不一致"},
        {"huge.kvl", Bytes().i32(1).i32(0).i32(128).i32(16).i32(0).i32(2000000000).b, "页面数"},
    };
    for (const auto& c : cases) {
        QFile f(file(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const CtlRun r = ctl({"project", "show", f.fileName()});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.says))) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(ctl({"strip", "add-set", f.fileName(), "--screen", "1"}).exitCode, 2) << c.name;
    }
    EXPECT_EQ(ctl({"project", "show", file("absent.kvl")}).exitCode, 2);
    EXPECT_EQ(ctl({"project", "show"}).exitCode, 2);
}

namespace {
// Stores one byte of GBK text per word, so count is in bytes and not in characters: 你好A takes 2 +
// 2 + 1 = 5 words. The high byte of each word carries the value passed in high.
StripPage wordPage(StripPageKind kind, const QByteArray& gbk, uint16_t high)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.count = int16_t(gbk.size());
    // The cast to uint8_t keeps bytes of 0x80 and up from sign-extending where char is signed:
    // 0xC4 with high 1 must give 0x01C4, while without the cast the high byte would become 0xFF.
    for (int i = 0; i < gbk.size(); ++i)
        p.setWord(i, uint16_t(high << 8 | uint8_t(gbk[i])));
    return p;
}
} // namespace

// Each page says what it shows: the characters of a font-library page, the label of a
// graphics page, the template of a time or temperature page.
TEST_F(GlintctlProject, ShowGivesEachPagesText)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}}));
    const uint64_t kv12 = *m.addPageSet(0);
    StripPageSet& a = *m.node(0).pageSetOf(kv12);
    // The literal is split before A because a hex escape takes every hex digit that follows, so
    // \xC3A would be read as one escape.
    a.appendPage(wordPage(StripPageKind::FontTextPage, QByteArray("\xC4\xE3\xBA\xC3" "A"), 1)); // 你好A
    a.appendPage(wordPage(StripPageKind::GraphicTextPage, QByteArray("\xB5\xDA" "1\xD2\xB3"), 3)); // 第1页
    TimeWindowSettings time = TimeWindowSettings::newDefaults();
    TemperatureWindowSettings temp;
    temp.fixedText = QStringLiteral("室温");
    ASSERT_TRUE(applyTimeWindow(a, time).ok);
    ASSERT_TRUE(applyTemperatureWindow(a, temp).ok);
    const uint64_t kv13 = *m.addPageSet(2);
    StripPageSet& b = *m.node(2).pageSetOf(kv13);
    // The same settings go on a model 3 set as on the model 0 set, to compare how each model
    // writes the template: hh and ss on the one, %H:%M:%S on the other.
    ASSERT_TRUE(applyTimeWindow(b, time).ok);
    ASSERT_TRUE(applyTemperatureWindow(b, temp).ok);
    const QString path = file("texts.kvl");
    ASSERT_TRUE(writeProjectFile(path, m).ok);

    const CtlRun r = ctl({"project", "show", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray screens = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray();
    // Groups the texts of the first page set by page kind, in page order. A kind may have several
    // pages, so the checks on time and temperature join the pieces before looking for a template.
    auto texts = [&](int screen) {
        QMap<QString, QStringList> byKind;
        const QJsonArray pages = screens[screen].toObject().value(QStringLiteral("pageSets")).toArray()[0].toObject()
                                     .value(QStringLiteral("pages")).toArray();
        for (const QJsonValue& p : pages)
            byKind[p.toObject().value(QStringLiteral("kind")).toString()] << p.toObject().value(QStringLiteral("text")).toString();
        return byKind;
    };
    const auto k12 = texts(0);
    EXPECT_EQ(k12.value(QStringLiteral("FontTextPage")), QStringList{QStringLiteral("你好A")});
    EXPECT_EQ(k12.value(QStringLiteral("GraphicTextPage")), QStringList{QStringLiteral("第1页")});
    ASSERT_FALSE(k12.value(QStringLiteral("TimePage")).isEmpty());
    const QString t12 = k12.value(QStringLiteral("TimePage")).join(QString());
    EXPECT_TRUE(t12.contains(QStringLiteral("hh")) && t12.contains(QStringLiteral("ss"))) << t12.toStdString();
    EXPECT_TRUE(k12.value(QStringLiteral("TemperaturePage")).join(QString()).startsWith(QStringLiteral("室温")))
        << k12.value(QStringLiteral("TemperaturePage")).join('|').toStdString();

    const auto k13 = texts(2);
    const QString t13 = k13.value(QStringLiteral("TimePage")).join(QString());
    EXPECT_TRUE(t13.contains(QStringLiteral("%H:%M:%S"))) << t13.toStdString();
    EXPECT_FALSE(t13.contains(QLatin1Char('~'))) << "the colour prefix is not text";
    EXPECT_TRUE(k13.value(QStringLiteral("TemperaturePage")).join(QString()).contains(QStringLiteral("室温")));

    const CtlRun plain = ctl({"project", "show", path});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(plain.out).contains(QStringLiteral("text=\"你好A\""))) << plain.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(plain.out).contains(QStringLiteral("text=\"第1页\"")));
}

// A damaged settings file: what is intact is listed, the exit status and stderr say it is
// damaged. A value the rules refuse is no damage: every entry is listed, that one as
// stored, and stderr names it.
TEST_F(GlintctlProject, ScreensOnADamagedSettingsFileExitsTwo)
{
    ScreenTable t = makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}});
    t.at(0).name = QStringLiteral("门口");
    // 536870912 is 2 to the 29th: it fits a 32-bit int, so it is stored and read back exactly, yet
    // lies far outside 8..128. save accepts it without applying the rules.
    t.at(1).height = 536870912;
    ASSERT_TRUE(SettingsFile::save(t, settings_).ok);
    CtlRun r = ctl({"screens"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(QStringLiteral("1-门口"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count('\n'), 3);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("128x536870912"))) << r.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("第2项（2-显示屏I）：纵向点数为536870912，超出KV1200-3的范围8..128")))
        << r.err.toStdString();
    r = ctl({"screens", "--json"});
    EXPECT_EQ(r.exitCode, 0);
    const QJsonArray arr = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(arr.size(), 3) << r.out.toStdString();
    EXPECT_EQ(arr[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("门口"));
    EXPECT_EQ(arr[0].toObject().value(QStringLiteral("ipAddress")).toString(), QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(arr[0].toObject().contains(QStringLiteral("problem")));
    EXPECT_EQ(arr[1].toObject().value(QStringLiteral("height")).toInt(), 536870912);
    // problem is an object whose field member holds the stored name, so a script can tell which
    // value was refused without reading the Chinese message.
    EXPECT_EQ(arr[1].toObject().value(QStringLiteral("problem")).toObject().value(QStringLiteral("field")).toString(),
              QStringLiteral("height"));

    // Cut inside the third entry.
    ScreenTable good = makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}});
    const QByteArray bytes = SettingsFile::encode(good);
    QFile f(settings_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Six bytes short, the third record is incomplete while the first two stay whole; hence two
    // lines of output and an error that names entry 3.
    f.write(bytes.left(bytes.size() - 6));
    f.close();
    r = ctl({"screens"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.count('\n'), 2);
    EXPECT_TRUE(r.err.contains("第3项")) << r.err.toStdString();

    ASSERT_TRUE(SettingsFile::save(good, settings_).ok);
    r = ctl({"screens"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.err.contains("glintctl:")) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 3);
}

namespace {
// A project on a 64 KiB tmpfs that the test can fill (needs the right to mount; skipped
// where there is none).
class GlintctlFullDisk : public GlintctlProject {
protected:
    void SetUp() override
    {
        // Order matters: the base SetUp makes dir_ and the settings file, and the mount point lies
        // inside dir_.
        GlintctlProject::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so without
        // this check the mount would go ahead.
        if (IsSkipped() || HasFatalFailure())
            return;
        mountPoint_ = dir_.filePath(QStringLiteral("fs"));
        QDir().mkpath(mountPoint_);
        if (::mount("tmpfs", QFile::encodeName(mountPoint_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
        // Set only after the mount succeeded, so TearDown does not try to unmount a plain
        // directory.
        mounted_ = true;
    }
    void TearDown() override
    {
        // MNT_DETACH takes the mount out of the tree even while a file on it is still open. This
        // runs before dir_ is destroyed and removes its contents.
        if (mounted_)
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    // Writes 4096-byte blocks until one is refused or cut short; the 64 KiB file system has room
    // for 16 at most, fewer with the project on it. Unbuffered matters: a buffered write could
    // report success before the disk refused the data.
    void fill()
    {
        QFile filler(mountPoint_ + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString mountPoint_;
    bool mounted_ = false;
};
} // namespace

// Every save of glintctl keeps the old file on a full disk and fails with the reason.
TEST_F(GlintctlFullDisk, ASaveThatDoesNotFitKeepsTheOldProject)
{
    const QString f = mountPoint_ + QStringLiteral("/p.kvl");
    ASSERT_EQ(ctl({"project", "new", f}).exitCode, 0);
    ASSERT_EQ(ctl({"strip", "add-set", f, "--screen", "1"}).exitCode, 0);
    const QByteArray old = readAll(f);
    ASSERT_GT(old.size(), 0);
    fill();

    const struct {
        const char* what;
        QStringList args;
    } saves[] = {
        {"strip add-text", {"strip", "add-text", f, "--screen", "1", "--set", "1", "--text", "你好"}},
        {"project new --force", {"project", "new", f, "--force"}},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.what);
        const CtlRun r = ctl(s.args);
        // Status 1 stands for a save that failed; the refusals of bad input in the other tests
        // give 2.
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("磁盘空间不足"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << "no success text: " << r.out.toStdString();
        EXPECT_EQ(readAll(f), old);
        // Hidden files are listed too, so a temporary file left beside the project by a failed
        // save would show up here.
        EXPECT_EQ(QDir(mountPoint_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("p.kvl")}));
    }
}

// Nothing but the verb's own words on stderr, with XDG_RUNTIME_DIR unset as under cron or
// sudo; and a --port value that cannot name a port is refused before any verb runs.
TEST_F(GlintctlProject, NoStartUpWarningsAndBadPortsRefused)
{
    // ctl is not used because it passes the caller's environment through, with XDG_RUNTIME_DIR and
    // QT_QPA_PLATFORM where they are set; here both have to be absent.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    p.setProcessEnvironment(env);
    const QString f = file("quiet.kvl");
    for (const QStringList& args : {QStringList{"screens"}, QStringList{"project", "new", f},
                                    QStringList{"project", "show", f}}) {
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), QStringList{"--settings", settings_} + args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
        EXPECT_EQ(p.readAllStandardError(), QByteArray()) << args.join(' ').toStdString();
    }

    // Refused are, in turn, an rfc2217 target with no port number, one with port 0, a blank
    // device, and COM numbers just below and just above the range 1 to 20.
    for (const char* port : {"COM1=rfc2217://host", "COM2=rfc2217://host:0", "COM3= ", "COM0=/dev/ttyS0", "COM21=/dev/ttyS0"}) {
        const CtlRun r = ctl({"--port", port, "screens"});
        EXPECT_EQ(r.exitCode, 2) << port;
        EXPECT_TRUE(r.err.startsWith("glintctl: --port ")) << port << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << port;
    }
    EXPECT_EQ(ctl({"--port", "COM1=rfc2217://host:2217", "screens"}).exitCode, 0);
    EXPECT_EQ(ctl({"--port", "COM20=/dev/ttyS19", "screens"}).exitCode, 0); // the last port files may name
}

// strip add-text reads a file by what it holds, whichever of --rtf, --txt or --doc names it,
// as the editor does; a file named .doc that is no Word document is refused and nothing changes.
TEST_F(GlintctlProject, AddTextDecidesTheKindByContent)
{
    const QString f = file("t.kvl");
    ASSERT_EQ(ctl({"project", "new", f}).exitCode, 0);
    ASSERT_EQ(ctl({"strip", "add-set", f, "--screen", "1"}).exitCode, 0);
    // out is closed when the lambda returns, which flushes the bytes to the file before glintctl
    // opens it.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    // Names and contents are crossed: RTF in a .txt file and plain text in an .rtf file, each
    // passed below with the option that fits its name.
    const QString rtf = write("named.txt", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Sans;}}\\f0\\fs24 AB\\par}");
    const QString plain = write("named.rtf", "CD");
    const QString fakeDoc = write("fake.doc", "plain words");
    auto firstPageText = [&] {
        const CtlRun r = ctl({"project", "show", f, "--json"});
        const QJsonArray pages = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray()[0]
                                     .toObject().value(QStringLiteral("pageSets")).toArray()[0].toObject()
                                     .value(QStringLiteral("pages")).toArray();
        return pages.isEmpty() ? QStringLiteral("<no page>") : pages[0].toObject().value(QStringLiteral("text")).toString();
    };

    CtlRun r = ctl({"strip", "add-text", f, "--screen", "1", "--set", "1", "--txt", rtf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(firstPageText(), QStringLiteral("AB"));
    r = ctl({"strip", "add-text", f, "--screen", "1", "--set", "1", "--rtf", plain});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The first page now reads CD, so the second add-text did not just append its page behind AB.
    EXPECT_EQ(firstPageText(), QStringLiteral("CD"));

    QFile before(f);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    r = ctl({"strip", "add-text", f, "--screen", "1", "--set", "1", "--doc", fakeDoc});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("不是Word文档"))) << r.err.toStdString();
    // Two sources for the text in one call are refused as well, with a message that shows the
    // option as --doc F.
    r = ctl({"strip", "add-text", f, "--screen", "1", "--set", "1", "--doc", fakeDoc, "--text", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("--doc F")) << r.err.toStdString();
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), bytes);
}

// --json shows every stored field of the page set's records under its stored name, keeps
// the documented keys, and leaves out the templates' 200 words.
TEST_F(GlintctlProject, JsonShowsEveryStoredFieldOfThePageSet)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}}));
    const uint64_t id = *m.addPageSet(0);
    StripPageSet& set = *m.node(0).pageSetOf(id);
    set.appendPage(wordPage(StripPageKind::FontTextPage, QByteArray("AB"), 1));
    TimeWindowSettings time = TimeWindowSettings::newDefaults();
    time.fixedText = QStringLiteral("现在");
    // Six different values, so that two fields swapped in the JSON or the file can't pass.
    time.targetYear = 46, time.targetMonth = 7, time.targetDay = 19;
    time.targetHour = 13, time.targetMinute = 42, time.targetSecond = 55;
    ASSERT_TRUE(applyTimeWindow(set, time).ok);
    const QString path = file("fields.kvl");
    ASSERT_TRUE(writeProjectFile(path, m).ok);

    const CtlRun r = ctl({"project", "show", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject js = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray()[0]
                               .toObject().value(QStringLiteral("pageSets")).toArray()[0].toObject();
    auto keys = [](const QJsonObject& o) {
        QStringList k = o.keys();
        k.sort();
        return k;
    };
    auto sorted = [](QStringList k) {
        k.sort();
        return k;
    };
    // The key lists are compared whole, so an extra key fails as well as a missing one.
    EXPECT_EQ(keys(js.value(QStringLiteral("editor")).toObject()),
              sorted({"textMode", "effectKind", "effectColor", "lineSpacing", "singleLine"}));
    EXPECT_EQ(keys(js.value(QStringLiteral("pages")).toArray()[0].toObject()),
              sorted({"kind", "kindCode", "count", "effect", "speed", "dwell", "tag", "hasImage", "imageSize", "text"}));
    const QJsonObject t = js.value(QStringLiteral("time")).toObject();
    // The expected names come from timeFields() itself, so a field added to that list must also
    // appear in the JSON. templateCount is extra: it stands in for the template words, which are
    // left out.
    EXPECT_EQ(keys(t), sorted(StripPageSet::timeFields().names() << QStringLiteral("templateCount")));
    EXPECT_EQ(t.value(QStringLiteral("fixedText")).toString(), QStringLiteral("现在"));
    const int target[] = {t.value(QStringLiteral("targetYear")).toInt(), t.value(QStringLiteral("targetMonth")).toInt(),
                          t.value(QStringLiteral("targetDay")).toInt(), t.value(QStringLiteral("targetHour")).toInt(),
                          t.value(QStringLiteral("targetMinute")).toInt(), t.value(QStringLiteral("targetSecond")).toInt()};
    EXPECT_EQ(std::vector<int>(std::begin(target), std::end(target)), (std::vector<int>{46, 7, 19, 13, 42, 55}));
    EXPECT_EQ(t.value(QStringLiteral("enabled")).toInt(), 1);
    EXPECT_GT(t.value(QStringLiteral("templateCount")).toInt(), 0);
    // No temperature window was applied to this set, yet its object must be there with all its
    // keys.
    EXPECT_EQ(keys(js.value(QStringLiteral("temperature")).toObject()),
              sorted({"enabled", "fixedText", "unit", "color", "templateCount"}));
}
