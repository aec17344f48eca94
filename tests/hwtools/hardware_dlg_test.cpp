/*
 * Drives the hardware dialog through its own controls and checks what reaches the card, the
 * profile file and the message sink. A test may first put a virtual card or a scripted one on the
 * line, then opens the dialog, sets controls and clicks. With neither, the dialog meets a line
 * where nobody answers. The line, the link and the temporary program directory outlive a single
 * dialog, so a second opening in the same test sees what the first one stored. Tests of the
 * waiting state hand in held jobs instead, so the moment between click and answer can be
 * inspected.
 */
#include "widgets/MessageSink.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/TextCodec.h"
#include "emulator/VirtualCardSet.h"
#include "transmit/ScreenLink.h"
#include "hwtools/HardwareParams.h"
#include "hwtools/ui/CHardwareParamDlg.h"
#include "link/ControllerLink.h"
#include "link/SerialPort.h"
#include "../screens_ui/HeldLinkJobs.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;
using Dlg = CHardwareParamDlg;

namespace {

// A KV1300 card that acknowledges every packet and answers the read-back with the
// bytes it is given, however wrong they are.
class ScriptedKv1300 final : public LineDevice {
public:
    explicit ScriptedKv1300(QByteArray readBack) : readBack_(std::move(readBack)) {}
    // Collects one packet byte by byte and answers once it is whole. The length L counts from the
    // code through the counter, so with L = 4 the packet has 10 bytes, the code at 4 and 5 and the
    // counter at 6 and 7. The two bytes after the counter are waited for but not examined.
    void onHostByte(uint8_t byte, LineParity, VirtualLine& line) override
    {
        buf_.append(static_cast<char>(byte));
        // A packet can only start with 0x51; dropping anything else keeps the buffer either empty
        // or aligned to a packet start.
        if (static_cast<uint8_t>(buf_[0]) != 0x51) {
            buf_.clear();
            return;
        }
        // The length sits in bytes 2 and 3, so it can't be read before four bytes are here.
        if (buf_.size() < 4)
            return;
        const int L = static_cast<uint8_t>(buf_[2]) | (static_cast<uint8_t>(buf_[3]) << 8);
        if (buf_.size() < L + 6)
            return;
        const QByteArray code = buf_.mid(4, 2);
        const QByteArray counter = buf_.mid(2 + L, 2);
        // The code is little-endian: 0x801E arrives as 1E 80. That one gets the scripted bytes,
        // the four codes listed below get no answer, and any other gets its code and counter
        // echoed.
        const int k = static_cast<uint8_t>(code[0]) | (static_cast<uint8_t>(code[1]) << 8);
        buf_.clear();
        if (k == 0x801E)
            line.reply(readBack_);
        else if (k != 0x801B && k != 0x80F0 && k != 0x800E && k != 0x8018)
            line.reply(code + counter);
    }

private:
    QByteArray readBack_;
    QByteArray buf_;
};

// Members are destroyed in reverse order, so the link, whose port factory dereferences line_, goes
// before the lines and cards, and the clock they all use goes last. Keep that order when adding
// members.
class HardwareDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        // Answering Ok at once keeps a message from waiting for an operator; the text is kept for
        // the test to compare.
        setMessageSink([this](const UiMessage& m) {
            messages_ << m.text;
            return MessageAnswer::Ok;
        });
        // Three screens with the same settings, so dialogs opened for different indexes differ in
        // the address they start with: index 0 shows 1, index 2 shows 3.
        for (int i = 0; i < 3; ++i) {
            table_.addScreen(1, 0, 115200);
            table_.at(i).model = 3;
        }
    }
    // The dialog goes first, while the sink and the directory it may still use are in place. The
    // sink captures this fixture, so it must be removed before the fixture dies.
    void TearDown() override
    {
        dlg_.reset();
        setMessageSink({});
        setProgramDirectoryOverride(QString());
    }

    // The card set owns the line; line_ only points to it. The card starts at address 0 unless
    // told otherwise, whatever address the dialog shows.
    void withCard(int address = 0)
    {
        cards_ = std::make_unique<emu::VirtualCardSet>(clock_, std::vector<emu::CardSpec>{{address, 3, {}}});
        line_ = &cards_->line();
    }
    void withScripted(const QByteArray& readBack)
    {
        ownLine_ = std::make_unique<VirtualLine>(clock_);
        ownLine_->attach(std::make_shared<ScriptedKv1300>(readBack));
        line_ = ownLine_.get();
    }

    // With jobs the dialog submits its card work there; without, it runs it over link_.
    Dlg& open(int screen, LinkJobSubmitter jobs = {})
    {
        // No card was prepared, so the dialog gets an empty line and every request goes
        // unanswered.
        if (!line_) {
            ownLine_ = std::make_unique<VirtualLine>(clock_);
            line_ = ownLine_.get();
        }
        // Built at the first opening and kept for later ones. Tests that run held jobs by hand
        // also need it, although the dialog itself then doesn't get it.
        if (!link_) {
            link_ = std::make_unique<ControllerLink>(
                [this](int n) { return std::make_unique<BusSerialPort>(n, *line_); }, clock_);
            link_->setTargets(linkTargetsOf(table_));
        }
        // The new dialog is constructed before the old one is destroyed, and a reference returned
        // by an earlier call is dangling afterwards.
        dlg_ = jobs ? std::make_unique<Dlg>(std::move(jobs), screen) : std::make_unique<Dlg>(*link_, screen);
        return *dlg_;
    }

    // The cast gives null when the id belongs to another kind of control, and the tests
    // dereference the result directly.
    QComboBox* combo(int id) { return qobject_cast<QComboBox*>(dlg_->control(id)); }
    QLineEdit* edit(int id) { return qobject_cast<QLineEdit*>(dlg_->control(id)); }
    QString status() { return qobject_cast<QLabel*>(dlg_->control(Dlg::IdStatus))->text(); }
    // Card work runs on a thread of the dialog's own: a click that started a job waits for it.
    void press(int id) { qobject_cast<QPushButton*>(dlg_->control(id))->click(); }
    void click(int id)
    {
        // The spy must exist before the click, or an answer that comes quickly would be missed.
        QSignalSpy done(dlg_.get(), &Dlg::cardJobDone);
        qobject_cast<QPushButton*>(dlg_->control(id))->click();
        // Refused input starts no job, so there is no signal to wait for. The wait runs the event
        // loop, which lets the answer from the job's thread be delivered.
        if (dlg_->busy()) {
            ASSERT_TRUE(done.wait(60000)) << "the card job came back";
        }
    }
    // Asks the card for its present address, because a successful set may have changed it. Needs
    // withCard first.
    QByteArray received() { return cards_->state(cards_->cards().front()->address()).hardwareBlock; }
    // A missing file and an empty one both give an empty array; use QFile::exists where the
    // difference matters.
    QByteArray profileBytes()
    {
        QFile f(dlg_->profilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    VirtualClock clock_;
    std::unique_ptr<emu::VirtualCardSet> cards_;
    std::unique_ptr<VirtualLine> ownLine_;
    // Points into cards_ or ownLine_ and owns nothing.
    VirtualLine* line_ = nullptr;
    std::unique_ptr<ControllerLink> link_;
    ScreenTable table_;
    std::unique_ptr<Dlg> dlg_;
    QStringList messages_;
};

} // namespace

