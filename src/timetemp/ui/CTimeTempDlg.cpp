/*
 * Keeps a time-temperature part and its controls in step. showPart() copies the part into the
 * controls; applyAndDraw() gathers the controls into one TimeTempEdit and applies it; draw()
 * renews the warning and sends out the sample picture. The part is held by reference, so it must
 * outlive the editor. While showPart() fills the controls, updating_ blocks the way back into the
 * part.
 */
#include "timetemp/ui/CTimeTempDlg.h"

#include "core/Localize.h"
#include "richtext/Render.h"
#include "timetemp/TimeTempSample.h"
#include "widgets/ColourList.h"
#include "widgets/DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace glint {
namespace {

QString ui(const char* text) { return LocalizeUiText(QString::fromUtf8(text)); }

// The sample follows the clock while the editor is shown.
constexpr int kTickMs = 1000;

} // namespace

CTimeTempDlg::CTimeTempDlg(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent)
    : QWidget(parent), part_(part), screen_(screen), now_([] { return QDateTime::currentDateTimeUtc(); })
{
    build();
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &CTimeTempDlg::draw);
    // Needs the controls from build() and the clock in now_, since it ends in a draw. Nothing is
    // connected to the signals yet, so this first picture reaches no listener; showEvent() sends
    // another.
    showPart();
}

void CTimeTempDlg::build()
{
    auto* layout = new QVBoxLayout(this);

    auto* timeBox = new QGroupBox;
    auto* timeGrid = new QGridLayout(timeBox);
    FieldRows timeRows(timeGrid);
    fixedText_ = new QLineEdit;
    registerControl(controls_, IdFixedText, fixedText_);
    timeRows.add("固定文字：", fixedText_);
    timeFormat_ = makeLocalizedList({QStringLiteral("2008-10-01 10:20:30"), QStringLiteral("10/01/2008 10:20:30"),
                                     QStringLiteral("2008年10月01日10点20分30秒")});
    registerControl(controls_, IdTimeFormat, timeFormat_);
    showTime_ = new QCheckBox(ui("显示时间"));
    registerControl(controls_, IdShowTime, showTime_);
    timeRows.add("显示格式：", timeFormat_, showTime_);
    // The flag arrays in showPart() and applyAndDraw() follow this same order, with the weekday
    // before the hour. A change of order must be made in all three, or a check box would switch
    // another field.
    const struct {
        int id;
        const char* label;
    } fields[7] = {{IdYear, "年"}, {IdMonth, "月"}, {IdDay, "日"}, {IdWeekday, "星期"},
                   {IdHour, "时"}, {IdMinute, "分"}, {IdSecond, "秒"}};
    auto* fieldRow = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        fields_[i] = new QCheckBox(ui(fields[i].label));
        registerControl(controls_, fields[i].id, fields_[i]);
        fieldRow->addWidget(fields_[i]);
        connect(fields_[i], &QCheckBox::clicked, this, [this] { applyAndDraw(true); });
    }
    fieldRow->addStretch(1);
    timeGrid->addLayout(fieldRow, 2, 0, 1, 3);
    layout->addWidget(timeBox);

    auto* tempBox = new QGroupBox;
    auto* tempGrid = new QGridLayout(tempBox);
    FieldRows tempRows(tempGrid);
    showTemperature_ = new QCheckBox(ui("显示温度"));
    registerControl(controls_, IdShowTemperature, showTemperature_);
    temperatureFormat_ = makeLocalizedList({QStringLiteral("30℃"), QStringLiteral("30度")});
    registerControl(controls_, IdTemperatureFormat, temperatureFormat_);
    tempRows.add("显示格式：", temperatureFormat_, showTemperature_);
    hint_ = new QLineEdit;
    registerControl(controls_, IdHint, hint_);
    tempRows.add("提示信息：", hint_);
    layout->addWidget(tempBox);
    // The cards of this line fill in the clock; the time and temperature switches and the
    // temperature read-out are shown but not offered.
    for (QWidget* w : std::initializer_list<QWidget*>{showTime_, showTemperature_, temperatureFormat_, hint_})
        w->setEnabled(false);

    auto* styleGrid = new QGridLayout;
    FieldRows styleRows(styleGrid);
    face_ = new QComboBox;
    face_->addItems(timeTempFaces());
    registerControl(controls_, IdFace, face_);
    styleRows.add("字体：", face_);
    // The colours the screen shows: red alone on a mono screen.
    color_ = new QComboBox;
    fillColourList(color_, partColours(), screen_.colorMode);
    registerControl(controls_, IdColor, color_);
    styleRows.add("颜色：", color_);
    auto* alignGroup = new QButtonGroup(this);
    const struct {
        int id;
        const char* label;
    } aligns[3] = {{IdAlignLeft, "左对齐"}, {IdAlignCentre, "居中"}, {IdAlignRight, "右对齐"}};
    auto* alignRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        align_[i] = new QRadioButton(ui(aligns[i].label));
        registerControl(controls_, aligns[i].id, align_[i]);
        alignGroup->addButton(align_[i], i);
        alignRow->addWidget(align_[i]);
    }
    alignRow->addStretch(1);
    styleGrid->addLayout(alignRow, 2, 0, 1, 3);
    layout->addLayout(styleGrid);
    warning_ = new QLabel;
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("color: #c00000"));
    warning_->hide();
    layout->addWidget(warning_);
    layout->addStretch(1);

    // textEdited, activated, clicked and idClicked do not fire on setText(), setCurrentIndex() or
    // setChecked(), so filling the controls from the part does not count as a user change.
    connect(fixedText_, &QLineEdit::textEdited, this, [this] { applyAndDraw(true); });
    connect(hint_, &QLineEdit::textEdited, this, [this] { applyAndDraw(true); });
    for (QComboBox* c : {timeFormat_, face_, temperatureFormat_})
        connect(c, &QComboBox::activated, this, [this] { applyAndDraw(true); });
    // Only this list reports a picked colour, which lets applyAndDraw() tell a deliberate choice
    // from a change in another control.
    connect(color_, &QComboBox::activated, this, [this] { applyAndDraw(true, true); });
    connect(alignGroup, &QButtonGroup::idClicked, this, [this] { applyAndDraw(true); });
}

