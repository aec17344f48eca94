/*
 * Shows the address form and runs its download in the background. The constructor builds the
 * widgets, registers them by control id and points the link's status sink at the status label.
 * Arrow clicks on a spin box are held to the chosen controller's limit before they reach the
 * read-only field that settings() reads. onDownload() takes a copy of the settings, sets busy_ and
 * hands the work to job_, whose completion clears busy_ and shows the outcome. Until then done()
 * and closeEvent() refuse to close the dialog.
 */
#include "configurators/address/ui/CAddressDlg.h"

#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"
#include "configurators/address/AddressDownload.h"
#include "core/Localize.h"
#include "link/ControllerLink.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace glint::address {
namespace {

QString L(const QString& s) { return LocalizeUiText(s); }

// The inner line edit is locked, not the spin box itself: a read-only QSpinBox would ignore its
// arrows too.
QSpinBox* makeSpin(int min, int max, int step, int value)
{
    auto* s = new QSpinBox;
    // The range must come before the value, because setValue() clamps: under QSpinBox's default
    // maximum of 99, a start value of 128 would become 99.
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setValue(value);
    s->setKeyboardTracking(false);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Only the arrows change it; the read-only field beside it shows the value.
    if (auto* edit = s->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    s->setMaximumWidth(70);
    return s;
}

// A spin moved past the controller's limit goes back to it; returns the value it keeps.
int keepWithin(QSpinBox* spin, int value, int limit)
{
    if (value > limit) {
        // Without the blocker, setValue() would emit valueChanged and run the handler again inside
        // itself. For 300 against a limit of 256, the spin box goes back to 256 and 256 is
        // returned for the text field.
        QSignalBlocker b(spin);
        spin->setValue(limit);
        value = limit;
    }
    return value;
}

} // namespace

CAddressDlg::CAddressDlg(ControllerLink& link, QWidget* parent) : QDialog(parent), link_(link)
{
    setWindowTitle(L(QStringLiteral("MDX12配置程序")));
    auto reg = [this](int id, QWidget* w) { registerControl(controls_, id, w); };
    controller_ = makeLocalizedList(controllerItems());
    address_ = makeLocalizedList(addressItems());
    // Must match the start values of the spin boxes below: the handlers are connected later, so
    // nothing copies a value across before the first change.
    width_ = new QLineEdit(QStringLiteral("128"));
    height_ = new QLineEdit(QStringLiteral("16"));
    width_->setReadOnly(true);
    height_->setReadOnly(true);
    widthSpin_ = makeSpin(kMinWidth, kMaxWidth, kWidthStep, 128);
    heightSpin_ = makeSpin(kMinHeight, kMaxHeight, kHeightStep, 16);
    color_ = makeLocalizedList(colorItems());
    color_->setCurrentIndex(1);
    port_ = makeLocalizedList(portItems());
    rate_ = makeLocalizedList(rateItems());
    rate_->setCurrentIndex(2);
    status_ = new QLabel(L(QStringLiteral("状态:")));
    download_ = new QPushButton(L(QStringLiteral("下载配置")));
    download_->setDefault(true);
    exit_ = new QPushButton(L(QStringLiteral("退 出")));
    exit_->setAutoDefault(false);
    // Linux windows have no system menu to extend: the About box hangs on a button.
    auto* about = new QPushButton(L(QStringLiteral("关于")));
    about->setAutoDefault(false);
    reg(IdController, controller_);
    reg(IdAddress, address_);
    reg(IdWidth, width_);
    reg(IdHeight, height_);
    reg(IdWidthSpin, widthSpin_);
    reg(IdHeightSpin, heightSpin_);
    reg(IdColor, color_);
    reg(IdPort, port_);
    reg(IdRate, rate_);
    reg(IdStatus, status_);
    reg(IdDownload, download_);
    reg(IdExit, exit_);
    reg(IdAbout, about);

    auto* grid = new QGridLayout;
    FieldRows rows(grid);
    rows.add("控制器:", controller_);
    rows.add("地址:", address_);
    rows.add("长度:", width_, widthSpin_);
    rows.add("高度:", height_, heightSpin_);
    rows.add("颜色:", color_);
    rows.add("串口号:", port_);
    rows.add("波特率:", rate_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(about);
    buttons->addStretch();
    buttons->addWidget(download_);
    buttons->addWidget(exit_);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(status_);
    v->addLayout(buttons);

    connect(widthSpin_, &QSpinBox::valueChanged, this, &CAddressDlg::onWidthSpin);
    connect(heightSpin_, &QSpinBox::valueChanged, this, &CAddressDlg::onHeightSpin);
    connect(download_, &QPushButton::clicked, this, &CAddressDlg::onDownload);
    connect(exit_, &QPushButton::clicked, this, &CAddressDlg::reject);
    connect(about, &QPushButton::clicked, this, &CAddressDlg::onAbout);

    link_.setStatusSink(queuedLabelSink(status_));
}

// The link outlives the dialog, so it must let go of the sink before status_ is deleted with the
// dialog's other child widgets, which happens after this body.
CAddressDlg::~CAddressDlg() { link_.setStatusSink({}); }

void CAddressDlg::onWidthSpin(int value)
{
    width_->setText(QString::number(keepWithin(widthSpin_, value, widthLimit(controller_->currentIndex()))));
}

void CAddressDlg::onHeightSpin(int value)
{
    height_->setText(QString::number(keepWithin(heightSpin_, value, heightLimit(controller_->currentIndex()))));
}

AddressSettings CAddressDlg::settings() const
{
    // Width and height are numbers taken from the text fields, which hold the limited values; the
    // other members are list positions counted from 0.
    AddressSettings s;
    s.controller = controller_->currentIndex();
    s.newAddress = address_->currentIndex();
    s.width = width_->text().toInt();
    s.height = height_->text().toInt();
    s.colorMode = color_->currentIndex();
    s.port = port_->currentIndex();
    s.rate = rate_->currentIndex();
    return s;
}

QString CAddressDlg::statusText() const { return status_->text(); }

void CAddressDlg::setBusy(bool on)
{
    busy_ = on;
    setButtonsBusy(on, {download_, exit_});
}

void CAddressDlg::onDownload()
{
    if (busy_)
        return;
    // Copied here so that the worker reads no widgets, and changes made to the form meanwhile do
    // not reach the running download.
    const AddressSettings s = settings();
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

QString CAddressDlg::aboutText() { return L(QStringLiteral("MDX12配置程序\n版本 %1")).arg(QStringLiteral(GLINT_VERSION)); }

void CAddressDlg::onAbout() { showMessage(this, aboutText(), MessageKind::Information); }

// Escape and the exit button both arrive here through reject(), so disabling the button alone
// would not keep the dialog open.
void CAddressDlg::done(int result)
{
    if (busy_)
        return;
    QDialog::done(result);
}

void CAddressDlg::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace glint::address
