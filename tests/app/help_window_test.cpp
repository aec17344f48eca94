// Help on a desktop without a browser: the manual opens in a window of the program, its
// links followed there; the upgrade notes too. With a browser the desktop opens them.
#include "app/CHelpWnd.h"
#include "app/CLedMainDlg.h"
#include "app/CommandIds.h"
#include "app/ExternalPrograms.h"
#include "core/Paths.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Creates missing parent directories and replaces an existing file. The execute bit is added only
// for fake programs, which a search along PATH would otherwise not accept. On a failed open only
// this helper returns.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A desktop of its own: PATH, the XDG directories and $BROWSER, put back afterwards.
class Desktop {
public:
    // Saves every variable first and changes it afterwards; in the other order the destructor
    // would restore the test's own values.
    Desktop()
    {
        for (const char* v : kVariables)
            saved_.push_back({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
        // PATH is replaced, not extended, so programs installed on the machine running the tests
        // cannot influence the result. The directory does not exist until program() writes into
        // it.
        qputenv("PATH", dir_.filePath(QStringLiteral("bin")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("data-dirs")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("config-dirs")).toLocal8Bit());
        qunsetenv("BROWSER");
    }
    // Runs also when an ASSERT leaves the test early, so later tests see the real environment
    // again.
    ~Desktop()
    {
        for (const Saved& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // A script that does nothing and succeeds: it has to be found, not to do any work.
    void program(const char* name) { writeFile(dir_.filePath(QStringLiteral("bin/") + QLatin1String(name)), "#!/bin/sh\nexit 0\n", true); }
    // Writes the whole cache file, so a second call replaces the first. Several types go into one
    // call, separated by newlines.
    void registered(const QByteArray& line)
    {
        writeFile(dir_.filePath(QStringLiteral("data-dirs/applications/mimeinfo.cache")), "[MIME Cache]\n" + line + "\n");
    }

private:
    // Must list every variable that the constructor or a test case changes, as only these are put
    // back. BROWSER is here because one case sets it.
    static constexpr const char* kVariables[] = {"PATH", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                                 "XDG_CONFIG_DIRS", "BROWSER"};
    // The flag tells an unset variable from an empty one, which qgetenv() alone does not show; the
    // first must be unset again, not set to nothing.
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir dir_;
    std::vector<Saved> saved_;
};

// Provides a program directory with a valid settings file and a separate document directory with a
// two-page manual and the upgrade notes. Messages are collected, so a test can demand that none
// appeared.
class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(programDir_.isValid() && docs_.isValid());
        setProgramDirectoryOverride(programDir_.path());
        setUserConfigFileOverride(programDir_.filePath(QStringLiteral("glintboard.conf")));
        setDocumentDirectoryOverride(docs_.path());
        setMessageSink([this](const UiMessage& m) {
            messages_ << m.text;
            return MessageAnswer::Ok;
        });
        ScreenTable t;
        // With one saved screen the window starts without the message about a missing settings
        // file, which would spoil the check for no messages.
        ASSERT_TRUE(t.addScreen());
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
        // The page links to commands.html, written next, and names a picture that is not created;
        // its text must show all the same.
        writeFile(docs_.filePath(QStringLiteral("manual/index.html")),
                  "<html><head><title>手册</title></head><body><h1>使用说明</h1>"
                  "<p><a href=\"commands.html\">命令</a></p><img src=\"images/a.png\"></body></html>");
        writeFile(docs_.filePath(QStringLiteral("manual/commands.html")), "<html><body><h1>命令一览</h1></body></html>");
        writeFile(docs_.filePath(QStringLiteral("版本升级说明.txt")), QStringLiteral("第二版：新的预览\n").toUtf8());
    }
    void TearDown() override
    {
        setMessageSink({});
        setDocumentDirectoryOverride(QString());
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    QTemporaryDir programDir_;
    QTemporaryDir docs_;
    QStringList messages_;
};

} // namespace

// Follows one help window through opening the manual, a link, the way back and the upgrade notes,
// and checks that it stays the same window without any message.
TEST_F(HelpWindow, WithoutABrowserTheManualOpensInAWindowOfTheProgram)
{
    // Constructed before the window and alive to the end, so each decision about a browser is made
    // in the empty environment.
    Desktop bare; // no xdg-open, no browser
    CLedMainDlg::Options o;
    o.attachLink = false;
    CLedMainDlg w(o);
    // Brings the actions up to date now, so that the check below sees the state for this
    // environment.
    w.updateCommandStates();
    ASSERT_TRUE(w.action(cmd::Help)->isEnabled());
    w.action(cmd::Help)->trigger();
    // The cast gives null both when no help window exists and when it is of another class.
    auto* help = qobject_cast<CHelpWnd*>(w.helpWindow());
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->shown(), QUrl::fromLocalFile(QDir::cleanPath(docs_.filePath(QStringLiteral("manual/index.html")))));
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("使用说明")));
    // Its links lead to the other pages of the manual, in the same window.
    Q_EMIT help->browser()->anchorClicked(QUrl(QStringLiteral("commands.html")));
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("命令一览")));
    // Uses the browser's own history, so following the link must have been recorded there.
    help->browser()->backward();
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("使用说明")));

    // The upgrade notes, plain text, in the same window.
    w.action(cmd::UpgradeNotes)->trigger();
    EXPECT_EQ(w.helpWindow(), help);
    EXPECT_EQ(help->browser()->toPlainText().trimmed(), QStringLiteral("第二版：新的预览"));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

// Runs desktopOpens() for HTML and plain text over a table of environments.
TEST_F(HelpWindow, ADesktopOpensWhatItHasAProgramFor)
{
    // The setUp function changes the fresh desktop; the two flags are the expected answers for
    // HTML and for plain text.
    struct Case {
        const char* name;
        std::function<void(Desktop&)> setUp;
        bool html;
        bool text;
    };
    // The table shows two conditions that must both hold: xdg-open is on PATH, and something can
    // take the type. A browser, on PATH or in $BROWSER, counts for HTML but not for plain text. A
    // registration counts for the type it names, unless its list is empty.
    const Case cases[] = {
        {"nothing", [](Desktop&) {}, false, false},
        {"no xdg-open, a browser", [](Desktop& d) { d.program("firefox"); }, false, false},
        {"xdg-open alone", [](Desktop& d) { d.program("xdg-open"); }, false, false},
        {"xdg-open and a browser on PATH", [](Desktop& d) { d.program("xdg-open"); d.program("chromium"); }, true, false},
        {"xdg-open and $BROWSER", [](Desktop& d) { d.program("xdg-open"); qputenv("BROWSER", "lynx"); }, true, false},
        {"xdg-open and registered programs",
         [](Desktop& d) {
             d.program("xdg-open");
             d.registered("text/html=org.example.Browser.desktop;\ntext/plain=org.example.Editor.desktop;");
         },
         true, true},
        {"an empty registration", [](Desktop& d) { d.program("xdg-open"); d.registered("text/html=;"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each case: programs and registrations do not carry over, and a BROWSER
        // set by one case is gone before the next.
        Desktop d;
        c.setUp(d);
        EXPECT_EQ(desktopOpens(QStringLiteral("text/html")), c.html);
        EXPECT_EQ(desktopOpens(QStringLiteral("text/plain")), c.text);
    }
}
