/*
 * Builds a modal form for one controller card's hardware parameters and moves them between the
 * controls, the card and a stored profile. Construction fills the controls from the profile
 * through showParams(), and currentParams() reads them back into a HardwareParams. onSet() and
 * onReadBack() each hand a job to startCardJob(), which marks the dialog busy, and the job's
 * answer clears that mark before its outcome is shown. While busy_ is set, new jobs and closing
 * are refused, so one job at most is out. A set is written to the profile only after the card has
 * accepted it.
 */
#include "hwtools/ui/CHardwareParamDlg.h"

#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "core/TextCodec.h"
#include "hwtools/HardwareTools.h"
#include "link/Commands.h"
#include "link/ControllerLink.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace glint {
namespace {

QString L(const QString& s) { return LocalizeUiText(s); }

// Keeps a stored number usable as a list index: with 3 entries, 2 stays 2, while 3 or -1 becomes
// 0.
int indexOr0(int v, const QComboBox* c) { return v >= 0 && v < c->count() ? v : 0; }

} // namespace

CHardwareParamDlg::CHardwareParamDlg(ControllerLink& link, int screenIndex, QWidget* parent)
    : CHardwareParamDlg(LinkJobSubmitter{}, screenIndex, parent)
{
    // The delegated constructor has already built the dialog with an empty submitter, which is
    // enough because construction submits no job. The working submitter must be in place before a
    // button can be clicked, and lentJobs_ keeps its source alive with the dialog.
    lentJobs_ = std::make_unique<LentLinkJobs>(link);
    jobs_ = lentJobs_->submitter();
}

CHardwareParamDlg::~CHardwareParamDlg() = default;

