/*
 * Checks that a save either replaces a file whole or leaves the old one as it was, and that the
 * configuration file and temporary directories stay private. A table of save functions, one per
 * kind of file, is run against two sources of failure: a small tmpfs that is really full, and an
 * errno injected into a chosen step of AtomicFile. Both times a small version is saved first, a
 * larger save has to fail, and then the old bytes, the message and the directory listing are
 * compared. The tests that change TMPDIR do so in a forked child, which reports back through a
 * pipe.
 */
#include "core/AtomicFile.h"
#include "core/PasswordStore.h"
#include "core/Paths.h"
#include "core/UserConfig.h"
#include "hwtools/ProfileFile.h"
#include "project/ProjectFile.h"
#include "richtext/Rtf.h"
#include "screens/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace glint;

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a comparison can
// tell a vanished file from an emptied one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files of the directory besides the given ones: a failed save must leave no copy behind.
QStringList strays(const QString& dir, const QStringList& expected)
{
    QStringList out;
    // Hidden is asked for so that a leftover copy with a dot name counts too. Subdirectories are
    // not listed and so are not noticed.
    for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!expected.contains(n))
            out << n;
    return out;
}

// One kind of file the programs write: save(path, big) writes a version much larger than
// the small first one, so it cannot fit where the first one did.
struct FileKind {
    // Appears only in the trace of a failed check; the name on disk is file.
    const char* name;
    const char* file;
    // Passes on the result of the real save function, so that both ok and message can be examined.
    std::function<Status(const QString& path, bool big)> save;
    const char* lead; // the user's message the reason follows ("" when the reason stands alone)
};

// Each save function builds its content anew when called, so the small and the big save share
// nothing but the path. A kind added here is picked up by the full disk test and the injected
// failure test alike.
std::vector<FileKind> fileKinds()
{
    std::vector<FileKind> kinds;
    kinds.push_back({"settings file", "KV1300_LedSetup.ini",
                     [](const QString& path, bool big) {
                         ScreenTable t;
                         t.addScreen();
                         if (big)
                             t.at(0).deviceName = QString(60000, QLatin1Char('d'));
                         return SettingsFile::save(t, path);
                     },
                     "保存设置错误！"});
    kinds.push_back({"project", "a.kvl",
                     [](const QString& path, bool big) {
                         ScreenTable t;
                         t.addScreen();
                         ProgramModel m;
                         m.syncWithTable(t);
                         // The model is synced with the one-screen table first, and the page sets
                         // are then added at index 0. Here the file grows through its structure
                         // and not through one long string.
                         if (big)
                             for (int i = 0; i < 200; ++i)
                                 m.addPageSet(0);
                         return writeProjectFile(path, m);
                     },
                     "Unable to Create file"});
    kinds.push_back({"scan-mode profile", "KV1300_Scan.ini",
                     [](const QString& path, bool big) {
                         ProfileFile p = ProfileFile::parse("[scan]\r\nmode=1\r\n");
                         if (big)
                             p.setValue("scan", "padding", QByteArray(120000, 'p'));
                         return p.save(path);
                     },
                     ""});
    kinds.push_back({"RTF document", "text.rtf",
                     [](const QString& path, bool big) {
                         QTextDocument d;
                         // The small version is one character outside ASCII, not an empty
                         // document, so there is old content to compare with later.
                         d.setPlainText(big ? QString(120000, QLatin1Char('x')) : QStringLiteral("短"));
                         return richtext::saveRtfFile(path, d);
                     },
                     ""});
    kinds.push_back({"glintboard.conf", "glintboard.conf",
                     [](const QString& path, bool big) {
                         // Both versions write the same key, so the big save replaces the
                         // one-character value with 120000 characters instead of adding a second
                         // entry.
                         return UserConfig::update(
                             [big](QSettings& s) {
                                 s.setValue(QStringLiteral("test/value"), big ? QString(120000, QLatin1Char('v')) : QStringLiteral("1"));
                             },
                             path);
                     },
                     ""});
    return kinds;
}

