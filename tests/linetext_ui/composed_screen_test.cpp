/*
 * Puts a program together from its parts, saves it, opens it again and asks for the same bytes,
 * once through the editor windows and once through the glintctl command. In the first test the
 * editors work on records inside a ProgramModel, their previews are pasted into one screen
 * picture, and encodeProject and decodeProjectInto carry the model to bytes and back. In the
 * second, each command runs as a process of its own on a project file in a temporary directory,
 * and the test reads the file after it. The settings table must be the same when writing and
 * reading, since the model is laid out from it before decoding.
 */
#include "area/LineTextPages.h"
#include "area/ui/CLineTextDlg.h"
#include "project/ProjectFile.h"
#include "project/ProjectFixtures.h"
#include "project/ui/CProgramTreeDlg.h"
#include "project/ui/ProgramEditorFactory.h"
#include "screens/SettingsFile.h"
#include "timetemp/TimeTempSample.h"
#include "timetemp/ui/CTimeTempDlg.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::test;

namespace {

// The main window's factory as far as these two parts go; the area keeps its placeholder.
// The strips go into one screen picture, as the main window's preview takes them.
class PartsFactory : public PlaceholderEditorFactory {
public:
    QImage screen;
    template <typename Dlg>
    Dlg* pasting(Dlg* dlg)
    {
        // The dialog is also the context of the connection, so the connection ends with the
        // dialog. The lambda keeps a pointer to the factory, which therefore has to outlive its
        // dialogs.
        QObject::connect(dlg, &Dlg::previewChanged, dlg, [this, dlg](const QImage& strip) {
            // The picture starts out null, so the first strip always creates a black screen. Later
            // strips of the same screen size are drawn over it, and the strip of the other part
            // stays in place.
            if (screen.size() != dlg->screenSize()) {
                screen = QImage(dlg->screenSize(), QImage::Format_RGB32);
                screen.fill(Qt::black);
            }
            // The painter is a temporary and ends with this statement, so the picture is complete
            // whenever the test reads it.
            QPainter(&screen).drawImage(dlg->previewOrigin(), strip);
        });
        return dlg;
    }
    QWidget* createLineTextEditor(LineTextPart& part, const ScreenConfig& screen, QWidget* parent) override
    {
        // The part is handed on by reference: what the dialog changes is the record in the model,
        // which is how the edits get into the saved bytes.
        return pasting(new CLineTextDlg(part, screen, parent));
    }
    QWidget* createTimeTempEditor(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent) override
    {
        return pasting(new CTimeTempDlg(part, screen, parent));
    }
    void refreshEditor(QWidget* editor, ChildKind kind) override
    {
        // qobject_cast gives null for another kind of widget, such as the area's placeholder. The
        // base class is called in every case.
        if (auto* l = qobject_cast<CLineTextDlg*>(editor))
            l->refresh();
        else if (auto* t = qobject_cast<CTimeTempDlg*>(editor))
            t->refresh();
        PlaceholderEditorFactory::refreshEditor(editor, kind);
    }
};

// The order of the members matters. They are destroyed from the bottom up, so the tree goes first,
// then content with its child widgets, while the factory and the model they refer to still exist.
struct Window {
    ProgramModel model;
    PartsFactory factory;
    QWidget content;
    std::unique_ptr<CProgramTreeDlg> tree;
    explicit Window(const ScreenTable& t)
    {
        // The nodes come from the table, so they have to exist before the tree is built over the
        // model.
        model.syncWithTable(t);
        tree = std::make_unique<CProgramTreeDlg>(model, factory, &content);
    }
    // Looks only at the first screen. The result is null when the part is missing or its editor
    // has another type, so callers check it before use.
    template <typename Dlg>
    Dlg* editor(ChildKind kind)
    {
        const ChildItem* c = model.node(0).childOfKind(kind);
        return c ? qobject_cast<Dlg*>(tree->editorOf(c->id)) : nullptr;
    }
};

AreaPage redPage(int width, int height)
{
    AreaPage p;
    p.name = QStringLiteral("图片1");
    p.source = makeAreaSource(ContentKind::Picture, 0, 1);
    // Together with a height of 32 this fills rows 16 to 47 of the 64-dot screen, between the
    // clock line and the single line.
    p.y = 16;
    p.width = width;
    p.height = height;
    p.effect = 3;
    p.speed = 7;
    p.dwell = 25;
    p.image = filledImage(width, height, qRgb(255, 0, 0));
    return p;
}

} // namespace

