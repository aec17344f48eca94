#include "screens/ui/CScreenSettingsDlg.h"

#include "widgets/CPasswordDlg.h"
#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "link/Commands.h"
#include "link/ControllerLink.h"
#include "screens/SettingsFile.h"
#include "screens/ScreenRules.h"
#include "transmit/ScreenLink.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace glint {
namespace {

QString L(const QString& s) { return LocalizeUiText(s); }

const int kRates[] = {9600, 19200, 57600, 115200};

int rateForItem(int item) { return item >= 0 && item < 4 ? kRates[item] : 9600; }

CScreenSettingsDlg::PasswordPrompt& passwordPrompt()
{
    static CScreenSettingsDlg::PasswordPrompt prompt;
    return prompt;
}

const char* kFieldStyle = "color: rgb(0,255,255); background-color: rgb(84,84,84);";
const char* kReadoutStyle = "color: yellow; background-color: rgb(84,84,84); padding: 2px 6px;";

QComboBox* makeList(const QStringList& items)
{
    QComboBox* c = makeLocalizedList(items);
    c->setStyleSheet(QString::fromLatin1(kFieldStyle));
    return c;
}

QStringList numbers(int first, int last, const QString& prefix = {})
{
    QStringList l;
    for (int i = first; i <= last; ++i)
        l << prefix + QString::number(i);
    return l;
}

} // namespace

void CScreenSettingsDlg::setPasswordPrompt(PasswordPrompt prompt) { passwordPrompt() = std::move(prompt); }

CScreenSettingsDlg::CScreenSettingsDlg(ScreenTable& table, ControllerLink& link, QWidget* parent)
    : CScreenSettingsDlg(table, LinkJobSubmitter{}, parent)
{
    lentJobs_ = std::make_unique<LentLinkJobs>(link);
    jobs_ = lentJobs_->submitter();
}

CScreenSettingsDlg::CScreenSettingsDlg(ScreenTable& table, LinkJobSubmitter jobs, QWidget* parent)
    : QDialog(parent), table_(table), jobs_(std::move(jobs)), settingsPath_(SettingsFile::defaultPath())
{
    setWindowTitle(L(QStringLiteral("设置屏参数")));
    setModal(true);
    portMap_ = PortMap::load(portMapFile_);
    buildControls();
    loadTable();
}

CScreenSettingsDlg::~CScreenSettingsDlg() = default;

void CScreenSettingsDlg::setPortMapFile(const QString& path)
{
    portMapFile_ = path;
    portMap_ = PortMap::load(portMapFile_);
    refreshPortDevice();
}

