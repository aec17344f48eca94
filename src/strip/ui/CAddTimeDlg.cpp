/*
 * Builds a dialog that edits a copy of a page set's time settings, either as a time/date window or
 * as a countdown. The constructor loads the copy into the controls, and applyModeRules() then
 * enables only the controls of the chosen mode. A click on a mode button goes through
 * setCountdown(), which turns a countdown down when the set is not a KV1300. confirm() checks the
 * fixed text before accepting, and the caller takes the result from settings(). The set is only
 * referenced, so it must outlive the dialog.
 */
#include "strip/ui/CAddTimeDlg.h"

#include "strip/StripPageSet.h"
#include "strip/TimePages.h"
#include "strip/ui/StripUiCommon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace glint {

using stripui::ui;

namespace {
// First and last day the target date picker accepts, both inclusive.
const QDate kFirstTarget(kCountdownFirstYear, 1, 1);
const QDate kLastTarget(kCountdownLastYear, 12, 31);

// Passes the label through ui() itself, so callers give the plain string; a nonzero on counts as
// checked.
QCheckBox* check(const QString& text, int on)
{
    auto* box = new QCheckBox(ui(text));
    box->setChecked(on != 0);
    return box;
}
} // namespace

CAddTimeDlg::CAddTimeDlg(const StripPageSet& set, QWidget* parent)
    : QDialog(parent), set_(set), initial_(set.time)
{
    setWindowTitle(ui(QStringLiteral("添加时间/计时窗")));
    const TimeWindowSettings& s = initial_;

    fixedText_ = new QLineEdit(s.fixedText);
    color_ = new QComboBox;
    // The colours the screen shows: red alone on a mono screen.
    fillColourList(color_, stripui::windowColours(), set.colorMode);
    selectColour(color_, stripui::windowColours(), qBound(0, s.color, 2), set.colorMode);

    modeTime_ = new QRadioButton(ui(QStringLiteral("添加时间日期")));
    modeCountdown_ = new QRadioButton(ui(QStringLiteral("添加计时")));
    // The group makes the two mode buttons exclusive on its own, whichever widget the layouts
    // later make their parent. The year buttons get a separate group, so choosing a year format
    // leaves the mode alone.
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(modeTime_);
    modeGroup->addButton(modeCountdown_);

    style_ = new QComboBox;
    style_->addItems({QStringLiteral("2008-10-01 10:20:30"), QStringLiteral("10/01/2008 10:20:30"),
                      ui(QStringLiteral("2008年10月01日10点20分30秒"))});
    // A stored style outside 0 to 2 opens as the nearest entry, so 7 selects entry 2.
    style_->setCurrentIndex(qBound(0, s.style, 2));
    year4_ = new QRadioButton(ui(QStringLiteral("4位年")));
    year2_ = new QRadioButton(ui(QStringLiteral("2位年")));
    auto* yearGroup = new QButtonGroup(this);
    yearGroup->addButton(year4_);
    yearGroup->addButton(year2_);
    (s.twoDigitYear ? year2_ : year4_)->setChecked(true);
    showYear_ = check(QStringLiteral("年"), s.showYear);
    showMonth_ = check(QStringLiteral("月"), s.showMonth);
    showDay_ = check(QStringLiteral("日"), s.showDay);
    showWeekday_ = check(QStringLiteral("星期"), s.showWeekday);
    showHour_ = check(QStringLiteral("时"), s.showHour);
    showMinute_ = check(QStringLiteral("分"), s.showMinute);
    showSecond_ = check(QStringLiteral("秒"), s.showSecond);

    // A target the card cannot hold (a time/date window never checks it) opens as today.
    QDate date = countdownTargetDate(s);
    if (!date.isValid())
        date = QDate::currentDate();
    QTime time = countdownTargetTime(s);
    // An invalid stored time opens as midnight.
    if (!time.isValid())
        time = QTime(0, 0, 0);
    targetDate_ = new QDateEdit(date);
    // Setting the range also pulls a date outside it to the nearest end, today's date included.
    targetDate_->setDateRange(kFirstTarget, kLastTarget);
    targetDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    targetDate_->setCalendarPopup(true);
    targetTime_ = new QTimeEdit(time);
    targetTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    days_ = check(QStringLiteral("天数"), s.showDays);
    hours_ = check(QStringLiteral("小时"), s.showHours);
    minutes_ = check(QStringLiteral("分钟"), s.showMinutes);
    seconds_ = check(QStringLiteral("秒"), s.showSeconds);

    auto* ok = new QPushButton(ui(QStringLiteral("添  加")));
    auto* cancel = new QPushButton(ui(QStringLiteral("取  消")));
    ok->setDefault(true);

    // Maps the public ids to the widgets for control(); an id missing here yields a null pointer.
    controls_ = {
        {IdFixedText, fixedText_}, {IdColor, color_}, {IdModeTime, modeTime_}, {IdModeCountdown, modeCountdown_},
        {IdStyle, style_}, {IdYear4, year4_}, {IdYear2, year2_}, {IdShowYear, showYear_},
        {IdShowMonth, showMonth_}, {IdShowDay, showDay_}, {IdShowWeekday, showWeekday_},
        {IdShowHour, showHour_}, {IdShowMinute, showMinute_}, {IdShowSecond, showSecond_},
        {IdTargetDate, targetDate_}, {IdTargetTime, targetTime_}, {IdDays, days_}, {IdHours, hours_},
        {IdMinutes, minutes_}, {IdSeconds, seconds_}, {IdOk, ok}, {IdCancel, cancel},
    };

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(ui(QStringLiteral("固定文字"))), 0, 0);
    top->addWidget(fixedText_, 0, 1, 1, 3);
    top->addWidget(new QLabel(ui(QStringLiteral("颜色"))), 1, 0);
    top->addWidget(color_, 1, 1);
    top->addWidget(modeTime_, 2, 0, 1, 2);
    top->addWidget(modeCountdown_, 2, 2, 1, 2);

    auto* timeBox = new QGroupBox(ui(QStringLiteral("时间日期")));
    // The widgets were created without a parent. Adding them to a layout installed on the box
    // makes the box their owner, and it deletes them with itself.
    auto* timeLayout = new QGridLayout(timeBox);
    timeLayout->addWidget(style_, 0, 0, 1, 4);
    timeLayout->addWidget(year4_, 1, 0, 1, 2);
    timeLayout->addWidget(year2_, 1, 2, 1, 2);
    timeLayout->addWidget(showYear_, 2, 0);
    timeLayout->addWidget(showMonth_, 2, 1);
    timeLayout->addWidget(showDay_, 2, 2);
    timeLayout->addWidget(showWeekday_, 2, 3);
    timeLayout->addWidget(showHour_, 3, 0);
    timeLayout->addWidget(showMinute_, 3, 1);
    timeLayout->addWidget(showSecond_, 3, 2);

    auto* countBox = new QGroupBox(ui(QStringLiteral("计时")));
    auto* countLayout = new QGridLayout(countBox);
    countLayout->addWidget(new QLabel(ui(QStringLiteral("到达日期"))), 0, 0);
    countLayout->addWidget(targetDate_, 0, 1, 1, 3);
    countLayout->addWidget(new QLabel(ui(QStringLiteral("到达时间"))), 1, 0);
    countLayout->addWidget(targetTime_, 1, 1, 1, 3);
    countLayout->addWidget(days_, 2, 0);
    countLayout->addWidget(hours_, 2, 1);
    countLayout->addWidget(minutes_, 2, 2);
    countLayout->addWidget(seconds_, 2, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(timeBox);
    layout->addWidget(countBox);
    layout->addLayout(buttons);

    // KV1200 cards have no countdown: the window is always a time/date window there.
    const bool countdown = set_.isKv1300() && s.countdown != 0;
    (countdown ? modeCountdown_ : modeTime_)->setChecked(true);
    // With the time mode checked above, a set that is not a KV1300 but has countdown stored as 1
    // opens as a time/date window, and settings() returns countdown 0.
    modeCountdown_->setEnabled(set_.isKv1300());
    // Needed here because setChecked() does not emit clicked, so the handlers connected below do
    // not run for the opening state.
    applyModeRules();

    // Connected to clicked rather than toggled, so the setChecked() call inside setCountdown()
    // does not call back into it.
    connect(modeTime_, &QRadioButton::clicked, this, [this] { setCountdown(false); });
    connect(modeCountdown_, &QRadioButton::clicked, this, [this] { setCountdown(true); });
    connect(ok, &QPushButton::clicked, this, &CAddTimeDlg::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CAddTimeDlg::control(int id) const { return controls_.value(id, nullptr); }

// Switches the mode and then the enabled controls. A countdown asked for on a set that is not a
// KV1300 ends as the time mode, even if called directly.
void CAddTimeDlg::setCountdown(bool countdown)
{
    if (countdown && !set_.isKv1300())
        countdown = false;
    (countdown ? modeCountdown_ : modeTime_)->setChecked(true);
    applyModeRules();
}

// Takes the mode from the radio button, so the button must be set before the call. Disabled
// controls keep their values, which lets the user switch back and forth without losing input.
void CAddTimeDlg::applyModeRules()
{
    const bool countdown = modeCountdown_->isChecked();
    // The casts give the braced list one element type; with mixed widget pointer types it could
    // not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(style_), static_cast<QWidget*>(year4_), static_cast<QWidget*>(year2_),
                       static_cast<QWidget*>(showYear_), static_cast<QWidget*>(showMonth_),
                       static_cast<QWidget*>(showDay_), static_cast<QWidget*>(showWeekday_),
                       static_cast<QWidget*>(showHour_), static_cast<QWidget*>(showMinute_),
                       static_cast<QWidget*>(showSecond_)})
        w->setEnabled(!countdown);
    for (QWidget* w : {static_cast<QWidget*>(targetDate_), static_cast<QWidget*>(targetTime_),
                       static_cast<QWidget*>(days_), static_cast<QWidget*>(hours_),
                       static_cast<QWidget*>(minutes_), static_cast<QWidget*>(seconds_)})
        w->setEnabled(countdown);
}