CHardwareParamDlg::CHardwareParamDlg(LinkJobSubmitter jobs, int screenIndex, QWidget* parent)
    : QDialog(parent), jobs_(std::move(jobs)), screen_(screenIndex), profilePath_(ScanModeProfile::defaultPath())
{
    setWindowTitle(L(QStringLiteral("KV1300硬件参数设置 - %1号显示屏").arg(screenIndex + 1)));
    setModal(true);
    auto reg = [this](int id, QWidget* w) { registerControl(controls_, id, w); };

    // List position i stands for address i + 1; showParams() and currentParams() both rely on this
    // offset.
    QStringList addresses;
    for (int i = 1; i <= 128; ++i)
        addresses << QString::number(i);
    address_ = makeLocalizedList(addresses);
    special_ = makeLocalizedList({QStringLiteral("无"), QStringLiteral("GSM"), QStringLiteral("GPRS"), QStringLiteral("外接按钮")});
    loopMode_ = makeLocalizedList({QStringLiteral("无限循环"), QStringLiteral("次数(次)"), QStringLiteral("时间(秒)")});
    loopModeLabel_ = new QLabel(L(QStringLiteral("按钮节目循环方式：")));
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this);
    loopValue_ = new QLineEdit(QStringLiteral("1"));
    loopValue_->setValidator(digits);
    ramText_ = new QLineEdit(QStringLiteral("RAM"));
    interval_ = new QLineEdit(QStringLiteral("2"));
    interval_->setValidator(digits);
    direction_ = makeLocalizedList({QStringLiteral("正常"), QStringLiteral("反向")});
    scanMode_ = makeLocalizedList(ScanModes::scanModeItems());
    // These entries are for mode index 0 and are only a start; showParams() below rebuilds the
    // list for the mode it selects.
    scanOutput_ = makeLocalizedList(ScanModes::scanOutputItems(0));
    fold_ = makeLocalizedList({QStringLiteral("8点")});
    rowOrder_ = makeLocalizedList({QStringLiteral("正常"), QStringLiteral("反向")});
    columnOrder_ = makeLocalizedList({QStringLiteral("正常"), QStringLiteral("反向")});
    status_ = new QLabel(L(QStringLiteral("状态：")));
    set_ = new QPushButton(L(QStringLiteral("设 置")));
    // Enter triggers the set button. The other two give up auto-default, which push buttons in a
    // dialog have otherwise, so that focus on them does not make Enter start a read-back or close
    // the dialog.
    set_->setDefault(true);
    readBack_ = new QPushButton(L(QStringLiteral("回读当前控制卡配置参数")));
    readBack_->setAutoDefault(false);
    close_ = new QPushButton(L(QStringLiteral("关 闭")));
    close_->setAutoDefault(false);

    reg(IdAddress, address_);
    reg(IdSpecial, special_);
    reg(IdLoopMode, loopMode_);
    reg(IdLoopModeLabel, loopModeLabel_);
    reg(IdLoopValue, loopValue_);
    reg(IdRamText, ramText_);
    reg(IdInterval, interval_);
    reg(IdDirection, direction_);
    reg(IdScanMode, scanMode_);
    reg(IdScanOutput, scanOutput_);
    reg(IdFold, fold_);
    reg(IdRowOrder, rowOrder_);
    reg(IdColumnOrder, columnOrder_);
    reg(IdStatus, status_);
    reg(IdSet, set_);
    reg(IdReadBack, readBack_);
    reg(IdClose, close_);

    auto* grid = new QGridLayout;
    FieldRows rows(grid);
    rows.add("控制卡地址：", address_);
    rows.add("特殊功能：", special_);
    rows.add(loopModeLabel_, loopMode_, loopValue_);
    rows.add("RAM启动默认内容：", ramText_);
    rows.add("RAM翻页时间间隔：", widgetRow({interval_, new QLabel(L(QStringLiteral("秒")))}));
    rows.add("数据方向：", direction_);
    rows.add("扫描方式：", scanMode_);
    rows.add("扫描输出：", scanOutput_);
    rows.add("打折点数：", fold_);
    rows.add("行顺序：", rowOrder_);
    rows.add("列顺序：", columnOrder_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(readBack_);
    buttons->addStretch();
    buttons->addWidget(set_);
    buttons->addWidget(close_);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(status_);
    v->addLayout(buttons);

    connect(special_, &QComboBox::currentIndexChanged, this, [this] { applySpecialRule(); });
    connect(loopMode_, &QComboBox::currentIndexChanged, this, [this] { applySpecialRule(); });
    // A mode picked by the user changes which outputs can be chosen, so the list is refilled and
    // -1 selects its first entry.
    connect(scanMode_, &QComboBox::currentIndexChanged, this, [this] { rebuildScanOutput(-1); });
    connect(set_, &QPushButton::clicked, this, &CHardwareParamDlg::onSet);
    connect(readBack_, &QPushButton::clicked, this, &CHardwareParamDlg::onReadBack);
    connect(close_, &QPushButton::clicked, this, &CHardwareParamDlg::reject);

    // The last values sent to this card, by its own address.
    const int address1 = screenIndex + 1;
    auto stored = ScanModeProfile::load(profilePath_, address1);
    // If the profile cannot be loaded, the form still opens with the struct's default values and
    // this card's address, and the error goes to the status line.
    HardwareParams p;
    p.newAddress = address1;
    if (stored)
        p = stored.value();
    else
        setStatus(stored.error());
    showParams(p);
    // The stored parameters may carry another address, which showParams() would select. The form
    // has to open on the card it was asked for, so this comes after it: screen index 4 selects
    // address 5.
    address_->setCurrentIndex(indexOr0(screenIndex, address_));
}

