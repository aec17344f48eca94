#include "ProjectFixtures.h"
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"
#include "strip/TimePages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

struct CtlRun {
    int exitCode = -1;
    QByteArray out, err;
};

class GlintctlProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
            GTEST_SKIP() << "glintctl is not built";
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        ASSERT_TRUE(SettingsFile::save(makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}}), settings_).ok);
    }
    CtlRun ctl(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        p.setProcessEnvironment(env);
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
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("page set 2: 64x16")));
}

TEST_F(GlintctlProject, ShowListsPartsAndPages)
{
    ProgramModel m;
    m.syncWithTable(makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}}));
    m.addPart(1, ChildKind::TimeTemp);
    m.addPart(1, ChildKind::Area);
    AreaPage page;
    page.name = QStringLiteral("图片1");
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
    m.node(0).pageSetOf(id)->pages.push_back(p);
    QFile f(file("parts.kvl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeProject(m));
    f.close();
    const CtlRun r = ctl({"project", "show", f.fileName(), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray screens = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray();
    const QJsonObject g = screens[1].toObject();
    EXPECT_EQ(g.value(QStringLiteral("partMask")).toInt(), 0x120);
    EXPECT_TRUE(g.contains(QStringLiteral("timeTemp")));
    EXPECT_FALSE(g.contains(QStringLiteral("lineText")));
    const QJsonObject areaPage = g.value(QStringLiteral("area")).toObject().value(QStringLiteral("pages")).toArray()[0].toObject();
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
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"truncated.kvl", Bytes().i32(3).i32(0).i32(128).b, "damaged"},
        {"mismatch.kvl", Bytes().i32(1).i32(1).i32(128).i32(16).i32(0).i32(0).b, "型号不一致"},
        {"huge.kvl", Bytes().i32(1).i32(0).i32(128).i32(16).i32(0).i32(2000000000).b, "page set count"},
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
StripPage wordPage(StripPageKind kind, const QByteArray& gbk, uint16_t high)
{
    StripPage p;
    p.kind = uint16_t(kind);
    p.count = int16_t(gbk.size());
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
    a.pages.push_back(wordPage(StripPageKind::FontTextPage, QByteArray("\xC4\xE3\xBA\xC3" "A"), 1)); // 你好A
    a.pages.push_back(wordPage(StripPageKind::GraphicTextPage, QByteArray("\xB5\xDA" "1\xD2\xB3"), 3)); // 第1页
    TimeWindowSettings time = TimeWindowSettings::newDefaults();
    TemperatureWindowSettings temp;
    temp.fixedText = QStringLiteral("室温");
    ASSERT_TRUE(applyTimeWindow(a, time).ok);
    ASSERT_TRUE(applyTemperatureWindow(a, temp).ok);
    const uint64_t kv13 = *m.addPageSet(2);
    StripPageSet& b = *m.node(2).pageSetOf(kv13);
    ASSERT_TRUE(applyTimeWindow(b, time).ok);
    ASSERT_TRUE(applyTemperatureWindow(b, temp).ok);
    const QString path = file("texts.kvl");
    ASSERT_TRUE(writeProjectFile(path, m).ok);

    const CtlRun r = ctl({"project", "show", path, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray screens = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("screens")).toArray();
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
// damaged.
TEST_F(GlintctlProject, ScreensOnADamagedSettingsFileExitsTwo)
{
    ScreenTable t = makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}});
    t.at(0).name = QStringLiteral("门口");
    t.at(1).height = 536870912;
    ASSERT_TRUE(SettingsFile::save(t, settings_).ok);
    CtlRun r = ctl({"screens"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(QStringLiteral("1-门口"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1);
    EXPECT_TRUE(r.err.contains("entry 2: the height is 536870912")) << r.err.toStdString();
    r = ctl({"screens", "--json"});
    EXPECT_EQ(r.exitCode, 2);
    const QJsonArray arr = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(arr.size(), 1) << r.out.toStdString();
    EXPECT_EQ(arr[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("门口"));
    EXPECT_EQ(arr[0].toObject().value(QStringLiteral("ipAddress")).toString(), QStringLiteral("0.0.0.0"));

    // Cut inside the third entry.
    ScreenTable good = makeTable({{0, 128, 16}, {2, 128, 64}, {3, 64, 16, 1}});
    const QByteArray bytes = SettingsFile::encode(good);
    QFile f(settings_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.left(bytes.size() - 6));
    f.close();
    r = ctl({"screens"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.count('\n'), 2);
    EXPECT_TRUE(r.err.contains("entry 3")) << r.err.toStdString();

    ASSERT_TRUE(SettingsFile::save(good, settings_).ok);
    r = ctl({"screens"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.err.contains("glintctl:")) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 3);
}
