/*
 * Checks the outdoor configurator from the bytes up: what buildPacket makes of an OutdoorSettings,
 * how settings are coded for their file, and how COutdoorDlg behaves against virtual cards. The
 * packet and coding tests need no window or link. The dialog tests share a fixture whose open()
 * joins a dialog, through a ControllerLink, to a VirtualCardSet. Its file path and cards outlive
 * the dialog, so a second open() stands for a restart of the program. The dialog tests take
 * buildPacket as the reference for what a card received, so the packet tests carry the byte-level
 * proof.
 */
#include "Download.h"
#include "widgets/MessageSink.h"
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/ControllerLink.h"
#include "link/SerialPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::outdoor;

namespace {

// Sets four fields and leaves the others at their OutdoorSettings defaults, so the expected
// packets below rest on those defaults too, the fold setting among them.
OutdoorSettings scan(int mode, int output, int rowOrder = 0, bool reverse = false)
{
    OutdoorSettings s;
    s.scanMode = mode;
    s.scanOutput = output;
    s.rowOrder = rowOrder;
    s.reverse = reverse ? 1 : 0;
    return s;
}

// Reads two bytes, low byte first: 00 08 at offset 16 gives 2048. The casts to uint8_t keep a byte
// such as 0x80 from turning negative where char is signed. Both offset and offset + 1 must lie
// inside the packet.
int word(const QByteArray& p, int offset)
{
    return static_cast<uint8_t>(p[offset]) | (static_cast<uint8_t>(p[offset + 1]) << 8);
}

} // namespace

TEST(OutdoorPacket, SixteenthScanSixteenRowsNormal)
{
    const QByteArray p = buildPacket(scan(4, 4));
    // Bytes 2 to 25 add up to 457 (0x1C9), so byte 34 is 0xC9. Byte 35 is (457 + 201) >> 8 = 2,
    // because the low checksum byte is added in before the high one is taken.
    EXPECT_EQ(p.toHex(' '), QByteArray("55 aa 10 00 10 00 01 00 04 00 0f 00 04 00 0f 00 80 00 00 00 00 01 00 00 02 ff "
                                       "00 00 00 00 00 00 00 00 c9 02 5f f5"));
}

TEST(OutdoorPacket, ReverseChangesModeFlagAndChecksum)
{
    const QByteArray normal = buildPacket(scan(4, 4));
    const QByteArray reversed = buildPacket(scan(4, 4, 0, true));
    // An ASSERT, because the lines below index as far as byte 37.
    ASSERT_EQ(reversed.size(), 38);
    EXPECT_EQ(static_cast<uint8_t>(reversed[18]), 0x84);
    EXPECT_EQ(static_cast<uint8_t>(reversed[22]), 0x80);
    // The two flag bytes add 0x84 + 0x80 = 260 to the 457 of the normal packet, which makes 717
    // (0x2CD). The low byte is 0xCD, and the high one is (717 + 205) >> 8 = 3.
    EXPECT_EQ(static_cast<uint8_t>(reversed[34]), 0xCD);
    EXPECT_EQ(static_cast<uint8_t>(reversed[35]), 0x03);
    for (int i = 0; i < 38; ++i)
        if (i != 18 && i != 22 && i != 34 && i != 35) {
            EXPECT_EQ(reversed[i], normal[i]) << "byte " << i;
        }
}

TEST(OutdoorPacket, DerivedFieldsAcrossScanModes)
{
    // The capital letters are expected packet words: B at offset 2, C at 4, R at 6, O at 18 and A
    // at 22. In these rows B is 2 to the power of mode, C is 2 to the power of output, and R is C
    // / B but at least 1. Mode 2 with output 4 gives B = 4, C = 16 and R = 4; mode 3 with output 1
    // gives 2 / 8, which is raised to 1.
    struct Case {
        int mode, output, rowOrder;
        bool reverse;
        int B, C, R, O, A;
    };
    const Case cases[] = {
        {0, 4, 0, false, 1, 16, 16, 1, 0},    // static scan, 16 rows per zone
        {0, 4, 2, false, 1, 16, 16, 2, 0},    // rows reversed in groups
        {4, 4, 0, false, 16, 16, 1, 0, 0},
        {4, 4, 0, true, 16, 16, 1, 0x84, 0x80},
        {2, 4, 0, true, 4, 16, 4, 0x85, 0x80}, // R > 1 with "反相", normal rows
        {2, 4, 1, true, 4, 16, 4, 0x86, 0x80},
        {3, 1, 0, false, 8, 2, 1, 0, 0},       // C / B below 1
    };
    for (const Case& c : cases) {
        const QByteArray p = buildPacket(scan(c.mode, c.output, c.rowOrder, c.reverse));
        // Adds the row's inputs to each failure message from the loop body, since the checks are
        // the same lines for each row.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " output " << c.output << " rows " << c.rowOrder);
        EXPECT_EQ(word(p, 2), c.B);
        EXPECT_EQ(word(p, 4), c.C);
        EXPECT_EQ(word(p, 6), c.R);
        EXPECT_EQ(word(p, 10), c.C - 1);
        EXPECT_EQ(word(p, 14), c.B - 1);
        EXPECT_EQ(word(p, 16), (16 / c.B) * 128);
        EXPECT_EQ(word(p, 18), c.O);
        EXPECT_EQ(word(p, 20), c.C * 16);
        EXPECT_EQ(word(p, 22), c.A);
        // The sum leaves out the 55 aa at the front and everything from byte 26 on. It is taken
        // from the packet itself, so it proves the checksum agrees with the bytes; the checks
        // above prove the bytes.
        int S = 0;
        for (int i = 2; i <= 25; ++i)
            S += static_cast<uint8_t>(p[i]);
        EXPECT_EQ(static_cast<uint8_t>(p[34]), S & 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(p[35]), ((S + (S & 0xFF)) >> 8) & 0xFF);
    }
    // A literal value next to the formula above: 16 / 1 * 128 needs the high byte of the word,
    // which the mode 4 packet leaves at zero.
    EXPECT_EQ(word(buildPacket(scan(0, 4)), 16), 2048);
}