TEST_F(HardwareDlgTest, OpensWithDefaultsAndTheSpecialFunctionRule)
{
    open(2);
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("KV1300硬件参数设置 - 3号显示屏"));
    EXPECT_EQ(combo(Dlg::IdAddress)->currentText(), QStringLiteral("3"));
    EXPECT_EQ(edit(Dlg::IdRamText)->text(), QStringLiteral("RAM"));
    EXPECT_EQ(edit(Dlg::IdInterval)->text(), QStringLiteral("2"));
    EXPECT_EQ(edit(Dlg::IdLoopValue)->text(), QStringLiteral("1"));
    EXPECT_EQ(combo(Dlg::IdScanMode)->currentText(), QStringLiteral("1/16扫描"));
    EXPECT_EQ(combo(Dlg::IdFold)->currentText(), QStringLiteral("8点"));
    EXPECT_FALSE(combo(Dlg::IdLoopMode)->isEnabled());
    EXPECT_FALSE(edit(Dlg::IdLoopValue)->isEnabled());

    struct Case {
        int special, loopMode;
        bool modeEnabled, valueEnabled;
    };
    // Special function 3 unlocks the loop mode, and the value field needs a loop mode other than 0
    // as well. The last two cases show that a nonzero loop mode alone unlocks neither.
    for (const Case c : {Case{3, 0, true, false}, Case{3, 1, true, true}, Case{3, 2, true, true}, Case{2, 1, false, false},
                         Case{0, 2, false, false}}) {
        combo(Dlg::IdSpecial)->setCurrentIndex(c.special);
        combo(Dlg::IdLoopMode)->setCurrentIndex(c.loopMode);
        EXPECT_EQ(combo(Dlg::IdLoopMode)->isEnabled(), c.modeEnabled) << c.special << "/" << c.loopMode;
        EXPECT_EQ(edit(Dlg::IdLoopValue)->isEnabled(), c.valueEnabled) << c.special << "/" << c.loopMode;
    }
}