// Mounts a tmpfs of 64 KiB below a temporary directory, so that the lack of space comes from the
// kernel and not from a hook. The test is skipped where the process may not mount.
class SmallFilesystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base_.isValid());
        mountPoint_ = base_.path() + QStringLiteral("/fs");
        QDir().mkpath(mountPoint_);
        const QByteArray mp = QFile::encodeName(mountPoint_);
        if (::mount("tmpfs", mp.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the injected failures below cover the same paths";
        // Set only once the mount has worked: gtest calls TearDown after a skip in SetUp as well,
        // and nothing may be unmounted then.
        mounted_ = true;
    }
    void TearDown() override
    {
        // This has to happen before base_ is destroyed, because a directory that is still a mount
        // point cannot be removed. MNT_DETACH lets the unmount go through even if something on it
        // is still in use.
        if (mounted_)
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    // Takes every free block, leaving the saved files as they are.
    void fill()
    {
        QFile filler(mountPoint_ + QStringLiteral("/filler"));
        // Without Unbuffered, QFile would collect the blocks in memory and a write could report
        // success although the disk had no room left.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Ends at the first write that does not take the whole 4096 bytes, an error result of -1
        // included. The filler stays on disk after it is closed, so the space remains taken until
        // the caller removes the file.
        while (filler.write(block) == block.size()) {
        }
    }

    QTemporaryDir base_;
    QString mountPoint_;
    bool mounted_ = false;
};

} // namespace

TEST_F(SmallFilesystem, AFullDiskKeepsEveryOldFileAndSaysWhy)
{
    for (const FileKind& k : fileKinds()) {
        SCOPED_TRACE(k.name);
        const QString path = mountPoint_ + QLatin1Char('/') + QLatin1String(k.file);
        ASSERT_TRUE(k.save(path, false).ok);
        const QByteArray old = readAll(path);
        // An empty old file would make the later comparison of the contents say very little.
        ASSERT_FALSE(old.isEmpty());
        // Filling comes after the small save, which needs room itself. From here on a new copy
        // beside the old file finds no free block.
        fill();
        const Status s = k.save(path, true);
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(s.message.startsWith(QString::fromUtf8(k.lead))) << s.message.toStdString();
        EXPECT_TRUE(s.message.contains(QStringLiteral("磁盘空间不足"))) << s.message.toStdString();
        EXPECT_TRUE(s.message.contains(path)) << s.message.toStdString();
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(strays(mountPoint_, {QLatin1String(k.file), QStringLiteral("filler")}), QStringList());
        // Both files have to go before the next kind: the filler would leave no room for its small
        // save, and the saved file would be counted as a stray.
        QFile::remove(mountPoint_ + QStringLiteral("/filler"));
        QFile::remove(path);
    }
}

// Every step of the routine failing, for every kind of file: the old file stays, no copy is
// left, and the message names the reason.
TEST(AtomicSave, EachFailingStepKeepsTheOldFile)
{
    using AtomicFile::Step;
    // Each pair is a step and the errno it is made to fail with. Write appears twice, as a full
    // disk and an exceeded quota are different errors that share one text for the user.
    const std::pair<Step, int> faults[] = {
        {Step::Create, EACCES}, {Step::Write, ENOSPC}, {Step::Sync, EIO},   {Step::Verify, EIO},
        {Step::Close, ENOSPC},  {Step::Rename, EROFS}, {Step::Write, EDQUOT},
    };
    // Every errno used in faults needs an entry, because reasons.at() throws for a missing one.
    const std::map<int, QString> reasons = {{EACCES, QStringLiteral("没有写入权限")}, {ENOSPC, QStringLiteral("磁盘空间不足")},
                                            {EIO, QStringLiteral("磁盘读写出错")},     {EROFS, QStringLiteral("磁盘是只读的")},
                                            {EDQUOT, QStringLiteral("磁盘空间不足")}};
    for (const FileKind& k : fileKinds()) {
        for (const auto& [step, err] : faults) {
            SCOPED_TRACE(std::string(k.name) + " step " + std::to_string(int(step)));
            // Five kinds times seven faults make 35 rounds. Each has a directory of its own, so a
            // copy left by one round cannot be blamed on another.
            QTemporaryDir dir;
            const QString path = dir.filePath(QLatin1String(k.file));
            ASSERT_TRUE(k.save(path, false).ok);
            const QByteArray old = readAll(path);
            // Installed only after the small save, which has to succeed. A result of 0 lets a step
            // run normally. The captures are written as step = step because C++17 does not allow a
            // structured binding to be captured directly.
            AtomicFile::setFaultHookForTesting([step = step, err = err](Step s) { return s == step ? err : 0; });
            const Status s = k.save(path, true);
            // Taken out right after the save and before any check, so that the small save of the
            // next round runs without a fault.
            AtomicFile::setFaultHookForTesting({});
            EXPECT_FALSE(s.ok);
            EXPECT_TRUE(s.message.contains(reasons.at(err))) << s.message.toStdString();
            // The project's own sentence may appear only for the kind whose lead begins with it;
            // for the other kinds it would be the wrong message.
            EXPECT_FALSE(s.message.contains(QStringLiteral("Unable to Create file\n")) && !QByteArray(k.lead).startsWith("Unable"));
            EXPECT_EQ(readAll(path), old);
            EXPECT_EQ(strays(dir.path(), {QLatin1String(k.file)}), QStringList());
        }
    }
}

