#pragma once
#include "configurators/address/AddressConfig.h"

#include "widgets/BackgroundJob.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace glint {
class ControllerLink;
}

namespace glint::address {

// "MDX12配置程序": finds the first KV1200 card on the line and gives it a new address and
// panel size. Keeps nothing between runs.
class CAddressDlg : public QDialog {
    Q_OBJECT
public:
    // Keys of controls_. They must stay distinct, since a lookup yields one widget for each id.
    enum ControlId {
        IdController = 1007,
        IdAddress = 1013,
        IdWidth = 1000,
        IdHeight = 1001,
        IdWidthSpin = 1002,
        IdHeightSpin = 1003,
        IdColor = 1005,
        IdPort = 1009,
        IdRate = 1010,
        IdDownload = 1,
        IdExit = 2,
        IdStatus = 1011,
        IdAbout = 3001,
    };

    // link must run with LinkParameters::addressConfigurator().
    explicit CAddressDlg(ControllerLink& link, QWidget* parent = nullptr);
    ~CAddressDlg() override;

    // An id that was not registered gives a null pointer.
    QWidget* control(int id) const { return controls_.value(id); }
    AddressSettings settings() const;
    QString statusText() const;
    static QString aboutText();

    // A download is out: the buttons wait for its outcome.
    bool busy() const { return busy_; }

public Q_SLOTS:
    // "下载": the download runs on a worker; downloadFinished() follows once its outcome
    // is on the status line.
    void onDownload();
    void onAbout();
    void done(int result) override;

Q_SIGNALS:
    void downloadFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onWidthSpin(int value);
    void onHeightSpin(int value);
    void setBusy(bool on);

    ControllerLink& link_;
    bool busy_ = false;
    QHash<int, QWidget*> controls_;
    QComboBox* controller_ = nullptr;
    QComboBox* address_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QSpinBox* widthSpin_ = nullptr;
    QSpinBox* heightSpin_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* rate_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* exit_ = nullptr;
    BackgroundJob job_; // last: waits for a running download before the rest goes
};

} // namespace glint::address
