#pragma once
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace glint {

// The access password dialog ("密码对话框"). Mode 0 guards the screen settings, mode 1 the
// hardware address and outdoor configuration, mode 2 the reset button of the screen settings
// editor, where the reset password gives 1 and the tools password 3.
class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdPassword = 1100 };
    enum Mode { ModeSettings = 0, ModeTools = 1, ModeReset = 2 };

    // Runs the dialog modally. nullopt on cancel; 0 for an accepted mode 0 or 1;
    // 1 (reset password) or 3 (tools password) for mode 2.
    static std::optional<int> run(QWidget* parent, int mode);

    explicit CPasswordDlg(QWidget* parent = nullptr, int mode = ModeSettings);

    int mode() const { return mode_; }
    QLineEdit* passwordEdit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }
    // What an accepted dialog yields (see run()); meaningful after accept.
    int outcome() const { return outcome_; }

    // The check behind "确定": true when typed is accepted in mode; sets *outcome.
    static bool check(int mode, const QString& typed, int* outcome);

public Q_SLOTS:
    // "确定": accepts on a right password, else tells the user and stays open.
    void onOk();

private:
    int mode_;
    int outcome_ = 0;
    QLineEdit* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace glint