// The steps build on each other: one path is written small, large and empty in turn, then a file
// is written through a link, and last a write is aimed at a directory.
TEST(AtomicSave, ASuccessfulSaveIsWholeAndKeepsPermissionsAndLinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.bin"));
    ASSERT_TRUE(AtomicFile::write(path, "one").ok);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(300000, 'z')).ok);
    EXPECT_EQ(readAll(path), QByteArray(300000, 'z'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask 0777 drops the file type bits from st_mode. Mode 0640 was set by hand between the
    // two saves, so finding it here shows that the second save carried it over.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    // Empty content is accepted like any other and gives a size of 0.
    ASSERT_TRUE(AtomicFile::write(path, QByteArray()).ok);
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // A link is followed: the file it names changes, the link stays a link.
    const QString target = dir.filePath(QStringLiteral("target.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(AtomicFile::write(target, "old").ok);
    // The first argument is the existing file and the second the name of the link to make.
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(AtomicFile::write(link, "new").ok);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray("new"));

    // The path is the directory itself, so there is no file to replace and the message has to say
    // that a folder of that name exists.
    const Status dirFails = AtomicFile::write(dir.path(), "x");
    EXPECT_FALSE(dirFails.ok);
    EXPECT_TRUE(dirFails.message.contains(QStringLiteral("同名的文件夹已存在"))) << dirFails.message.toStdString();
}

TEST(AtomicSave, TheUserConfigurationIsPrivateFromTheFirstByte)
{
    QTemporaryDir dir;
    // The directory sub does not exist yet, so the first change has to create it along with the
    // file.
    const QString conf = dir.filePath(QStringLiteral("sub/glintboard.conf"));
    setUserConfigFileOverride(conf);
    ::umask(022);
    ASSERT_TRUE(PasswordStore::set(PasswordKind::Settings, QStringLiteral("1234")).ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(conf).constData(), &st), 0);
    // Under the umask 022 a file created with the usual 0666 would end up as 0644. Finding 0600
    // shows that the writer asks for the narrow mode itself.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("1234")));
    // While a password is stored, the value that verify accepts once it has been cleared, as
    // checked further down, must not be accepted.
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("483")));
    // An existing file that others could read is made private at the next change.
    ::chmod(QFile::encodeName(conf).constData(), 0644);
    ASSERT_TRUE(PasswordStore::set(PasswordKind::Tools, QStringLiteral("5678")).ok);
    ASSERT_EQ(::stat(QFile::encodeName(conf).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("1234"))) << "other keys survive";
    ASSERT_TRUE(PasswordStore::clear(PasswordKind::Settings).ok);
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("483")));
    EXPECT_EQ(strays(QFileInfo(conf).absolutePath(), {QStringLiteral("glintboard.conf")}), QStringList());
    // The override holds for the whole process, so it is taken back for the tests that run
    // afterwards.
    setUserConfigFileOverride(QString());
}

