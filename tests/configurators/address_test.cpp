/*
 * Checks the bytes the address configurator sends and drives its dialog against emulated cards.
 * The frame test passes settings straight to buildFrameData. The dialog tests go through a fixture
 * that chains a virtual clock, a card set, a link and the dialog; they set widgets by id and then
 * read the status text, the fields or a snapshot of the cards. A test must call open() first,
 * because the widget helpers dereference the dialog it creates.
 */
#include "Download.h"
#include "configurators/address/AddressConfig.h"
#include "configurators/address/ui/CAddressDlg.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/ControllerLink.h"
#include "link/SerialPort.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace glint;
using namespace glint::address;

TEST(AddressFrame, DataBytes)
{
    struct Case {
        int newAddress, width, height;
        const char* hex;
    };
    // The second byte is the zero-based address, the fourth the width divided by 16 and the fifth
    // the height: 1024 x 64 gives 1024 / 16 = 64 = 0x40 and 64 = 0x40, while 16 x 32 gives 0x01
    // and 0x20.
    for (const Case c : {Case{4, 256, 16, "55 04 00 10 10"}, Case{0, 1024, 64, "55 00 00 40 40"},
                         Case{127, 16, 32, "55 7f 00 01 20"}}) {
        AddressSettings s;
        s.newAddress = c.newAddress;
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(buildFrameData(s).toHex(' '), QByteArray(c.hex));
    }
}

namespace {

class AddressDlgTest : public ::testing::Test {
protected:
    // The dialog holds a reference to the link, so it goes first, while the link, cards and clock
    // still exist.
    void TearDown() override { dlg_.reset(); }
    CAddressDlg& open(const std::vector<emu::CardSpec>& cards)
    {
        cards_ = std::make_unique<emu::VirtualCardSet>(clock_, cards);
        link_ = std::make_unique<ControllerLink>(
            [this](int n) { return std::make_unique<BusSerialPort>(n, cards_->line()); }, clock_,
            LinkParameters::addressConfigurator());
        dlg_ = std::make_unique<CAddressDlg>(*link_);
        return *dlg_;
    }
    QComboBox* combo(int id) { return qobject_cast<QComboBox*>(dlg_->control(id)); }
    QSpinBox* spin(int id) { return qobject_cast<QSpinBox*>(dlg_->control(id)); }
    QString field(int id) { return qobject_cast<QLineEdit*>(dlg_->control(id))->text(); }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void download() { ASSERT_TRUE(glint::test::downloadAndWait(*dlg_)); }

    // Declared in order of dependency, since members are destroyed in reverse.
    VirtualClock clock_;
    std::unique_ptr<emu::VirtualCardSet> cards_;
    std::unique_ptr<ControllerLink> link_;
    std::unique_ptr<CAddressDlg> dlg_;
};

} // namespace

TEST_F(AddressDlgTest, FirstCardGetsTheNewAddressTheOtherIsLeftAlone)
{
    open({{3, 0, {}}, {7, 0, {}}});
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("MDX12配置程序"));
    combo(CAddressDlg::IdAddress)->setCurrentIndex(4); // "5"
    spin(CAddressDlg::IdWidthSpin)->setValue(256);
    ASSERT_EQ(field(CAddressDlg::IdWidth), QStringLiteral("256"));
    ASSERT_EQ(field(CAddressDlg::IdHeight), QStringLiteral("16"));
    download();
    // The status counts addresses from 1: card 3 is shown as 4, and the new address, sent as 04,
    // as 5.
    EXPECT_EQ(dlg_->statusText(), QStringLiteral("状态: 4号显示屏加载成功,当前地址为5!"));
    const auto& cards = cards_->cards();
    const emu::CardState first = cards[0]->snapshot();
    const emu::CardState second = cards[1]->snapshot();
    ASSERT_TRUE(first.addressConfig.valid);
    EXPECT_EQ(first.addressConfig.raw.toHex(' '), QByteArray("55 04 00 10 10"));
    EXPECT_EQ(first.initialAddress, 3);
    EXPECT_FALSE(second.addressConfig.valid);
    // The second card was not even selected, so the download stopped at the first one.
    EXPECT_EQ(second.selections, 0);
    EXPECT_EQ(second.address, 7);
}

TEST_F(AddressDlgTest, NoCardOnTheLine)
{
    open({});
    download();
    EXPECT_EQ(dlg_->statusText(), QStringLiteral("状态: 没有检测到MDX10系列控制系统!"));
}

TEST_F(AddressDlgTest, SpinsKeepTheControllerLimits)
{
    struct Case {
        int controller;
        int maxHeight, maxWidth;
    };
    open({});
    for (const Case c : {Case{0, 16, 512}, Case{1, 32, 1024}, Case{2, 64, 1024}}) {
        combo(CAddressDlg::IdController)->setCurrentIndex(c.controller);
        // A spin box signals only a changed value, so it is set to 16 first to make the jump to 64
        // a real change.
        spin(CAddressDlg::IdHeightSpin)->setValue(16);
        spin(CAddressDlg::IdHeightSpin)->setValue(64);
        EXPECT_EQ(field(CAddressDlg::IdHeight).toInt(), c.maxHeight) << c.controller;
        EXPECT_EQ(spin(CAddressDlg::IdHeightSpin)->value(), c.maxHeight);
        spin(CAddressDlg::IdWidthSpin)->setValue(16);
        spin(CAddressDlg::IdWidthSpin)->setValue(1024);
        EXPECT_EQ(field(CAddressDlg::IdWidth).toInt(), c.maxWidth) << c.controller;
    }
}

TEST_F(AddressDlgTest, SwitchingControllerKeepsHeightUntilTheSpinMoves)
{
    open({});
    combo(CAddressDlg::IdController)->setCurrentIndex(2);
    spin(CAddressDlg::IdHeightSpin)->setValue(64);
    combo(CAddressDlg::IdController)->setCurrentIndex(0);
    EXPECT_EQ(field(CAddressDlg::IdHeight), QStringLiteral("64"));
    EXPECT_EQ(dlg_->settings().height, 64);
    // Any move of the spin applies the limit of the controller now chosen, so 64 drops to 16, the
    // most controller 0 allows.
    spin(CAddressDlg::IdHeightSpin)->stepBy(-1);
    EXPECT_EQ(field(CAddressDlg::IdHeight), QStringLiteral("16"));
}
