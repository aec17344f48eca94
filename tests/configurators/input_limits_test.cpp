// The configurators' input limits are the libraries': the dialogs cannot hold a value
// outside them, glintctl refuses one (exit 2, nothing sent), and both send the same bytes
// for a value inside them.
#include "Download.h"
#include "configurators/address/AddressConfig.h"
#include "configurators/address/AddressDownload.h"
#include "configurators/address/ui/CAddressDlg.h"
#include "configurators/outdoor/OutdoorConfig.h"
#include "configurators/outdoor/OutdoorDownload.h"
#include "configurators/outdoor/ui/COutdoorDlg.h"
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/ControllerLink.h"
#include "link/SerialPort.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// The exit code stays -1 when the run does not finish in time. That is neither 0 nor 2, so each
// check on it fails.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

CliRun glintctl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(GLINT_BIN_DIR "/glintctl"), args);
    CliRun r;
    // Output is read only after the process has ended, so it is complete.
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One row is put to the library, glintctl and the dialog in turn; valid is the answer expected
// from all of them.
struct AddressCase {
    const char* what;
    int controller, newAddress, width, height; // as the user gives them (1-based address)
    bool valid;
};

class AddressLimits : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressLimits, DialogAndGlintctlKeepTheSameLimits)
{
    const AddressCase& c = GetParam();
    address::AddressSettings s;
    s.controller = c.controller;
    // The library counts addresses from 0, so 5 becomes 4. Address 0 becomes -1 and 129 becomes
    // 128, one step outside the range at either end.
    s.newAddress = c.newAddress - 1;
    s.width = c.width;
    s.height = c.height;
    // The verdict is checked against the table, and its message is then the text expected from the
    // download and from glintctl.
    const Status v = address::validate(s);
    EXPECT_EQ(v.ok, c.valid) << v.message.toStdString();

    // The library's download refuses what validate refuses, before any byte.
    VirtualClock clock;
    // A card is on the line, so a count of zero bytes shows a refusal and not merely a missing
    // card.
    emu::VirtualCardSet cards(clock, {{0, 0, {}}});
    ControllerLink link([&](int n) { return std::make_unique<BusSerialPort>(n, cards.line()); }, clock,
                        LinkParameters::addressConfigurator());
    if (!c.valid) {
        const auto r = address::download(link, s);
        EXPECT_TRUE(r.refused);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.detail, v.message);
        EXPECT_EQ(cards.line().bytesFromHost(), 0u);
    }

    // glintctl: exit 2 with the library's reason, or the frame the dialog sends.
    const CliRun cli = glintctl({QStringLiteral("address"), QStringLiteral("--print"), QStringLiteral("--controller"),
                              QString::number(c.controller + 1), QStringLiteral("--new-address"),
                              QString::number(c.newAddress), QStringLiteral("--width"), QString::number(c.width),
                              QStringLiteral("--height"), QString::number(c.height)});
    // With --print the output is the frame as spaced hex; trimming removes the line end before the
    // comparison. For a refusal the message may stand anywhere in the error output.
    if (c.valid) {
        EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        EXPECT_EQ(cli.out.trimmed().toLatin1(), address::buildFrameData(s).toHex(' '));
    } else {
        EXPECT_EQ(cli.exitCode, 2) << cli.out.toStdString();
        EXPECT_TRUE(cli.err.contains(v.message)) << cli.err.toStdString() << " / " << v.message.toStdString();
    }

    // The dialog, given the same values, sends them when they are valid; what it cannot
    // hold it never sends: either it keeps a value within the limits, or the library
    // refuses and the status line says why.
    emu::VirtualCardSet dlgCards(clock, {{0, c.controller, {}}});
    ControllerLink dlgLink([&](int n) { return std::make_unique<BusSerialPort>(n, dlgCards.line()); }, clock,
                           LinkParameters::addressConfigurator());
    address::CAddressDlg dlg(dlgLink);
    // The controller is chosen first because the spins take their limits from it.
    qobject_cast<QComboBox*>(dlg.control(address::CAddressDlg::IdController))->setCurrentIndex(c.controller);
    qobject_cast<QComboBox*>(dlg.control(address::CAddressDlg::IdAddress))->setCurrentIndex(c.newAddress - 1);
    qobject_cast<QSpinBox*>(dlg.control(address::CAddressDlg::IdWidthSpin))->setValue(c.width);
    qobject_cast<QSpinBox*>(dlg.control(address::CAddressDlg::IdHeightSpin))->setValue(c.height);
    // Read before the download, as this is what the dialog really holds after its widgets have
    // accepted, changed or ignored the values.
    const address::AddressSettings held = dlg.settings();
    // The outcome signal is expected for a refusal as well, so this wait applies to valid and
    // invalid rows alike.
    ASSERT_TRUE(glint::test::downloadAndWait(dlg));
    const emu::CardState st = dlgCards.cards().front()->snapshot();
    const Status heldValid = address::validate(held);
    if (c.valid) {
        EXPECT_EQ(address::buildFrameData(held), address::buildFrameData(s));
        ASSERT_TRUE(st.addressConfig.valid);
        EXPECT_EQ(st.addressConfig.raw, address::buildFrameData(s));
    } else if (heldValid) {
        // The dialog replaced the bad value with one inside the limits, so its frame must differ
        // from the one asked for. Holding 512 instead of 528, for example, changes the width byte
        // from 528 / 16 = 0x21 to 0x20.
        EXPECT_NE(address::buildFrameData(held), address::buildFrameData(s));
        // Whether the card stored anything is left open here, but whatever it stored must be the
        // held values.
        if (st.addressConfig.valid) {
            EXPECT_EQ(st.addressConfig.raw, address::buildFrameData(held));
        }
    } else {
        // The dialog still holds an invalid value, so nothing may reach the line, and the status
        // has to carry the library's reason.
        EXPECT_EQ(dlgCards.line().bytesFromHost(), 0u);
        EXPECT_FALSE(st.addressConfig.valid);
        const auto* status = qobject_cast<QLabel*>(dlg.control(address::CAddressDlg::IdStatus));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->text().contains(heldValid.message)) << status->text().toStdString();
    }
}

