/*
 * Drives the time and temperature dialogs through their real widgets, without a user. A test fills
 * a StripPageSet for one card model, builds the dialog from it, finds controls by id, changes or
 * clicks them, and compares what settings() reports. The page set has to be complete before the
 * dialog is built, because the dialog takes its opening state from it. Refused texts are checked
 * against checkTimeFixedText and checkTemperatureFixedText, so the dialogs and those functions
 * must agree on the verdict and on the wording, which a MessageCatcher collects.
 */
#include "StripUiFixtures.h"
#include "widgets/MessageSink.h"
#include "strip/TimePages.h"
#include "strip/ui/CAddTempDlg.h"
#include "strip/ui/CAddTimeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace glint;
using glint::testing::configure;
using glint::testing::MessageCatcher;

namespace {

// Controls that must be enabled in time mode and disabled in countdown mode. A new control of this
// kind has to be added here, or its enable rule goes untested.
const int kTimeDateControls[] = {CAddTimeDlg::IdStyle,      CAddTimeDlg::IdYear4,      CAddTimeDlg::IdYear2,
                                 CAddTimeDlg::IdShowYear,   CAddTimeDlg::IdShowMonth,  CAddTimeDlg::IdShowDay,
                                 CAddTimeDlg::IdShowWeekday, CAddTimeDlg::IdShowHour,  CAddTimeDlg::IdShowMinute,
                                 CAddTimeDlg::IdShowSecond};
// The opposite group, enabled only while the countdown is chosen.
const int kCountdownControls[] = {CAddTimeDlg::IdTargetDate, CAddTimeDlg::IdTargetTime, CAddTimeDlg::IdDays,
                                  CAddTimeDlg::IdHours,      CAddTimeDlg::IdMinutes,    CAddTimeDlg::IdSeconds};

// Checks one mode from three sides: the enable state of both control groups, the radio button, and
// the value settings() would hand back. The text in where tells which step of a case failed, since
// one case calls this three times.
void expectModeState(const CAddTimeDlg& dlg, bool countdown, const std::string& where)
{
    for (int id : kTimeDateControls)
        EXPECT_EQ(dlg.control(id)->isEnabled(), !countdown) << where << " control " << id;
    for (int id : kCountdownControls)
        EXPECT_EQ(dlg.control(id)->isEnabled(), countdown) << where << " control " << id;
    EXPECT_EQ(qobject_cast<QRadioButton*>(dlg.control(CAddTimeDlg::IdModeCountdown))->isChecked(), countdown)
        << where;
    EXPECT_EQ(dlg.settings().countdown, countdown ? 1 : 0) << where;
}

} // namespace

// storedCountdown is what the page set holds and countdownShown is what the dialog must make of
// it. They differ for model 1 with a stored 1, which still opens in time mode.
struct TimeModeCase {
    int model;
    int storedCountdown;
    bool countdownShown;
};

class TimeDialogModes : public ::testing::TestWithParam<TimeModeCase> {};

TEST_P(TimeDialogModes, EnableRulesFollowTheModel)
{
    const TimeModeCase& c = GetParam();
    StripPageSet set;
    configure(set, c.model);
    set.time.countdown = c.storedCountdown;
    CAddTimeDlg dlg(set);
    const std::string where = "model " + std::to_string(c.model);
    // Only model 3 offers the countdown, while time mode can be chosen on each tested model.
    EXPECT_EQ(dlg.control(CAddTimeDlg::IdModeCountdown)->isEnabled(), c.model == 3) << where;
    EXPECT_TRUE(dlg.control(CAddTimeDlg::IdModeTime)->isEnabled()) << where;
    expectModeState(dlg, c.countdownShown, where + " opened");

    // The user switches to the countdown and back; a KV1200 card has none to switch to.
    qobject_cast<QRadioButton*>(dlg.control(CAddTimeDlg::IdModeCountdown))->click();
    // click() on a disabled button does nothing in Qt, so models 0 to 2 stay in time mode here and
    // only model 3 switches.
    expectModeState(dlg, c.model == 3, where + " after countdown click");
    qobject_cast<QRadioButton*>(dlg.control(CAddTimeDlg::IdModeTime))->click();
    expectModeState(dlg, false, where + " after time click");
}

INSTANTIATE_TEST_SUITE_P(Table, TimeDialogModes,
                         ::testing::Values(TimeModeCase{0, 0, false}, TimeModeCase{0, 1, false},
                                           TimeModeCase{1, 1, false}, TimeModeCase{2, 0, false},
                                           TimeModeCase{3, 0, false}, TimeModeCase{3, 1, true}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so both varying fields go in, as in
                             // model3_countdown1.
                             return "model" + std::to_string(info.param.model) + "_countdown" +
                                    std::to_string(info.param.storedCountdown);
                         });

