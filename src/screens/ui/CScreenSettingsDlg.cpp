#include "screens/ui/CScreenSettingsDlg.h"

#include "core/Localize.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CPortDevicePicker.h"
#include "screens/ui/ScreenListModel.h"
#include "widgets/MessageSink.h"

#include <QCloseEvent>

namespace glint {

CScreenSettingsDlg::CScreenSettingsDlg(ScreenTable& table, ControllerLink& link, QWidget* parent, LoadNotice notice)
    : CScreenSettingsDlg(table, LinkJobSubmitter{}, parent, notice)
{
    lentJobs_ = std::make_unique<LentLinkJobs>(link);
    jobs_ = lentJobs_->submitter();
}

CScreenSettingsDlg::CScreenSettingsDlg(ScreenTable& table, LinkJobSubmitter jobs, QWidget* parent, LoadNotice notice)
    : QDialog(parent), table_(table), jobs_(std::move(jobs)), settingsPath_(SettingsFile::defaultPath())
{
    setWindowTitle(LocalizeUiText(QStringLiteral("设置屏参数")));
    setModal(true);
    entries_ = new ScreenListModel(table_, this);
    buildControls();
    layOut();
    connectControls();
    loadTable(notice);
}

CScreenSettingsDlg::~CScreenSettingsDlg() = default;

void CScreenSettingsDlg::setRunPortDevice(const QString& device) { portDevice_->setRunDevice(device); }

void CScreenSettingsDlg::onHelp()
{
    CRangeTableDlg dlg(this);
    dlg.exec();
}

void CScreenSettingsDlg::onReturn()
{
    if (busy_)
        return;
    // A table read only up to the file's damage would drop the entries after it.
    if (loadCut_ && askQuestion(this, SettingsFile::partialTableQuestion(table_.size()), false) != MessageAnswer::Yes) {
        accept();
        return;
    }
    const Status saved = SettingsFile::save(table_, settingsPath_);
    if (!saved.ok)
        showMessage(this, saved.message, MessageKind::Warning); // it starts with the save error text
    accept();
}

// Esc ends up here as well, so it cannot close the dialog during a job. Nothing is undone: the
// handlers have already written the edits into the caller's table, they are just not saved to the
// file.
void CScreenSettingsDlg::reject()
{
    // A card exchange in progress finishes first; its job still refers to the dialog.
    if (busy_)
        return;
    QDialog::reject();
}

void CScreenSettingsDlg::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        // An ignored close event leaves the window open, so the title bar's close button obeys the
        // same rule as reject.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace glint
