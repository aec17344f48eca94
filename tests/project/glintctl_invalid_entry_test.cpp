// A settings file whose second of four records holds a value the rules refuse: every
// screen is listed, the refused one is named and left alone, and a rewrite of the project
// keeps the sections of the screens it did not touch byte for byte.
#include "project/ProjectFile.h"
#include "screens/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {

struct CtlRun {
    int exitCode = -1;
    QString out, err;
};

struct Second {
    const char* what;
    // SetUp calls this without a null check, so each row must supply it; spoil may be null, and
    // then the settings file stays as first saved.
    void (*base)(ScreenConfig&);  // the second screen when the project is made
    void (*spoil)(ScreenConfig&); // then the file holds this
    const char* reason;           // empty: the entry is valid
};

// Model 1 at height 32 has to be a valid screen: SetUp needs project new and strip add-set to
// succeed on it before spoil puts the bad value in.
void kv1200Two(ScreenConfig& c)
{
    c.model = 1;
    c.height = 32;
    c.name = QStringLiteral("显示屏II");
}

class InvalidEntryTable : public ::testing::TestWithParam<Second> {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
            GTEST_SKIP() << "glintctl is not built";
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        project_ = dir_.filePath(QStringLiteral("four.kvl"));
        // Screens are numbered from 1 but table indexes start at 0: at(1) is the screen that
        // --screen 2 names.
        for (int i = 0; i < 4; ++i)
            table_.addScreen(i + 1, 0, 9600);
        GetParam().base(table_.at(1));
        table_.at(2).model = 2;
        table_.at(2).height = 64;
        table_.at(3).model = 3;
        table_.at(3).width = 64;
        table_.at(3).colorMode = 1;
        // This first save must be sound, because the verbs below read settings_ through ctl. The
        // bad value goes in only at the end of SetUp.
        ASSERT_TRUE(SettingsFile::save(table_, settings_).ok);

        // A program on every screen, made while the table is sound.
        ASSERT_EQ(ctl({"project", "new", project_}).exitCode, 0);
        // Screen 3 is left out because model 2 takes no page sets; it gets a text line and a time
        // and temperature part instead.
        for (const char* s : {"1", "2", "4"}) {
            ASSERT_EQ(ctl({"strip", "add-set", project_, "--screen", s}).exitCode, 0) << s;
            const CtlRun r = ctl({"strip", "add-text", project_, "--screen", s, "--set", "1", "--text", QStringLiteral("屏%1").arg(s)});
            ASSERT_EQ(r.exitCode, 0) << s << r.err.toStdString();
        }
        ASSERT_EQ(ctl({"line", "set", project_, "--screen", "3", "--text", "单行"}).exitCode, 0);
        ASSERT_EQ(ctl({"timetemp", "set", project_, "--screen", "3"}).exitCode, 0);