void CScreenSettingsDlg::buildControls()
{
    auto reg = [this](int id, QWidget* w) {
        registerControl(controls_, id, w);
        return w;
    };

    list_ = new QTreeWidget;
    list_->setHeaderLabel(L(QStringLiteral("显示屏列表")));
    list_->setRootIsDecorated(false);
    list_->setStyleSheet(QStringLiteral("QTreeWidget { background-color: rgb(43,107,123); color: yellow; }"));
    list_->setMinimumWidth(170);
    reg(IdScreenList, list_);

    // 1. Lists and their first selections.
    model_ = makeList({QStringLiteral("KV1200-1"), QStringLiteral("KV1200-2"), QStringLiteral("KV1200-3"), QStringLiteral("KV1300-I")});
    transport_ = makeList({QStringLiteral("串行传输"), QStringLiteral("网络传输")});
    interface_ = makeList({QStringLiteral("RS232"), QStringLiteral("RS485")});
    port_ = makeList(numbers(1, 20, QStringLiteral("COM")));
    portDevice_ = makeList({});
    portDevice_->setToolTip(L(QStringLiteral("此串口号使用的串口设备")));
    rate_ = makeList({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("57600")});
    name_ = new QLineEdit;
    name_->setStyleSheet(QString::fromLatin1(kFieldStyle));
    netAddress_ = new QLineEdit;
    netAddress_->setStyleSheet(QString::fromLatin1(kFieldStyle));
    netAddress_->setPlaceholderText(QStringLiteral("192.168.1.100"));
    netAddress_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")), netAddress_));
    netAddress_->setToolTip(L(QStringLiteral("串口服务器 (RFC 2217) 的 IP 地址")));
    netPort_ = new QSpinBox;
    netPort_->setRange(1, 65535);
    netPort_->setToolTip(L(QStringLiteral("串口服务器的 TCP 端口")));
    address_ = makeList(numbers(1, 128));
    address_->setEnabled(false);
    currentAddress_ = makeList(numbers(1, 128));
    currentAddress_->setEnabled(false);
    widthValue_ = new QLabel(QStringLiteral("16"));
    heightValue_ = new QLabel(QStringLiteral("16"));
    for (QLabel* l : {widthValue_, heightValue_}) {
        l->setStyleSheet(QString::fromLatin1(kReadoutStyle));
        l->setMinimumWidth(60);
    }
    widthSpin_ = new QSpinBox;
    widthSpin_->setRange(16, 1536);
    widthSpin_->setSingleStep(16);
    heightSpin_ = new QSpinBox;
    heightSpin_->setRange(8, 128);
    heightSpin_->setSingleStep(16);
    for (QSpinBox* s : {widthSpin_, heightSpin_}) {
        s->setValue(16);
        s->setKeyboardTracking(false);
        // Sizes move in steps of 16 only: no typing in between.
        if (auto* edit = s->findChild<QLineEdit*>())
            edit->setReadOnly(true);
        s->setMaximumWidth(80);
    }
    rowOrder_ = makeList({QStringLiteral("+1"), QStringLiteral("-1"), QStringLiteral("正常")});
    rowOrder_->setCurrentIndex(2);
    rowOrder_->setEnabled(false);
    color_ = makeList({QStringLiteral("单色"), QStringLiteral("双色")});
    color_->setCurrentIndex(1);
    startMode_ = makeList({QStringLiteral("RAM"), QStringLiteral("FLASH")});
    startMode_->setCurrentIndex(1);
    oeLevel_ = makeList({QStringLiteral("高电平"), QStringLiteral("低电平")});
    programMode_ = makeList({QStringLiteral("正常"), QStringLiteral("外接按键")});

    reg(IdModel, model_);
    reg(IdTransport, transport_);
    reg(IdInterface, interface_);
    reg(IdPort, port_);
    reg(IdPortDevice, portDevice_);
    reg(IdRate, rate_);
    reg(IdName, name_);
    reg(IdNetAddress, netAddress_);
    reg(IdNetPort, netPort_);
    reg(IdAddress, address_);
    reg(IdCurrentAddress, currentAddress_);
    reg(IdWidthValue, widthValue_);
    reg(IdWidthSpin, widthSpin_);
    reg(IdHeightValue, heightValue_);
    reg(IdHeightSpin, heightSpin_);
    reg(IdRowOrder, rowOrder_);
    reg(IdColor, color_);
    reg(IdStartMode, startMode_);
    reg(IdOeLevel, oeLevel_);
    reg(IdProgramMode, programMode_);

    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(L(QString::fromUtf8(text)));
        b->setAutoDefault(false);
        reg(id, b);
        return b;
    };
    QPushButton* add = button(IdAdd, "增加");
    QPushButton* del = button(IdDelete, "删除");
    QPushButton* load = button(IdLoad, "加载设置");
    load->setDefault(true);
    QPushButton* ret = button(IdReturn, "返 回");
    QPushButton* reset = button(IdReset, "复位系统");
    QPushButton* detect = button(IdDetect, "检测地址");
    help_ = button(IdHelp, "帮助:控制点数/串口跳线");
    cardButtons_ = {load, reset, detect, ret, add, del};

    // Layout: the list on the left, the fields in a grid, the buttons below.
    auto* grid = new QGridLayout;
    int row = 0;
    auto field = [&](const char* label, QWidget* w, int col) {
        auto* l = new QLabel(L(QString::fromUtf8(label)));
        grid->addWidget(l, row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
        return l;
    };
    field("控制器型号", model_, 0);
    field("通讯方式", transport_, 1);
    ++row;
    field("串行接口", interface_, 0);
    field("波特率", rate_, 1);
    ++row;
    field("串口号", port_, 0);
    field("串口设备", portDevice_, 1);
    ++row;
    netControls_ = {field("IP地址：", netAddress_, 0), netAddress_, field("网络端口：", netPort_, 1), netPort_};
    ++row;
    field("显示屏名称：", name_, 0);
    field("颜  色：", color_, 1);
    ++row;
    field("控制卡地址：", address_, 0);
    field("当前控制卡地址：", currentAddress_, 1);
    ++row;
    field("横向点数：", widgetRow({widthValue_, widthSpin_}), 0);
    field("纵向点数：", widgetRow({heightValue_, heightSpin_}), 1);
    ++row;
    field("行顺序：", rowOrder_, 0);
    field("启动方式：", startMode_, 1);
    ++row;
    field("OE方向：", oeLevel_, 0);
    field("节目数据：", programMode_, 1);
    ++row;

    auto* buttons1 = new QHBoxLayout;
    buttons1->addWidget(add);
    buttons1->addWidget(del);
    buttons1->addWidget(detect);
    buttons1->addWidget(reset);
    auto* buttons2 = new QHBoxLayout;
    buttons2->addWidget(help_);
    buttons2->addStretch();
    buttons2->addWidget(load);
    buttons2->addWidget(ret);

    auto* right = new QVBoxLayout;
    right->addLayout(grid);
    right->addStretch();
    right->addLayout(buttons1);
    right->addLayout(buttons2);
    auto* top = new QHBoxLayout(this);
    top->addWidget(list_);
    top->addLayout(right, 1);

    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { onTreeSelection(); });
    connect(model_, &QComboBox::currentIndexChanged, this, &CScreenSettingsDlg::onModelChanged);
    connect(color_, &QComboBox::currentIndexChanged, this, &CScreenSettingsDlg::onColorChanged);
    connect(programMode_, &QComboBox::currentIndexChanged, this, &CScreenSettingsDlg::onProgramModeChanged);
    connect(widthSpin_, &QSpinBox::valueChanged, this, &CScreenSettingsDlg::onWidthSpin);
    connect(heightSpin_, &QSpinBox::valueChanged, this, &CScreenSettingsDlg::onHeightSpin);
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!refreshing_)
            applyNameStep(t);
    });
    connect(port_, &QComboBox::currentIndexChanged, this, [this](int i) {
        refreshPortDevice();
        if (ScreenConfig* e = refreshing_ ? nullptr : current()) {
            e->comPort = i + 1;
            markItem(selected_);
        }
    });
    connect(portDevice_, &QComboBox::activated, this, &CScreenSettingsDlg::onPortDeviceChosen);
    connect(transport_, &QComboBox::currentIndexChanged, this, [this] { refreshTransportControls(); });
    // Only a complete address goes into the entry; the record holds four octets.
    connect(netAddress_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (ScreenConfig* e = refreshing_ ? nullptr : current())
            if (const auto ip = parseIpv4(t))
                e->ipAddress = *ip;
    });
    connect(netPort_, &QSpinBox::valueChanged, this, [this](int v) {
        if (ScreenConfig* e = refreshing_ ? nullptr : current())
            e->netPort = v;
    });
    // A choice goes into the entry on show, but not while that entry is being shown.
    auto storesChoice = [this](QComboBox* box, auto store) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, store](int i) {
            if (ScreenConfig* e = refreshing_ ? nullptr : current()) {
                store(*e, i);
                markItem(selected_);
            }
        });
    };
    auto storesIndex = [&storesChoice](QComboBox* box, int32_t ScreenConfig::*field) {
        storesChoice(box, [field](ScreenConfig& e, int i) { e.*field = i; });
    };
    storesChoice(rate_, [](ScreenConfig& e, int i) { e.baudRate = rateForItem(i); });
    storesIndex(interface_, &ScreenConfig::serialInterface);
    storesIndex(transport_, &ScreenConfig::commMethod);
    storesIndex(startMode_, &ScreenConfig::startMode);
    storesIndex(oeLevel_, &ScreenConfig::oeLevel);
    storesIndex(currentAddress_, &ScreenConfig::currentAddress);
    connect(add, &QPushButton::clicked, this, &CScreenSettingsDlg::onAdd);
    connect(del, &QPushButton::clicked, this, &CScreenSettingsDlg::onDelete);
    connect(load, &QPushButton::clicked, this, &CScreenSettingsDlg::onLoad);
    connect(ret, &QPushButton::clicked, this, &CScreenSettingsDlg::onReturn);
    connect(reset, &QPushButton::clicked, this, &CScreenSettingsDlg::onReset);
    connect(detect, &QPushButton::clicked, this, &CScreenSettingsDlg::onDetectAddress);
    connect(help_, &QPushButton::clicked, this, &CScreenSettingsDlg::onHelp);

    refreshPortDevice();
    refreshTransportControls();
}

