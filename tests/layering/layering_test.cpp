// Every #include "dir/..." in src/ points down the layers: models never reach up or into
// widgets, ui/ parts take widgets/ and models but never the application, the emulator
// stands on core alone; and the CMake lists link what the includes use.
#include "Layering.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace layering;

namespace {

// GLINT_TEST_DATA has to be a string literal, because it is joined to the suffix at compile time.
// cleanPath folds the ".." steps as text: with a value of /r/tests/data the result is /r/src.
QString sourceRoot() { return QDir::cleanPath(QStringLiteral(GLINT_TEST_DATA "/../../src")); }

// Writes one file of a small test tree, replacing a file already at that path. It must stay a void
// function: ASSERT_TRUE returns from here without a value, and only from here, so the calling test
// goes on after a failure.
void put(const QDir& root, const QString& rel, const QByteArray& text)
{
    const QString path = root.filePath(rel);
    // Opening a file for writing does not create directories, so the whole chain, such as
    // strip/ui, is made first. mkpath also succeeds when the directories are already there, which
    // lets several files share one.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is flushed when f is destroyed at the end of this function, so a checker called
    // after put() reads complete files.
    f.write(text);
}

} // namespace

TEST(Layering, EveryIncludeOfTheSourcesPointsDown)
{
    const QString src = sourceRoot();
    // An empty list of violations has to mean that the includes are in order, not that the path
    // was wrong. So the root must hold core/ before the result counts.
    ASSERT_TRUE(QFileInfo(src + QStringLiteral("/core")).isDir()) << src.toStdString();
    const auto v = checkIncludes(src);
    EXPECT_TRUE(v.empty()) << describe(v).toStdString();
}

