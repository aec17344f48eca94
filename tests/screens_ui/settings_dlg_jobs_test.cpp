// The editor's card work goes out as jobs: the click returns at once, the card buttons
// wait for the answer, and the answer is shown when it comes back.
#include "HeldLinkJobs.h"
#include "SettingsDlgFixture.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

namespace {
// Return, Add and Delete are held along with the buttons that talk to the card: they would close
// the dialog or change the list of entries while an answer for one of them is still out.
const int kCardButtons[] = {Dlg::IdLoad, Dlg::IdReset, Dlg::IdDetect, Dlg::IdReturn, Dlg::IdAdd, Dlg::IdDelete};
}

TEST_F(SettingsDlgTest, DetectAddressIsAJobAndTheButtonsWaitForItsAnswer)
{
    attachCards({{3, 0, {}}});
    writeSettings({screen(0, 128, 16), screen(0, 64, 16)});
    // Keeps submitted jobs in a queue until runNext runs one on the link and delivers its answer,
    // so the state between click and answer can be inspected.
    HeldLinkJobs jobs;
    open(jobs.submitter());
    dlg_->show();
    ctl<QPushButton>(Dlg::IdDetect)->click();

    ASSERT_EQ(jobs.pending.size(), 1u);
    EXPECT_TRUE(dlg_->busy());
    EXPECT_EQ(cards_->state(3).selections, 0) << "the click returned before any card work";
    for (int id : kCardButtons)
        EXPECT_FALSE(ctl<QPushButton>(id)->isEnabled()) << "button " << id;
    // Called directly, past the disabled buttons: the methods themselves must turn down a second
    // job.
    dlg_->onLoad();
    dlg_->onDetectAddress();
    EXPECT_EQ(jobs.pending.size(), 1u) << "nothing more starts while one job is out";
    // Escape and the window's close button end up in reject, so disabling the Return button alone
    // would not keep the dialog open.
    dlg_->reject();
    EXPECT_TRUE(dlg_->isVisible()) << "the dialog stays open while its job is out";

    // The operator looks at the other screen meanwhile; the answer belongs to the first.
    select(1);
    jobs.runNext(*link_);
    EXPECT_FALSE(dlg_->busy());
    for (int id : kCardButtons)
        EXPECT_TRUE(ctl<QPushButton>(id)->isEnabled()) << "button " << id;
    EXPECT_EQ(dlg_->lastStatus(), QStringLiteral("状态: 连接--4号显示屏成功"));
    // The answer goes to the entry the job was started for: address 3 lands in entry 0, although
    // entry 1 is selected when it arrives.
    EXPECT_EQ(table_.at(0).currentAddress, 3);
    EXPECT_EQ(table_.at(1).currentAddress, 1);
    EXPECT_EQ(combo(Dlg::IdCurrentAddress)->currentIndex(), 1) << "the shown screen keeps its own address";
}

TEST_F(SettingsDlgTest, LoadJobCarriesTheTableAsEditedAndShowsTheOutcome)
{
    emu::CardOptions outdoor;
    outdoor.outdoor = true;
    attachCards({{0, 3, outdoor}, {1, 0, {}}});
    writeSettings({screen(3, 320, 64, 0), screen(0, 128, 16)});
    HeldLinkJobs jobs;
    open(jobs.submitter());
    link_->setTargets({}); // the link knows nothing of the screens until the job tells it

    select(1);
    ctl<QPushButton>(Dlg::IdLoad)->click();
    ASSERT_EQ(jobs.pending.size(), 1u);
    EXPECT_FALSE(cards_->state(1).kv1200Params.valid);
    jobs.runNext(*link_);
    EXPECT_TRUE(cards_->state(1).kv1200Params.valid) << "the parameters reached the card when the job ran";
    EXPECT_EQ(dlg_->lastStatus(), statuses_.back());

    // A refusal of the card-kind check comes back as the editor's message.
    select(0);
    // This refusal depends on what the card says about its kind, so it cannot be known at the
    // click and the message has to wait for the job.
    ctl<QPushButton>(Dlg::IdLoad)->click();
    ASSERT_EQ(jobs.pending.size(), 1u);
    EXPECT_TRUE(messages_.isEmpty()) << "nothing is said before the answer";
    jobs.runNext(*link_);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("室外单基色屏参越界!"));
    EXPECT_FALSE(cards_->state(0).kv1300Params.valid);
}

