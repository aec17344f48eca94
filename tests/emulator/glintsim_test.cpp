/*
 * Runs the glintsim binary as a child process and plays the host on the pseudo-terminal whose path
 * the program prints as its first line. A test calls start() first, which leaves that terminal
 * open in raw mode; the helpers for sending, receiving and selecting then share its descriptor.
 * What does not come back over the line, such as decoded pages and drawn pictures, is read from
 * the state directory, by polling because the files appear some time after the bytes were sent.
 */
#include "TestHost.h"
#include "support/Poll.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace glint::emu::test;

namespace {

// The program under test, talked to through its pty as a serial port would be.
class Glintsim : public ::testing::Test {
protected:
    void start(const QStringList& args)
    {
        const QString program = QStringLiteral(GLINT_BIN_DIR "/glintsim");
        ASSERT_TRUE(QFile::exists(program)) << qPrintable(program);
        proc_.start(program, args);
        ASSERT_TRUE(proc_.waitForStarted(5000));
        // waitForReadyRead() can return with part of a line, so the loop asks for a whole one; 50
        // rounds of 100 ms bound the wait at about 5 s.
        for (int i = 0; i < 50 && !proc_.canReadLine(); ++i)
            proc_.waitForReadyRead(100);
        ASSERT_TRUE(proc_.canReadLine());
        path_ = QString::fromLocal8Bit(proc_.readLine()).trimmed();
        ASSERT_TRUE(path_.startsWith(QLatin1String("/dev/pts/"))) << qPrintable(path_);
        fd_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd_, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd_, &t), 0);
        // Without raw mode the terminal could echo, hold input back until a newline and translate
        // carriage returns, which breaks binary frames. cfmakeraw() also clears PARENB, so parity
        // is off until parity() sets it.
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(fd_, TCSANOW, &t), 0);
    }

    // Runs after a failed start() too, so both resources are tested first: fd_ stays -1 if the
    // open was not reached, and the process may have ended already.
    void TearDown() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            proc_.waitForFinished(5000);
        }
    }

    // Mark or space parity as the host sets them; the pty keeps PARODD and CMSPAR.
    void parity(bool mark)
    {
        termios t{};
        tcgetattr(fd_, &t);
        // With CMSPAR set, PARODD picks mark parity and its absence space parity.
        t.c_cflag |= PARENB | CMSPAR;
        if (mark)
            t.c_cflag |= PARODD;
        else
            t.c_cflag &= ~PARODD;
        // Parity belongs to the port, not to a byte, so earlier output has to drain before the
        // flags change.
        tcdrain(fd_);
        tcsetattr(fd_, TCSANOW, &t);
    }

    // A short write counts as a failure. The assertion leaves only this helper, so the calling
    // test goes on.
    void write(const QByteArray& b) { ASSERT_EQ(::write(fd_, b.constData(), b.size()), b.size()); }

    // Reads until n bytes came or the time ran out.
    QByteArray read(int n, int ms = 2000)
    {
        QByteArray got;
        // The deadline is fixed once, so bytes that trickle in do not prolong the wait. One read
        // takes up to 256 bytes, so the result can be longer than n, which lets an exact
        // comparison catch surplus bytes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) > 0) {
                char buf[256];
                const ssize_t r = ::read(fd_, buf, sizeof buf);
                if (r > 0)
                    got.append(buf, r);
            }
        }
        return got;
    }

    // With markFlags the address goes out under mark parity and the selection after it under space
    // parity; otherwise the port's flags stay as they are. Addresses count from 0 while screens
    // count from 1. An unanswered selection costs the full 2 s of read().
    QByteArray select(int address, bool markFlags)
    {
        if (markFlags)
            parity(true);
        write(bytes({address}));
        if (markFlags)
            parity(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        write(bytes({0xC0, address, 0xAA, 0xAA}));
        return read(4);
    }

    // The state file once it shows what the test waits for.
    QJsonObject waitForState(const QString& file, const std::function<bool(const QJsonObject&)>& ready)
    {
        QJsonObject o;
        glint::test::pollUntil([&] {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            // Half-written JSON does not parse and gives an empty object, so the poll goes on. On
            // a timeout the last object read is returned and the caller's expectations fail.
            o = QJsonDocument::fromJson(f.readAll()).object();
            return ready(o);
        });
        return o;
    }

    QProcess proc_;
    QString path_;
    int fd_ = -1;
};