TEST(TimeDialog, OpensWithTheSettingsAndReadsTheControlsBack)
{
    StripPageSet set;
    configure(set, 3, 128, 32, 1); // bicolour: every colour offered
    TimeWindowSettings& s = set.time;
    s.enabled = 1;
    s.style = 2;
    s.showWeekday = 0;
    s.showSecond = 0;
    s.fixedText = QStringLiteral("距离开业");
    s.color = 1;
    s.twoDigitYear = 1;
    s.countdown = 1;
    // Years are stored as an offset from 1980, so 2030 is held as 50 and must show as 2030 in the
    // date edit.
    s.targetYear = 2030 - 1980;
    s.targetMonth = 2;
    s.targetDay = 28;
    s.targetHour = 23;
    s.targetMinute = 5;
    s.targetSecond = 59;
    s.showHours = 0;
    CAddTimeDlg dlg(set);
    EXPECT_EQ(dlg.settings(), set.time); // nothing touched: the same settings come back
    EXPECT_EQ(qobject_cast<QDateEdit*>(dlg.control(CAddTimeDlg::IdTargetDate))->date(), QDate(2030, 2, 28));
    EXPECT_EQ(qobject_cast<QTimeEdit*>(dlg.control(CAddTimeDlg::IdTargetTime))->time(), QTime(23, 5, 59));
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.control(CAddTimeDlg::IdFixedText))->text(), QStringLiteral("距离开业"));

    // 1999 - 1980 gives the 19 expected below. Each new value differs from the one the dialog
    // opened with, so a control that is not read back shows up as a failure.
    qobject_cast<QDateEdit*>(dlg.control(CAddTimeDlg::IdTargetDate))->setDate(QDate(1999, 12, 31));
    qobject_cast<QTimeEdit*>(dlg.control(CAddTimeDlg::IdTargetTime))->setTime(QTime(8, 30, 0));
    qobject_cast<QCheckBox*>(dlg.control(CAddTimeDlg::IdMinutes))->setChecked(false);
    qobject_cast<QComboBox*>(dlg.control(CAddTimeDlg::IdColor))->setCurrentIndex(0);
    // Time mode has to come before the IdYear4 click: the dialog opened in countdown mode, where
    // that button is disabled and would ignore the click.
    qobject_cast<QRadioButton*>(dlg.control(CAddTimeDlg::IdModeTime))->click();
    qobject_cast<QComboBox*>(dlg.control(CAddTimeDlg::IdStyle))->setCurrentIndex(1);
    qobject_cast<QRadioButton*>(dlg.control(CAddTimeDlg::IdYear4))->click();
    qobject_cast<QCheckBox*>(dlg.control(CAddTimeDlg::IdShowYear))->setChecked(false);
    const TimeWindowSettings read = dlg.settings();
    EXPECT_EQ(read.targetYear, 19);
    EXPECT_EQ(read.targetMonth, 12);
    EXPECT_EQ(read.targetDay, 31);
    EXPECT_EQ(read.targetHour, 8);
    EXPECT_EQ(read.targetMinute, 30);
    EXPECT_EQ(read.targetSecond, 0);
    EXPECT_EQ(read.showMinutes, 0);
    // Hours were off at opening and not touched since, so this must still be 0 although the
    // minutes next to it changed.
    EXPECT_EQ(read.showHours, 0);
    EXPECT_EQ(read.color, 0);
    // The mode is time again, yet the target date and time edited above are still reported.
    // Leaving the countdown does not discard them.
    EXPECT_EQ(read.countdown, 0);
    EXPECT_EQ(read.style, 1);
    EXPECT_EQ(read.twoDigitYear, 0);
    EXPECT_EQ(read.showYear, 0);
    EXPECT_EQ(read.showMonth, 1);
}

TEST(TimeDialog, TargetOutsideTheCardsRangeOpensOnAValidDate)
{
    StripPageSet set;
    configure(set, 3);
    // An offset of -5 would mean 1975, before the first year that can be stored, and month 13
    // exists in no year.
    set.time.targetYear = -5; // damaged value from a file
    set.time.targetMonth = 13;
    CAddTimeDlg dlg(set);
    const TimeWindowSettings read = dlg.settings();
    EXPECT_GE(read.targetYear, 0);
    // Offsets 0 to 255 cover the years 1980 to 2235.
    EXPECT_LE(read.targetYear, 255);
    EXPECT_TRUE(QDate(read.targetYear + 1980, read.targetMonth, read.targetDay).isValid());
}

