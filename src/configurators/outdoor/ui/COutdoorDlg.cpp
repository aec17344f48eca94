/*
 * Shows the outdoor scan form, keeps its choices in a file and runs the download in the
 * background. The constructor builds the widgets, connects the link's status texts to the label
 * and fills the form from the file. hidden_ carries the values that have no widget, so settings()
 * can return a complete set for both the download and the file. onDownload() sets busy_ and starts
 * job_; the completion clears busy_ and shows the outcome. Closing passes through done(), which
 * refuses while busy_ is set and otherwise saves once.
 */
#include "configurators/outdoor/ui/COutdoorDlg.h"

#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"
#include "configurators/outdoor/OutdoorDownload.h"
#include "core/Localize.h"
#include "link/ControllerLink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace glint::outdoor {
namespace {

QString L(const QString& s) { return LocalizeUiText(s); }

} // namespace

COutdoorDlg::COutdoorDlg(ControllerLink& link, QString settingsPath, QWidget* parent)
    : QDialog(parent), link_(link), settingsPath_(std::move(settingsPath))
{
    setWindowTitle(L(QStringLiteral("KV1200室外配置程序")));
    auto reg = [this](int id, QWidget* w) { registerControl(controls_, id, w); };
    controller_ = makeLocalizedList(controllerItems());
    address_ = makeLocalizedList(addressItems());
    port_ = makeLocalizedList(portItems());
    rate_ = makeLocalizedList(rateItems());
    scanMode_ = makeLocalizedList(scanModeItems());
    scanOutput_ = makeLocalizedList(scanOutputItems());
    rowOrder_ = makeLocalizedList(rowOrderItems());
    rowOffset_ = makeLocalizedList(rowOffsetItems());
    reverse_ = new QCheckBox(L(QStringLiteral("反相")));
    status_ = new QLabel(L(QStringLiteral("状态:")));
    download_ = new QPushButton(L(QStringLiteral("下载配置")));
    download_->setDefault(true);
    exit_ = new QPushButton(L(QStringLiteral("退 出")));
    // With auto-default off, Enter on this focused button does not press it; the dialog's default
    // button, download_, is pressed instead.
    exit_->setAutoDefault(false);
    // Linux windows have no system menu to extend: the About box hangs on a button.
    auto* about = new QPushButton(L(QStringLiteral("关于")));
    about->setAutoDefault(false);
    reg(IdController, controller_);
    reg(IdAddress, address_);
    reg(IdPort, port_);
    reg(IdRate, rate_);
    reg(IdScanMode, scanMode_);
    reg(IdScanOutput, scanOutput_);
    reg(IdRowOrder, rowOrder_);
    reg(IdRowOffset, rowOffset_);
    reg(IdReverse, reverse_);
    reg(IdStatus, status_);
    reg(IdDownload, download_);
    reg(IdExit, exit_);
    // The About button has no member of its own; after construction it is reached by its id
    // through control().
    reg(IdAbout, about);

    auto* grid = new QGridLayout;
    FieldRows rows(grid);
    rows.add("控制器:", controller_);
    rows.add("控制卡地址:", address_);
    rows.add("串口号:", port_);
    rows.add("波特率:", rate_);
    rows.add("扫描方式:", scanMode_);
    rows.add("扫描输出:", scanOutput_);
    rows.add("行顺序:", rowOrder_, rowOffset_);
    rows.add("列逆序:", reverse_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(about);
    buttons->addStretch();
    buttons->addWidget(download_);
    buttons->addWidget(exit_);
    // Setting this layout on the dialog makes the widgets in it, created without a parent, its
    // children, so the dialog deletes them.
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(status_);
    v->addLayout(buttons);

    connect(download_, &QPushButton::clicked, this, &COutdoorDlg::onDownload);
    connect(exit_, &QPushButton::clicked, this, &COutdoorDlg::reject);
    connect(about, &QPushButton::clicked, this, &COutdoorDlg::onAbout);

    link_.setStatusSink(queuedLabelSink(status_));

    // Loaded last because setSettings() needs the finished lists. A missing file gives the
    // defaults, and a damaged one gives defaults for the affected values, so the form can be
    // filled either way.
    const SettingsLoad loaded = loadSettings(settingsPath_);
    setSettings(loaded.settings);
}

// Detaches the label while it still exists; the link lives on after the dialog and must not keep a
// sink that leads to it.
COutdoorDlg::~COutdoorDlg() { link_.setStatusSink({}); }

void COutdoorDlg::setSettings(const OutdoorSettings& s)
{
    // The whole set is kept, though only the members without a widget matter later: settings()
    // overwrites the others from the form.
    hidden_ = s;
    controller_->setCurrentIndex(s.controller);
    address_->setCurrentIndex(s.address);
    port_->setCurrentIndex(s.port);
    rate_->setCurrentIndex(s.rate);
    scanMode_->setCurrentIndex(s.scanMode);
    scanOutput_->setCurrentIndex(s.scanOutput);
    rowOrder_->setCurrentIndex(s.rowOrder);
    rowOffset_->setCurrentIndex(s.rowOffset);
    reverse_->setChecked(s.reverse != 0);
}

OutdoorSettings COutdoorDlg::settings() const
{
    // Starting from hidden_ carries hidden2, hidden4, hidden8 and fold through. From an empty set,
    // a saved file would lose the three hidden boxes.
    OutdoorSettings s = hidden_;
    s.controller = controller_->currentIndex();
    s.address = address_->currentIndex();
    s.port = port_->currentIndex();
    s.rate = rate_->currentIndex();
    s.scanMode = scanMode_->currentIndex();
    s.scanOutput = scanOutput_->currentIndex();
    s.rowOrder = rowOrder_->currentIndex();
    s.rowOffset = rowOffset_->currentIndex();
    s.reverse = reverse_->isChecked() ? 1 : 0;
    return s;
}

QString COutdoorDlg::statusText() const { return status_->text(); }

void COutdoorDlg::setBusy(bool on)
{
    busy_ = on;
    // About stays usable during a download, since it neither closes the dialog nor uses the link.
    setButtonsBusy(on, {download_, exit_});
}

void COutdoorDlg::onDownload()
{
    if (busy_)
        return;
    // Taken by value before the worker starts, so the download reads no widgets and does not see
    // later edits.
    const OutdoorSettings s = settings();
    setBusy(true);
    ControllerLink* link = &link_;
    // The link's status texts are queued to the label from the worker before the job ends,
    // so the outcome, which comes back after them, is what the line shows last.
    job_.start([link, s]() { return download(*link, s); }, [this](const DownloadResult& r) {
        setBusy(false);
        status_->setText(statusWithDetail(r.status, r.detail));
        Q_EMIT downloadFinished();
    });
}

QString COutdoorDlg::aboutText(const QString& settingsPath)
{
    // Both values go in with one arg() call, so a "%1" inside the path is left alone. Chained
    // calls could replace it.
    return L(QStringLiteral("KV1200室外配置程序\n版本 %1\n设置文件: %2")).arg(QStringLiteral(GLINT_VERSION), settingsPath);
}

void COutdoorDlg::onAbout()
{
    showMessage(this, aboutText(settingsPath_), MessageKind::Information);
}

void COutdoorDlg::done(int result)
{
    if (busy_)
        return;
    // done() can be called more than once, and only the first call that gets past the busy check
    // writes the file. The flag is set first, so a failed write is not tried again.
    if (!saved_) {
        saved_ = true;
        // A file that cannot be written is not reported: the choices are only a convenience.
        saveSettings(settings(), settingsPath_);
    }
    QDialog::done(result);
}

void COutdoorDlg::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    // For a visible dialog the base class calls reject(), which leads to done(), so closing the
    // window saves the choices as the exit button does.
    QDialog::closeEvent(event);
}

} // namespace glint::outdoor
