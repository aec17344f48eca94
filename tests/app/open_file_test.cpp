// "glintboard FILE.kvl" (and a double click on a project file) opens the project.
#include "app/CLedMainDlg.h"
#include "core/Paths.h"
#include "project/ProjectFile.h"
#include "project/ui/ProjectDialogs.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

TEST(OpenProjectFile, TheFileGivenOpensAndAMissingOneIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both overrides come before the settings are saved and the window is built, so that the test
    // works in its own directory.
    setProgramDirectoryOverride(dir.path());
    setUserConfigFileOverride(dir.filePath(QStringLiteral("glintboard.conf")));
    QStringList errors;
    // Questions are answered No and only errors are collected, so other messages don't disturb the
    // counts below.
    setMessageSink([&](const UiMessage& m) {
        if (m.kind == MessageKind::Error)
            errors << m.text;
        return MessageAnswer::No;
    });
    ScreenTable t;
    ASSERT_TRUE(t.addScreen());
    ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
    const QString path = dir.filePath(QStringLiteral("两页.kvl"));
    {
        // The model that writes the file ends with this block, so the two page sets found later
        // can only come from the file.
        ProgramModel model;
        model.syncWithTable(t);
        ASSERT_TRUE(model.addPageSet(0));
        ASSERT_TRUE(model.addPageSet(0));
        ProjectDocument doc(model);
        ASSERT_TRUE(doc.saveAs(path).ok);
    }
    CLedMainDlg::Options o;
    o.attachLink = false;
    CLedMainDlg w(o);
    // True does not mean loaded: the missing file below returns true as well. The work goes on as
    // a task, so the results are read after the wait.
    EXPECT_TRUE(w.openProjectFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projectTaskRunning(&w); }, 30000));
    EXPECT_EQ(w.programModel().node(0).pageSets().size(), 2u);
    EXPECT_EQ(w.project().path(), path);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("两页.kvl"))) << w.windowTitle().toStdString();
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_TRUE(w.openProjectFile(dir.filePath(QStringLiteral("missing.kvl"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projectTaskRunning(&w); }, 30000));
    EXPECT_EQ(errors.size(), 1);
    // The sink refers to the local error list, so it is removed while that list still exists.
    setMessageSink({});
    setUserConfigFileOverride(QString());
    setProgramDirectoryOverride(QString());
}