TEST_F(SettingsDlgTest, CableTestAnswerIsShownWhenItComesBack)
{
    attachCards({{0, 0, {}}});
    writeSettings({screen(0, 128, 16)});
    HeldLinkJobs jobs;
    open(jobs.submitter());
    // The password is settled at the click, before the job is queued; the cable test itself waits
    // for runNext.
    password_ = 3;
    ctl<QPushButton>(Dlg::IdReset)->click();
    ASSERT_EQ(jobs.pending.size(), 1u);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(cards_->state(0).cableTests, 0);
    jobs.runNext(*link_);
    EXPECT_EQ(cards_->state(0).cableTests, 1);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("串口线连接正常!"));
}

TEST_F(SettingsDlgTest, BusyLinkRefusesTheJobAndTheButtonsComeBack)
{
    attachCards({{0, 0, {}}});
    writeSettings({screen(0, 128, 16)});
    HeldLinkJobs jobs;
    // The submitter turns the job down, as it would with another job on the link. No answer will
    // come to end the busy state, so the dialog has to undo it at once.
    jobs.refuse = true;
    open(jobs.submitter());
    ctl<QPushButton>(Dlg::IdLoad)->click();
    EXPECT_FALSE(dlg_->busy());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.back(), QStringLiteral("通讯端口正忙，请稍后再试!"));
    for (int id : kCardButtons)
        EXPECT_TRUE(ctl<QPushButton>(id)->isEnabled()) << "button " << id;
    EXPECT_EQ(cards_->state(0).selections, 0);
}

TEST_F(SettingsDlgTest, AnswerAfterTheDialogIsGoneIsDropped)
{
    attachCards({{0, 0, {}}});
    writeSettings({screen(0, 128, 16)});
    HeldLinkJobs jobs;
    open(jobs.submitter());
    ctl<QPushButton>(Dlg::IdDetect)->click();
    ASSERT_EQ(jobs.pending.size(), 1u);
    // The job is still queued when the dialog is destroyed, so delivering its answer has to allow
    // for a dialog that no longer exists.
    dlg_.reset();
    jobs.runNext(*link_); // must not touch the dialog
    EXPECT_EQ(cards_->state(0).selections, 1) << "the card work itself still ran";
}

// The dialog's own worker over a lent link: jobs run on another thread, one at a time, and
// the answer comes back on the thread that submitted them.
TEST_F(SettingsDlgTest, LentLinkRunsOneJobAtATimeOffTheWindowThread)
{
    attachCards({});
    link_ = std::make_unique<ControllerLink>(
        [this](int n) { return std::make_unique<BusSerialPort>(n, cards_->line()); }, clock_);
    auto lent = std::make_unique<LentLinkJobs>(*link_);
    LinkJobSubmitter submit = lent->submitter();
    // Holds the job inside the worker until it is released below, so the checks on busy and on the
    // second job cannot race with its end.
    QSemaphore go;
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    bool done = false;
    ASSERT_TRUE(submitLinkJob(
        submit,
        [&](ControllerLink& link) {
            // Written on the worker thread and read by the test after done is set, when the work
            // has ended.
            workThread = QThread::currentThread();
            go.acquire();
            return &link;
        },
        [&](ControllerLink* link) {
            doneThread = QThread::currentThread();
            done = link == link_.get();
        }));
    EXPECT_TRUE(lent->busy());
    EXPECT_FALSE(submit([](ControllerLink&) {}, [] {})) << "a second job waits its turn";
    go.release();
    // The wait has to process events: the answer comes in through this thread's event loop, and a
    // plain blocking wait would never see it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_FALSE(lent->busy());
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
    // The submitter outlives the worker it came from and has to notice that, answering false
    // instead of queueing the job.
    lent.reset();
    EXPECT_FALSE(submit([](ControllerLink&) {}, [] {})) << "nothing is taken once the worker is gone";
}