void CScreenSettingsDlg::loadTable()
{
    SettingsFile::LoadResult loaded = SettingsFile::load(settingsPath_);
    table_.clear();
    if (loaded.outcome == SettingsFile::LoadOutcome::Missing) {
        loadFailed_ = true;
        showMessage(this, L(SettingsFile::loadErrorText()), MessageKind::Warning);
        return;
    }
    if (loaded.outcome == SettingsFile::LoadOutcome::Damaged) {
        // The intact entries are kept; the operator decides whether "返 回" overwrites.
        loadCut_ = true;
        showMessage(this,
                    SettingsFile::loadErrorText() + QStringLiteral("\n") + loaded.detail + QStringLiteral("\n\n") +
                        SettingsFile::partialTableNotice(loaded.table.size()),
                    MessageKind::Warning);
    }
    for (ScreenConfig e : loaded.table.entries()) {
        e.currentAddress = e.address;
        table_.append(e);
    }
    if (!table_.empty()) {
        const ScreenConfig& first = table_.at(0);
        QSignalBlocker b1(rate_), b2(port_), b3(interface_);
        refreshRateList(-1);
        for (int i = 0; i < 4; ++i)
            if (kRates[i] == first.baudRate && i < rate_->count())
                rate_->setCurrentIndex(i);
        if (first.comPort >= 1 && first.comPort <= 20)
            port_->setCurrentIndex(first.comPort - 1);
        if (first.serialInterface >= 0 && first.serialInterface <= 1)
            interface_->setCurrentIndex(first.serialInterface);
    }
    for (int i = 0; i < table_.size(); ++i)
        appendItem(i);
    if (!table_.empty())
        list_->setCurrentItem(list_->topLevelItem(0));
    refreshPortDevice();
}