// Reads the controls of both modes, disabled ones included, so accepting a countdown also stores
// the style and the shown date parts, and the other way round.
TimeWindowSettings CAddTimeDlg::settings() const
{
    // Fields without a control keep the values the set had when the dialog was opened.
    TimeWindowSettings s = initial_;
    s.fixedText = fixedText_->text();
    // A negative result from chosenColour() is stored as 0.
    s.color = std::max(0, chosenColour(color_));
    s.countdown = modeCountdown_->isChecked() ? 1 : 0;
    s.style = style_->currentIndex();
    s.twoDigitYear = year2_->isChecked() ? 1 : 0;
    s.showYear = showYear_->isChecked();
    s.showMonth = showMonth_->isChecked();
    s.showDay = showDay_->isChecked();
    s.showWeekday = showWeekday_->isChecked();
    s.showHour = showHour_->isChecked();
    s.showMinute = showMinute_->isChecked();
    s.showSecond = showSecond_->isChecked();
    // The target comes from what the pickers show. A stored target that was invalid and opened as
    // today at midnight is therefore replaced by that shown value on acceptance, also in time
    // mode.
    setCountdownTarget(s, targetDate_->date(), targetTime_->time());
    s.showDays = days_->isChecked();
    s.showHours = hours_->isChecked();
    s.showMinutes = minutes_->isChecked();
    s.showSeconds = seconds_->isChecked();
    return s;
}

void CAddTimeDlg::confirm()
{
    // The check runs on the current controls, not on the settings the dialog opened with. If it
    // fails, the dialog stays open and nothing typed is lost.
    if (stripui::fixedTextFitsOrWarn(checkTimeFixedText(set_, settings()), this, fixedText_))
        accept();
}

} // namespace glint
