// The screen table from the command line: glintctl's screens verbs make the table the
// settings editor makes, refuse what it refuses with its texts, and take back what
// "screens --json" printed, byte for byte.
#include "SettingsDlgFixture.h"

#include "screens/ScreenEdit.h"
#include "screens/ScreenRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

namespace {

struct CtlRun {
    int exit = -1;
    QString out, err;
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class GlintctlScreens : public SettingsDlgTest {
protected:
    void SetUp() override
    {
        SettingsDlgTest::SetUp();
        if (!QFile::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
            GTEST_SKIP() << "glintctl is not built";
    }
    CtlRun glintctl(const QString& settings, QStringList args, const QByteArray& input = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), QStringList{QStringLiteral("--settings"), settings} + args);
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    CtlRun glintctl(QStringList args) { return glintctl(settingsPath(), std::move(args)); }
    void expectRefused(const QStringList& args, const char* text)
    {
        const QByteArray before = bytesOf(settingsPath());
        const CtlRun r = glintctl(args);
        EXPECT_EQ(r.exit, 2) << args.join(' ').toStdString() << ": " << (r.out + r.err).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(text))) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(bytesOf(settingsPath()), before) << args.join(' ').toStdString() << ": the file is untouched";
    }
};

} // namespace

// A fresh machine: no settings file. The four models are set up with add, set, remove and
// move alone, and the file is the one the editor's rules make for them.
TEST_F(GlintctlScreens, AFourModelTableFromTheCommandLineAlone)
{
    ASSERT_FALSE(QFile::exists(settingsPath()));
    EXPECT_EQ(glintctl({"screens"}).exit, 2);
    CtlRun r = glintctl({"screens", "add", "--com", "COM2", "--rate", "19200"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("1-显示屏I  KV1200-1  128x16 单色  COM2"))) << r.out.toStdString();
    ASSERT_EQ(glintctl({"screens", "add", "--model", "KV1300-I", "--width", "320", "--height", "48", "--rate", "115200",
                   "--program-data", "buttons", "--start-mode", "ram", "--oe", "low"}).exit, 0);
    ASSERT_EQ(glintctl({"screens", "add", "--model", "2", "--height", "64", "--color", "bicolour", "--interface", "rs485"}).exit, 0);
    ASSERT_EQ(glintctl({"screens", "add", "--name", "多余"}).exit, 0);
    ASSERT_EQ(glintctl({"screens", "add", "--model", "kv1200-2", "--transport", "network", "--ip", "192.168.0.7",
                   "--net-port", "4001"}).exit, 0);
    ASSERT_EQ(glintctl({"screens", "remove", "4"}).exit, 0);
    ASSERT_EQ(glintctl({"screens", "move", "4", "--up"}).exit, 0);   // KV1200-2 before KV1200-3
    ASSERT_EQ(glintctl({"screens", "move", "2", "--down"}).exit, 0); // KV1300-I last but one … then
    ASSERT_EQ(glintctl({"screens", "move", "3", "--down"}).exit, 0); // … last
    r = glintctl({"screens", "set", "3", "--model", "KV1200-3", "--width", "256", "--name", "大厅III"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    ASSERT_EQ(glintctl({"screens", "set", "2", "--model", "KV1200-2", "--height", "24"}).exit, 0);

    ScreenTable want;
    for (int i = 0; i < 4; ++i)
        want.addScreen();
    want.at(0).comPort = 2;
    want.at(0).baudRate = 19200;
    ScreenConfig& two = want.at(1);
    two.model = 1;
    two.name = QStringLiteral("显示屏II");
    two.height = 24;
    two.commMethod = 1;
    two.ipAddress = {192, 168, 0, 7};
    two.netPort = 4001;
    ScreenConfig& three = want.at(2);
    three.model = 2;
    three.name = QStringLiteral("大厅III");
    three.width = 256;
    three.height = 64;
    three.colorMode = 1;
    three.serialInterface = 1;
    ScreenConfig& four = want.at(3);
    four.model = 3;
    four.name = QStringLiteral("显示屏IV");
    four.width = 320;
    four.height = 48;
    four.baudRate = 115200;
    four.programMode = 1;
    four.startMode = 0;
    four.oeLevel = 1;
    EXPECT_EQ(bytesOf(settingsPath()).toHex(' '), SettingsFile::encode(want).toHex(' '));

    // A project can be made for it at once.
    EXPECT_EQ(glintctl({"project", "new", dir_.filePath(QStringLiteral("p.kvl"))}).exit, 0);
}

// What the editor refuses, the verbs refuse, with its texts, and the file stays as it was.
TEST_F(GlintctlScreens, RefusedValuesGetTheEditorsTextsAndLeaveTheFile)
{
    ScreenConfig one = screen(0, 128, 16);
    writeSettings({one});
    expectRefused({"screens", "set", "1", "--width", "2000"}, "横向点数为2000，超出KV1200-1的范围16..512");
    expectRefused({"screens", "set", "1", "--model", "9"}, "控制器型号为9，超出范围0..3");
    expectRefused({"screens", "set", "1", "--model", "KV1300-I", "--width", "1536", "--height", "64"},
                  "横向点数×纵向点数为1536×64=98304，超出KV1300-I单色屏的24576点");
    expectRefused({"screens", "set", "1", "--rate", "115200"}, "波特率为115200，KV1200-1只能用9600、19200、57600");
    expectRefused({"screens", "set", "1", "--com", "21"}, "串口号为21，超出范围1..20");
    expectRefused({"screens", "set", "1", "--color", "purple"}, "--color 应为 mono|bicolour 之一");
    expectRefused({"screens", "set", "1"}, "没有给出要改的字段");
    expectRefused({"screens", "set", "2", "--width", "64"}, "没有第2号显示屏（共1个）");
    expectRefused({"screens", "remove", "1"}, "只剩一个显示屏，不能删除");
    expectRefused({"screens", "move", "1", "--up"}, "第1号显示屏已在最前");
    expectRefused({"screens", "add", "--height", "32"}, "纵向点数为32，超出KV1200-1的范围8..16");

    writeSettings(std::vector<ScreenConfig>(ScreenTable::kMaxScreens, one));
    expectRefused({"screens", "add"}, "已有128个显示屏，不能再增加");

    // The editor itself keeps its spins to the same ranges.
    writeSettings({one});
    open();
    spin(Dlg::IdWidthSpin)->setValue(2000);
    EXPECT_EQ(table_.at(0).width, 512);
}

// A table made in the editor, exported and imported into a new settings file: the same
// bytes. An edited export comes back with the edit, an edit the rules refuse not at all.
TEST_F(GlintctlScreens, ImportTakesBackWhatTheExportPrinted)
{
    open();
    combo(Dlg::IdModel)->setCurrentIndex(1);
    spin(Dlg::IdHeightSpin)->setValue(32);
    click(Dlg::IdAdd);
    combo(Dlg::IdModel)->setCurrentIndex(3);
    spin(Dlg::IdWidthSpin)->setValue(256);
    spin(Dlg::IdHeightSpin)->setValue(48);
    combo(Dlg::IdRate)->setCurrentIndex(3);
    click(Dlg::IdAdd);
    ctl<QLineEdit>(Dlg::IdName)->setText(QStringLiteral("门口"));
    combo(Dlg::IdTransport)->setCurrentIndex(1);
    ctl<QLineEdit>(Dlg::IdNetAddress)->setText(QStringLiteral("10.1.2.3"));
    click(Dlg::IdAdd);
    combo(Dlg::IdModel)->setCurrentIndex(2);
    combo(Dlg::IdColor)->setCurrentIndex(1);
    click(Dlg::IdReturn);
    const QByteArray written = bytesOf(settingsPath());
    ASSERT_EQ(SettingsFile::load(settingsPath()).table.size(), 3);

    const CtlRun exported = glintctl({"screens", "--json"});
    ASSERT_EQ(exported.exit, 0) << exported.err.toStdString();
    const QString copy = dir_.filePath(QStringLiteral("copy.ini"));
    const CtlRun imported = glintctl(copy, {"screens", "import", "-"}, exported.out.toUtf8());
    ASSERT_EQ(imported.exit, 0) << imported.err.toStdString();
    EXPECT_EQ(bytesOf(copy).toHex(' '), written.toHex(' '));

    // An edit, as jq would make it.
    QJsonArray arr = QJsonDocument::fromJson(exported.out.toUtf8()).array();
    QJsonObject second = arr[1].toObject();
    second[QStringLiteral("name")] = QStringLiteral("大厅");
    second[QStringLiteral("height")] = 64;
    arr[1] = second;
    const QString edited = dir_.filePath(QStringLiteral("edited.json"));
    {
        QFile f(edited);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(arr).toJson());
    }
    CtlRun r = glintctl(copy, {"screens", "import", edited});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const ScreenTable back = SettingsFile::load(copy).table;
    EXPECT_EQ(back.at(1).name, QStringLiteral("大厅"));
    EXPECT_EQ(back.at(1).height, 64);
    EXPECT_EQ(back.at(0), SettingsFile::load(settingsPath()).table.at(0));

    second[QStringLiteral("width")] = 1536; // 1536 × 64 is beyond the KV1300-I card
    arr[1] = second;
    const QByteArray before = bytesOf(copy);
    r = glintctl(copy, {"screens", "import", "-"}, QJsonDocument(arr).toJson());
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("第2项：横向点数×纵向点数为1536×64"))) << r.err.toStdString();
    EXPECT_EQ(bytesOf(copy), before);
    second.remove(QStringLiteral("oeLevel"));
    arr[1] = second;
    r = glintctl(copy, {"screens", "import", "-"}, QJsonDocument(arr).toJson());
    EXPECT_EQ(r.exit, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("第2项：缺少oeLevel"))) << r.err.toStdString();
}

// An entry kept as stored (values the rules refuse) goes out and comes back unchanged.
TEST_F(GlintctlScreens, AnInvalidEntryRoundTripsUnchanged)
{
    ScreenConfig wide = screen(1, 128, 32);
    wide.width = 100000;
    writeSettings({screen(0, 128, 16), wide});
    const QByteArray before = bytesOf(settingsPath());
    const CtlRun exported = glintctl({"screens", "--json"});
    ASSERT_EQ(exported.exit, 0);
    const CtlRun r = glintctl(settingsPath(), {"screens", "import", "-"}, exported.out.toUtf8());
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(bytesOf(settingsPath()), before);
    // Set on it: what is given is taken only when the entry then holds.
    expectRefused({"screens", "set", "2", "--name", "新名"}, "横向点数为100000");
    EXPECT_EQ(glintctl({"screens", "set", "2", "--width", "256"}).exit, 0);
    EXPECT_FALSE(ScreenRules::entryProblem(SettingsFile::load(settingsPath()).table.at(1)));
}
