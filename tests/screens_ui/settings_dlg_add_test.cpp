// "增加" and the size boxes take what the operator filled in.
#include "SettingsDlgFixture.h"

#include <QTest>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

// The new screen is the one the fields describe: model, colour, size, serial settings
// and controller options as shown, its own address and the model's name.
TEST_F(SettingsDlgTest, AddTakesTheFilledInFields)
{
    writeSettings({screen(0, 128, 16)});
    open();
    combo(Dlg::IdModel)->setCurrentIndex(2);
    combo(Dlg::IdColor)->setCurrentIndex(1);
    spin(Dlg::IdHeightSpin)->setValue(64);
    spin(Dlg::IdWidthSpin)->setValue(256);
    combo(Dlg::IdPort)->setCurrentIndex(2);
    combo(Dlg::IdRate)->setCurrentIndex(1);
    combo(Dlg::IdInterface)->setCurrentIndex(1);
    click(Dlg::IdAdd);
    ASSERT_EQ(table_.size(), 2);
    const ScreenConfig& e = table_.at(1);
    EXPECT_EQ(e.model, 2);
    EXPECT_EQ(e.colorMode, 1);
    EXPECT_EQ(e.width, 256);
    EXPECT_EQ(e.height, 64);
    EXPECT_EQ(e.comPort, 3);
    EXPECT_EQ(e.baudRate, 19200);
    EXPECT_EQ(e.serialInterface, 1);
    EXPECT_EQ(e.address, 1);
    EXPECT_EQ(e.currentAddress, 1);
    EXPECT_EQ(e.name, QStringLiteral("显示屏III"));
    EXPECT_EQ(itemText(1), QStringLiteral("2-显示屏III"));
    EXPECT_EQ(dlg_->selectedEntry(), 1);
    EXPECT_EQ(combo(Dlg::IdModel)->currentIndex(), 2) << "the new entry is shown";
    EXPECT_EQ(spin(Dlg::IdHeightSpin)->value(), 64);

    // KV1300-I options come along too.
    combo(Dlg::IdModel)->setCurrentIndex(3);
    combo(Dlg::IdRate)->setCurrentIndex(3);
    combo(Dlg::IdStartMode)->setCurrentIndex(0);
    combo(Dlg::IdOeLevel)->setCurrentIndex(1);
    combo(Dlg::IdProgramMode)->setCurrentIndex(1);
    click(Dlg::IdAdd);
    ASSERT_EQ(table_.size(), 3);
    const ScreenConfig& k = table_.at(2);
    EXPECT_EQ(k.model, 3);
    EXPECT_EQ(k.baudRate, 115200);
    EXPECT_EQ(k.startMode, 0);
    EXPECT_EQ(k.oeLevel, 1);
    EXPECT_EQ(k.programMode, 1);
    EXPECT_EQ(k.name, QStringLiteral("显示屏IV"));
}

// Without a settings file the fields show a new screen's defaults, and "增加" makes one.
TEST_F(SettingsDlgTest, AddOnAnEmptyTableTakesTheFieldsToo)
{
    open();
    ASSERT_TRUE(table_.empty());
    EXPECT_EQ(combo(Dlg::IdModel)->currentIndex(), 0);
    EXPECT_EQ(combo(Dlg::IdColor)->currentIndex(), 0);
    EXPECT_EQ(spin(Dlg::IdWidthSpin)->value(), 128);
    EXPECT_EQ(spin(Dlg::IdHeightSpin)->value(), 16);
    combo(Dlg::IdModel)->setCurrentIndex(1);
    spin(Dlg::IdHeightSpin)->setValue(32);
    click(Dlg::IdAdd);
    ASSERT_EQ(table_.size(), 1);
    EXPECT_EQ(table_.at(0).model, 1);
    EXPECT_EQ(table_.at(0).height, 32);
    EXPECT_EQ(table_.at(0).width, 128);
    EXPECT_EQ(table_.at(0).name, QStringLiteral("显示屏II"));
}

// A size typed over the selected number is taken when the box is left or Enter pressed.
TEST_F(SettingsDlgTest, TypedSizesAreTaken)
{
    writeSettings({screen(1, 16, 16)});
    open();
    dlg_->show();
    dlg_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
    QSpinBox* width = spin(Dlg::IdWidthSpin);
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("128"));
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(table_.at(0).width, 128);
    EXPECT_EQ(ctl<QLabel>(Dlg::IdWidthValue)->text(), QStringLiteral("128"));

    QSpinBox* height = spin(Dlg::IdHeightSpin);
    height->setFocus();
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("24"));
    width->setFocus(); // leaving the box takes what was typed
    QTest::qWait(0);
    EXPECT_EQ(table_.at(0).height, 24);

    // Beyond the model's range the box keeps to it.
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("2000"));
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_LE(table_.at(0).width, 1024);
}