TEST(OutdoorPacket, HiddenBoxesSetTheLowReverseFlag)
{
    OutdoorSettings s = scan(4, 4);
    s.hidden4 = 1;
    const QByteArray p = buildPacket(s);
    EXPECT_EQ(word(p, 22), 1);
    EXPECT_EQ(word(p, 18), 4) << "fold 8 with R = 1";
    // With the default fold the hidden box turned word 18 from 0 into 4; with fold 0 the word
    // falls back to 0 although the box is still set.
    s.fold = 0;
    EXPECT_EQ(word(buildPacket(s), 18), 0) << "fold 4 with R = 1";
}

TEST(OutdoorSettingsFile, RoundTripAndDamage)
{
    OutdoorSettings s;
    s.controller = 2;
    s.address = 63;
    s.port = 9;
    s.rate = 0;
    s.scanMode = 1;
    s.scanOutput = 3;
    s.rowOrder = 4;
    s.rowOffset = 0;
    s.hidden8 = 1;
    s.reverse = 1;
    const QByteArray bytes = encodeSettings(s);
    ASSERT_EQ(bytes.size(), 48);
    SettingsLoad back = decodeSettings(bytes);
    EXPECT_TRUE(back.problem.isEmpty());
    EXPECT_EQ(back.settings, s);

    // Thirty of the 48 bytes hold seven whole 4-byte values (28 bytes) and half of the eighth, so
    // rowOrder is the last one that can be read.
    const SettingsLoad cut = decodeSettings(bytes.left(30));
    EXPECT_FALSE(cut.problem.isEmpty());
    EXPECT_EQ(cut.settings.controller, 2) << "values before the damage are kept";
    EXPECT_EQ(cut.settings.rowOrder, 4);
    EXPECT_EQ(cut.settings.rowOffset, OutdoorSettings().rowOffset) << "the eighth value is cut";

    QByteArray hostile = bytes;
    hostile[4] = static_cast<char>(0x7F); // address index far outside the list
    // An index out of range is replaced by 0 and reported, but decoding goes on: port, which comes
    // after the damaged value, still arrives.
    const SettingsLoad bad = decodeSettings(hostile);
    EXPECT_FALSE(bad.problem.isEmpty());
    EXPECT_EQ(bad.settings.address, 0);
    EXPECT_EQ(bad.settings.port, 9);
}

namespace {

class OutdoorDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("outdoor.ini"));
    }
    // The dialog was built on *link_, so it has to go while the link still exists.
    void TearDown() override { dlg_.reset(); }

    // Builds a fresh dialog on the same settings path. The old dialog goes first because the link
    // it uses is about to be replaced. The card list counts only on the first call in a test;
    // later calls keep the existing cards and their state. The returned reference is good until
    // the next open().
    COutdoorDlg& open(const std::vector<emu::CardSpec>& cards)
    {
        dlg_.reset();
        if (!cards_)
            cards_ = std::make_unique<emu::VirtualCardSet>(clock_, cards);
        link_ = std::make_unique<ControllerLink>(
            [this](int n) {
                // Whatever number is asked for, the port leads to the same virtual line, so a
                // wrong port would still reach the cards. The numbers are noted here to let a test
                // check the choice.
                ports_ << n;
                return std::make_unique<BusSerialPort>(n, cards_->line());
            },
            clock_, LinkParameters::outdoorConfigurator());
        dlg_ = std::make_unique<COutdoorDlg>(*link_, path_);
        return *dlg_;
    }
    // Gives null when the id belongs to another kind of control, so pass only ids of combo boxes.
    QComboBox* combo(int id) { return qobject_cast<QComboBox*>(dlg_->control(id)); }

    QTemporaryDir dir_;
    QString path_;
    VirtualClock clock_;
    std::unique_ptr<emu::VirtualCardSet> cards_;
    std::unique_ptr<ControllerLink> link_;
    std::unique_ptr<COutdoorDlg> dlg_;
    QList<int> ports_;
};

} // namespace

