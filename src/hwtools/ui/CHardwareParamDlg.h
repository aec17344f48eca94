#pragma once
#include "hwtools/HardwareParams.h"
#include "widgets/LinkJobs.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glint {

class ControllerLink;

// "KV1300硬件参数设置 - %d号显示屏": a KV1300-I card's address, special function,
// button loop, RAM defaults and scan settings. "设 置" sends them and keeps them in the
// scan-mode profile under the new address; the read-back shows what the card holds. Both
// go to the link's thread as jobs; the buttons stay disabled until the answer is back.
class CHardwareParamDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdAddress = 1029,
        IdSpecial = 1111,
        IdLoopMode = 1121,
        IdLoopModeLabel = 1122,
        IdLoopValue = 1120,
        IdRamText = 1112,
        IdInterval = 1077,
        IdDirection = 1124,
        IdScanMode = 1123,
        IdScanOutput = 1030,
        IdFold = 1031,
        IdRowOrder = 1032,
        IdColumnOrder = 1033,
        IdStatus = 1114,
        IdSet = 1113,
        IdReadBack = 1125,
        IdClose = 2,
    };

    CHardwareParamDlg(LinkJobSubmitter jobs, int screenIndex, QWidget* parent = nullptr);
    // Runs the card work on a thread of its own over a link lent for the dialog's lifetime.
    CHardwareParamDlg(ControllerLink& link, int screenIndex, QWidget* parent = nullptr);
    ~CHardwareParamDlg() override;

    QWidget* control(int id) const { return controls_.value(id); }
    const QString& profilePath() const { return profilePath_; }
    // A card job is out.
    bool busy() const { return busy_; }
    // What the controls say, unchecked: HardwareBlock::check() judges it.
    HardwareParams currentParams() const;
    void showParams(const HardwareParams& p);

public Q_SLOTS:
    void onSet();
    void onReadBack();
    void reject() override;

Q_SIGNALS:
    // A card job came back and its outcome is shown.
    void cardJobDone();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applySpecialRule();
    void rebuildScanOutput(int rows);
    void setBusy(bool on);
    void setStatus(const QString& text);
    template <typename Work, typename Show>
    bool startCardJob(Work work, Show show);

    std::unique_ptr<LentLinkJobs> lentJobs_;
    LinkJobSubmitter jobs_;
    int screen_;
    QString profilePath_;
    bool busy_ = false;
    QHash<int, QWidget*> controls_;

    QComboBox* address_ = nullptr;
    QComboBox* special_ = nullptr;
    QComboBox* loopMode_ = nullptr;
    QLabel* loopModeLabel_ = nullptr;
    QLineEdit* loopValue_ = nullptr;
    QLineEdit* ramText_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QComboBox* direction_ = nullptr;
    QComboBox* scanMode_ = nullptr;
    QComboBox* scanOutput_ = nullptr;
    QComboBox* fold_ = nullptr;
    QComboBox* rowOrder_ = nullptr;
    QComboBox* columnOrder_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* set_ = nullptr;
    QPushButton* readBack_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace glint
