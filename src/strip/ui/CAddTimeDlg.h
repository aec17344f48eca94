#pragma once
#include "strip/StripPage.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

namespace glint {

class StripPageSet;

// "添加时间/计时窗": the time/date or countdown window of a page set. Opens with the set's
// settings; "添  加" checks the fixed text and closes accepted, and settings() then holds
// what the controls show. The countdown exists on KV1300-I only.
class CAddTimeDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdFixedText = 1120,
        IdColor = 1014,
        IdModeTime = 1026,
        IdModeCountdown = 1027,
        IdStyle = 1020,
        IdYear4 = 1015,
        IdYear2 = 1016,
        IdShowYear = 1025,
        IdShowMonth = 1028,
        IdShowDay = 1030,
        IdShowWeekday = 1032,
        IdShowHour = 1029,
        IdShowMinute = 1031,
        IdShowSecond = 1033,
        IdTargetDate = 1129,
        IdTargetTime = 1128,
        IdDays = 1130,
        IdHours = 1131,
        IdMinutes = 1132,
        IdSeconds = 1133,
        IdOk = 1,
        IdCancel = 2,
    };

    explicit CAddTimeDlg(const StripPageSet& set, QWidget* parent = nullptr);

    // The settings as the controls show them (enabled is left as the set had it).
    TimeWindowSettings settings() const;
    QWidget* control(int id) const;

    // "添  加": refuses a fixed text that does not fit, else accepts.
    void confirm();

private:
    void applyModeRules();
    void setCountdown(bool countdown);

    const StripPageSet& set_;
    TimeWindowSettings initial_;
    QHash<int, QWidget*> controls_;
    QLineEdit* fixedText_ = nullptr;
    QComboBox* color_ = nullptr;
    QRadioButton* modeTime_ = nullptr;
    QRadioButton* modeCountdown_ = nullptr;
    QComboBox* style_ = nullptr;
    QRadioButton* year4_ = nullptr;
    QRadioButton* year2_ = nullptr;
    QCheckBox* showYear_ = nullptr;
    QCheckBox* showMonth_ = nullptr;
    QCheckBox* showDay_ = nullptr;
    QCheckBox* showWeekday_ = nullptr;
    QCheckBox* showHour_ = nullptr;
    QCheckBox* showMinute_ = nullptr;
    QCheckBox* showSecond_ = nullptr;
    QDateEdit* targetDate_ = nullptr;
    QTimeEdit* targetTime_ = nullptr;
    QCheckBox* days_ = nullptr;
    QCheckBox* hours_ = nullptr;
    QCheckBox* minutes_ = nullptr;
    QCheckBox* seconds_ = nullptr;
};

} // namespace glint
