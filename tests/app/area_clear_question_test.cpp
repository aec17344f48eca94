// A strip part added to (or deleted from) a graphic-text screen empties its area: the window
// asks first, naming what goes, and the preview then shows what the screen holds.
#include "app/CLedMainDlg.h"
#include "app/CScreenPreviewWnd.h"
#include "area/ui/CAreaEditDlg.h"
#include "core/Paths.h"
#include "project/ui/CProgramTreeDlg.h"
#include "screens/SettingsFile.h"
#include "widgets/MessageSink.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Gives each test a temporary program directory holding one saved 64 by 48 screen, a red picture
// to fill the area with, and a message sink that plays the user. Tests queue replies in answers_
// and read what was asked from questions_.
class AreaClearQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The paths set below are built from this directory, so nothing may go on without it.
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([this](const UiMessage& m) {
            // Plain notices are answered but not recorded, so the size of questions_ counts yes/no
            // questions only.
            if (!m.askYesNo)
                return MessageAnswer::Ok;
            questions_ << m.text;
            // A question with no queued reply is answered No. One that a test did not expect
            // therefore leaves the screen's content alone and still shows up in the count.
            const MessageAnswer a = answers_.empty() ? MessageAnswer::No : answers_.front();
            if (!answers_.empty())
                answers_.pop_front();
            return a;
        });
        ScreenTable t;
        ASSERT_TRUE(t.addScreen());
        t.at(0).model = 2;
        t.at(0).width = 64;
        t.at(0).height = 48;
        t.at(0).colorMode = 1;
        // Saved before a test creates its window; the tests then address this screen as number 0
        // without adding one.
        ASSERT_TRUE(SettingsFile::save(t, SettingsFile::defaultPath()).ok);
        picture_ = dir_.filePath(QStringLiteral("red.bmp"));
        QImage red(16, 16, QImage::Format_RGB888);
        red.fill(qRgb(255, 0, 0));
        ASSERT_TRUE(red.save(picture_, "BMP"));
    }
    void TearDown() override
    {
        // The sink captured this fixture, so it has to go before the fixture is destroyed.
        setMessageSink({});
        setUserConfigFileOverride(QString());
        setProgramDirectoryOverride(QString());
    }
    static CLedMainDlg::Options shellOnly()
    {
        CLedMainDlg::Options o;
        o.attachLink = false;
        return o;
    }
    // Lit dots of the preview in rows [top, top + rows).
    static int litDots(const CScreenPreviewWnd& p, int top, int rows)
    {
        // Rows beyond the image's bottom are skipped. The mask drops the alpha byte, so opaque
        // black, 0xFF000000, counts as unlit.
        const QImage& img = p.shownPicture();
        int n = 0;
        for (int y = top; y < top + rows && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) != 0;
        return n;
    }
    static bool hasPart(CLedMainDlg& w, ChildKind k) { return w.programModel().node(0).childOfKind(k) != nullptr; }

    QTemporaryDir dir_;
    QString picture_;
    QStringList questions_;
    std::deque<MessageAnswer> answers_;
};

} // namespace

// Walks through one window in three steps: refuse the question, accept it, then add a part once
// the area is empty. Each step builds on the state left by the one before, so their order matters.
TEST_F(AreaClearQuestion, AddingALinePartAsksFirstAndThePreviewDropsTheDeletedPage)
{
    CLedMainDlg w(shellOnly());
    w.show();
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::Area);
    auto* area = qobject_cast<CAreaEditDlg*>(w.rightPaneWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->addPictureFile(picture_));
    EXPECT_TRUE(questions_.isEmpty()) << "an area with nothing to lose is not a question";
    // All 3072 dots are lit although the picture is only 16 by 16, so it covers the whole screen.
    // This full count is the baseline for the zero expected after the deletion.
    ASSERT_EQ(litDots(*w.previewWindow(), 0, 48), 64 * 48);

    // "No": nothing changes.
    answers_ = {MessageAnswer::No};
    w.programTree()->addPart(ChildKind::LineText);
    // An assertion rather than an expectation, because the next lines index into the list.
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_[0].contains(QStringLiteral("单行文本"))) << questions_[0].toStdString();
    EXPECT_TRUE(questions_[0].contains(QStringLiteral("1幅图片"))) << questions_[0].toStdString();
    EXPECT_TRUE(questions_[0].contains(QStringLiteral("共1页"))) << questions_[0].toStdString();
    // After No both sides must be unchanged: the part was not added and the area still has its
    // page.
    EXPECT_FALSE(hasPart(w, ChildKind::LineText));
    EXPECT_EQ(area->content().pages.size(), 1u);

    // "Yes": the area is emptied, and the preview no longer draws its page.
    answers_ = {MessageAnswer::Yes};
    w.programTree()->addPart(ChildKind::TimeTemp);
    ASSERT_EQ(questions_.size(), 2);
    EXPECT_TRUE(questions_[1].contains(QStringLiteral("时间温度"))) << questions_[1].toStdString();
    EXPECT_TRUE(hasPart(w, ChildKind::TimeTemp));
    // Uses the editor pointer taken before the part was added, so this relies on the editor widget
    // outliving the change.
    EXPECT_TRUE(area->content().pages.empty());
    // Counts rows 16 to 47 only. The top 16 rows are left out because the new part may draw there.
    EXPECT_EQ(litDots(*w.previewWindow(), 16, 32), 0) << "the deleted page is still on show";

    // The area is empty now: the line part comes without a question.
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::LineText);
    // Still two, so nothing was asked. A stray question would have been answered No, and the part
    // would be missing as well.
    EXPECT_EQ(questions_.size(), 2);
    EXPECT_TRUE(hasPart(w, ChildKind::LineText));
}

// The opposite direction: the line part is there first and the area is filled afterwards, then
// deleting the line part puts the area's page at risk.
TEST_F(AreaClearQuestion, DeletingALinePartOverAFilledAreaAsksToo)
{
    CLedMainDlg w(shellOnly());
    w.show();
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::LineText);
    w.selectScreen(0);
    w.programTree()->addPart(ChildKind::Area);
    auto* area = qobject_cast<CAreaEditDlg*>(w.rightPaneWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->addPictureFile(picture_));
    const ChildItem* line = w.programModel().node(0).childOfKind(ChildKind::LineText);
    ASSERT_NE(line, nullptr);
    // The area was added last, so the line part is selected explicitly for deleteSelected() to act
    // on it.
    w.programTree()->selectChild(line->id);
    answers_ = {MessageAnswer::No};
    w.programTree()->deleteSelected();
    // Exactly one question in the whole test also proves that adding the two parts during the
    // setup asked nothing.
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_[0].contains(QStringLiteral("删除"))) << questions_[0].toStdString();
    // Looked up afresh in the model instead of through the earlier pointer, which would dangle if
    // the part had been deleted after all.
    EXPECT_TRUE(hasPart(w, ChildKind::LineText));
    EXPECT_EQ(area->content().pages.size(), 1u);
}
