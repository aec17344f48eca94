#pragma once
#include "screens/ScreenConfig.h"
#include "screens/ui/CRangeTableDlg.h"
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
class QTreeView;

namespace glint {

class ControllerLink;
class CPortDevicePicker;
class ScreenListModel;

// "设置屏参数": the screens of the line, edited in the table the caller hands in (its own
// copy, taken back when the dialog closes). Opening reloads the settings file into the
// table; "返 回" saves it; the close box and Esc keep the edits in memory only. Every
// control change is one step of the table's rules (ScreenEdit) on the selected entry; the
// list is a view of the table (ScreenListModel). Card work (load parameters, detect
// address, reset, cable test) is submitted as a job for the link's thread; the card
// buttons stay disabled until its answer comes back.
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
    // Whether a settings file that cannot be read is reported on opening: the main window
    // has said so at start already, with what to do next.
    enum class LoadNotice { Show, AlreadyShown };

    CScreenSettingsDlg(ScreenTable& table, LinkJobSubmitter jobs, QWidget* parent = nullptr,
                       LoadNotice notice = LoadNotice::Show);
    // Runs the card work on a thread of its own over a link lent for the dialog's lifetime.
    CScreenSettingsDlg(ScreenTable& table, ControllerLink& link, QWidget* parent = nullptr,
                       LoadNotice notice = LoadNotice::Show);
    ~CScreenSettingsDlg() override;

    QWidget* control(int id) const { return controls_.value(id); }
    // The entry shown, or -1.
    int selectedEntry() const { return selected_; }
    // Selects and shows an entry of the list.
    void selectEntry(int index);
    // How the file load went when the dialog opened.
    bool loadFailed() const { return loadFailed_; }
    const QString& settingsPath() const { return settingsPath_; }
    // The outcome text of the last card command (also sent to the link's status sink).
    const QString& lastStatus() const { return lastStatus_; }
    // A card job is out; the card buttons are disabled until it comes back.
    bool busy() const { return busy_; }

    // Every port of this run goes to device (the window's virtual line): the port's device
    // field says so instead of the saved choice.
    void setRunPortDevice(const QString& device);

    // Tests and callers with their own password dialog replace it here.
    static void setPasswordPrompt(PasswordPrompt prompt);

Q_SIGNALS:
    // A card job came back and its outcome is shown.
    void cardJobDone();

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
    // Building (CScreenSettingsDlgBuild.cpp).
    void buildControls();
    void connectControls();
    void layOut();

    // Showing and editing the selected entry (CScreenSettingsDlgFields.cpp).
    void loadTable(LoadNotice notice);
    void showEntry(int index);
    // Every field control from the entry (or the fields of a new screen), with their
    // signals held: the controls follow the entry, never the other way round.
    void showValues();
    // One step of the rules on the entry shown, then the controls again.
    void editShown(const std::function<void(ScreenConfig&)>& step, bool showAgain = true);
    ScreenConfig& shown();

    // Card work (CScreenSettingsDlgCard.cpp). Submits work (ControllerLink& → result)
    // and hands its result to show on this thread; false when the link would not take it.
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
    void setBusy(bool on);
    void linkRefused();

    ScreenTable& table_;
    ScreenListModel* entries_ = nullptr;
    std::unique_ptr<LentLinkJobs> lentJobs_;
    LinkJobSubmitter jobs_;
    QString settingsPath_;
    int selected_ = -1;
    // What the fields show while no entry is selected: the screen "增加" makes.
    ScreenConfig fields_;
    bool loadFailed_ = false;
    bool loadCut_ = false; // the file was damaged: only the entries before it were read
    bool busy_ = false;
    QString lastStatus_;

    QHash<int, QWidget*> controls_;
    QList<QWidget*> fieldControls_; // every control showValues() sets
    QTreeView* list_ = nullptr;
    QComboBox* model_ = nullptr;
    QComboBox* transport_ = nullptr;
    QComboBox* interface_ = nullptr;
    QComboBox* port_ = nullptr;
    CPortDevicePicker* portDevice_ = nullptr;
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

} // namespace glint