TEST_F(HardwareDlgTest, ScanOutputListIsRebuiltPerScanMode)
{
    open(0);
    // The order jumps about so that the list has to shrink as well as grow: 5 items, then 1, 3, 2
    // and 4.
    for (int k : {4, 0, 2, 1, 3}) {
        combo(Dlg::IdScanOutput)->setCurrentIndex(0);
        combo(Dlg::IdScanMode)->setCurrentIndex(k);
        QComboBox* out = combo(Dlg::IdScanOutput);
        ASSERT_EQ(out->count(), k + 1) << "scan mode item " << k;
        EXPECT_EQ(out->currentIndex(), 0);
        // Item k stands for 16 >> k rows, so scan mode item 2 offers 16, 8 and 4 and ends at its
        // own value.
        EXPECT_EQ(out->itemText(k), QStringLiteral("每区%1行").arg(16 >> k));
    }
}

TEST_F(HardwareDlgTest, QuarterScanWithFourRowsIsSentAndStoredAsFour)
{
    withCard();
    open(0);
    combo(Dlg::IdScanMode)->setCurrentIndex(2);
    combo(Dlg::IdScanOutput)->setCurrentIndex(2);
    ASSERT_EQ(combo(Dlg::IdScanOutput)->currentText(), QStringLiteral("每区4行"));
    click(Dlg::IdSet);
    EXPECT_EQ(status(), QStringLiteral("状态：设置参数成功！"));
    const QByteArray block = received();
    ASSERT_GE(block.size(), 12);
    // Both combo boxes stand at index 2, yet bytes 4 and 5 carry the value 4: the block holds the
    // real numbers, not the list positions. The profile does the same.
    EXPECT_EQ(static_cast<uint8_t>(block[4]), 4);
    EXPECT_EQ(static_cast<uint8_t>(block[5]), 4);
    const QByteArray profile = profileBytes();
    EXPECT_TRUE(profile.contains(toGbk(QStringLiteral("扫描方式=4\r\n"))));
    EXPECT_TRUE(profile.contains(toGbk(QStringLiteral("扫描输出=4\r\n"))));

    // A new dialog for the same screen takes its selection from the profile just written.
    open(0);
    EXPECT_EQ(combo(Dlg::IdScanMode)->currentText(), QStringLiteral("1/4扫描"));
    EXPECT_EQ(combo(Dlg::IdScanOutput)->currentText(), QStringLiteral("每区4行"));
}