QString CScreenSettingsDlg::itemText(const ScreenConfig& e) const
{
    return QStringLiteral("%1-%2").arg(e.address + 1).arg(e.name);
}

void CScreenSettingsDlg::appendItem(int index)
{
    auto* item = new QTreeWidgetItem(QStringList{itemText(table_.at(index))});
    list_->addTopLevelItem(item);
    markItem(index);
}

void CScreenSettingsDlg::markItem(int index)
{
    QTreeWidgetItem* item = list_->topLevelItem(index);
    if (!item || index >= table_.size())
        return;
    // An entry the rules refuse stands out and says why; it is kept until edited.
    const QString problem = ScreenRules::entryProblemText(table_.at(index), index);
    item->setText(0, itemText(table_.at(index)));
    item->setToolTip(0, problem);
    item->setIcon(0, problem.isEmpty() ? QIcon() : style()->standardIcon(QStyle::SP_MessageBoxWarning));
    item->setForeground(0, problem.isEmpty() ? QBrush() : QBrush(QColor(255, 80, 80)));
}

ScreenConfig* CScreenSettingsDlg::current()
{
    return selected_ >= 0 && selected_ < table_.size() ? &table_.at(selected_) : nullptr;
}

void CScreenSettingsDlg::onTreeSelection()
{
    QTreeWidgetItem* item = list_->currentItem();
    const int index = item ? list_->indexOfTopLevelItem(item) : -1;
    if (index < 0 || index >= table_.size())
        return;
    showEntry(index);
}

void CScreenSettingsDlg::refreshRateList(int selection)
{
    QSignalBlocker b(rate_);
    const bool kv1300 = current() && isKv1300(current()->model);
    while (rate_->count() > 3)
        rate_->removeItem(3);
    if (kv1300)
        rate_->addItem(QStringLiteral("115200"));
    if (selection >= 0)
        rate_->setCurrentIndex(std::min(selection, rate_->count() - 1));
}