void CHardwareParamDlg::showParams(const HardwareParams& p)
{
    // The change handler would refill the outputs and select the first one. With it silenced, the
    // explicit rebuildScanOutput() call further down does this once, with the row count from p.
    QSignalBlocker b(scanMode_);
    // An address outside the list leaves the current selection alone, unlike the other lists,
    // which fall back to their first entry.
    if (p.newAddress >= 1 && p.newAddress <= address_->count())
        address_->setCurrentIndex(p.newAddress - 1);
    special_->setCurrentIndex(indexOr0(p.specialFunction, special_));
    loopMode_->setCurrentIndex(indexOr0(p.loopMode, loopMode_));
    loopValue_->setText(QString::number(p.loopValue));
    ramText_->setText(fromGbk(p.ramText));
    interval_->setText(QString::number(p.pageInterval));
    direction_->setCurrentIndex(indexOr0(p.dataDirection, direction_));
    rowOrder_->setCurrentIndex(indexOr0(p.rowOrder, rowOrder_));
    columnOrder_->setCurrentIndex(indexOr0(p.columnOrder, columnOrder_));
    scanMode_->setCurrentIndex(ScanModes::scanModeIndex(p.scanMode));
    // Must follow the scan mode selection, because the entries and the position of a row count are
    // looked up for the mode selected now.
    rebuildScanOutput(p.scanOutput);
    fold_->setCurrentIndex(0);
    applySpecialRule();
}

// Refills the scan outputs for the selected scan mode. A negative rows selects the first entry;
// otherwise ScanModes finds the entry for that row count in this mode.
void CHardwareParamDlg::rebuildScanOutput(int rows)
{
    const int mode = scanMode_->currentIndex();
    QSignalBlocker b(scanOutput_);
    scanOutput_->clear();
    for (const QString& s : ScanModes::scanOutputItems(mode))
        scanOutput_->addItem(L(s));
    scanOutput_->setCurrentIndex(rows < 0 ? 0 : ScanModes::scanOutputIndex(mode, rows));
}

void CHardwareParamDlg::applySpecialRule()
{
    // Index 3 is the external button, the one special function that uses the loop settings. The
    // loop value also needs a loop mode other than 0, since endless looping has no count or time.
    // Both inputs stay off during a job, so setBusy() calls this again whenever busy_ changes.
    const bool button = special_->currentIndex() == 3;
    loopMode_->setEnabled(button && !busy_);
    loopModeLabel_->setEnabled(button);
    loopValue_->setEnabled(button && loopMode_->currentIndex() != 0 && !busy_);
}

HardwareParams CHardwareParamDlg::currentParams() const
{
    // An empty number field is no value at all: -1 is outside every range the check allows.
    auto number = [](const QLineEdit* edit) {
        bool ok = false;
        const int v = edit->text().toInt(&ok);
        return ok ? v : -1;
    };
    HardwareParams p;
    p.loopValue = number(loopValue_);
    p.pageInterval = number(interval_);
    p.ramText = toGbk(ramText_->text());
    p.newAddress = address_->currentIndex() + 1;
    // A combo box without a selection reports -1, which is raised to 0 here.
    p.specialFunction = std::max(0, special_->currentIndex());
    p.loopMode = std::max(0, loopMode_->currentIndex());
    p.scanMode = ScanModes::scanModeValue(scanMode_->currentIndex());
    // Each step down the list halves the row count: index 0 gives 16, index 1 gives 8 and index 2
    // gives 4. No selection counts as 16. showParams() makes the reverse step through
    // scanOutputIndex().
    p.scanOutput = scanOutput_->currentIndex() >= 0 ? 16 >> scanOutput_->currentIndex() : 16;
    // The fold list has a single entry, 8 points, so the value is fixed and not read from the
    // control.
    p.foldPoints = 8;
    p.rowOrder = rowOrder_->currentIndex() == 1 ? 1 : 0;
    p.columnOrder = columnOrder_->currentIndex() == 1 ? 1 : 0;
    p.dataDirection = direction_->currentIndex() == 1 ? 1 : 0;
    return p;
}

void CHardwareParamDlg::setStatus(const QString& text) { status_->setText(text); }