TEST_F(HardwareDlgTest, NewAddressGoesInByteZeroAndNamesTheSection)
{
    withCard();
    open(0);
    // Item 4 is address 5, as the list starts at 1.
    combo(Dlg::IdAddress)->setCurrentIndex(4);
    combo(Dlg::IdDirection)->setCurrentIndex(1);
    click(Dlg::IdSet);
    ASSERT_EQ(status(), QStringLiteral("状态：设置参数成功！"));
    ASSERT_FALSE(received().isEmpty());
    EXPECT_EQ(static_cast<uint8_t>(received()[0]), 5);
    EXPECT_EQ(static_cast<uint8_t>(received()[2]), 1);
    EXPECT_TRUE(profileBytes().startsWith(toGbk(QStringLiteral("[地址5]"))));
    EXPECT_EQ(ScanModeProfile::load(dlg_->profilePath(), 5)->dataDirection, 1);

    // The next opening for the same screen reads its own address's section.
    open(0);
    // The screen still stands for address 1, and the set wrote only the section of address 5, so
    // the defaults appear.
    EXPECT_EQ(combo(Dlg::IdAddress)->currentText(), QStringLiteral("1"));
    EXPECT_EQ(combo(Dlg::IdDirection)->currentIndex(), 0);
}

TEST_F(HardwareDlgTest, BlockLengthFollowsTheRamText)
{
    struct Case {
        const char* text;
        int length;
    };
    withCard();
    // The empty text gives 16 bytes. The 3 bytes of abc add 4, so the text is padded, while six
    // Chinese characters are 12 bytes in GBK and add exactly 12.
    for (const Case c : {Case{"abc", 20}, Case{"", 16}, Case{"欢迎光临本店", 28}}) {
        open(0);
        edit(Dlg::IdRamText)->setText(QString::fromUtf8(c.text));
        click(Dlg::IdSet);
        ASSERT_EQ(status(), QStringLiteral("状态：设置参数成功！")) << c.text;
        EXPECT_EQ(received().size(), c.length) << c.text;
        EXPECT_EQ(ScanModeProfile::load(dlg_->profilePath(), 1)->ramText, toGbk(QString::fromUtf8(c.text)));
    }
}

TEST_F(HardwareDlgTest, OutOfRangeInputIsRefusedAndNothingIsSent)
{
    struct Case {
        const char* what;
        int id;
        QString text;
        const char* says; // the range the operator is told
    };
    withCard();
    // Text length is counted in GBK bytes, not characters: 128 Chinese characters at 2 bytes each
    // are refused with the same 256 as 256 letters. The loop values 0 and 256 lie just outside the
    // range on either side.
    const Case cases[] = {{"loop value 0", Dlg::IdLoopValue, QStringLiteral("0"), "按钮节目循环值必须在1到255之间"},
                          {"loop value 256", Dlg::IdLoopValue, QStringLiteral("256"), "按钮节目循环值必须在1到255之间"},
                          {"empty loop value", Dlg::IdLoopValue, QString(), "按钮节目循环值必须在1到255之间"},
                          {"RAM text of 256 bytes", Dlg::IdRamText, QString(256, QLatin1Char('x')), "现为256个字节"},
                          {"RAM text of 128 Chinese characters", Dlg::IdRamText, QString(128, QChar(0x4E2D)), "现为256个字节"},
                          {"interval 300", Dlg::IdInterval, QStringLiteral("300"), "RAM翻页时间间隔必须在0到255秒之间"},
                          {"empty interval", Dlg::IdInterval, QString(), "RAM翻页时间间隔必须在0到255秒之间"}};
    for (const Case& c : cases) {
        // No refused case writes a profile, so each new dialog starts from defaults and has just
        // one bad field.
        open(0);
        messages_.clear();
        edit(c.id)->setText(c.text);
        click(Dlg::IdSet);
        ASSERT_EQ(messages_.size(), 1) << c.what;
        EXPECT_TRUE(messages_.first().contains(QString::fromUtf8(c.says))) << c.what << ": " << messages_.first().toStdString();
        EXPECT_TRUE(received().isEmpty()) << c.what;
        EXPECT_EQ(cards_->state(0).selections, 0) << c.what << ": no traffic at all";
        EXPECT_TRUE(profileBytes().isEmpty()) << c.what;
    }
}