void CScreenSettingsDlg::showEntry(int index)
{
    refreshing_ = true;
    selected_ = index;
    ScreenConfig& e = table_.at(index);
    // Showing an entry writes the shown values back, but an entry the rules refuse stays as
    // stored until the operator edits it: its values are shown as far as the controls can.
    std::optional<ScreenConfig> stored;
    if (ScreenRules::entryProblem(e))
        stored = e;

    // Sizes outside what the spins can show come up as 128; the model step below then
    // applies the model's own limits and writes the result back.
    e.width = e.width >= 16 && e.width <= 1536 ? e.width : 128;
    e.height = e.height >= 16 && e.height <= 128 ? e.height : 128;

    {
        QSignalBlocker b1(rowOrder_), b2(color_), b3(name_), b4(address_), b5(currentAddress_), b6(transport_),
            b7(port_), b8(interface_), b9(startMode_), b10(oeLevel_), b11(programMode_), b12(model_),
            b13(netAddress_), b14(netPort_);
        if (e.rowOrder >= 0 && e.rowOrder < 3)
            rowOrder_->setCurrentIndex(e.rowOrder);
        if (e.colorMode >= 0 && e.colorMode < 2)
            color_->setCurrentIndex(e.colorMode);
        name_->setText(e.name);
        if (e.address >= 0 && e.address < 64) {
            address_->setCurrentIndex(e.address);
            currentAddress_->setCurrentIndex(e.address);
            e.currentAddress = e.address;
        }
        if (e.commMethod >= 0 && e.commMethod < transport_->count())
            transport_->setCurrentIndex(e.commMethod);
        netAddress_->setText(QStringLiteral("%1.%2.%3.%4")
                                 .arg(e.ipAddress[0])
                                 .arg(e.ipAddress[1])
                                 .arg(e.ipAddress[2])
                                 .arg(e.ipAddress[3]));
        // A stored port outside 1..65535 is shown at the nearest bound and kept until edited.
        netPort_->setValue(std::clamp<int>(e.netPort, 1, 65535));
        if (e.comPort >= 1 && e.comPort <= 20)
            port_->setCurrentIndex(e.comPort - 1);
        if (e.serialInterface >= 0 && e.serialInterface < 2)
            interface_->setCurrentIndex(e.serialInterface);
        startMode_->setCurrentIndex(e.startMode != 0 ? 1 : 0);
        oeLevel_->setCurrentIndex(e.oeLevel != 0 ? 1 : 0);
        programMode_->setCurrentIndex(e.programMode != 0 ? 1 : 0);
        if (e.model >= 0 && e.model < 4)
            model_->setCurrentIndex(e.model);
    }
    {
        QSignalBlocker b(rate_);
        int rateItem = -1;
        for (int i = 0; i < 3; ++i)
            if (kRates[i] == e.baudRate)
                rateItem = i;
        if (e.baudRate == 115200) {
            if (rate_->count() < 4)
                rate_->addItem(QStringLiteral("115200"));
            rateItem = 3;
        }
        if (rateItem >= 0)
            rate_->setCurrentIndex(rateItem);
    }
    refreshing_ = false;
    applyModelStep();
    if (stored) {
        e = *stored;
        widthValue_->setText(QString::number(e.width));
        heightValue_->setText(QString::number(e.height));
        QSignalBlocker b1(model_), b2(color_), b3(name_);
        if (e.model < 0 || e.model > 3)
            model_->setCurrentIndex(-1);
        if (e.colorMode < 0 || e.colorMode > 1)
            color_->setCurrentIndex(-1);
        name_->setText(e.name);
    }
    markItem(index);
    refreshPortDevice();
    refreshTransportControls();
}

void CScreenSettingsDlg::refreshTransportControls()
{
    const bool network = transport_->currentIndex() == 1;
    for (QWidget* w : netControls_)
        w->setVisible(network);
    port_->setEnabled(!network);
    portDevice_->setEnabled(!network);
}

void CScreenSettingsDlg::applyModelStep()
{
    ScreenConfig* e = current();
    if (!e)
        return;
    refreshing_ = true;
    e->model = model_->currentIndex();
    e->name = ScreenRules::nameWithNumeral(e->name, e->model);

    int rateItem = rate_->currentIndex();
    const bool kv1300 = isKv1300(e->model);
    if (!kv1300 && rateItem == 3)
        rateItem = 2;
    refreshRateList(rateItem);
    for (QWidget* w : {static_cast<QWidget*>(startMode_), static_cast<QWidget*>(oeLevel_),
                       static_cast<QWidget*>(programMode_), static_cast<QWidget*>(help_)})
        w->setEnabled(kv1300);
    {
        QSignalBlocker b1(port_), b2(interface_);
        if (e->comPort >= 1 && e->comPort <= 20)
            port_->setCurrentIndex(e->comPort - 1);
        if (e->serialInterface >= 0 && e->serialInterface < 2)
            interface_->setCurrentIndex(e->serialInterface);
    }

    const auto size = ScreenRules::sizeForModel(e->model, e->colorMode, {e->width, e->height});
    e->width = size.width;
    e->height = size.height;
    e->baudRate = rateForItem(rate_->currentIndex());
    refreshSizeControls();
    {
        QSignalBlocker b(name_);
        name_->setText(e->name);
    }
    refreshing_ = false;
    applyNameStep(e->name);
}

