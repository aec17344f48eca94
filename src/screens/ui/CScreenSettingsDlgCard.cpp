// The editor's card work: load parameters, detect the address, reset and the cable test.
#include "screens/ui/CScreenSettingsDlg.h"

#include "core/Localize.h"
#include "link/Commands.h"
#include "link/ControllerLink.h"
#include "screens/ScreenEdit.h"
#include "screens/ui/ScreenListModel.h"
#include "transmit/ScreenLink.h"
#include "widgets/CPasswordDlg.h"
#include "widgets/MessageSink.h"

#include <QComboBox>
#include <QPushButton>

namespace glint {
namespace {

// One prompt for all dialogs of the process, created at first use. While it is empty, onReset()
// asks through CPasswordDlg.
CScreenSettingsDlg::PasswordPrompt& passwordPrompt()
{
    static CScreenSettingsDlg::PasswordPrompt prompt;
    return prompt;
}

} // namespace

void CScreenSettingsDlg::setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt() = std::move(prompt); }

// busy_ does more than grey out buttons: onReturn(), reject() and closeEvent() read it to keep the
// dialog open until the job has answered.
void CScreenSettingsDlg::setBusy(bool on)
{
    busy_ = on;
    for (QPushButton* b : cardButtons_)
        b->setEnabled(!on);
    // Help is offered for KV1300 models only, so the state follows the entry shown; going busy
    // leaves it untouched.
    if (!on)
        help_->setEnabled(isKv1300(shown().model));
}

// startCardJob() calls this after taking the busy state back, so the operator can try again at
// once.
void CScreenSettingsDlg::linkRefused()
{
    lastStatus_ = LocalizeUiText(QStringLiteral("通讯端口正忙，请稍后再试!"));
    showMessage(this, lastStatus_, MessageKind::Warning);
}

void CScreenSettingsDlg::onLoad()
{
    if (selected_ < 0 || busy_)
        return;
    // The card is addressed through the table as edited here, not the one the link holds.
    startCardJob(
        [table = table_, entry = table_.at(selected_)](ControllerLink& link) {
            link.setTargets(linkTargetsOf(table));
            ControllerCommands commands(link);
            return loadScreenParameters(commands, entry);
        },
        [this](const LoadScreenResult& out) {
            // A refusal opens a message box; every other outcome is only kept in lastStatus_.
            if (out.refused) {
                lastStatus_ = out.message;
                showMessage(this, lastStatus_, MessageKind::Warning);
                return;
            }
            lastStatus_ = out.status;
        });
}

void CScreenSettingsDlg::onDetectAddress()
{
    if (busy_)
        return;
    // The address found belongs to the entry selected when the search started.
    const int entry = selected_;
    startCardJob(
        [table = table_](ControllerLink& link) {
            link.setTargets(linkTargetsOf(table));
            return ControllerCommands(link).findAddress();
        },
        [this, entry](const ControllerCommands::FindResult& found) {
            lastStatus_ = found.status;
            // The address has to be a row of the list. With 16 rows, 0 to 15 would be taken and 16
            // dropped.
            if (!found.address || *found.address < 0 || *found.address >= currentAddress_->count())
                return;
            entries_->edit(entry, [&](ScreenConfig& e) { e.currentAddress = *found.address; });
            // If another entry is shown by now, the table is updated and the fields stay as they
            // are.
            if (entry == selected_)
                showValues();
        });
}

// One button leads to two jobs, chosen by the password: 1 resets the card, 3 runs the cable test.
// Cancelling or any other answer sends nothing. The password is asked for even when no entry is
// selected; the selection is checked afterwards.
void CScreenSettingsDlg::onReset()
{
    if (busy_)
        return;
    const std::optional<int> answer = passwordPrompt() ? passwordPrompt()(this) : CPasswordDlg::run(this, CPasswordDlg::ModeReset);
    if (!answer || selected_ < 0)
        return;
    const ScreenConfig entry = table_.at(selected_);
    if (*answer == 1) {
        startCardJob(
            [table = table_, entry](ControllerLink& link) {
                link.setTargets(linkTargetsOf(table));
                return ControllerCommands(link).reset(linkTargetOf(entry));
            },
            [this](const CommandResult& r) { lastStatus_ = r.status; });
    } else if (*answer == 3) {
        startCardJob(
            [table = table_, entry](ControllerLink& link) {
                link.setTargets(linkTargetsOf(table));
                return ControllerCommands(link).cableTest(linkTargetOf(entry));
            },
            [this](const CommandResult& r) {
                if (r.ok) {
                    lastStatus_ = LocalizeUiText(QStringLiteral("串口线连接正常!"));
                    showMessage(this, lastStatus_, MessageKind::Information);
                } else {
                    lastStatus_ = LocalizeUiText(QStringLiteral("串口线连接错误，请仔细检查串口连线!"));
                    // The detail goes into the box only; lastStatus_ keeps the plain sentence.
                    showMessage(this, r.detail.isEmpty() ? lastStatus_ : lastStatus_ + QStringLiteral("\n") + r.detail,
                                MessageKind::Warning);
                }
            });
    }
}

} // namespace glint