// The text in each row becomes part of the test name, so it must be unique and use only letters,
// digits and underscores. The width of 200 is within range but is not a multiple of 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressLimits,
    ::testing::Values(AddressCase{"kv1200_1_256x16", 0, 5, 256, 16, true},
                      AddressCase{"kv1200_3_1024x64_at_128", 2, 128, 1024, 64, true},
                      AddressCase{"kv1200_1_too_wide", 0, 5, 528, 16, false},
                      AddressCase{"kv1200_2_too_high", 1, 5, 256, 48, false},
                      AddressCase{"address_129", 2, 129, 256, 16, false},
                      AddressCase{"address_0", 2, 0, 256, 16, false},
                      AddressCase{"width_not_16_step", 1, 5, 200, 16, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Address and com count from 1 as the user types them, while rowOrder counts from 0.
struct OutdoorCase {
    const char* what;
    int address; // 1-based
    int com;
    int rowOrder;
    bool valid;
};

class OutdoorLimits : public ::testing::TestWithParam<OutdoorCase> {};

TEST_P(OutdoorLimits, DialogAndGlintctlKeepTheSameLimits)
{
    const OutdoorCase& c = GetParam();
    outdoor::OutdoorSettings s;
    // Only address and port are shifted: address 64 and com 16 become 63 and 15, and the row order
    // goes through unchanged.
    s.address = c.address - 1;
    s.port = c.com - 1;
    s.rowOrder = c.rowOrder;
    const Status v = outdoor::validate(s);
    EXPECT_EQ(v.ok, c.valid) << v.message.toStdString();

    VirtualClock clock;
    emu::VirtualCardSet cards(clock, {{0, 1, {}}});
    ControllerLink link([&](int n) { return std::make_unique<BusSerialPort>(n, cards.line()); }, clock,
                        LinkParameters::outdoorConfigurator());
    // As with the address configurator, the refusal has to come before the first byte, and with
    // the same reason that validate gives.
    if (!c.valid) {
        const auto r = outdoor::download(link, s);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(r.detail, v.message);
        EXPECT_EQ(cards.line().bytesFromHost(), 0u);
    }

    // glintctl takes the values as the table has them and does its own shift to zero-based; the
    // packet compared below is built from the shifted settings.
    const CliRun cli = glintctl({QStringLiteral("outdoor"), QStringLiteral("--print"), QStringLiteral("--address"),
                              QString::number(c.address), QStringLiteral("--com"), QString::number(c.com),
                              QStringLiteral("--row-order"), QString::number(c.rowOrder)});
    if (c.valid) {
        EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        EXPECT_EQ(cli.out.trimmed().toLatin1(), outdoor::buildPacket(s).toHex(' '));
    } else {
        EXPECT_EQ(cli.exitCode, 2) << cli.out.toStdString();
        EXPECT_TRUE(cli.err.contains(v.message)) << cli.err.toStdString();
    }

    // The dialog's lists hold exactly the valid choices.
    QTemporaryDir dir;
    {
        // The dialog gets a settings path in the temporary directory, so the test does not touch a
        // real one. The inner scope destroys the dialog before the directory.
        outdoor::COutdoorDlg dlg(link, dir.filePath(QStringLiteral("outdoor.ini")));
        const auto* address = qobject_cast<QComboBox*>(dlg.control(outdoor::COutdoorDlg::IdAddress));
        const auto* port = qobject_cast<QComboBox*>(dlg.control(outdoor::COutdoorDlg::IdPort));
        const auto* rowOrder = qobject_cast<QComboBox*>(dlg.control(outdoor::COutdoorDlg::IdRowOrder));
        ASSERT_TRUE(address && port && rowOrder);
        // A list index is the value less one for address and port, and the value itself for the
        // row order. Address 65 needs index 64, so it is ruled out only if the list has no more
        // than 64 entries. No download is run here; the sizes of the lists are the check.
        const bool fits = c.address - 1 < address->count() && c.address >= 1 && c.com - 1 < port->count() && c.com >= 1
            && c.rowOrder < rowOrder->count() && c.rowOrder >= 0;
        EXPECT_EQ(fits, c.valid);
    }
}

// The two valid rows are the upper and lower ends of all three ranges at once. Each invalid row
// puts a single value out of range, so a failure points to the limit that is wrong.
INSTANTIATE_TEST_SUITE_P(Cases, OutdoorLimits,
                         ::testing::Values(OutdoorCase{"address_64", 64, 16, 4, true}, OutdoorCase{"address_1", 1, 1, 0, true},
                                           OutdoorCase{"address_65", 65, 1, 0, false},
                                           OutdoorCase{"address_0", 0, 1, 0, false},
                                           OutdoorCase{"com_17", 3, 17, 0, false},
                                           OutdoorCase{"row_order_5", 3, 1, 5, false}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