void CScreenSettingsDlg::refreshSizeControls()
{
    const ScreenConfig* e = current();
    if (!e)
        return;
    const auto range = ScreenRules::sizeRange(e->model, e->colorMode);
    QSignalBlocker b1(widthSpin_), b2(heightSpin_);
    widthSpin_->setRange(range.minWidth, range.maxWidth);
    heightSpin_->setRange(range.minHeight, range.maxHeight);
    widthSpin_->setValue(e->width);
    heightSpin_->setValue(e->height);
    widthValue_->setText(QString::number(e->width));
    heightValue_->setText(QString::number(e->height));
    markItem(selected_);
}

void CScreenSettingsDlg::applyNameStep(const QString& text)
{
    ScreenConfig* e = current();
    if (!e)
        return;
    e->name = text;
    markItem(selected_);
}

void CScreenSettingsDlg::onModelChanged(int)
{
    if (!refreshing_)
        applyModelStep();
}

void CScreenSettingsDlg::onWidthSpin(int value)
{
    ScreenConfig* e = current();
    if (!e || refreshing_)
        return;
    if (isKv1300(e->model))
        value = ScreenRules::kv1300WidthAfterSpin(value, e->height, e->colorMode);
    e->width = std::clamp(value, widthSpin_->minimum(), widthSpin_->maximum());
    refreshSizeControls();
}

void CScreenSettingsDlg::onHeightSpin(int value)
{
    ScreenConfig* e = current();
    if (!e || refreshing_)
        return;
    if (isKv1300(e->model))
        value = ScreenRules::kv1300HeightAfterSpin(e->width, value, e->colorMode);
    e->height = std::clamp(value, heightSpin_->minimum(), heightSpin_->maximum());
    refreshSizeControls();
}

void CScreenSettingsDlg::onColorChanged(int index)
{
    ScreenConfig* e = current();
    if (!e || refreshing_)
        return;
    e->colorMode = index;
    // The KV1200-1 width maximum depends on the colour (512 mono, 256 bicolour).
    const auto range = ScreenRules::sizeRange(e->model, e->colorMode);
    e->width = std::clamp(e->width, range.minWidth, range.maxWidth);
    onHeightSpin(e->height);
}

void CScreenSettingsDlg::onProgramModeChanged(int index)
{
    ScreenConfig* e = current();
    if (!e || refreshing_)
        return;
    e->programMode = index;
    if (index == 1 && isKv1300(e->model) && e->height > 32) {
        e->height = 32;
        refreshSizeControls();
    }
}

void CScreenSettingsDlg::onAdd()
{
    if (table_.size() >= ScreenTable::kMaxScreens || busy_)
        return;
    if (!table_.addScreen(port_->currentIndex() + 1, interface_->currentIndex(), rateForItem(rate_->currentIndex())))
        return;
    const int index = table_.size() - 1;
    {
        // The new screen starts as a KV1200-1, mono, at the rate the list shows (the
        // KV1200 lists have no 115200).
        ScreenConfig& e = table_.at(index);
        if (e.baudRate == 115200)
            e.baudRate = 57600;
    }
    appendItem(index);
    {
        QSignalBlocker b1(model_), b2(color_);
        model_->setCurrentIndex(0);
        color_->setCurrentIndex(0);
    }
    list_->setCurrentItem(list_->topLevelItem(index));
}

void CScreenSettingsDlg::onDelete()
{
    if (table_.size() < 2 || busy_)
        return;
    const int last = table_.size() - 1;
    const bool wasSelected = selected_ == last;
    if (wasSelected)
        selected_ = -1;
    table_.removeLast();
    delete list_->takeTopLevelItem(last);
    if (wasSelected) {
        list_->setCurrentItem(list_->topLevelItem(last - 1));
        showEntry(last - 1);
    }
}