        // Spoiling comes last: the project already holds a section with programs for screen 2,
        // written under the valid entry. Done earlier, the add-set call for screen 2 would be
        // refused.
        if (GetParam().spoil) {
            GetParam().spoil(table_.at(1));
            ASSERT_TRUE(SettingsFile::save(table_, settings_).ok);
        }
    }

    // Each call is a separate process, and state passes between calls only through the files in
    // dir_. XDG_CONFIG_HOME points there too, so the user's own configuration stays out of the
    // result, and the offscreen platform needs no display.
    CtlRun ctl(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        args = QStringList{QStringLiteral("--settings"), settings_} + args;
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
        p.waitForFinished(60000);
        // A crash is mapped to -1 because QProcess::exitCode is meaningful only after a normal
        // exit.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QByteArray projectBytes() const
    {
        QFile f(project_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The bytes of screen 1's section: what a project holds for that screen alone.
    qsizetype firstSectionSize(const QByteArray& bytes) const
    {
        // Decodes the four-section file into a model that has just screen 1, then encodes that
        // model again, so the size comes out without parsing the format here. This relies on
        // encoding giving back a section of the same length as the one read. spoil changes at(1)
        // only, so at(0) still matches the file.
        ScreenTable first;
        first.append(table_.at(0));
        ProgramModel model;
        model.syncWithTable(first);
        EXPECT_TRUE(decodeProjectInto(model, bytes).ok());
        // The 4 bytes are the screen count at the head of the file, which belongs to no section.
        return encodeProject(model).size() - 4;
    }

    // The reason text doubles as the flag: its first character is the terminating zero exactly
    // when the row expects a valid entry.
    bool refused() const { return *GetParam().reason != 0; }

    QTemporaryDir dir_;
    QString settings_, project_;
    ScreenTable table_;
};

} // namespace

TEST_P(InvalidEntryTable, EveryScreenIsListedAndTheRefusedOneNamed)
{
    const CtlRun r = ctl({"screens", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray arr = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(arr.size(), 4) << r.out.toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(arr[i].toObject().value(QStringLiteral("screen")).toInt(), i + 1);
    // table_ was spoiled along with the file, so the expected numbers are the bad ones, such as 9
    // for the model or 100000 for the width.
    EXPECT_EQ(arr[1].toObject().value(QStringLiteral("width")).toInt(), table_.at(1).width) << "as stored";
    EXPECT_EQ(arr[1].toObject().value(QStringLiteral("model")).toInt(), table_.at(1).model) << "as stored";
    if (refused()) {
        EXPECT_TRUE(arr[1].toObject().contains(QStringLiteral("problem")));
        EXPECT_TRUE(r.err.contains(QStringLiteral("第2项")) && r.err.contains(QString::fromUtf8(GetParam().reason)))
            << r.err.toStdString();
    } else {
        EXPECT_FALSE(arr[1].toObject().contains(QStringLiteral("problem")));
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST_P(InvalidEntryTable, AnEditOfScreenOneKeepsTheOtherSectionsByteForByte)
{
    const QByteArray before = projectBytes();
    const qsizetype rest = before.size() - 4 - firstSectionSize(before);
    ASSERT_GT(rest, 400) << "screens 2 to 4 hold programs";

    const CtlRun r = ctl({"strip", "add-text", project_, "--screen", "1", "--set", "1", "--text", "新的文字"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray after = projectBytes();
    // Without this check a run that wrote nothing would pass the comparisons below.
    ASSERT_NE(after, before) << "screen 1 changed";
    EXPECT_EQ(after.left(4), before.left(4)) << "four sections";
    // Screen 1's section may change length with its new text, so its size is measured again and
    // the untouched part is compared from the end of the file.
    EXPECT_EQ(after.size(), 4 + firstSectionSize(after) + rest);
    EXPECT_TRUE(after.right(rest) == before.right(rest)) << "the sections of screens 2 to 4";

    const CtlRun shown = ctl({"project", "show", project_, "--json"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
}

TEST_P(InvalidEntryTable, TheRefusedScreenIsNotEdited)
{
    const QByteArray before = projectBytes();
    const CtlRun r = ctl({"strip", "add-set", project_, "--screen", "2"});
    // Screen 2 already has the page set from SetUp, so a refusal here comes from the spoiled entry
    // and not from an absent section.
    if (refused()) {
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().reason))) << r.err.toStdString();
        EXPECT_EQ(projectBytes(), before);
    } else {
        EXPECT_EQ(r.exitCode, 0) << "a 320 × 48 KV1300-I with button program data is a usable screen: " << r.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, InvalidEntryTable,
    ::testing::Values(Second{"model 9", kv1200Two, [](ScreenConfig& c) { c.model = 9; }, "控制器型号为9"},
                      Second{"width 100000", kv1200Two, [](ScreenConfig& c) { c.width = 100000; }, "横向点数为100000"},
                      Second{"KV1300-I 320 x 48, button program data",
                             [](ScreenConfig& c) {
                                 // This row's entry is valid from the start and has no spoil, so
                                 // it goes through the same tests expecting success: no problem
                                 // key, empty stderr and an accepted add-set.
                                 c.model = 3;
                                 c.width = 320;
                                 c.height = 48;
                                 c.programMode = 1;
                                 c.name = QStringLiteral("显示屏IV");
                             },
                             nullptr, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A settings file that ends inside a record: nothing rewrites a project from the entries
// before the damage.
TEST(GlintctlCutTable, NoProjectIsRewrittenFromAPartialTable)
{
    if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
        GTEST_SKIP() << "glintctl is not built";
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini"));
    const QString project = dir.filePath(QStringLiteral("p.kvl"));
    ScreenTable t;
    for (int i = 0; i < 3; ++i)
        t.addScreen();
    ASSERT_TRUE(SettingsFile::save(t, settings).ok);
    auto run = [&](QStringList args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), QStringList{QStringLiteral("--settings"), settings} + args);
        p.waitForFinished(60000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    ASSERT_EQ(run({"project", "new", project}).first, 0);
    for (const char* screen : {"1", "3"})
        ASSERT_EQ(run({"strip", "add-set", project, "--screen", screen}).first, 0);
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    const QByteArray whole = SettingsFile::encode(t);
    QFile s(settings);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(whole.left(whole.size() - 10)); // inside the third record
    s.close();

    // Screen 1 lies before the cut and can still be read, yet its edits must be refused too: a
    // project written from two entries would have no place for screen 3. --force gives no way
    // round that.
    for (const QStringList& args : {QStringList{"strip", "add-set", project, "--screen", "1"},
                                    QStringList{"strip", "add-text", project, "--screen", "1", "--set", "1", "--text", "X"},
                                    QStringList{"project", "new", project, "--force"}}) {
        const auto [exit, err] = run(args);
        EXPECT_EQ(exit, 2) << args.join(' ').toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("未改写"))) << err.toStdString();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << args.join(' ').toStdString();
        f.close();
    }
    // Reading still works from what could be read.
    EXPECT_EQ(run({"project", "show", project}).first, 0);
}
