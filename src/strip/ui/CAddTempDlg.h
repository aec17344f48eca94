#pragma once
#include "strip/StripPage.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLineEdit;

namespace glint {

class StripPageSet;

// "添加温度窗": fixed text, unit and colour of a page set's temperature window.
class CAddTempDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdFixedText = 1120, IdUnit = 1119, IdColor = 1014, IdOk = 1, IdCancel = 2 };

    explicit CAddTempDlg(const StripPageSet& set, QWidget* parent = nullptr);

    TemperatureWindowSettings settings() const;
    QWidget* control(int id) const;

    // "添加温度": refuses a fixed text that does not fit, else accepts.
    void confirm();

private:
    const StripPageSet& set_;
    TemperatureWindowSettings initial_;
    QHash<int, QWidget*> controls_;
    QLineEdit* fixedText_ = nullptr;
    QComboBox* unit_ = nullptr;
    QComboBox* color_ = nullptr;
};

} // namespace glint