void CScreenSettingsDlg::setBusy(bool on)
{
    busy_ = on;
    for (QPushButton* b : cardButtons_)
        b->setEnabled(!on);
    if (!on && current())
        help_->setEnabled(isKv1300(current()->model));
}

void CScreenSettingsDlg::linkRefused()
{
    lastStatus_ = L(QStringLiteral("通讯端口正忙，请稍后再试!"));
    showMessage(this, lastStatus_, MessageKind::Warning);
}

void CScreenSettingsDlg::onLoad()
{
    ScreenConfig* e = current();
    if (!e || busy_)
        return;
    // The card is addressed through the table as edited here, not the one the link holds.
    startCardJob(
        [table = table_, entry = *e](ControllerLink& link) {
            link.setTargets(linkTargetsOf(table));
            ControllerCommands commands(link);
            return loadScreenParameters(commands, entry);
        },
        [this](const LoadScreenResult& out) {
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
            if (!found.address || *found.address < 0 || *found.address >= currentAddress_->count())
                return;
            if (entry >= 0 && entry < table_.size())
                table_.at(entry).currentAddress = *found.address;
            if (entry == selected_) {
                QSignalBlocker b(currentAddress_);
                currentAddress_->setCurrentIndex(*found.address);
            }
        });
}

void CScreenSettingsDlg::onReset()
{
    if (busy_)
        return;
    const std::optional<int> answer = passwordPrompt() ? passwordPrompt()(this) : CPasswordDlg::run(this, CPasswordDlg::ModeReset);
    ScreenConfig* e = current();
    if (!answer || !e)
        return;
    if (*answer == 1) {
        startCardJob(
            [table = table_, entry = *e](ControllerLink& link) {
                link.setTargets(linkTargetsOf(table));
                return ControllerCommands(link).reset(linkTargetOf(entry));
            },
            [this](const CommandResult& r) { lastStatus_ = r.status; });
    } else if (*answer == 3) {
        startCardJob(
            [table = table_, entry = *e](ControllerLink& link) {
                link.setTargets(linkTargetsOf(table));
                return ControllerCommands(link).cableTest(linkTargetOf(entry));
            },
            [this](const CommandResult& r) {
                if (r.ok) {
                    lastStatus_ = L(QStringLiteral("串口线连接正常!"));
                    showMessage(this, lastStatus_, MessageKind::Information);
                } else {
                    lastStatus_ = L(QStringLiteral("串口线连接错误，请仔细检查串口连线!"));
                    showMessage(this, r.detail.isEmpty() ? lastStatus_ : lastStatus_ + QStringLiteral("\n") + r.detail,
                                MessageKind::Warning);
                }
            });
    }
}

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
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CScreenSettingsDlg::refreshPortDevice()
{
    if (!portDevice_ || !port_)
        return;
    const int com = port_->currentIndex() + 1;
    const QString device = portMap_.deviceFor(com);
    QSignalBlocker b(portDevice_);
    portDevice_->clear();
    portDevice_->addItem(L(QStringLiteral("默认 (%1)")).arg(PortMap::defaultDevice(com)), QString());
    // By-id names next to the node they point at: "…/usb-FTDI_…-port0 (/dev/ttyUSB0)".
    QList<SerialDeviceEntry> devices = listSerialDeviceEntries();
    const bool listed =
        std::any_of(devices.begin(), devices.end(), [&](const SerialDeviceEntry& d) { return d.path == device; });
    if (portMap_.isOverridden(com) && device != PortMap::virtualDevice() && !listed)
        devices.prepend({device, {}});
    for (const SerialDeviceEntry& d : devices)
        if (d.path != PortMap::defaultDevice(com))
            portDevice_->addItem(d.label(), d.path);
    portDevice_->addItem(L(QStringLiteral("虚拟")), PortMap::virtualDevice());
    int index = 0;
    if (portMap_.isOverridden(com))
        index = std::max(0, portDevice_->findData(device));
    portDevice_->setCurrentIndex(index);
    portDevice_->setToolTip(QStringLiteral("COM%1 → %2").arg(com).arg(device));
}

void CScreenSettingsDlg::onPortDeviceChosen(int index)
{
    const int com = port_->currentIndex() + 1;
    portMap_.setDevice(com, portDevice_->itemData(index).toString());
    const Status saved = portMap_.save(portMapFile_);
    if (!saved.ok)
        showMessage(this, saved.message, MessageKind::Warning);
    refreshPortDevice();
}