TEST_F(HardwareDlgTest, FailedSetWritesNoProfile)
{
    open(0); // no card on the line
    click(Dlg::IdSet);
    EXPECT_EQ(status(), QStringLiteral("状态：设置参数失败！"));
    // The profile is written only after the card has accepted the block, so the file never claims
    // settings that were not delivered.
    EXPECT_FALSE(QFile::exists(dlg_->profilePath()));
}

TEST_F(HardwareDlgTest, ReadBackShowsWhatTheCardHolds)
{
    withCard();
    open(0);
    combo(Dlg::IdSpecial)->setCurrentIndex(3);
    combo(Dlg::IdLoopMode)->setCurrentIndex(1);
    edit(Dlg::IdLoopValue)->setText(QStringLiteral("7"));
    // The scan mode has to come before the output: the list is rebuilt for each mode, and item 3
    // exists only from mode 3 on.
    combo(Dlg::IdScanMode)->setCurrentIndex(3);
    combo(Dlg::IdScanOutput)->setCurrentIndex(3);
    combo(Dlg::IdColumnOrder)->setCurrentIndex(1);
    edit(Dlg::IdInterval)->setText(QStringLiteral("9"));
    click(Dlg::IdSet);
    ASSERT_EQ(status(), QStringLiteral("状态：设置参数成功！"));

    open(1); // another screen's dialog, all defaults
    // Address 21 is chosen so that the read-back must overwrite it. The card is reached all the
    // same, though it now has address 1.
    combo(Dlg::IdAddress)->setCurrentIndex(20);
    messages_.clear();
    click(Dlg::IdReadBack);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("回读显示屏硬件参数及扫描方式成功！"));
    EXPECT_EQ(combo(Dlg::IdAddress)->currentText(), QStringLiteral("1"));
    EXPECT_EQ(combo(Dlg::IdSpecial)->currentIndex(), 3);
    EXPECT_EQ(combo(Dlg::IdLoopMode)->currentIndex(), 1);
    EXPECT_TRUE(edit(Dlg::IdLoopValue)->isEnabled());
    EXPECT_EQ(edit(Dlg::IdLoopValue)->text(), QStringLiteral("7"));
    EXPECT_EQ(edit(Dlg::IdInterval)->text(), QStringLiteral("9"));
    EXPECT_EQ(combo(Dlg::IdScanMode)->currentText(), QStringLiteral("1/2扫描"));
    EXPECT_EQ(combo(Dlg::IdScanOutput)->count(), 4);
    EXPECT_EQ(combo(Dlg::IdScanOutput)->currentText(), QStringLiteral("每区2行"));
    EXPECT_EQ(combo(Dlg::IdColumnOrder)->currentIndex(), 1);
}

TEST_F(HardwareDlgTest, ReadBackWithAddressZeroIsCorrupt)
{
    // Byte 0, the address, is zero, while bytes 4 and 5 hold 16 for the scan mode and output.
    QByteArray reply = QByteArray::fromHex("000000021010000008030101");
    withScripted(reply);
    open(0);
    // Differs from the 16 in the reply, so a control filled from the rejected block would show.
    combo(Dlg::IdScanMode)->setCurrentIndex(4);
    click(Dlg::IdReadBack);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("回读数据出错，请重新设置参数后再回读检查！"));
    EXPECT_EQ(combo(Dlg::IdScanMode)->currentText(), QStringLiteral("静态扫描")) << "the controls stay as they were";
}

TEST_F(HardwareDlgTest, ReadBackWithoutCardFails)
{
    open(0);
    click(Dlg::IdReadBack);
    ASSERT_EQ(messages_.size(), 1);
    // No answer at all has its own message, distinct from the one for an answer with bad contents.
    EXPECT_EQ(messages_.back(), QStringLiteral("回读显示屏硬件参数及扫描方式失败！"));
}