TEST_F(Glintsim, AnswersAHandWrittenExchangeAndWritesItsState)
{
    QTemporaryDir dir;
    start({"--card", "1:0:64x16", "--card", "2:3", "--state-dir", dir.path()});

    // KV1200 card at screen 1: wake-up with the mark flags, then without (context only).
    EXPECT_EQ(select(0, true), bytes({0x55, 0x00, 0x00, 0xAA}));
    EXPECT_EQ(select(0, false), bytes({0x55, 0x00, 0x00, 0xAA}));
    EXPECT_TRUE(select(5, false).isEmpty()) << "nobody is at screen 6";
    EXPECT_EQ(select(0, false), bytes({0x55, 0x00, 0x00, 0xAA}));

    QByteArray t;
    // Seconds come first and the year last: 30, 20, 10 is 10:20:30 and 6, 5, 2024 is 6 May 2024,
    // as the state file must show below.
    for (int v : {30, 20, 10, 6, 5, 2, 2024})
        putU16(t, v);
    write(kv1200Frame(0x51, t));
    const uint16_t sum = byteSum(t);
    EXPECT_EQ(read(4), bytes({0x55, sum & 0xFF, sum >> 8, 0xAA}));

    // One text page "HI" in yellow.
    QByteArray page = bytes({0x5C, 0x5C});
    putU16(page, 2);
    putU16(page, 0x0348);
    putU16(page, 0x0349);
    // Two words and 124 zero bytes fill 64 text slots of two bytes each; 0x0348 is colour 3 with
    // 'H' (0x48).
    page.append(QByteArray(124, '\0'));
    for (int v : {3, 4, 10, 0xC5C5})
        putU16(page, v);
    write(kv1200Frame(0x50, page));
    EXPECT_EQ(read(4).size(), 4);
    write(bytes({0x55, 0xAA, 0x53, 0xF0}));

    // KV1300 card at screen 2: connect packet to address 2.
    write(kv1300Packet(0x8001, kv1300Connect(1), 7));
    // The answer repeats the command 0x8001 and the counter 7, both low byte first.
    EXPECT_EQ(read(4), bytes({0x01, 0x80, 0x07, 0x00}));

    const QString json1 = dir.filePath("card-1.json");
    // The program was sent after the clock, so once it is counted the clock can be checked in the
    // same object.
    const QJsonObject s1 = waitForState(json1, [](const QJsonObject& o) { return o["programs"].toInt() == 1; });
    EXPECT_EQ(s1["clock"].toString(), "2024-05-06T10:20:30");
    EXPECT_TRUE(s1["clockSet"].toBool());
    EXPECT_EQ(s1["modelName"].toString(), "KV1200-1");
    EXPECT_EQ(s1["power"].toString(), "on");
    const QJsonArray pages = s1["pages"].toArray();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].toObject()["kind"].toString(), "text");
    EXPECT_EQ(pages[0].toObject()["count"].toInt(), 2);
    EXPECT_EQ(pages[0].toObject()["effect"].toInt(), 3);
    EXPECT_EQ(pages[0].toObject()["text"].toString(), "HI");
    const QJsonObject s2 = waitForState(dir.filePath("card-2.json"), [](const QJsonObject& o) { return o["selected"].toBool(); });
    EXPECT_TRUE(s2["selected"].toBool());
    EXPECT_EQ(s2["link"].toObject()["lastCounter"].toInt(), 7);

    QImage shown;
    // A missing or unreadable picture loads as a null image, which keeps the poll going.
    glint::test::pollUntil([&] { return !(shown = QImage(dir.filePath("card-1-page-1.png"))).isNull(); });
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(64, 16));
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            lit += shown.pixel(x, y) == qRgb(255, 255, 0);
    EXPECT_GT(lit, 10) << "the two yellow letters are drawn in the first two cells";

    proc_.terminate();
    ASSERT_TRUE(proc_.waitForFinished(5000));
    // A process killed by the signal would report CrashExit, so glintsim has to catch it and leave
    // by itself.
    EXPECT_EQ(proc_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc_.exitCode(), 0);
}