TEST_F(OutdoorDlgTest, OpensWithDefaults)
{
    open({});
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("KV1200室外配置程序"));
    EXPECT_EQ(dlg_->settings(), OutdoorSettings());
    EXPECT_EQ(combo(COutdoorDlg::IdRate)->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(combo(COutdoorDlg::IdScanMode)->currentText(), QStringLiteral("1/16扫描方式"));
    EXPECT_EQ(combo(COutdoorDlg::IdRowOffset)->currentText(), QStringLiteral("正常"));
}

TEST_F(OutdoorDlgTest, DownloadSendsThePacketToTheCardAtTheAddress)
{
    // Two cards share the line, which lets the checks below show both that the chosen card took
    // the packet and that the other one ignored it.
    open({{2, 1, {}}, {5, 1, {}}});
    combo(COutdoorDlg::IdAddress)->setCurrentIndex(5);
    combo(COutdoorDlg::IdPort)->setCurrentIndex(9);
    combo(COutdoorDlg::IdScanMode)->setCurrentIndex(0);
    qobject_cast<QCheckBox*>(dlg_->control(COutdoorDlg::IdReverse))->setChecked(true);
    ASSERT_TRUE(glint::test::downloadAndWait(*dlg_));
    EXPECT_EQ(dlg_->statusText(), QStringLiteral("状态: 发送数据完成!"));
    const emu::CardState st = cards_->state(5);
    ASSERT_TRUE(st.outdoorConfig.valid);
    EXPECT_EQ(st.outdoorConfig.raw, buildPacket(dlg_->settings()));
    EXPECT_EQ(st.outdoorConfig.reverse, 0x80);
    EXPECT_FALSE(cards_->state(2).outdoorConfig.valid);
    // Without this check the loop would pass even if no port had been opened.
    ASSERT_FALSE(ports_.isEmpty());
    for (int n : ports_)
        EXPECT_EQ(n, 10) << "the tenth port item is COM10";
}

// The download runs on a worker: the click returns at once with the buttons disabled and
// the window refusing to close, a second click starts nothing, and the outcome follows.
TEST_F(OutdoorDlgTest, DownloadLeavesTheWindowLiveWithItsButtonsDisabled)
{
    open({{1, 1, {}}}); // no card at the address: four tries before the outcome
    // Created before the click, so the outcome cannot slip past it.
    QSignalSpy done(dlg_.get(), &COutdoorDlg::downloadFinished);
    auto* download = qobject_cast<QPushButton*>(dlg_->control(COutdoorDlg::IdDownload));
    download->click();
    EXPECT_TRUE(dlg_->busy());
    EXPECT_FALSE(download->isEnabled());
    EXPECT_FALSE(dlg_->control(COutdoorDlg::IdExit)->isEnabled());
    // Called directly because a disabled button ignores click(); this reaches the guard inside
    // onDownload itself. The done() call below likewise goes round the disabled exit button.
    dlg_->onDownload();
    dlg_->done(QDialog::Accepted);
    // Waiting runs the event loop, through which the outcome reaches the dialog.
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done.count(), 1) << "one download";
    EXPECT_FALSE(dlg_->busy());
    EXPECT_TRUE(download->isEnabled());
    EXPECT_EQ(dlg_->statusText(), QStringLiteral("状态: 与控制卡通讯错误!"));
    EXPECT_NE(dlg_->result(), QDialog::Accepted) << "not closed while the download ran";
}

TEST_F(OutdoorDlgTest, NoCardMeansNoConnection)
{
    open({{1, 1, {}}});
    // True here means that the download came to an end, not that it worked; the status text tells
    // which.
    ASSERT_TRUE(glint::test::downloadAndWait(*dlg_));
    EXPECT_EQ(dlg_->statusText(), QStringLiteral("状态: 与控制卡通讯错误!"));
    EXPECT_FALSE(cards_->state(1).outdoorConfig.valid);
}

TEST_F(OutdoorDlgTest, ChoicesSurviveARestart)
{
    open({});
    combo(COutdoorDlg::IdController)->setCurrentIndex(2);
    combo(COutdoorDlg::IdScanOutput)->setCurrentIndex(1);
    combo(COutdoorDlg::IdRowOrder)->setCurrentIndex(3);
    const OutdoorSettings chosen = dlg_->settings();
    dlg_->reject(); // Esc and the close box save as "退 出" does
    ASSERT_TRUE(QFile::exists(path_));
    // The new dialog shares only the path with the old one, so the choices must come back through
    // the file.
    open({});
    EXPECT_EQ(dlg_->settings(), chosen);
}

TEST_F(OutdoorDlgTest, HiddenBoxesFromTheFileAreKept)
{
    // The value comes in through the file instead of a control. It has to survive loading, reach
    // the packet at word 22, and be written back by accept().
    OutdoorSettings s;
    s.hidden2 = 1;
    ASSERT_TRUE(saveSettings(s, path_).ok);
    open({});
    EXPECT_EQ(dlg_->settings().hidden2, 1);
    EXPECT_EQ(word(buildPacket(dlg_->settings()), 22), 1);
    dlg_->accept();
    EXPECT_EQ(loadSettings(path_).settings.hidden2, 1);
}