// ---- the range table picture ----------------------------------------------------------

QImage CRangeTableDlg::renderTable()
{
    const auto columns = ScreenRules::kv1300RangeTable();
    const auto jumpers = ScreenRules::kv1300RateJumpers();
    const int cellW = 140, cellH = 24, margin = 12;
    size_t maxRows = 0;
    for (const auto& c : columns)
        maxRows = std::max(maxRows, c.rows.size());
    const int tableH = cellH * (2 + static_cast<int>(maxRows));
    const int jumperH = cellH * (2 + static_cast<int>(jumpers.size()));
    const int width = margin * 2 + cellW * static_cast<int>(columns.size());
    const int height = margin * 3 + tableH + jumperH + cellH;
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::black);

    int y = margin;
    p.drawText(QRect(margin, y, width - 2 * margin, cellH), Qt::AlignCenter, L(QStringLiteral("KV1300-I 控制点数范围（宽×高）")));
    y += cellH;
    for (size_t c = 0; c < columns.size(); ++c) {
        const int x = margin + static_cast<int>(c) * cellW;
        p.fillRect(QRect(x, y, cellW, cellH), QColor(220, 230, 240));
        p.drawRect(QRect(x, y, cellW, cellH));
        p.drawText(QRect(x, y, cellW, cellH), Qt::AlignCenter,
                   L(columns[c].title) + QStringLiteral(" ≤%1").arg(columns[c].dots));
        for (size_t r = 0; r < maxRows; ++r) {
            const QRect cell(x, y + cellH * static_cast<int>(r + 1), cellW, cellH);
            p.drawRect(cell);
            if (r < columns[c].rows.size())
                p.drawText(cell, Qt::AlignCenter,
                           QStringLiteral("%1×%2").arg(columns[c].rows[r].width).arg(columns[c].rows[r].height));
        }
    }
    y += cellH * (1 + static_cast<int>(maxRows)) + margin;

    p.drawText(QRect(margin, y, width - 2 * margin, cellH), Qt::AlignCenter, L(QStringLiteral("KV1300-I 串口波特率跳线")));
    y += cellH;
    // Three columns: the six pins with their jumper caps, the pin pairs, the rate.
    const int jw = (width - 2 * margin) / 3;
    const QString heads[] = {L(QStringLiteral("跳线示意")), L(QStringLiteral("跳线位置")), L(QStringLiteral("波特率"))};
    for (int c = 0; c < 3; ++c) {
        const QRect cell(margin + c * jw, y, jw, cellH);
        p.fillRect(cell, QColor(220, 230, 240));
        p.drawRect(cell);
        p.drawText(cell, Qt::AlignCenter, heads[c]);
    }
    for (const auto& j : jumpers) {
        y += cellH;
        for (int c = 0; c < 3; ++c)
            p.drawRect(QRect(margin + c * jw, y, jw, cellH));
        const int pitch = 16, x0 = margin + (jw - pitch * 5) / 2, cy = y + cellH / 2;
        // Caps first, pins on top: "1-2, 4-5" → caps over pins 1-2 and 4-5.
        for (const QString& pair : j.pins.split(QStringLiteral(", "))) {
            const int a = pair.section(QLatin1Char('-'), 0, 0).toInt();
            p.setBrush(QColor(40, 40, 40));
            p.drawRoundedRect(QRect(x0 + (a - 1) * pitch - 6, cy - 6, pitch + 12, 12), 4, 4);
        }
        for (int pin = 1; pin <= 6; ++pin) {
            p.setBrush(QColor(230, 190, 60));
            p.drawEllipse(QPoint(x0 + (pin - 1) * pitch, cy), 3, 3);
        }
        p.setBrush(Qt::NoBrush);
        p.drawText(QRect(margin + jw, y, jw, cellH), Qt::AlignCenter, j.pins);
        p.drawText(QRect(margin + 2 * jw, y, jw, cellH), Qt::AlignCenter, QString::number(j.rate));
    }
    return img;
}

CRangeTableDlg::CRangeTableDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(L(QStringLiteral("KV1300控制范围表")));
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap::fromImage(renderTable()));
    auto* ok = new QPushButton(L(QStringLiteral("确 定")));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* v = new QVBoxLayout(this);
    v->addWidget(picture);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(ok);
    v->addLayout(h);
}

} // namespace glint
