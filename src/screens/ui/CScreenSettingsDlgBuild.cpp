// The editor's controls: what each one is, where it sits, and which step of the rules it
// runs when the operator changes it.
#include "screens/ui/CScreenSettingsDlg.h"

#include "core/Localize.h"
#include "link/PortMap.h"
#include "screens/ScreenEdit.h"
#include "screens/ui/CPortDevicePicker.h"
#include "screens/ui/ScreenListModel.h"
#include "widgets/DialogControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace glint {
namespace {

// Takes a plain UTF-8 literal, which lets the field and button helpers below pass their labels as
// const char*.
QString L(const char* s) { return LocalizeUiText(QString::fromUtf8(s)); }

const char* kFieldStyle = "color: rgb(0,255,255); background-color: rgb(84,84,84);";
// Yellow marks values that are only read; the fields the operator works in are cyan.
const char* kReadoutStyle = "color: yellow; background-color: rgb(84,84,84); padding: 2px 6px;";

QComboBox* makeList(const QStringList& items)
{
    QComboBox* c = makeLocalizedList(items);
    c->setStyleSheet(QString::fromLatin1(kFieldStyle));
    return c;
}

// Both ends are included: numbers(1, 3, "COM") gives COM1, COM2, COM3. When first is 1, row i
// stands for number i + 1, and the handlers count on that.
QStringList numbers(int first, int last, const QString& prefix = {})
{
    QStringList l;
    for (int i = first; i <= last; ++i)
        l << prefix + QString::number(i);
    return l;
}

QLineEdit* makeEdit()
{
    auto* e = new QLineEdit;
    e->setStyleSheet(QString::fromLatin1(kFieldStyle));
    return e;
}

// The arrows move by 16, but a typed size only has to lie in the range; it reaches the rules as
// typed.
QSpinBox* makeSizeSpin(int min, int max)
{
    auto* s = new QSpinBox;
    s->setRange(min, max);
    s->setSingleStep(16);
    // A typed size counts once it is complete: on Enter or when the box is left.
    s->setKeyboardTracking(false);
    s->setMaximumWidth(80);
    return s;
}

} // namespace

