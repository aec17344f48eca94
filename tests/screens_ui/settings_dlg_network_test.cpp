// "网络传输": the address and port of the serial device server, kept in the record's own
// network fields.
#include "SettingsDlgFixture.h"

#include <QLineEdit>
#include <QSpinBox>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

// Walks through both transports on two entries, then switches the first from serial to network.
// The addresses and ports differ between the entries, so a value that leaks from one to the other
// is seen.
TEST_F(SettingsDlgTest, NetworkTransportShowsAndWritesAddressAndPort)
{
    ScreenConfig a = screen(0, 128, 16);
    a.ipAddress = {10, 1, 2, 3};
    a.netPort = 4001;
    ScreenConfig b = screen(0, 128, 16);
    // A commMethod of 1 selects the network, the same number as the position of that choice in the
    // transport list. The first entry keeps its serial setting but has a server stored as well.
    b.commMethod = 1;
    b.ipAddress = {192, 168, 0, 9};
    b.netPort = 2217;
    writeSettings({a, b});
    open();
    ASSERT_EQ(combo(Dlg::IdTransport)->count(), 2);
    EXPECT_EQ(combo(Dlg::IdTransport)->itemText(0), QStringLiteral("串行传输"));
    EXPECT_EQ(combo(Dlg::IdTransport)->itemText(1), QStringLiteral("网络传输"));
    auto* addr = ctl<QLineEdit>(Dlg::IdNetAddress);
    auto* port = ctl<QSpinBox>(Dlg::IdNetPort);

    // A serial screen: the network controls are hidden, its COM list in use.
    EXPECT_FALSE(addr->isVisibleTo(dlg_.get()));
    // isVisibleTo tells whether the control would show if the dialog did. It works for a dialog
    // that is not on screen, where isVisible would answer false for both transports. The fields
    // are filled even while hidden.
    EXPECT_FALSE(port->isVisibleTo(dlg_.get()));
    EXPECT_TRUE(combo(Dlg::IdPort)->isEnabled());
    EXPECT_EQ(addr->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(port->value(), 4001);

    // A network screen shows its own server.
    select(1);
    EXPECT_TRUE(addr->isVisibleTo(dlg_.get()));
    EXPECT_TRUE(port->isVisibleTo(dlg_.get()));
    EXPECT_FALSE(combo(Dlg::IdPort)->isEnabled());
    EXPECT_FALSE(combo(Dlg::IdPortDevice)->isEnabled());
    EXPECT_EQ(addr->text(), QStringLiteral("192.168.0.9"));
    EXPECT_EQ(port->value(), 2217);
    EXPECT_EQ(table_.at(1).ipAddress, (std::array<uint8_t, 4>{192, 168, 0, 9})) << "showing changes nothing";

    // The first screen switched to the network and given a server.
    select(0);
    // Changing the list writes the transport into the entry and swaps the controls at once,
    // without selecting the entry again.
    combo(Dlg::IdTransport)->setCurrentIndex(1);
    EXPECT_TRUE(addr->isVisibleTo(dlg_.get()));
    EXPECT_FALSE(combo(Dlg::IdPort)->isEnabled());
    EXPECT_EQ(table_.at(0).commMethod, 1);
    addr->setText(QStringLiteral("172.16.5.60"));
    port->setValue(5006);
    EXPECT_EQ(table_.at(0).ipAddress, (std::array<uint8_t, 4>{172, 16, 5, 60}));
    EXPECT_EQ(table_.at(0).netPort, 5006);
    for (const char* partial : {"172.16.5", "172.16.5.", "300.1.1.1", ""}) {
        addr->setText(QString::fromLatin1(partial));
        EXPECT_EQ(table_.at(0).ipAddress, (std::array<uint8_t, 4>{172, 16, 5, 60})) << partial << ": the stored address stays";
    }
    EXPECT_EQ(table_.at(1).ipAddress, (std::array<uint8_t, 4>{192, 168, 0, 9})) << "the other screen is untouched";
    EXPECT_EQ(table_.at(1).netPort, 2217);

    // The file is read back separately from the dialog's table, which proves that both network
    // fields and the transport were saved for both entries.
    click(Dlg::IdReturn);
    const auto back = SettingsFile::load(settingsPath());
    ASSERT_EQ(back.table.size(), 2);
    EXPECT_EQ(back.table.at(0).commMethod, 1);
    EXPECT_EQ(back.table.at(0).ipAddress, (std::array<uint8_t, 4>{172, 16, 5, 60}));
    EXPECT_EQ(back.table.at(0).netPort, 5006);
    EXPECT_EQ(back.table.at(1).commMethod, 1);
    EXPECT_EQ(back.table.at(1).ipAddress, (std::array<uint8_t, 4>{192, 168, 0, 9}));
    EXPECT_EQ(back.table.at(1).netPort, 2217);
}

// The spin box ends at 65535 and shows that for 70000. Merely showing the entry must not write the
// shortened value back, so 70000 is still there in the table and, after saving, in the file.
TEST_F(SettingsDlgTest, StoredPortOutsideTheRangeIsKeptUntilEdited)
{
    ScreenConfig a = screen(0, 128, 16);
    a.commMethod = 1;
    a.netPort = 70000;
    writeSettings({a});
    open();
    EXPECT_EQ(spin(Dlg::IdNetPort)->value(), 65535);
    EXPECT_EQ(table_.at(0).netPort, 70000);
    click(Dlg::IdReturn);
    EXPECT_EQ(SettingsFile::load(settingsPath()).table.at(0).netPort, 70000);
}
