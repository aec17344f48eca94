#pragma once
#include "screens/ScreenConfig.h"
#include "timetemp/TimeTempPart.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace glint {

// "时间温度": the editor of a graphic-text screen's time-temperature line. Every change of a
// control goes into the part at once and redraws the sample line (width × 16, drawn at
// previewOrigin() of the screen preview); while shown, the sample follows the clock.
class CTimeTempDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        IdFixedText = 1094,
        IdTimeFormat = 1058,
        IdYear = 1025,
        IdMonth = 1060,
        IdDay = 1030,
        IdWeekday = 1032,
        IdHour = 1029,
        IdMinute = 1031,
        IdSecond = 1033,
        IdShowTime = 1061,
        IdShowTemperature = 1062,
        IdTemperatureFormat = 1063,
        IdHint = 1064,
        IdFace = 1065,
        IdColor = 1014,
        IdAlignLeft = 1067,
        IdAlignCentre = 1068,
        IdAlignRight = 1028,
    };

    CTimeTempDlg(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent = nullptr);

    QWidget* control(int id) const { return controls_.value(id); }
    const TimeTempPart& part() const { return part_; }

    void setScreen(const ScreenConfig& screen);
    // Shows the part as it is now (selected in the tree, or read from a project) and draws.
    void refresh();
    // The time the sample shows; the system clock unless a test sets another.
    void setClock(std::function<QDateTime()> nowUtc);

    QPoint previewOrigin() const { return QPoint(0, 0); }
    QSize screenSize() const { return QSize(screen_.width, screen_.height); }
    QImage sampleLine() const;
    // The warning shown under the controls (a line wider than the screen); empty when none.
    QString warning() const;

Q_SIGNALS:
    void partChanged();
    void previewChanged(const QImage& line);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void showPart();
    void applyAndDraw(bool userChange, bool colourPicked = false);
    void draw();

    TimeTempPart& part_;
    ScreenConfig screen_;
    QHash<int, QWidget*> controls_;
    QLineEdit* fixedText_ = nullptr;
    QComboBox* timeFormat_ = nullptr;
    QCheckBox* fields_[7] = {};
    QCheckBox* showTime_ = nullptr;
    QCheckBox* showTemperature_ = nullptr;
    QComboBox* temperatureFormat_ = nullptr;
    QLineEdit* hint_ = nullptr;
    QComboBox* face_ = nullptr;
    QComboBox* color_ = nullptr;
    QRadioButton* align_[3] = {};
    QLabel* warning_ = nullptr;
    QTimer tick_;
    std::function<QDateTime()> now_;
    bool updating_ = false;
};

} // namespace glint