TEST_F(HardwareDlgTest, SetIsAJobAndTheButtonsWaitForItsAnswer)
{
    withCard();
    test::HeldLinkJobs jobs;
    open(0, jobs.submitter());
    // Needed for the visibility check after reject() below.
    dlg_->show();
    // Uses press, because click would wait for an answer that comes only when the test runs the
    // held job.
    press(Dlg::IdSet);
    ASSERT_EQ(jobs.pending.size(), 1u);
    EXPECT_TRUE(dlg_->busy());
    EXPECT_EQ(status(), QStringLiteral("状态：正在设置参数..."));
    for (int id : {int(Dlg::IdSet), int(Dlg::IdReadBack), int(Dlg::IdClose)})
        EXPECT_FALSE(dlg_->control(id)->isEnabled()) << "button " << id;
    EXPECT_TRUE(received().isEmpty()) << "the click returned before any card work";
    // Called directly, since a disabled button would swallow the click and the dialog's own guard
    // would go untested.
    dlg_->onReadBack();
    EXPECT_EQ(jobs.pending.size(), 1u) << "nothing more starts while one job is out";
    dlg_->reject();
    EXPECT_TRUE(dlg_->isVisible());

    // What goes out is what the controls held at the click, not what they hold later.
    combo(Dlg::IdDirection)->setCurrentIndex(1);
    // Runs the held job on the link and hands its answer to the dialog before returning, so no
    // waiting is needed.
    jobs.runNext(*link_);
    EXPECT_FALSE(dlg_->busy());
    for (int id : {int(Dlg::IdSet), int(Dlg::IdReadBack), int(Dlg::IdClose)})
        EXPECT_TRUE(dlg_->control(id)->isEnabled()) << "button " << id;
    EXPECT_EQ(status(), QStringLiteral("状态：设置参数成功！"));
    ASSERT_GE(received().size(), 12);
    EXPECT_EQ(static_cast<uint8_t>(received()[2]), 0);
    EXPECT_EQ(ScanModeProfile::load(dlg_->profilePath(), 1)->dataDirection, 0);
}

TEST_F(HardwareDlgTest, ReadBackAnswerIsShownWhenItComesBack)
{
    withCard();
    open(0);
    combo(Dlg::IdScanMode)->setCurrentIndex(3);
    click(Dlg::IdSet);
    ASSERT_EQ(status(), QStringLiteral("状态：设置参数成功！"));

    test::HeldLinkJobs jobs;
    open(0, jobs.submitter());
    // The set above left item 3 in the profile as well as in the card, so the control is moved
    // away; only the read-back can bring 3 back.
    combo(Dlg::IdScanMode)->setCurrentIndex(0);
    messages_.clear();
    press(Dlg::IdReadBack);
    ASSERT_EQ(jobs.pending.size(), 1u);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(combo(Dlg::IdScanMode)->currentIndex(), 0);
    jobs.runNext(*link_);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("回读显示屏硬件参数及扫描方式成功！"));
    EXPECT_EQ(combo(Dlg::IdScanMode)->currentIndex(), 3);
}

TEST_F(HardwareDlgTest, BusyLinkRefusesTheSetAndNothingChanges)
{
    withCard();
    test::HeldLinkJobs jobs;
    // The submitter turns the job down, so the dialog has to undo its busy state and report the
    // refusal itself.
    jobs.refuse = true;
    open(0, jobs.submitter());
    const QString before = status();
    press(Dlg::IdSet);
    EXPECT_FALSE(dlg_->busy());
    EXPECT_EQ(status(), before) << "no progress text is left behind";
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("通讯端口正忙，请稍后再试!"));
    EXPECT_TRUE(dlg_->control(Dlg::IdSet)->isEnabled());
    EXPECT_TRUE(profileBytes().isEmpty());
    EXPECT_EQ(cards_->state(0).selections, 0);
}
