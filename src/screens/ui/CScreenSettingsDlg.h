#pragma once
#include "link/PortMap.h"
#include "screens/ScreenConfig.h"
#include "widgets/LinkJobs.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace glint {

class ControllerLink;

// "设置屏参数": the screens of the line, edited in the table the caller hands in (its own
// copy, taken back when the dialog closes). Opening reloads the settings file into the
// table; "返 回" saves it; the close box and Esc keep the edits in memory only. Card work
// (load parameters, detect address, reset, cable test) is submitted as a job for the
// link's thread; the card buttons stay disabled until its answer comes back.
class CScreenSettingsDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdScreenList = 1131,
        IdModel = 1102,
        IdTransport = 1103,
        IdInterface = 1104,
        IdPort = 1105,
        IdRate = 1106,
        IdName = 245,
        IdAddress = 1132,
        IdCurrentAddress = 1024,
        IdWidthValue = 1141,
        IdWidthSpin = 1140,
        IdHeightValue = 1142,
        IdHeightSpin = 1139,
        IdRowOrder = 1163,
        IdColor = 1164,
        IdStartMode = 1108,
        IdOeLevel = 1109,
        IdProgramMode = 1119,
        IdAdd = 1129,
        IdDelete = 1130,
        IdLoad = 1,
        IdReturn = 1154,
        IdReset = 1172,
        IdDetect = 1025,
        IdHelp = 1126,
        IdPortDevice = 2001, // the device behind the COM number (Linux port map)
        IdNetAddress = 2002, // the serial device server of a "网络传输" screen
        IdNetPort = 2003,
    };

    // The access password in its two-password mode; nullopt when cancelled, else 1 or 3.
    using PasswordPrompt = std::function<std::optional<int>(QWidget* parent)>;

    CScreenSettingsDlg(ScreenTable& table, LinkJobSubmitter jobs, QWidget* parent = nullptr);
    // Runs the card work on a thread of its own over a link lent for the dialog's lifetime.
    CScreenSettingsDlg(ScreenTable& table, ControllerLink& link, QWidget* parent = nullptr);
    ~CScreenSettingsDlg() override;

    QWidget* control(int id) const { return controls_.value(id); }
    // The entry shown, or -1.
    int selectedEntry() const { return selected_; }
    // How the file load went when the dialog opened.
    bool loadFailed() const { return loadFailed_; }
    const QString& settingsPath() const { return settingsPath_; }
    // The outcome text of the last card command (also sent to the link's status sink).
    const QString& lastStatus() const { return lastStatus_; }
    // A card job is out; the card buttons are disabled until it comes back.
    bool busy() const { return busy_; }

Q_SIGNALS:
    // A card job came back and its outcome is shown.
    void cardJobDone();

public:

    // Tests and callers with their own password dialog replace it here.
    static void setPasswordPrompt(PasswordPrompt prompt);
    // Where the port map is kept (default: the user's configuration file).
    void setPortMapFile(const QString& path);

public Q_SLOTS:
    void onAdd();
    void onDelete();
    void onLoad();
    void onDetectAddress();
    void onReset();
    void onHelp();
    void onReturn();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void loadTable();
    void appendItem(int index);
    // The list item's text, and its mark when the entry holds values the rules refuse.
    void markItem(int index);
    QString itemText(const ScreenConfig& e) const;
    void showEntry(int index);
    void applyModelStep();
    void applyNameStep(const QString& text);
    void refreshSizeControls();
    void refreshRateList(int selection);
    void refreshPortDevice();
    void refreshTransportControls();
    void setBusy(bool on);
    ScreenConfig* current();
    // Submits work (ControllerLink& → result) and hands its result to show on this thread;
    // false when the link would not take it.
    template <typename Work, typename Show>
    bool startCardJob(Work work, Show show)
    {
        setBusy(true);
        QPointer<CScreenSettingsDlg> self(this);
        const bool started = submitLinkJob(jobs_, std::move(work), [self, show = std::move(show)](auto result) mutable {
            if (!self)
                return;
            self->setBusy(false);
            show(std::move(result));
            Q_EMIT self->cardJobDone();
        });
        if (!started) {
            setBusy(false);
            linkRefused();
        }
        return started;
    }
    void linkRefused();

    void onTreeSelection();
    void onModelChanged(int index);
    void onColorChanged(int index);
    void onProgramModeChanged(int index);
    void onWidthSpin(int value);
    void onHeightSpin(int value);
    void onPortDeviceChosen(int index);

    ScreenTable& table_;
    std::unique_ptr<LentLinkJobs> lentJobs_;
    LinkJobSubmitter jobs_;
    QString settingsPath_;
    QString portMapFile_;
    PortMap portMap_;
    int selected_ = -1;
    bool loadFailed_ = false;
    bool loadCut_ = false; // the file was damaged: only the entries before it were read
    bool busy_ = false;
    bool refreshing_ = false;
    QString lastStatus_;

    QHash<int, QWidget*> controls_;
    QTreeWidget* list_ = nullptr;
    QComboBox* model_ = nullptr;
    QComboBox* transport_ = nullptr;
    QComboBox* interface_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* portDevice_ = nullptr;
    QComboBox* rate_ = nullptr;
    QLineEdit* netAddress_ = nullptr;
    QSpinBox* netPort_ = nullptr;
    QList<QWidget*> netControls_;
    QLineEdit* name_ = nullptr;
    QComboBox* address_ = nullptr;
    QComboBox* currentAddress_ = nullptr;
    QLabel* widthValue_ = nullptr;
    QSpinBox* widthSpin_ = nullptr;
    QLabel* heightValue_ = nullptr;
    QSpinBox* heightSpin_ = nullptr;
    QComboBox* rowOrder_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* startMode_ = nullptr;
    QComboBox* oeLevel_ = nullptr;
    QComboBox* programMode_ = nullptr;
    QPushButton* help_ = nullptr;
    QList<QPushButton*> cardButtons_;
};

// "KV1300控制范围表": the control point ranges and the rate jumpers of the KV1300-I card.
class CRangeTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRangeTableDlg(QWidget* parent = nullptr);
    // The picture as shown, for the dialog and for tests.
    static QImage renderTable();
};

} // namespace glint