TEST(Layering, TheCMakeListsLinkWhatTheSourcesInclude)
{
    const QString src = sourceRoot();
    // The reader sees the house's libraries and programs, or the check below proves nothing.
    QStringList names;
    // Name and directory are joined into one string, so a target read with the right name but
    // placed in the wrong directory is missed by the search below too.
    for (const Target& t : readTargets(src))
        names << t.name + QLatin1Char('@') + t.dir;
    // Only these entries have to be present; further targets in the lists do no harm. EXPECT keeps
    // the loop going, so one run reports every missing entry, each with the full list that was
    // read.
    for (const char* expected : {"glint_core@core", "glint_project_ui@project/ui", "glint_outdoor_ui@configurators/outdoor/ui",
                                 "glintctl@cli", "glintboard@app/main", "glintsim@emulator/main", "glint_fleet@fleet",
                                 "glintboard-service@service/main"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected << "\n" << names.join(QLatin1Char(' ')).toStdString();
    const auto v = checkTargets(src);
    EXPECT_TRUE(v.empty()) << describe(v).toStdString();
}

// The checker itself, on a small tree: each reversed include is caught, the allowed ones
// are not.
TEST(Layering, CheckerCatchesReversedIncludes)
{
    // One file with one include. The path is relative to the root of the tree and decides the
    // layer of the file; include is the complete source line; allowed means that checkIncludes has
    // to return nothing.
    struct Case {
        const char* file;
        const char* include;
        bool allowed;
    };
    // The included headers are never created, so each verdict has to come from the two paths or,
    // for the angle brackets, from the header's name. Several pairs stand here in both directions:
    // the strip dialog may include StripPageSet.h, while StripPageSet.cpp may not include the
    // dialog. Keep both halves when adding a rule, or a checker that refuses or accepts everything
    // could satisfy it.
    const Case cases[] = {
        {"strip/ui/CStripPageDlg.cpp", "#include \"app/CLedMainDlg.h\"", false},
        {"screens/ui/CScreenSettingsDlg.cpp", "#include \"app/LinkWorker.h\"", false},
        {"strip/StripPageSet.cpp", "#include \"widgets/MessageSink.h\"", false},
        {"strip/StripPageSet.cpp", "#include <QMessageBox>", false},
        {"core/Archive.cpp", "#include \"link/ControllerLink.h\"", false},
        {"link/ControllerLink.cpp", "#include \"transmit/Sender.h\"", false},
        {"project/ProgramModel.cpp", "#include \"transmit/Sender.h\"", false},
        {"strip/TextConversion.cpp", "#include \"area/AreaContent.h\"", false},
        {"emulator/VirtualCard.cpp", "#include \"link/ControllerLink.h\"", false},
        {"transmit/Sender.cpp", "#include \"emulator/VirtualCard.h\"", false},
        {"link/Commands.cpp", "#include \"strip/ui/CStripPageDlg.h\"", false},
        {"link/ControllerLink.h", "#include \"screens/ScreenConfig.h\"", false},
        {"link/PortMap.cpp", "#include \"richtext/Rtf.h\"", false},
        {"link/PortMap.cpp", "#include \"core/UserConfig.h\"", true},
        {"strip/ui/CStripPageDlg.cpp", "#include \"project/ui/CProgramTreePane.h\"", false},
        // A model reaches into its own library's window part.
        {"strip/StripPageSet.cpp", "#include \"strip/ui/CStripPageDlg.h\"", false},
        {"screens/ScreenConfig.h", "#include \"screens/ui/CScreenSettingsDlg.h\"", false},
        // One configurator into the other: each is a program of its own.
        {"configurators/address/AddressConfig.cpp", "#include \"configurators/outdoor/ui/COutdoorDlg.h\"", false},
        {"configurators/address/AddressConfig.cpp", "#include \"configurators/outdoor/OutdoorConfig.h\"", false},
        {"configurators/address/ui/CAddressDlg.cpp", "#include \"configurators/outdoor/OutdoorConfig.h\"", false},
        {"configurators/outdoor/main/main.cpp", "#include \"configurators/address/ui/CAddressDlg.h\"", false},
        {"configurators/address/ui/CAddressDlg.cpp", "#include \"configurators/address/AddressConfig.h\"", true},
        {"configurators/outdoor/main/main.cpp", "#include \"configurators/outdoor/ui/COutdoorDlg.h\"", true},
        {"cli/verbs_configurators.cpp", "#include \"configurators/outdoor/OutdoorConfig.h\"", true},
        {"cli/verbs_configurators.cpp", "#include \"configurators/outdoor/ui/COutdoorDlg.h\"", false},
        {"strip/ui/CStripPageDlg.cpp", "#include \"strip/StripPageSet.h\"", true},
        {"strip/ui/CStripPageDlg.cpp", "#include \"widgets/MessageSink.h\"", true},
        {"screens/ui/CScreenSettingsDlg.cpp", "#include \"link/Commands.h\"", true},
        {"project/ui/CProgramTreePane.cpp", "#include \"strip/ui/CStripPageDlg.h\"", true},
        {"transmit/Sender.cpp", "#include \"link/Commands.h\"", true},
        {"emulator/VirtualCard.cpp", "#include \"core/TextCodec.h\"", true},
        {"app/CLedMainDlg.cpp", "#include \"emulator/VirtualCardSet.h\"", true},
        {"strip/StripPageSet.cpp", "#include <QImage>", true},
        // The programs stand on the fleet, the fleet on the send.
        {"service/SignService.cpp", "#include \"fleet/FleetRunner.h\"", true},
        {"fleet/FleetRunner.cpp", "#include \"transmit/Sender.h\"", true},
        {"fleet/FleetRunner.cpp", "#include \"service/SignService.h\"", false},
        {"transmit/Sender.cpp", "#include \"fleet/FleetRunner.h\"", false},
        {"strip/ui/CStripPageDlg.cpp", "#include \"service/SignService.h\"", false},
        // A directory the layers do not know.
        {"newthing/Thing.cpp", "#include \"core/Status.h\"", false},
    };
    for (const Case& c : cases) {
        // All cases fail at the same EXPECT line, so the trace is what tells which pair was at
        // work.
        SCOPED_TRACE(std::string(c.file) + " " + c.include);
        // Each case gets a directory of its own, removed at the end of the pass. In a shared one,
        // the first refused include would stay behind and make every later allowed case fail.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The sum has to start with a QByteArray, since two plain char pointers cannot be added.
        // The include lands on the second line of the file.
        put(QDir(dir.path()), QString::fromLatin1(c.file), QByteArray("#pragma once\n") + c.include + "\n");
        const auto v = checkIncludes(dir.path());
        // The tree holds a single file, so whatever is reported belongs to this case. A refused
        // case asks for at least one violation and does not look at its wording; describe() is
        // called only when the comparison fails.
        EXPECT_EQ(v.empty(), c.allowed) << describe(v).toStdString();
    }
}

// The CMake check on a small tree: core, link and project with its ui/ library; each case
// changes one list or adds one file.
TEST(Layering, CheckerHoldsTheCMakeListsAgainstTheIncludes)
{
    // The two lists replace the whole CMakeLists.txt of their directory. extraFile and
    // extraInclude are set together or are both null. extraInclude is simply the text of the
    // second line, so for an extra CMakeLists.txt it holds a CMake command.
    struct Case {
        const char* what;
        const char* linkList;      // src/link/CMakeLists.txt
        const char* projectList;   // src/project/CMakeLists.txt
        const char* extraFile;     // one more file (after a first line "#pragma once"), or nullptr
        const char* extraInclude;
        bool allowed;
    };
    const char* const kLink = "glint_library(link DEPS glint_core)\n";
    // This list alone is already refused: the tree window includes link/Commands.h, yet neither
    // project_ui nor project links glint_link. Every other case therefore brings in glint_link
    // somewhere, so that its verdict rests on the one thing it changes. The "#" line between the
    // commands has to be skipped by the reader.
    const char* const kProject = "glint_library(project DEPS glint_core)\n"
                                 "# the tree window\n"
                                 "glint_library(project_ui DIR ui DEPS glint_project Qt6::Widgets)\n";
    // A link counts through other libraries as well: in the third case project_ui names only
    // glint_project, which in turn names glint_link. The case with glint_nowhere has all its
    // includes covered, so the unknown name is the only thing left to refuse.
    const Case cases[] = {
        {"the tree window includes the link without linking it", kLink, kProject, nullptr, nullptr, false},
        {"the tree window links the link", kLink,
         "glint_library(project DEPS glint_core)\nglint_library(project_ui DIR ui DEPS glint_project\n  glint_link Qt6::Widgets)\n",
         nullptr, nullptr, true},
        {"the tree window reaches the link through its model", kLink,
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n", nullptr, nullptr, true},
        {"the link is linked by a later target_link_libraries", kLink,
         "glint_library(project DEPS glint_core)\nglint_library(project_ui DIR ui DEPS glint_project)\n"
         "target_link_libraries(glint_project_ui PRIVATE glint_link)\n",
         nullptr, nullptr, true},
        {"a model links a window library", "glint_library(link DEPS glint_core glint_project_ui)\n",
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n", nullptr, nullptr,
         false},
        {"the link links the screen table", "glint_library(link DEPS glint_core glint_screens)\n",
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n",
         "screens/CMakeLists.txt", "glint_library(screens DEPS glint_core)", false},
        {"the project links the screen table", kLink,
         "glint_library(project DEPS glint_core glint_link glint_screens)\nglint_library(project_ui DIR ui DEPS glint_project)\n",
         "screens/CMakeLists.txt", "glint_library(screens DEPS glint_core)", true},
        {"a model links a model above it", "glint_library(link DEPS glint_core glint_project)\n",
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n", nullptr, nullptr,
         false},
        {"a library links one no list defines", kLink,
         "glint_library(project DEPS glint_core glint_link glint_nowhere)\nglint_library(project_ui DIR ui DEPS glint_project)\n",
         nullptr, nullptr, false},
        {"a directory no target builds",  kLink,
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n",
         "project/extra/Extra.cpp", "#include \"core/Status.h\"", false},
        {"a program's main/ built by its executable", kLink,
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n"
         "add_executable(tree ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp)\ntarget_link_libraries(tree PRIVATE glint_project_ui)\n",
         "project/main/main.cpp", "#include \"project/ui/CProgramTreeDlg.h\"", true},
        {"a program that does not link what its main/ includes", kLink,
         "glint_library(project DEPS glint_core glint_link)\nglint_library(project_ui DIR ui DEPS glint_project)\n"
         "add_executable(tree ${CMAKE_CURRENT_SOURCE_DIR}/main/main.cpp)\ntarget_link_libraries(tree PRIVATE glint_project)\n",
         "project/main/main.cpp", "#include \"project/ui/CProgramTreeDlg.h\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir root(dir.path());
        // The fixed part of the tree, with three edges that the lists have to cover: link to core,
        // project to core, and project/ui to both link and project. Changing an include here
        // changes the meaning of every case above.
        put(root, QStringLiteral("core/CMakeLists.txt"), "glint_library(core DEPS Qt6::Core)\n");
        put(root, QStringLiteral("core/Status.h"), "#pragma once\n");
        put(root, QStringLiteral("link/CMakeLists.txt"), c.linkList);
        put(root, QStringLiteral("link/Commands.h"), "#pragma once\n#include \"core/Status.h\"\n");
        put(root, QStringLiteral("project/CMakeLists.txt"), c.projectList);
        put(root, QStringLiteral("project/ProgramModel.h"), "#pragma once\n#include \"core/Status.h\"\n");
        // This header makes the link library necessary. Without its include of link/Commands.h the
        // first case would have nothing to refuse.
        put(root, QStringLiteral("project/ui/CProgramTreeDlg.h"),
            "#pragma once\n#include \"link/Commands.h\"\n#include \"project/ProgramModel.h\"\n");
        if (c.extraFile)
            put(root, QString::fromLatin1(c.extraFile), QByteArray("#pragma once\n") + c.extraInclude + "\n");
        const auto v = checkTargets(dir.path());
        EXPECT_EQ(v.empty(), c.allowed) << describe(v).toStdString();
        // The includes themselves point down in every case, so a refusal above can only come from
        // the CMake lists. A new case whose extra file breaks the layer order fails here, even if
        // checkTargets answers as expected.
        EXPECT_TRUE(checkIncludes(dir.path()).empty()) << describe(checkIncludes(dir.path())).toStdString();
    }
}