// A host that writes as fast as the pty takes it, at a 9600 bit/s line: the cards take no
// more than the line can carry (the rest is an overrun, as where a UART is overrun), so
// their answers do not pile up in glintsim however long the host goes on.
TEST_F(Glintsim, AHostFasterThanTheLineIsFollowedOnlyAsFarAsTheLineCarries)
{
    QTemporaryDir dir;
    start({"--card", "1:0", "--line-rate", "9600", "--state-dir", dir.path()});
    parity(true);
    write(bytes({0x00}));
    parity(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    QByteArray selections;
    for (int i = 0; i < 1024; ++i)
        selections += bytes({0xC0, 0x00, 0xAA, 0xAA});
    qsizetype written = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    char sink[4096];
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t w = ::write(fd_, selections.constData(), size_t(selections.size()));
        if (w > 0)
            written += w;
        // Answers are drained in each round so that they do not fill the pty and hold the program
        // up.
        while (::read(fd_, sink, sizeof sink) > 0) {
        }
        if (w <= 0) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 5);
        }
    }
    // 20000 selections are 80000 bytes, more than fifty times what 9600 bit/s carries in 1.5 s.
    ASSERT_GT(written / 4, 20000) << "the host flooded the line";
    QFile status(QStringLiteral("/proc/%1/status").arg(proc_.processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    // VmHWM is the peak resident size, so a queue that has already emptied again still shows. The
    // limit is 100 MiB.
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_LT(m.captured(1).toLongLong(), 100 * 1024);
    // 1.5 s of line and the 2 s the cards may lag behind carry about 760 selections.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const QJsonObject st = waitForState(dir.filePath("card-1.json"), [](const QJsonObject& o) {
        return o["link"].toObject()["selections"].toInt() > 0;
    });
    const int taken = st["link"].toObject()["selections"].toInt();
    EXPECT_GT(taken, 100);
    // At 11 bits a byte the line carries about 873 bytes/s; 3.5 s of that is some 3050 bytes or
    // 760 selections, and the bound leaves room above it.
    EXPECT_LT(taken, 1000) << written / 4 << " written";
}

TEST_F(Glintsim, FaultOptionsReachTheCards)
{
    start({"--card", "3:1", "--drop-acks", "1", "--reply-delay-ms", "150"});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(select(2, false), bytes({0x55, 0x02, 0x00, 0xAA}));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(150));
    write(kv1200Frame(0x59, bytes({1})));
    // 400 ms is well beyond the reply delay of 150 ms, so silence here means a dropped answer and
    // not a late one. The selection's answer above did not use up the one drop.
    EXPECT_TRUE(read(4, 400).isEmpty()) << "the first acknowledgement is dropped";
    write(kv1200Frame(0x59, bytes({1})));
    EXPECT_EQ(read(4), bytes({0x55, 0x01, 0x00, 0xAA}));
}

TEST_F(Glintsim, BadArgumentsAreRefused)
{
    const QString program = QStringLiteral(GLINT_BIN_DIR "/glintsim");
    // In order: no card at all, screen 0, model number 4, a count that is no number, the same
    // screen twice, and a size that does not parse.
    for (const QStringList& args : {QStringList{}, QStringList{"--card", "0:1"}, QStringList{"--card", "1:4"},
                                    QStringList{"--card", "1:1", "--drop-acks", "x"}, QStringList{"--card", "1:1", "--card", "1:0"},
                                    QStringList{"--card", "1:1:bogus"}}) {
        QProcess p;
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(5000)) << qPrintable(args.join(' '));
        EXPECT_EQ(p.exitCode(), 2) << qPrintable(args.join(' '));
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }
}

} // namespace
