/*
 * Asks for a password and checks it against the kind of password the dialog's mode calls for. A
 * wrong entry leaves the dialog open for another try, and an accepted one is turned into a small
 * result number that run() hands back.
 */
#include "widgets/CPasswordDlg.h"

#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "core/PasswordStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace glint {

CPasswordDlg::CPasswordDlg(QWidget* parent, int mode)
    : QDialog(parent), mode_(mode)
{
    setWindowTitle(LocalizeUiText(QStringLiteral("密码对话框")));
    setModal(true);
    auto* label = new QLabel(LocalizeUiText(QStringLiteral("请输入系统密码:")), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("1100"));
    edit_->setEchoMode(QLineEdit::Password);
    // Keeps input methods away from the field, so keys arrive as typed and are not composed.
    edit_->setAttribute(Qt::WA_InputMethodEnabled, false);
    ok_ = new QPushButton(LocalizeUiText(QStringLiteral("确定")), this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(LocalizeUiText(QStringLiteral("取消")), this);
    connect(ok_, &QPushButton::clicked, this, &CPasswordDlg::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    edit_->setFocus();
}

// Needs no dialog, so it can be called on its own. On a refusal *outcome is left as it was, and
// outcome may be null.
bool CPasswordDlg::check(int mode, const QString& typed, int* outcome)
{
    int result = 0;
    bool accepted = false;
    switch (mode) {
    case ModeTools:
        accepted = PasswordStore::verify(PasswordKind::Tools, typed);
        break;
    case ModeReset:
        // The reset password is tried first and ignores ASCII case, because the typed text is
        // lowered before the check. The tools password is compared exactly as typed.
        if (PasswordStore::verify(PasswordKind::Reset, PasswordStore::lowerAscii(typed))) {
            accepted = true;
            result = 1;
        } else if (PasswordStore::verify(PasswordKind::Tools, typed)) {
            accepted = true;
            result = 3;
        }
        break;
    default: // the mode of a caller that set none
        accepted = PasswordStore::verify(PasswordKind::Settings, typed);
        break;
    }
    if (accepted && outcome)
        *outcome = result;
    return accepted;
}

void CPasswordDlg::onOk()
{
    int result = 0;
    if (check(mode_, edit_->text(), &result)) {
        // Stored before accept(), so that run() can read it once exec() returns.
        outcome_ = result;
        accept();
        return;
    }
    showMessage(this, LocalizeUiText(QStringLiteral("输入密码错误，请重新输入！")), MessageKind::Question);
}

std::optional<int> CPasswordDlg::run(QWidget* parent, int mode)
{
    CPasswordDlg dlg(parent, mode);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.outcome();
}

} // namespace glint
