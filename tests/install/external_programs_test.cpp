/*
 * Checks how calculator, paint program, word processor, manual and upgrade notes are found, and
 * that a found program starts with its exact arguments. Each test runs in its own temporary tree,
 * where the process-wide PATH and the three path overrides point. Tests fill that tree with small
 * scripts, a configuration file or documents, then compare what the find functions return.
 * TearDown puts the process-wide settings back, so no test depends on an earlier one.
 */
#include "app/ExternalPrograms.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

namespace {

class ExternalProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Read before PATH is replaced below, as TearDown restores from this copy.
        oldPath = qgetenv("PATH");
        bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // PATH holds this one directory alone, so programs installed on the machine cannot affect
        // a result.
        qputenv("PATH", bin.toLocal8Bit());
        // Only the path is set here. Until a test calls configure() there is no such file, and
        // lookups run without a configuration.
        setUserConfigFileOverride(dir.filePath(QStringLiteral("glintboard.conf")));
        setProgramDirectoryOverride(dir.filePath(QStringLiteral("program")));
        QDir().mkpath(dir.filePath(QStringLiteral("program")));
        setDocumentDirectoryOverride(dir.filePath(QStringLiteral("doc")));
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath);
        setUserConfigFileOverride({});
        setProgramDirectoryOverride({});
        setDocumentDirectoryOverride({});
    }

    // An executable that writes its arguments, one a line, into <name>.out.
    QString makeProgram(const QString& directory, const QString& name)
    {
        QDir().mkpath(directory);
        const QString path = directory + QLatin1Char('/') + name;
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in a void function.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // $0 is the script's own path, so bin/kcalc writes bin/kcalc.out.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n");
        // Closed before anyone runs it: the text must be on disk, and Linux refuses to execute a
        // file still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Replaces the whole file, since WriteOnly truncates: settings from an earlier call are gone.
    // The destructor of f flushes and closes it before the caller's next lookup.
    void configure(const QByteArray& lines)
    {
        QFile f(dir.filePath(QStringLiteral("glintboard.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[programs]\n" + lines);
    }

    void writeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    // Deleted with the fixture object, which gtest creates anew for each test.
    QTemporaryDir dir;
    QByteArray oldPath;
    QString bin;
};

} // namespace

TEST_F(ExternalProgramsTest, TheFirstCommonProgramOnThePathIsFound)
{
    EXPECT_FALSE(findCalculator().has_value());
    EXPECT_FALSE(findPaintProgram().has_value());
    EXPECT_FALSE(findWordProcessor().has_value());
    // Made before kcalc, so order of creation cannot explain the result expected below.
    makeProgram(bin, QStringLiteral("xcalc"));
    makeProgram(bin, QStringLiteral("kcalc"));
    makeProgram(bin, QStringLiteral("gimp"));
    makeProgram(bin, QStringLiteral("soffice"));
    EXPECT_EQ(findCalculator()->path, bin + QStringLiteral("/kcalc")) << "kcalc comes before xcalc in the list";
    EXPECT_EQ(findPaintProgram()->path, bin + QStringLiteral("/gimp"));
    const auto writer = findWordProcessor();
    ASSERT_TRUE(writer.has_value());
    EXPECT_EQ(writer->path, bin + QStringLiteral("/soffice"));
    EXPECT_EQ(writer->arguments, QStringList{QStringLiteral("--writer")});
}

TEST_F(ExternalProgramsTest, TheConfigurationChoosesAnotherProgram)
{
    makeProgram(bin, QStringLiteral("kcalc"));
    // opt is not on PATH, so this program can be found only through its full configured path.
    const QString own = makeProgram(dir.filePath(QStringLiteral("opt")), QStringLiteral("my-calc"));
    configure("calculator=" + own.toLocal8Bit() + " --mode rpn\npaint=kcalc\n");
    const auto calc = findCalculator();
    ASSERT_TRUE(calc.has_value());
    EXPECT_EQ(calc->path, own);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(calc->arguments, (QStringList{QStringLiteral("--mode"), QStringLiteral("rpn")}));
    EXPECT_EQ(findPaintProgram()->path, bin + QStringLiteral("/kcalc")) << "a name is looked up on PATH";
    // A configured program that is not there: the common list still works.
    configure("calculator=/nowhere/calc\n");
    EXPECT_EQ(findCalculator()->path, bin + QStringLiteral("/kcalc"));
}

TEST_F(ExternalProgramsTest, NoShellStandsBetween)
{
    const QString marker = dir.filePath(QStringLiteral("pwned"));
    const QString calc = makeProgram(bin, QStringLiteral("kcalc"));
    // Shell syntax in the configuration reaches the program as plain arguments.
    configure("calculator=kcalc && touch " + marker.toLocal8Bit() + " `id` $(id)\n");
    const auto p = findCalculator();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->path, calc);
    const QStringList expected{QStringLiteral("&&"), QStringLiteral("touch"), marker, QStringLiteral("`id`"),
                               QStringLiteral("$(id)")};
    EXPECT_EQ(p->arguments, expected);
    ASSERT_TRUE(startProgram(*p));
    // The program writes its arguments a line at a time: wait for all of them.
    const auto written = [out = calc + QStringLiteral(".out")] {
        // A missing .out file gives an empty list, so polling can begin before the script has
        // created it.
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    };
    // 30000 ms is only the upper limit; the wait ends as soon as a line appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written().isEmpty(); }, 30000)) << "the program ran";
    EXPECT_TRUE(QTest::qWaitFor([&] { return written() == expected; }, 30000)) << written().join(QLatin1Char(' ')).toStdString();
    // Checked after the waits, since the marker's absence says nothing until the program has run.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ExternalProgramsTest, ManualAndUpgradeNotesComeFromTheProgramDirectoryElseTheInstalledDocs)
{
    // Neither location holds a document yet, so both lookups must return an empty path.
    EXPECT_TRUE(findManual().isEmpty());
    EXPECT_TRUE(findUpgradeNotes().isEmpty());
    EXPECT_FALSE(openDocument(QString()));
    const QString installed = dir.filePath(QStringLiteral("doc/manual/index.html"));
    const QString installedNotes = dir.filePath(QStringLiteral("doc/版本升级说明.txt"));
    writeFile(installed);
    writeFile(installedNotes);
    EXPECT_EQ(findManual(), installed);
    EXPECT_EQ(findUpgradeNotes(), installedNotes);
    // The portable layout: the program directory's own copies first.
    const QString portable = dir.filePath(QStringLiteral("program/manual/index.html"));
    const QString portableNotes = dir.filePath(QStringLiteral("program/版本升级说明.txt"));
    writeFile(portable);
    writeFile(portableNotes);
    // The installed copies still exist, so this result shows precedence and not just the only file
    // available.
    EXPECT_EQ(findManual(), portable);
    EXPECT_EQ(findUpgradeNotes(), portableNotes);
}
