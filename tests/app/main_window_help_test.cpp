// Help opens the manual that ships with the program, "软件升级说明" the upgrade notes, and
// the toolbar's paint program, calculator and word processor start the configured program
// with its arguments: all without a shell, and nothing said when there is nothing to open.
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "core/Paths.h"
#include "widgets/MessageSink.h"
#include "screens/SettingsFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Runs the window without a link and records which documents and programs it would open. Each test
// creates just the files it needs in two temporary directories, one for the program and one for
// the installed data.
class MainWindowHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(programDir_.isValid());
        ASSERT_TRUE(docs_.isValid());
        setProgramDirectoryOverride(programDir_.path());
        setUserConfigFileOverride(programDir_.filePath(QStringLiteral("glintboard.conf")));
        setDocumentDirectoryOverride(docs_.path());
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return MessageAnswer::No;
        });
        ScreenTable t;
        ASSERT_TRUE(t.addScreen());
        // Saved after the overrides are set, so the path belongs to the temporary directory and
        // not to the user's own settings.
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    }
    void TearDown() override
    {
        setMessageSink({});
        setDocumentDirectoryOverride(QString());
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    static void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
    {
        // Creates the parent directories as well, since QFile::open() does not, and names such as
        // manual/index.html need one.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // Builds a window whose opener and starter only record their arguments and report success, so
    // no viewer or program is launched. The command states are refreshed at the end, with both
    // hooks in place.
    std::unique_ptr<CLedMainDlg> window()
    {
        CLedMainDlg::Options o;
        o.attachLink = false;
        auto w = std::make_unique<CLedMainDlg>(o);
        w->setDocumentOpener([this](const QString& path) {
            opened_ << path;
            return true;
        });
        w->setProgramStarter([this](const QString& path, const QStringList& args) {
            // Path and arguments go into one list, so a program started without arguments is
            // recorded as a list of one.
            started_ << (QStringList{path} + args);
            return true;
        });
        w->updateCommandStates();
        return w;
    }

    QTemporaryDir programDir_;
    QTemporaryDir docs_; // the installed data directory
    QStringList messages_;
    QStringList opened_;
    QList<QStringList> started_;
};

} // namespace

TEST_F(MainWindowHelpTest, HelpAndUpgradeNotesOpenTheShippedDocuments)
{
    const QString manual = docs_.filePath(QStringLiteral("manual/index.html"));
    writeFile(manual, "<html><body>手册</body></html>");
    // The portable layout's notes beside the settings file come before the installed ones.
    const QString notes = programDir_.filePath(QStringLiteral("版本升级说明.txt"));
    writeFile(notes, "v2\n");
    // Both copies of the notes exist, so the recorded path shows which one was chosen.
    writeFile(docs_.filePath(QStringLiteral("版本升级说明.txt")), "installed\n");
    auto w = window();
    ASSERT_TRUE(w->action(cmd::Help)->isEnabled());
    ASSERT_TRUE(w->action(cmd::UpgradeNotes)->isEnabled());
    w->action(cmd::Help)->trigger();
    w->action(cmd::UpgradeNotes)->trigger();
    // One comparison covers the paths, their order and the fact that each action opened exactly
    // one document.
    EXPECT_EQ(opened_, (QStringList{QDir::cleanPath(manual), QDir::cleanPath(notes)}));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

TEST_F(MainWindowHelpTest, WithoutDocumentsTheEntriesAreOffAndNothingIsSaid)
{
    auto w = window();
    EXPECT_FALSE(w->action(cmd::Help)->isEnabled());
    EXPECT_FALSE(w->action(cmd::UpgradeNotes)->isEnabled());
    // Triggering a disabled action does nothing in Qt, so the commands are run directly to reach
    // the handling of a missing document.
    w->runCommand(cmd::Help);
    w->runCommand(cmd::UpgradeNotes);
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();

    // Shipped later (an update): the next look at the menu finds it.
    writeFile(docs_.filePath(QStringLiteral("manual/index.html")), "<html></html>");
    // The states are not watched: the new file counts only once they are computed again.
    w->updateCommandStates();
    EXPECT_TRUE(w->action(cmd::Help)->isEnabled());
}

TEST_F(MainWindowHelpTest, ToolbarProgramsStartTheConfiguredProgramWithItsArguments)
{
    const QString calc = programDir_.filePath(QStringLiteral("bin/calc"));
    // The script is marked executable but never run, as the starter only records it.
    writeFile(calc, "#!/bin/sh\nexit 0\n", true);
    const QString draw = programDir_.filePath(QStringLiteral("bin/draw"));
    writeFile(draw, "#!/bin/sh\nexit 0\n", true);
    // The paint value is in quotes because it holds spaces and a semicolon. It splits at the
    // spaces into the program and two arguments, "--new-image;touch" and "$HOME/x", with the
    // variable left unexpanded.
    writeFile(programDir_.filePath(QStringLiteral("glintboard.conf")),
              "[programs]\ncalculator=" + calc.toUtf8() + "\npaint=\"" + draw.toUtf8() + " --new-image;touch $HOME/x\"\n");
    auto w = window();
    ASSERT_TRUE(w->action(cmd::Calculator)->isEnabled());
    ASSERT_TRUE(w->action(cmd::Paint)->isEnabled());
    w->action(cmd::Calculator)->trigger();
    w->action(cmd::Paint)->trigger();
    // Must hold before the entries are indexed below.
    ASSERT_EQ(started_.size(), 2);
    EXPECT_EQ(started_[0], QStringList{calc});
    // The arguments go over as words, no shell reads them: ";touch" is no command here.
    EXPECT_EQ(started_[1], (QStringList{draw, QStringLiteral("--new-image;touch"), QStringLiteral("$HOME/x")}));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}