TEST(ComposedScreen, AllThreePartsSaveAndReopenByteForByte)
{
    // Every message is answered with Ok at once, so no dialog can wait for a user.
    setMessageSink([](const UiMessage&) { return MessageAnswer::Ok; });
    const ScreenTable table = makeTable({{2, 128, 64, 1}}); // bicolour: every colour offered
    Window w(table);
    w.tree->selectScreen(0);
    w.tree->addPart(ChildKind::TimeTemp);
    w.tree->addPart(ChildKind::LineText);
    w.tree->addPart(ChildKind::Area);
    // One value shows which parts the program holds. The command line test, which adds no area,
    // ends at 0x103, so the 0x020 here comes from the area.
    ASSERT_EQ(w.model.node(0).graphicEntry()->partMask.value, 0x123u);

    auto* line = w.editor<CLineTextDlg>(ChildKind::LineText);
    auto* clock = w.editor<CTimeTempDlg>(ChildKind::TimeTemp);
    ASSERT_TRUE(line && clock);
    line->textEdit()->setPlainText(QStringLiteral("欢迎光临\n本店"));
    auto* lineColour = qobject_cast<QComboBox*>(line->control(CLineTextDlg::IdColor));
    lineColour->setCurrentIndex(2);
    // setCurrentIndex does not send activated, which Qt keeps for a choice by the user, so the
    // test sends it itself.
    Q_EMIT lineColour->activated(2);
    line->command(CLineTextDlg::CmdItalic)->trigger();
    auto* fixed = qobject_cast<QLineEdit*>(clock->control(CTimeTempDlg::IdFixedText));
    fixed->setText(QStringLiteral("北京时间"));
    // textEdited is likewise not sent by setText, only by typing.
    Q_EMIT fixed->textEdited(fixed->text());
    // The click switches the year off, as the value 0 after reopening shows.
    qobject_cast<QAbstractButton*>(clock->control(CTimeTempDlg::IdYear))->click();
    qobject_cast<QAbstractButton*>(clock->control(CTimeTempDlg::IdAlignCentre))->click();
    const QDateTime at(QDate(2008, 10, 1), QTime(20, 30, 5), Qt::UTC);
    // A fixed time has to be set before the comparison. Otherwise the preview would show the
    // current time and never match the sample drawn for 2008.
    clock->setClock([at] { return at; });
    // The screen preview: the clock line on top, the single line at the bottom.
    ASSERT_EQ(w.factory.screen.size(), QSize(128, 64));
    EXPECT_EQ(w.factory.screen.copy(0, 0, 128, 16), renderTimeTempSample(*w.model.node(0).graphicEntry()->timeTemp, 128, at));
    // The last 16 of the 64 rows start at 48.
    EXPECT_EQ(w.factory.screen.copy(0, 48, 128, 16), line->stripPreview());
    QImage black(128, 16, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Two black strips would be equal as well, so the comparisons above count only together with
    // these two.
    EXPECT_NE(line->stripPreview(), black);
    EXPECT_NE(w.factory.screen.copy(0, 0, 128, 16), black);
    // The area: a picture page between the two strips.
    AreaContent& area = *w.model.node(0).graphicEntry()->area;
    // The area has only a placeholder as its editor, so the picture goes straight into the model.
    area.pictures.push_back({area.newPictureName()});
    area.appendPage(redPage(128, 32));

    const QByteArray saved = encodeProject(w.model);
    Window reopened(table);
    ASSERT_TRUE(decodeProjectInto(reopened.model, saved).ok());
    const ProgramEntry* e = reopened.model.node(0).graphicEntry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->partMask.value, 0x123u);
    // The editor was given a bare line feed; the record holds CR LF, and the editor shows a line
    // feed again further down.
    EXPECT_EQ(e->lineText->text, QStringLiteral("欢迎光临\r\n本店"));
    EXPECT_EQ(e->lineText->colorIndex, 2);
    EXPECT_EQ(e->lineText->italic, 1);
    EXPECT_EQ(e->timeTemp->fixedText, QStringLiteral("北京时间"));
    EXPECT_EQ(e->timeTemp->year, 0);
    EXPECT_EQ(e->timeTemp->alignment, 1);
    ASSERT_EQ(e->area->pages.size(), 1u);
    EXPECT_EQ(e->area->pages[0].image, redPage(128, 32).image);

    // The reopened editors show the records, and showing them changes no byte.
    auto* line2 = reopened.editor<CLineTextDlg>(ChildKind::LineText);
    auto* clock2 = reopened.editor<CTimeTempDlg>(ChildKind::TimeTemp);
    ASSERT_TRUE(line2 && clock2);
    // Selecting a part brings up its editor. An editor that wrote its controls back while being
    // filled would be caught by the comparison of bytes at the end.
    reopened.tree->selectChild(reopened.model.node(0).childOfKind(ChildKind::LineText)->id);
    reopened.tree->selectChild(reopened.model.node(0).childOfKind(ChildKind::TimeTemp)->id);
    EXPECT_EQ(line2->textEdit()->toPlainText(), QStringLiteral("欢迎光临\n本店"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(clock2->control(CTimeTempDlg::IdFixedText))->text(), QStringLiteral("北京时间"));
    EXPECT_EQ(encodeProject(reopened.model), saved);
    // The sink is shared by the whole process, so it is put back to empty for the tests that
    // follow.
    setMessageSink({});
}

namespace {

struct CtlRun {
    // Stays apart from the codes the tests expect, 0 and 2, so a crashed process cannot be taken
    // for a success or a proper refusal.
    int exitCode = -1;
    QByteArray out, err;
};

class GlintctlParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a build without the program
        // reports a skipped test and not a failure.
        if (!QFileInfo::exists(QStringLiteral(GLINT_BIN_DIR "/glintctl")))
            GTEST_SKIP() << "glintctl is not built";
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("KV1300_LedSetup.ini"));
        // The second entry, 64 dots wide and 48 high, is the one the commands address as screen 2.
        // Screen numbers count from 1 there, while the model's nodes count from 0.
        ASSERT_TRUE(SettingsFile::save(makeTable({{0, 128, 16}, {2, 64, 48}}), settings_).ok);
        project_ = dir_.filePath(QStringLiteral("p.kvl"));
        // ctl() needs the settings path, so this has to come after the settings file is saved.
        ASSERT_EQ(ctl({"project", "new", project_}).exitCode, 0);
    }
    CtlRun ctl(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program looks for its user configuration in the temporary directory, which keeps the
        // settings of the person running the tests out of the result.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        p.setProcessEnvironment(env);
        // The path is put in front first and the option second, so the command line starts with
        // --settings and then the path. args is a copy, so the caller's list does not change.
        args.prepend(settings_);
        args.prepend(QStringLiteral("--settings"));
        p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
        p.waitForFinished(30000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    QByteArray bytes() const
    {
        QFile f(project_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
    QString settings_;
    QString project_;
};

} // namespace

TEST_F(GlintctlParts, LineAndTimeTempSetSaveAndReopenByteForByte)
{
    CtlRun r = ctl({"line", "set", project_, "--screen", "2", "--text", "中文字符串", "--color", "1", "--speed", "12",
                    "--bold", "--underline"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Five characters are 10 bytes in GBK. At 16 dots each, four fit into the width of 64, and the
    // fifth needs a second page.
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("第 2 屏：单行文本 10 字节，2 页\n"));
    r = ctl({"timetemp", "set", project_, "--screen", "2", "--date-style", "1", "--fields", "y,H,M", "--text", "ABC",
             "--align", "2", "--color", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("第 2 屏：时间温度行 ABCYYYY% hh%:mm%\n"));

    const QByteArray file = bytes();
    ProgramModel model;
    // The table has to match the settings file written in SetUp, so that node 1 is the same screen
    // as in the command.
    model.syncWithTable(makeTable({{0, 128, 16}, {2, 64, 48}}));
    ASSERT_TRUE(decodeProjectInto(model, file).ok());
    const ProgramEntry* e = model.node(1).graphicEntry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->partMask.value, 0x103u);
    EXPECT_EQ(e->lineText->text, QStringLiteral("中文字符串"));
    EXPECT_EQ(e->lineText->colorIndex, 1);
    EXPECT_EQ(e->lineText->speed, 12);
    EXPECT_EQ(e->lineText->bold, 1);
    EXPECT_EQ(e->lineText->italic, 0);
    EXPECT_EQ(e->lineText->underline, 1);
    EXPECT_EQ(e->timeTemp->timeFormat, 1);
    EXPECT_EQ(e->timeTemp->alignment, 2);
    EXPECT_EQ(e->timeTemp->colorIndex, 2);
    // Nothing is lost or changed on the way through the model, including fields not checked above.
    EXPECT_EQ(encodeProject(model), file);

    // Refusals change nothing and exit 2.
    for (const QStringList& bad : {QStringList{"line", "set", project_, "--screen", "2", "--text", "x", "--color", "3"},
                                   QStringList{"line", "set", project_, "--screen", "1", "--text", "x"},
                                   QStringList{"line", "set", project_, "--screen", "2"},
                                   QStringList{"line", "set", project_, "--screen", "2", "--text", "x", "--txt", "y"},
                                   QStringList{"line", "set", project_, "--screen", "2", "--txt", dir_.filePath("none.txt")},
                                   QStringList{"line", "set", project_, "--screen", "2", "--text", "x", "--face", "Nope 9"},
                                   QStringList{"timetemp", "set", project_, "--screen", "2", "--fields", "y,q"},
                                   QStringList{"timetemp", "set", project_, "--screen", "2", "--align", "3"},
                                   QStringList{"timetemp", "set", project_, "--screen", "1"}}) {
        r = ctl(bad);
        // Exit code 2 alone is not enough: the refusal must also say something on the error output
        // and leave the file byte for byte as it was. The commands for screen 1 are refused
        // because of the screen, since the same kind of arguments works on screen 2.
        EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_EQ(bytes(), file) << bad.join(' ').toStdString();
    }

    // The argument holds a backslash and the letter n, not a line break; the program turns the two
    // into one. "AB", CR LF and "CD" make 6 bytes, and the break starts the second page.
    r = ctl({"line", "set", project_, "--screen", "2", "--text", "AB\\nCD"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QStringLiteral("第 2 屏：单行文本 6 字节，2 页\n"));

    // Too long: told, cut at whole characters, saved.
    r = ctl({"line", "set", project_, "--screen", "2", "--text", QString(191, QLatin1Char('a')) + QStringLiteral("中")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The cut is only a notice on the error output, and the command still ends with 0. The text
    // has 193 bytes, and the last character would need two where one is left, so 191 letters
    // remain.
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("单行文本最多允许输入96个汉字!")));
    ASSERT_TRUE(decodeProjectInto(model, bytes()).ok());
    EXPECT_EQ(model.node(1).graphicEntry()->lineText->text, QString(191, QLatin1Char('a')));
}