// Has to run before layOut() and connectControls(), which fetch the buttons by id from controls_.
// The widgets are made without a parent and get one when layOut() puts them into the dialog's
// layout. No field signal is connected yet, so filling the lists here edits no entry.
void CScreenSettingsDlg::buildControls()
{
    list_ = new QTreeView;
    // Setting the model also creates the selection model that connectControls() listens to.
    list_->setModel(entries_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setStyleSheet(QStringLiteral("QTreeView { background-color: rgb(43,107,123); color: yellow; }"));
    list_->setMinimumWidth(170);

    // The row index goes straight to ScreenEdit::setModel(), so the order of these items is part
    // of the data. The same holds for transport, interface, colour, start mode, OE level and
    // program mode: reordering a list changes what a stored number means.
    model_ = makeList({QStringLiteral("KV1200-1"), QStringLiteral("KV1200-2"), QStringLiteral("KV1200-3"), QStringLiteral("KV1300-I")});
    transport_ = makeList({QStringLiteral("串行传输"), QStringLiteral("网络传输")});
    interface_ = makeList({QStringLiteral("RS232"), QStringLiteral("RS485")});
    port_ = makeList(numbers(1, ScreenEdit::kComPorts, QStringLiteral("COM")));
    portDevice_ = new CPortDevicePicker;
    portDevice_->setStyleSheet(QString::fromLatin1(kFieldStyle));
    // Starts without rows because the rates depend on the model; the change handler looks them up
    // again through ScreenEdit::rates().
    rate_ = makeList({});
    name_ = makeEdit();
    netAddress_ = makeEdit();
    netAddress_->setPlaceholderText(QStringLiteral("192.168.1.100"));
    netAddress_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")), netAddress_));
    netAddress_->setToolTip(L("串口服务器 (RFC 2217) 的 IP 地址"));
    netPort_ = new QSpinBox;
    netPort_->setRange(1, 65535);
    netPort_->setToolTip(L("串口服务器的 TCP 端口"));
    address_ = makeList(numbers(1, ScreenTable::kMaxScreens));
    address_->setEnabled(false);
    currentAddress_ = makeList(numbers(1, ScreenTable::kMaxScreens));
    // Not open to the operator; the number comes from the entry, where onDetectAddress() stores
    // the address it finds. The stored address counts from 0, so address 0 is shown as 1.
    currentAddress_->setEnabled(false);
    widthValue_ = new QLabel;
    heightValue_ = new QLabel;
    for (QLabel* l : {widthValue_, heightValue_}) {
        l->setStyleSheet(QString::fromLatin1(kReadoutStyle));
        l->setMinimumWidth(60);
    }
    widthSpin_ = makeSizeSpin(16, 1536);
    heightSpin_ = makeSizeSpin(8, 128);
    rowOrder_ = makeList({QStringLiteral("+1"), QStringLiteral("-1"), QStringLiteral("正常")});
    rowOrder_->setEnabled(false);
    color_ = makeList({QStringLiteral("单色"), QStringLiteral("双色")});
    startMode_ = makeList({QStringLiteral("RAM"), QStringLiteral("FLASH")});
    oeLevel_ = makeList({QStringLiteral("高电平"), QStringLiteral("低电平")});
    programMode_ = makeList({QStringLiteral("正常"), QStringLiteral("外接按键")});

    // One table feeds both the lookup by id and fieldControls_, so a new field needs a line here
    // to be reachable through control() and to belong to the controls showValues() sets. The list
    // is left out of the fields: it shows the table, not one entry.
    const std::pair<int, QWidget*> ids[] = {
        {IdScreenList, list_},      {IdModel, model_},         {IdTransport, transport_},
        {IdInterface, interface_},  {IdPort, port_},           {IdPortDevice, portDevice_},
        {IdRate, rate_},            {IdName, name_},           {IdNetAddress, netAddress_},
        {IdNetPort, netPort_},      {IdAddress, address_},     {IdCurrentAddress, currentAddress_},
        {IdWidthValue, widthValue_}, {IdWidthSpin, widthSpin_}, {IdHeightValue, heightValue_},
        {IdHeightSpin, heightSpin_}, {IdRowOrder, rowOrder_},   {IdColor, color_},
        {IdStartMode, startMode_},  {IdOeLevel, oeLevel_},     {IdProgramMode, programMode_},
    };
    for (const auto& [id, w] : ids) {
        registerControl(controls_, id, w);
        if (w != list_)
            fieldControls_ << w;
    }

    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(L(text));
        // Buttons in a dialog are auto-default otherwise, and one with the focus would take over
        // the Enter key from the default button set below.
        b->setAutoDefault(false);
        registerControl(controls_, id, b);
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
    // Everything setBusy() switches off as a group. Return, add and delete are in it although they
    // send nothing to a card: the dialog and its entries have to stay as they are while a job is
    // out. help_ is not, because its state depends on the model.
    cardButtons_ = {load, reset, detect, ret, add, del};
}

// Places what buildControls() made: a grid of fields, two label and field pairs to a row, with the
// button rows below and the screen list at the left.
void CScreenSettingsDlg::layOut()
{
    auto* grid = new QGridLayout;
    int row = 0;
    // Pair 0 takes grid columns 0 and 1, pair 1 takes 2 and 3. row is captured by reference, so
    // each ++row below moves the calls after it. The label is returned for callers that need to
    // handle it together with its field.
    auto field = [&](const char* label, QWidget* w, int col) {
        auto* l = new QLabel(L(label));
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
    // Labels and boxes are kept together so that the network row can be treated as one.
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

    // With stretchAfterFirst the free space goes behind the first button: help stays at the left
    // while load and return move to the right edge.
    auto buttonRow = [this](std::initializer_list<int> ids, bool stretchAfterFirst) {
        auto* h = new QHBoxLayout;
        for (int id : ids) {
            h->addWidget(control(id));
            if (stretchAfterFirst && id == *ids.begin())
                h->addStretch();
        }
        return h;
    };
    auto* right = new QVBoxLayout;
    right->addLayout(grid);
    right->addStretch();
    right->addLayout(buttonRow({IdAdd, IdDelete, IdDetect, IdReset}, false));
    right->addLayout(buttonRow({IdHelp, IdLoad, IdReturn}, true));
    // Made on the dialog itself, this layout gives all widgets added above their parent, and with
    // it their owner.
    auto* top = new QHBoxLayout(this);
    top->addWidget(list_);
    top->addLayout(right, 1);
}

// Turns every change by the operator into one step handed to editShown(), which applies it to the
// entry shown. Handlers that pass false as the last argument leave the controls as they are; the
// others have every field shown again.
void CScreenSettingsDlg::connectControls()
{
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Without a current row the index is invalid, and its row() of -1 must not be shown as an
        // entry.
        if (current.isValid())
            showEntry(current.row());
    });
    // The steps with consequences for other fields show every field again.
    connect(model_, &QComboBox::currentIndexChanged, this,
            [this](int i) { editShown([i](ScreenConfig& e) { ScreenEdit::setModel(e, i); }); });
    connect(color_, &QComboBox::currentIndexChanged, this,
            [this](int i) { editShown([i](ScreenConfig& e) { ScreenEdit::setColorMode(e, i); }); });
    connect(programMode_, &QComboBox::currentIndexChanged, this,
            [this](int i) { editShown([i](ScreenConfig& e) { ScreenEdit::setProgramMode(e, i); }); });
    connect(widthSpin_, &QSpinBox::valueChanged, this,
            [this](int v) { editShown([v](ScreenConfig& e) { ScreenEdit::setWidth(e, v); }); });
    connect(heightSpin_, &QSpinBox::valueChanged, this,
            [this](int v) { editShown([v](ScreenConfig& e) { ScreenEdit::setHeight(e, v); }); });
    // The entry stores the COM number itself, not the row: row 0 is COM1 and stores 1.
    connect(port_, &QComboBox::currentIndexChanged, this,
            [this](int i) { editShown([i](ScreenConfig& e) { e.comPort = i + 1; }); });
    connect(transport_, &QComboBox::currentIndexChanged, this,
            [this](int i) { editShown([i](ScreenConfig& e) { e.commMethod = i; }); });
    connect(rate_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const std::vector<int> rates = ScreenEdit::rates(shown().model);
        // The entry holds the rate, not its row, so the row is looked up in the rates of the model
        // shown. An emptied list reports -1, which the check drops.
        if (i >= 0 && i < int(rates.size()))
            editShown([rate = rates[size_t(i)]](ScreenConfig& e) { e.baudRate = rate; });
    });
    // The rest write their own field; a line being typed is not set again under the cursor.
    auto stores = [this](QComboBox* box, int32_t ScreenConfig::*field) {
        // field and i are captured by value: the connection outlives this helper call, and the
        // step stores the row index unchanged.
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, field](int i) { editShown([field, i](ScreenConfig& e) { e.*field = i; }, false); });
    };
    stores(interface_, &ScreenConfig::serialInterface);
    stores(startMode_, &ScreenConfig::startMode);
    stores(oeLevel_, &ScreenConfig::oeLevel);
    stores(currentAddress_, &ScreenConfig::currentAddress);
    // The step holds t by reference, so it has to run before editShown() returns; keeping it for
    // later would need a copy.
    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& t) { editShown([&t](ScreenConfig& e) { e.name = t; }, false); });
    // Only a complete address goes into the entry; the record holds four octets.
    connect(netAddress_, &QLineEdit::textChanged, this, [this](const QString& t) {
        // While "192.168.1" is being typed, the entry keeps its last complete address.
        if (const auto ip = parseIpv4(t))
            editShown([ip](ScreenConfig& e) { e.ipAddress = *ip; }, false);
    });
    // Unlike the size boxes, this one reports every key: typing 8080 into the empty box stores 8,
    // 80, 808 and 8080 in turn. Showing the fields again each time would disturb the typing.
    connect(netPort_, &QSpinBox::valueChanged, this,
            [this](int v) { editShown([v](ScreenConfig& e) { e.netPort = v; }, false); });

    const std::pair<int, void (CScreenSettingsDlg::*)()> buttons[] = {
        {IdAdd, &CScreenSettingsDlg::onAdd},       {IdDelete, &CScreenSettingsDlg::onDelete},
        {IdLoad, &CScreenSettingsDlg::onLoad},     {IdReturn, &CScreenSettingsDlg::onReturn},
        {IdReset, &CScreenSettingsDlg::onReset},   {IdDetect, &CScreenSettingsDlg::onDetectAddress},
    };
    for (const auto& [id, slot] : buttons)
        connect(static_cast<QPushButton*>(control(id)), &QPushButton::clicked, this, slot);
    connect(help_, &QPushButton::clicked, this, &CScreenSettingsDlg::onHelp);
}

} // namespace glint