// name becomes the test name. saysHowManyFit is set where the message must contain the number of
// characters that fit.
struct FixedTextCase {
    const char* name;
    int model;
    QString text;
    bool accepted;
    bool saysHowManyFit;
};

class TimeDialogFixedText : public ::testing::TestWithParam<FixedTextCase> {};

TEST_P(TimeDialogFixedText, RefusesTextThatDoesNotFit)
{
    const FixedTextCase& c = GetParam();
    StripPageSet set;
    configure(set, c.model, 128, 16);
    CAddTimeDlg dlg(set);
    qobject_cast<QLineEdit*>(dlg.control(CAddTimeDlg::IdFixedText))->setText(c.text);
    // The catcher must exist before OK is clicked so that it receives the message the click brings
    // up.
    MessageCatcher messages;
    qobject_cast<QPushButton*>(dlg.control(CAddTimeDlg::IdOk))->click();
    if (c.accepted) {
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(messages.texts.isEmpty());
        return;
    }
    // A QDialog that was not closed has a result other than Accepted, so this holds while the
    // dialog stays open for a correction.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(messages.texts.size(), 1);
    // The same check is run again on the dialog's own settings, which gives the expected message
    // without repeating its wording here.
    const FixedTextFit fit = checkTimeFixedText(set, dlg.settings());
    EXPECT_FALSE(fit.fits);
    // For kv12_long the text has 400 characters, so fewer than 400 may be reported as fitting.
    EXPECT_LT(fit.fittingCharacters, c.text.size());
    EXPECT_EQ(messages.texts[0], fit.message);
    if (c.saysHowManyFit) {
        EXPECT_TRUE(messages.texts[0].contains(QString::number(fit.fittingCharacters)))
            << messages.texts[0].toStdString();
    }
}

// Words separated by spaces are laid out in lines, so many of them overflow the 200-word
// KV1200 template; a character without a GBK code cannot be shown on either card.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeDialogFixedText,
    ::testing::Values(FixedTextCase{"kv12_short", 0, QStringLiteral("Now "), true, false},
                      FixedTextCase{"kv12_long", 0, QStringLiteral("abc ").repeated(100), false, true},
                      FixedTextCase{"kv13_short", 3, QStringLiteral("现在时间"), true, false},
                      FixedTextCase{"kv13_unencodable", 3, QStringLiteral("ab") + QChar(0x0E01) + QStringLiteral("cd"),
                                    false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemperatureDialog, OpensWithTheSettingsAndReadsTheControlsBack)
{
    StripPageSet set;
    configure(set, 3, 64, 16, 1); // bicolour: every colour offered
    set.temperature.fixedText = QStringLiteral("室温");
    set.temperature.unit = 1;
    set.temperature.color = 0;
    CAddTempDlg dlg(set);
    EXPECT_EQ(dlg.settings(), set.temperature);
    auto* unit = qobject_cast<QComboBox*>(dlg.control(CAddTempDlg::IdUnit));
    ASSERT_EQ(unit->count(), 2);
    EXPECT_EQ(unit->itemText(0), QStringLiteral("30℃"));
    EXPECT_EQ(unit->itemText(1), QStringLiteral("30度"));
    // The unit goes from 1 to 0 and the colour from 0 to 1, so neither result can be a leftover of
    // the opening state.
    unit->setCurrentIndex(0);
    qobject_cast<QComboBox*>(dlg.control(CAddTempDlg::IdColor))->setCurrentIndex(1);
    qobject_cast<QLineEdit*>(dlg.control(CAddTempDlg::IdFixedText))->setText(QStringLiteral("水温"));
    const TemperatureWindowSettings read = dlg.settings();
    EXPECT_EQ(read.unit, 0);
    EXPECT_EQ(read.color, 1);
    EXPECT_EQ(read.fixedText, QStringLiteral("水温"));
    MessageCatcher messages;
    qobject_cast<QPushButton*>(dlg.control(CAddTempDlg::IdOk))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(TemperatureDialog, OverlongTextIsRefused)
{
    StripPageSet set;
    configure(set, 0, 64, 16); // 200 template words on KV1200 cards
    CAddTempDlg dlg(set);
    qobject_cast<QLineEdit*>(dlg.control(CAddTempDlg::IdFixedText))->setText(QString(300, QLatin1Char('t')));
    MessageCatcher messages;
    // Calls confirm() directly, whereas the other tests click the OK button.
    dlg.confirm();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(messages.texts.size(), 1);
    const FixedTextFit fit = checkTemperatureFixedText(set, dlg.settings());
    EXPECT_FALSE(fit.fits);
    EXPECT_EQ(messages.texts[0], fit.message);
    EXPECT_TRUE(messages.texts[0].contains(QString::number(fit.fittingCharacters)));
}
