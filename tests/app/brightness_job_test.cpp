// The brightness dialog hands its level to the link worker as a job and shows the answer
// when it comes back; nothing waits in the meantime.
#include "app/CSmallDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

using namespace glint;

TEST(BrightnessJob, AnswerArrivesLater)
{
    std::vector<int> levels;
    std::function<void(bool)> pending;
    CBrightnessDlg dlg(CBrightnessDlg::JobSender([&](int level, std::function<void(bool)> done) {
        levels.push_back(level);
        pending = std::move(done);
    }));
    dlg.slider()->setValue(4);
    dlg.onSend();
    ASSERT_EQ(levels, std::vector<int>{5});
    // Submitted, not answered: the dialog is free, the button waits.
    EXPECT_FALSE(dlg.sendButton()->isEnabled());
    EXPECT_EQ(dlg.statusLabel()->text(), QStringLiteral("状态:"));
    ASSERT_TRUE(bool(pending));
    pending(false);
    EXPECT_TRUE(dlg.sendButton()->isEnabled());
    EXPECT_EQ(dlg.statusLabel()->text(), QStringLiteral("状态: 通讯失败，请检查串口连线!"));
    dlg.onSend();
    pending(true);
    EXPECT_EQ(dlg.statusLabel()->text(), QStringLiteral("状态: 调节亮度成功!"));
}

TEST(BrightnessJob, AnswerAfterTheDialogClosedIsDropped)
{
    std::function<void(bool)> pending;
    {
        CBrightnessDlg dlg(CBrightnessDlg::JobSender([&](int, std::function<void(bool)> done) { pending = std::move(done); }));
        dlg.onSend();
    }
    ASSERT_TRUE(bool(pending));
    pending(true); // must not touch the destroyed dialog
}
