#pragma once
#include "configurators/outdoor/OutdoorConfig.h"

#include "widgets/BackgroundJob.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace glint {
class ControllerLink;
}

namespace glint::outdoor {

// "KV1200室外配置程序": writes an outdoor panel's scan configuration into a KV1200 card.
// The choices are kept in outdoor.ini, read when the dialog opens and written when it
// closes (any way it closes).
class COutdoorDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdController = 1007,
        IdAddress = 1013,
        IdPort = 1009,
        IdRate = 1010,
        IdScanMode = 1001,
        IdScanOutput = 1002,
        IdRowOrder = 1003,
        IdRowOffset = 1006,
        IdReverse = 1018,
        IdDownload = 1,
        IdExit = 2,
        IdStatus = 1011,
        IdAbout = 3001,
    };

    // link must run with LinkParameters::outdoorConfigurator().
    COutdoorDlg(ControllerLink& link, QString settingsPath, QWidget* parent = nullptr);
    ~COutdoorDlg() override;

    QWidget* control(int id) const { return controls_.value(id); }
    OutdoorSettings settings() const;
    const QString& settingsPath() const { return settingsPath_; }
    QString statusText() const;
    static QString aboutText(const QString& settingsPath);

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
    void setSettings(const OutdoorSettings& s);
    void setBusy(bool on);

    ControllerLink& link_;
    QString settingsPath_;
    OutdoorSettings hidden_; // the never-shown boxes and fold list, as read from the file
    bool busy_ = false;
    bool saved_ = false;
    QHash<int, QWidget*> controls_;
    QComboBox* controller_ = nullptr;
    QComboBox* address_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* rate_ = nullptr;
    QComboBox* scanMode_ = nullptr;
    QComboBox* scanOutput_ = nullptr;
    QComboBox* rowOrder_ = nullptr;
    QComboBox* rowOffset_ = nullptr;
    QCheckBox* reverse_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* exit_ = nullptr;
    BackgroundJob job_; // last: waits for a running download before the rest goes
};

} // namespace glint::outdoor