TEST(PrivateTemp, DirectoriesOfEndedProgramsAreRemovedOthersStay)
{
    QTemporaryDir parent;
    // A pid that has ended: a child that exits at once, reaped.
    const pid_t dead = ::fork();
    // _exit leaves without running the exit handlers and buffers inherited from the test program.
    // The wait that follows matters too: until it is reaped, an ended child still occupies its pid
    // and can look like a running process.
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // Puts one file into each directory, so that removing one means deleting its contents too, and
    // a directory that was kept can be recognised by that file. Returns the path of the directory.
    auto make = [&](const QString& name) {
        QDir(parent.path()).mkpath(name);
        QFile f(parent.path() + QLatin1Char('/') + name + QStringLiteral("/0文本1.rtf"));
        if (f.open(QIODevice::WriteOnly))
            f.write("secret");
        return parent.path() + QLatin1Char('/') + name;
    };
    // This name and the next four differ in one respect each: the pid has ended, is this process,
    // is its parent, is absent, or follows another prefix.
    const QString stale = make(QStringLiteral("glintboard-%1-AbC123").arg(dead));
    const QString mine = make(QStringLiteral("glintboard-%1-XyZ789").arg(::getpid()));
    const QString parentProc = make(QStringLiteral("glintboard-%1-Qq1111").arg(::getppid()));
    const QString oldStyle = make(QStringLiteral("glintboard-Ab12Cd"));
    const QString other = make(QStringLiteral("something-%1-AbC123").arg(dead));
    // A link planted under a stale-looking name is not followed.
    const QString victim = make(QStringLiteral("victim"));
    ASSERT_TRUE(QFile::link(victim, parent.path() + QStringLiteral("/glintboard-%1-LnK000").arg(dead)));

    // Only stale combines the glintboard prefix, the pid of an ended process and a real directory,
    // so the count is 1. The link has the first two, yet it is not counted and the file behind it
    // has to survive.
    EXPECT_EQ(removeStaleTempDirs(parent.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(stale));
    for (const QString& kept : {mine, parentProc, oldStyle, other, victim})
        EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/0文本1.rtf"))) << kept.toStdString();
}

// Run in a child: the directory is made once per process.
TEST(PrivateTemp, NoFallbackToTheSharedDirectory)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(shared).constData(), 0500); // nothing can be made in it
    // The child only gathers results and sends them as text. The checks are made in the parent,
    // because a failure recorded in the child would be lost when it exits.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::setenv("TMPDIR", QFile::encodeName(shared).constData(), 1);
        // Root can write a 0500 directory; a file in its place cannot hold anything.
        const QString blocked = shared + QStringLiteral("/blocked");
        QFile f(blocked);
        f.open(QIODevice::WriteOnly);
        f.close();
        ::setenv("TMPDIR", QFile::encodeName(blocked).constData(), 1);
        // TMPDIR has to be set before this first call: the directory is made once per process, so
        // a later change would have no effect.
        const QString path = PrivateTempDir();
        const Status st = privateTempDirStatus();
        const QByteArray doc = QFile::encodeName(QDir(path).filePath(QStringLiteral("KvLineTemp1.kvl~")));
        // Tries to create a document at the returned path, to show that the path cannot be used by
        // a caller that ignores the status.
        QFile d(QString::fromLocal8Bit(doc));
        const bool written = d.open(QIODevice::WriteOnly);
        // A project is not opened: its texts would have nowhere to go and a save would lose them.
        ScreenTable t;
        t.addScreen();
        ProgramModel m;
        m.syncWithTable(t);
        m.addPageSet(0);
        const QByteArray project = encodeProject(m);
        const ProjectLoad load = decodeProjectInto(m, project);
        // A refusal means three things at once: the outcome Unreadable, the same message as the
        // directory's status, and a model that still holds the one page set added above.
        const bool refusedProject = load.outcome == ProjectLoad::Outcome::Unreadable &&
                                    load.message == st.message && m.node(0).pageSets().size() == 1;
        // Sends five parts, one to a line. A line break inside the message would shift the later
        // ones, which the count in the parent would catch.
        const QByteArray out = (st.ok ? QByteArray("ok") : QByteArray("refused")) + '\n' + st.message.toUtf8() + '\n' +
                               doc + '\n' + (written ? "written" : "not written") + '\n' +
                               (refusedProject ? "project refused" : "project opened");
        (void)!::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[512];
    ssize_t n;
    // read gives 0 only when no write end is open any more, which is why the parent closed its own
    // before the loop. The pipe is emptied before waiting for the child, so that the child cannot
    // hang on a full pipe.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_EQ(lines.size(), 5) << got.toStdString();
    EXPECT_EQ(lines[0], "refused");
    EXPECT_TRUE(QString::fromUtf8(lines[1]).contains(QStringLiteral("无法建立临时文件夹"))) << got.toStdString();
    EXPECT_FALSE(lines[2].startsWith(QFile::encodeName(shared))) << "never a name in the shared directory";
    EXPECT_EQ(lines[3], "not written");
    EXPECT_EQ(lines[4], "project refused");
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("blocked")});
}

// TMPDIR naming no directory: Qt answers an empty temporary path, and a private directory
// must not then be made at the top of the file system.
TEST(PrivateTemp, MissingSharedDirectoryIsReportedNotReplacedByTheRoot)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::setenv("TMPDIR", QFile::encodeName(missing).constData(), 1);
        const QString path = PrivateTempDir();
        const Status st = privateTempDirStatus();
        // The path comes last and may be empty: split still returns a third, empty element for it.
        const QByteArray out = (st.ok ? QByteArray("ok") : QByteArray("refused")) + '\n' + st.message.toUtf8() + '\n' +
                               QFile::encodeName(path);
        (void)!::write(fds[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, n);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_EQ(lines.size(), 3) << got.toStdString();
    EXPECT_EQ(lines[0], "refused");
    EXPECT_TRUE(QString::fromUtf8(lines[1]).contains(missing)) << got.toStdString();
    EXPECT_FALSE(lines[2].startsWith("/glintboard-")) << got.toStdString();
    // The pattern contains the child's pid, so directories that other processes made there do not
    // matter. The child left through _exit, without any cleanup, so a directory it had made would
    // still be found.
    EXPECT_TRUE(QDir(QStringLiteral("/")).entryList({QStringLiteral("glintboard-%1-*").arg(child)}, QDir::Dirs).isEmpty());
}