void CTimeTempDlg::setScreen(const ScreenConfig& screen)
{
    // Compared before screen_ is overwritten. A change of size alone needs no new colour list,
    // just the redraw below.
    const bool colours = screen.colorMode != screen_.colorMode;
    screen_ = screen;
    if (colours) {
        fillColourList(color_, partColours(), screen_.colorMode);
        // The refilled list has to show the part's colour again. The part itself is not written
        // here, so its colour survives a change of screen.
        selectColour(color_, partColours(), part_.colorIndex, screen_.colorMode);
    }
    draw();
}

void CTimeTempDlg::setClock(std::function<QDateTime()> nowUtc)
{
    now_ = std::move(nowUtc);
    // Draws at once instead of leaving the old time up until the next tick.
    draw();
}

void CTimeTempDlg::refresh()
{
    showPart();
}

void CTimeTempDlg::showPart()
{
    updating_ = true;
    fixedText_->setText(part_.fixedText);
    // A stored format outside 0..2 shows as the first entry, while applyAndDraw(false) leaves the
    // stored number alone.
    timeFormat_->setCurrentIndex(part_.timeFormat >= 0 && part_.timeFormat < 3 ? part_.timeFormat : 0);
    const int32_t flags[7] = {part_.year, part_.month, part_.day, part_.weekday, part_.hour, part_.minute, part_.second};
    for (int i = 0; i < 7; ++i)
        fields_[i]->setChecked(flags[i] != 0);
    showTime_->setChecked(part_.showTime != 0);
    showTemperature_->setChecked(part_.showTemperature != 0);
    temperatureFormat_->setCurrentIndex(part_.temperatureFormat == 1 ? 1 : 0);
    hint_->setText(part_.hintText);
    const QString face = richtext::shownFace(part_.fontFace);
    // A face missing from the list is added. Otherwise the index would be -1, the current text
    // empty, and applyAndDraw() would write that empty name into the part.
    if (face_->findText(face) < 0)
        face_->addItem(face);
    face_->setCurrentIndex(face_->findText(face));
    selectColour(color_, partColours(), part_.colorIndex, screen_.colorMode);
    align_[part_.alignment >= 0 && part_.alignment < 3 ? part_.alignment : 0]->setChecked(true);
    updating_ = false;
    // Passes the controls through once without partChanged(): the shown face goes into the part
    // and the sample is drawn, but loading does not count as an edit.
    applyAndDraw(false);
}

// Writes all controls into the part, not just the one that changed. With both arguments false, as
// after loading, the colour is written only if the list has an entry for the stored code.
void CTimeTempDlg::applyAndDraw(bool userChange, bool colourPicked)
{
    if (updating_)
        return;
    TimeTempEdit e;
    e.fixedText = fixedText_->text();
    e.timeFormat = timeFormat_->currentIndex();
    std::optional<bool>* flags[7] = {&e.year, &e.month, &e.day, &e.weekday, &e.hour, &e.minute, &e.second};
    for (int i = 0; i < 7; ++i)
        *flags[i] = fields_[i]->isChecked();
    e.hintText = hint_->text();
    e.fontFace = face_->currentText();
    // A stored value of no entry is kept until the user changes something; a colour the
    // screen lacks (its stand-in shown) until the user picks another.
    if (colourPicked || userChange || color_->findData(part_.colorIndex) >= 0)
        e.colorIndex = colourPicked ? currentColourCode(color_) : chosenColour(color_);
    // A stored alignment of 7 shows as left. Loading leaves the field unset, so 7 stays; the next
    // user change writes 0.
    for (int i = 0; i < 3; ++i)
        if (align_[i]->isChecked() && (userChange || (part_.alignment >= 0 && part_.alignment < 3)))
            e.alignment = i;
    // The same rule for the format: a stored 5 shows entry 0, and unsetting the field keeps 5
    // until the user changes something.
    if (!userChange && !(part_.timeFormat >= 0 && part_.timeFormat < 3))
        e.timeFormat.reset();
    // On a refusal the part, the sample and the warning stay as they were, and no signal goes out.
    if (!applyTimeTempEdit(part_, e))
        return;
    draw();
    // Comes after the draw, so listeners get previewChanged() first and find the part already
    // updated.
    if (userChange)
        Q_EMIT partChanged();
}

// Drawn anew on each call with the clock read at that moment, so two calls can differ.
QImage CTimeTempDlg::sampleLine() const { return renderTimeTempSample(part_, screen_.width, now_()); }

void CTimeTempDlg::draw()
{
    const QString w = timeTempTooWideText(part_, screen_.width);
    warning_->setText(w);
    warning_->setVisible(!w.isEmpty());
    Q_EMIT previewChanged(sampleLine());
}

QString CTimeTempDlg::warning() const { return warning_->text(); }

void CTimeTempDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tick_.start();
    // The first tick comes a full interval after start(), so the current time is drawn now.
    draw();
}

void CTimeTempDlg::hideEvent(QHideEvent* event)
{
    // Stops only the clock's redraws; refresh(), setScreen() and setClock() still draw while the
    // editor is hidden.
    tick_.stop();
    QWidget::hideEvent(event);
}

} // namespace glint