void CHardwareParamDlg::setBusy(bool on)
{
    // Set before applySpecialRule(), which reads busy_ to decide whether the loop fields may be
    // enabled.
    busy_ = on;
    for (QWidget* b : {static_cast<QWidget*>(set_), static_cast<QWidget*>(readBack_), static_cast<QWidget*>(close_)})
        b->setEnabled(!on);
    applySpecialRule();
}

// Runs work(link) as a link job and passes its result to show. Returns false when the job was not
// accepted; the dialog is then usable again, the user has been told, and show is not called.
template <typename Work, typename Show>
bool CHardwareParamDlg::startCardJob(Work work, Show show)
{
    setBusy(true);
    // The answer may arrive after the dialog is gone. The guarded pointer turns null then, and the
    // callback returns before show, whose captured this would no longer be valid.
    QPointer<CHardwareParamDlg> self(this);
    const bool started = submitLinkJob(jobs_, std::move(work), [self, show = std::move(show)](auto result) mutable {
        if (!self)
            return;
        // Controls are released before the outcome is shown, so they are already usable when show
        // opens a message or refills the form.
        self->setBusy(false);
        show(std::move(result));
        Q_EMIT self->cardJobDone();
    });
    if (!started) {
        setBusy(false);
        showMessage(this, L(QStringLiteral("通讯端口正忙，请稍后再试!")), MessageKind::Warning);
    }
    return started;
}

void CHardwareParamDlg::onSet()
{
    if (busy_)
        return;
    const HardwareParams params = currentParams();
    // build() may reject the values, for example the -1 of an empty number field; its message is
    // shown and nothing goes to the card.
    auto block = HardwareBlock::build(params);
    if (!block) {
        showMessage(this, block.error(), MessageKind::Warning);
        return;
    }
    // Kept so that a job that could not be started puts the old status text back instead of
    // leaving "setting parameters" on display.
    const QString before = status_->text();
    setStatus(L(QStringLiteral("状态：正在设置参数...")));
    const bool started = startCardJob(
        [screen = screen_, bytes = block.value()](ControllerLink& link) {
            return ControllerCommands(link).hardwareWrite(screen, bytes);
        },
        [this, sent = params](const CommandResult& r) {
            if (!r.ok) {
                // A refused screen's status says why nothing was sent.
                const bool refused = r.error == LinkError::Refused;
                setStatus(refused ? r.status : L(QStringLiteral("状态：设置参数失败！")));
                if (r.portFailure || refused)
                    showMessage(this, r.status, MessageKind::Warning);
                return;
            }
            setStatus(L(QStringLiteral("状态：设置参数成功！")));
            // Stores the values that were sent, not what the controls hold by now. A failure here
            // only brings a warning: the card has already taken the parameters, so the success
            // status stays.
            const Status stored = ScanModeProfile::store(profilePath_, sent);
            if (!stored.ok)
                showMessage(this, stored.message, MessageKind::Warning);
        });
    if (!started)
        setStatus(before);
}

void CHardwareParamDlg::onReadBack()
{
    if (busy_)
        return;
    // Only the RAM text is kept from the controls: the card's reply carries the rest.
    const HardwareParams base = currentParams();
    startCardJob(
        [screen = screen_, base](ControllerLink& link) {
            ControllerCommands commands(link);
            return readBackHardware(commands, screen, base);
        },
        [this](const HardwareReadBackOutcome& back) {
            // A failed read-back leaves the controls as they were; the form is refilled only from
            // a complete result.
            if (!back.ok()) {
                showMessage(this, back.message, MessageKind::Warning);
                return;
            }
            showParams(back.params);
            showMessage(this, back.message, MessageKind::Information);
        });
}

// The close button and the Escape key both arrive here, so neither can end the dialog while a job
// is out.
void CHardwareParamDlg::reject()
{
    if (busy_)
        return;
    QDialog::reject();
}

void CHardwareParamDlg::closeEvent(QCloseEvent* event)
{
    // The window's own close button comes through this event, so it needs the same refusal;
    // ignoring the event keeps the window open.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace glint
