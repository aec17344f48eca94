/*
 * Drives the editor for the screen table through its own controls and checks the table in memory,
 * the labels on show and the settings file. Opening replaces the table with the file's contents
 * and selects the first entry; from then on each control writes into the selected entry at once,
 * and the file changes when the return button is used. Many edits set off others: a new model,
 * colour or program mode can shrink the size, change the rate and rewrite the name's ending. The
 * expected numbers therefore depend on the order of the steps within a test.
 */
#include "SettingsDlgFixture.h"

#include "link/PortMap.h"
#include "screens/ui/ScreenEditRules.h"

#include <QFile>
#include <QImage>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

// Each field is given a value other than the default of the second entry, so that a control left
// unfilled, or filled from the wrong entry, shows up.
TEST_F(SettingsDlgTest, OpeningLoadsTheFileAndShowsTheFirstEntry)
{
    ScreenConfig a = screen(1, 256, 32, 1, QStringLiteral("门口II"));
    a.comPort = 3;
    a.baudRate = 19200;
    a.serialInterface = 1;
    writeSettings({a, screen(0, 128, 16)});
    // Three surplus screens in the caller's table: if opening added to the table instead of
    // replacing it, the size check below would find five.
    table_.addScreen(); // the caller's stale contents are replaced
    table_.addScreen();
    table_.addScreen();
    open();
    ASSERT_EQ(table_.size(), 2);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(itemText(0), QStringLiteral("1-门口II"));
    EXPECT_EQ(itemText(1), QStringLiteral("2-显示屏I"));
    EXPECT_EQ(dlg_->selectedEntry(), 0);
    EXPECT_EQ(combo(Dlg::IdModel)->currentIndex(), 1);
    EXPECT_EQ(combo(Dlg::IdPort)->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(combo(Dlg::IdRate)->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(combo(Dlg::IdInterface)->currentText(), QStringLiteral("RS485"));
    EXPECT_EQ(combo(Dlg::IdColor)->currentIndex(), 1);
    EXPECT_EQ(ctl<QLabel>(Dlg::IdWidthValue)->text(), QStringLiteral("256"));
    EXPECT_EQ(ctl<QLabel>(Dlg::IdHeightValue)->text(), QStringLiteral("32"));
    EXPECT_FALSE(combo(Dlg::IdStartMode)->isEnabled());
    EXPECT_FALSE(combo(Dlg::IdAddress)->isEnabled());
    EXPECT_EQ(combo(Dlg::IdRate)->count(), 3);
    // The expected entry is the one written, with both addresses set to 0, since addresses follow
    // from the position in the file. Comparing the whole record catches a control that writes back
    // while it is being filled.
    EXPECT_EQ(table_.at(0), [&] {
        ScreenConfig e = a;
        e.address = 0;
        e.currentAddress = 0;
        return e;
    }()) << "showing an entry that fits its model changes nothing";
}

// A missing file is reported but does not stop the dialog, which starts with an empty table. This
// is how a first settings file comes about.
TEST_F(SettingsDlgTest, MissingFileIsReportedAndAddBuildsATable)
{
    open();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.front(), QStringLiteral("启动加载参数设置文件错误!"));
    EXPECT_TRUE(table_.empty());
    EXPECT_EQ(itemCount(), 0);
    // Deleting from an empty table has to do nothing. The add that follows must still give a table
    // of exactly one entry.
    click(Dlg::IdDelete);
    click(Dlg::IdAdd);
    ASSERT_EQ(table_.size(), 1);
    EXPECT_EQ(itemText(0), QStringLiteral("1-显示屏I"));
    click(Dlg::IdReturn);
    const auto back = SettingsFile::load(settingsPath());
    ASSERT_EQ(back.outcome, SettingsFile::LoadOutcome::Loaded);
    EXPECT_EQ(back.table.size(), 1);
}

// Starts one short of the limit, so the first add is accepted and the second is ignored. The last
// entry has address 127 and is labelled 128.
TEST_F(SettingsDlgTest, AddStopsAt128)
{
    writeSettings(std::vector<ScreenConfig>(127, screen(0, 128, 16)));
    open();
    click(Dlg::IdAdd);
    ASSERT_EQ(table_.size(), 128);
    EXPECT_EQ(table_.at(127).address, 127);
    EXPECT_EQ(itemText(127), QStringLiteral("128-显示屏I"));
    click(Dlg::IdAdd);
    EXPECT_EQ(table_.size(), 128);
    EXPECT_EQ(itemCount(), 128);
}

// A new screen copies what the port, interface and rate lists show, but not the name, size, model
// or colour. Index 4 stands for COM5 and index 2 for 57600. The name typed beforehand belongs to
// the first entry and has to stay there.
TEST_F(SettingsDlgTest, AddedScreenTakesPortInterfaceAndRateFromTheLists)
{
    writeSettings({screen(0, 128, 16)});
    open();
    combo(Dlg::IdPort)->setCurrentIndex(4);
    combo(Dlg::IdInterface)->setCurrentIndex(1);
    combo(Dlg::IdRate)->setCurrentIndex(2);
    ctl<QLineEdit>(Dlg::IdName)->setText(QStringLiteral("旧名"));
    click(Dlg::IdAdd);
    ASSERT_EQ(table_.size(), 2);
    const ScreenConfig& e = table_.at(1);
    EXPECT_EQ(e.address, 1);
    EXPECT_EQ(e.comPort, 5);
    EXPECT_EQ(e.serialInterface, 1);
    EXPECT_EQ(e.baudRate, 57600);
    EXPECT_EQ(e.name, QStringLiteral("显示屏I"));
    EXPECT_EQ(e.width, 128);
    EXPECT_EQ(e.height, 16);
    EXPECT_EQ(dlg_->selectedEntry(), 1);
    EXPECT_EQ(ctl<QLineEdit>(Dlg::IdName)->text(), QStringLiteral("显示屏I"));
    EXPECT_EQ(itemText(1), QStringLiteral("2-显示屏I"));
    EXPECT_EQ(combo(Dlg::IdModel)->currentIndex(), 0);
    EXPECT_EQ(combo(Dlg::IdColor)->currentIndex(), 0);
    EXPECT_EQ(table_.at(0).name, QStringLiteral("旧名")) << "the first entry keeps its edit";
}

// The table may be empty when no file was found, but deleting cannot make it so: the last
// remaining entry stays.
TEST_F(SettingsDlgTest, DeleteNeverRemovesTheOnlyEntry)
{
    writeSettings({screen(0, 128, 16)});
    open();
    click(Dlg::IdDelete);
    EXPECT_EQ(table_.size(), 1);
    EXPECT_EQ(itemCount(), 1);
}

// Deleting takes the entry at the end, not the selected one. Addresses follow positions, so
// removing from the end leaves the numbers of the other screens as they were.
TEST_F(SettingsDlgTest, DeleteRemovesTheLastEntryWhicheverIsSelected)
{
    writeSettings({screen(0, 128, 16, 0, QStringLiteral("一号I")), screen(1, 128, 16, 0, QStringLiteral("二号II")),
                   screen(2, 128, 16, 0, QStringLiteral("三号III"))});
    open();
    select(0);
    click(Dlg::IdDelete);
    ASSERT_EQ(table_.size(), 2);
    EXPECT_EQ(table_.at(0).name, QStringLiteral("一号I"));
    EXPECT_EQ(table_.at(1).name, QStringLiteral("二号II"));
    EXPECT_EQ(itemText(1), QStringLiteral("2-二号II"));
    EXPECT_EQ(dlg_->selectedEntry(), 0);

    // Now the selected entry is also the last. Its removal leaves the selection pointing past the
    // end, so the dialog has to move to entry 0 and show its fields again.
    select(1);
    click(Dlg::IdDelete);
    ASSERT_EQ(table_.size(), 1);
    EXPECT_EQ(dlg_->selectedEntry(), 0) << "the removed entry was shown: the remaining one is";
    EXPECT_EQ(ctl<QLineEdit>(Dlg::IdName)->text(), QStringLiteral("一号I"));
}

// A screen before the model is changed, and the size it must have afterwards. Models are
// zero-based: 0 to 2 are KV1200-1 to KV1200-3 and 3 is the KV1300-I.
struct ModelSwitch {
    const char* what;
    int fromModel, width, height, color, toModel;
    int expectWidth, expectHeight;
};

class ModelSwitchTest : public SettingsDlgTest, public ::testing::WithParamInterface<ModelSwitch> {};

// The size is kept in three places, the entry, the labels and the spin boxes, and a model change
// must bring all of them to the same value.
TEST_P(ModelSwitchTest, SizeFollowsTheNewModel)
{
    const ModelSwitch c = GetParam();
    writeSettings({screen(c.fromModel, c.width, c.height, c.color)});
    open();
    combo(Dlg::IdModel)->setCurrentIndex(c.toModel);
    const ScreenConfig& e = table_.at(0);
    EXPECT_EQ(e.model, c.toModel);
    EXPECT_EQ(e.width, c.expectWidth);
    EXPECT_EQ(e.height, c.expectHeight);
    EXPECT_EQ(ctl<QLabel>(Dlg::IdWidthValue)->text().toInt(), c.expectWidth);
    EXPECT_EQ(ctl<QLabel>(Dlg::IdHeightValue)->text().toInt(), c.expectHeight);
    EXPECT_EQ(spin(Dlg::IdWidthSpin)->value(), c.expectWidth);
    EXPECT_EQ(spin(Dlg::IdHeightSpin)->value(), c.expectHeight);
}

// For the KV1300-I the height is limited to 64 first and the width follows from the dot limit:
// 24576 / 64 = 384 in mono, 12288 / 64 = 192 in bicolour. The KV1200 cases have fixed bounds
// instead, such as 512x16 for mono on model 0. 1536x16 is exactly 24576 dots and valid on the
// KV1300-I, but model 2 stops at a width of 1024.
INSTANTIATE_TEST_SUITE_P(
    Models, ModelSwitchTest,
    ::testing::Values(ModelSwitch{"mono 1024x128 to KV1300-I", 2, 1024, 128, 0, 3, 384, 64},
                      ModelSwitch{"bicolour 1024x128 to KV1300-I", 2, 1024, 128, 1, 3, 192, 64},
                      ModelSwitch{"mono 1024x128 to KV1200-1", 2, 1024, 128, 0, 0, 512, 16},
                      ModelSwitch{"bicolour 1024x128 to KV1200-1", 2, 1024, 128, 1, 0, 256, 16},
                      ModelSwitch{"1024x128 to KV1200-2", 2, 1024, 128, 0, 1, 1024, 32},
                      ModelSwitch{"KV1300-I 1536x16 to KV1200-3", 3, 1536, 16, 0, 2, 1024, 16},
                      ModelSwitch{"small screen keeps its size", 0, 256, 16, 0, 3, 256, 16}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The rate list has a fourth entry, 115200, on the KV1300 model. When the list shrinks to three, a
// stored 115200 has no place in it and becomes 57600. Going back to model 3 brings the fourth
// entry back but not the old rate.
TEST_F(SettingsDlgTest, Kv1300RateBecomes57600OnAKv1200Model)
{
    ScreenConfig e = screen(3, 256, 32);
    e.baudRate = 115200;
    writeSettings({e});
    open();
    ASSERT_EQ(combo(Dlg::IdRate)->count(), 4);
    EXPECT_EQ(combo(Dlg::IdRate)->currentText(), QStringLiteral("115200"));
    EXPECT_TRUE(combo(Dlg::IdStartMode)->isEnabled());
    combo(Dlg::IdModel)->setCurrentIndex(2);
    EXPECT_EQ(table_.at(0).baudRate, 57600);
    EXPECT_EQ(combo(Dlg::IdRate)->count(), 3);
    EXPECT_EQ(combo(Dlg::IdRate)->currentText(), QStringLiteral("57600"));
    EXPECT_FALSE(combo(Dlg::IdStartMode)->isEnabled());
    EXPECT_FALSE(ctl<QPushButton>(Dlg::IdHelp)->isEnabled());
    combo(Dlg::IdModel)->setCurrentIndex(3);
    EXPECT_EQ(combo(Dlg::IdRate)->count(), 4);
    EXPECT_EQ(table_.at(0).baudRate, 57600);
}

// Typing a name leaves it as typed; the numeral is added or exchanged when the model changes. The
// entry, the list line and the name field must agree afterwards.
TEST_F(SettingsDlgTest, NameNumeralFollowsTheModel)
{
    writeSettings({screen(1, 128, 16), screen(2, 128, 16, 0, QStringLiteral("显示屏III"))});
    open();
    ctl<QLineEdit>(Dlg::IdName)->setText(QStringLiteral("ABC"));
    EXPECT_EQ(table_.at(0).name, QStringLiteral("ABC"));
    EXPECT_EQ(itemText(0), QStringLiteral("1-ABC"));
    combo(Dlg::IdModel)->setCurrentIndex(2);
    EXPECT_EQ(table_.at(0).name, QStringLiteral("ABCIII"));
    EXPECT_EQ(itemText(0), QStringLiteral("1-ABCIII"));
    EXPECT_EQ(ctl<QLineEdit>(Dlg::IdName)->text(), QStringLiteral("ABCIII"));

    select(1);
    combo(Dlg::IdModel)->setCurrentIndex(0);
    EXPECT_EQ(table_.at(1).name, QStringLiteral("显示屏I"));
    EXPECT_EQ(itemText(1), QStringLiteral("2-显示屏I"));
}

TEST(ScreenEditRules, NameNumerals)
{
    struct Case {
        const char* name;
        int model;
        const char* expect;
    };
    const Case cases[] = {
        {"显示屏II", 3, "显示屏IV"}, {"显示屏IV", 0, "显示屏I"},  {"显示屏I", 1, "显示屏II"},
        {"ABCIII", 0, "ABCI"},       {"ABC", 2, "ABCIII"},        {"", 3, "IV"},
        {"I", 1, "II"},              {"XIV", 2, "XIII"},          {"门口", 0, "门口I"},
        // "蒊" is GBK 0xC9 0x49: its second byte is an 'I' that must not be cut.
        {"蒊", 1, "蒊II"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenEditRules::nameWithNumeral(QString::fromUtf8(c.name), c.model), QString::fromUtf8(c.expect))
            << c.name << " → model " << c.model;
}

// A height of 8 is replaced when the entry is shown, and the outcome is the greatest height of the
// model, from 16 on model 0 to 128 on model 2.
TEST_F(SettingsDlgTest, ShowingReplacesSmallHeightsThenTheModelLimitsThem)
{
    struct Case {
        int model;
        int height;
    };
    const Case cases[] = {{0, 16}, {1, 32}, {2, 128}, {3, 64}};
    std::vector<ScreenConfig> entries;
    for (const Case& c : cases)
        entries.push_back(screen(c.model, 128, 8));
    writeSettings(entries);
    open();
    // The correction happens on showing, so each entry has to be selected before its height can be
    // checked; one never looked at would still hold 8.
    for (int i = 0; i < 4; ++i) {
        select(i);
        EXPECT_EQ(table_.at(i).height, cases[i].height) << "model " << cases[i].model;
        EXPECT_EQ(ctl<QLabel>(Dlg::IdHeightValue)->text().toInt(), cases[i].height);
    }
    EXPECT_EQ(table_.at(3).width, 128) << "128 x 64 fits the KV1300-I";
}

// Each step starts from the size the previous one left, so the steps cannot be reordered. Width
// and height move in steps of 16, and the side being changed is the one that gives way when the
// product exceeds the limit.
TEST_F(SettingsDlgTest, Kv1300SpinsKeepTheDotLimit)
{
    writeSettings({screen(3, 384, 64, 0)});
    open();
    ASSERT_EQ(table_.at(0).width, 384);
    spin(Dlg::IdWidthSpin)->stepBy(1); // 400 x 64 = 25600 > 24576
    EXPECT_EQ(table_.at(0).width, 384) << "largest multiple of 16 not above 24576 / 64";
    spin(Dlg::IdHeightSpin)->stepBy(-1); // 48
    EXPECT_EQ(table_.at(0).height, 48);
    // Eight steps of 16 take the width from 384 to 512, which is allowed because the height was
    // lowered to 48 first. At 64 rows the width would have stayed at 384.
    spin(Dlg::IdWidthSpin)->stepBy(8); // 512 x 48 = 24576
    EXPECT_EQ(table_.at(0).width, 512);
    // 512x64 would be 32768 dots, so the step up is taken back to 48.
    spin(Dlg::IdHeightSpin)->stepBy(1); // 64 → 24576 / 512 = 48
    EXPECT_EQ(table_.at(0).height, 48);
    EXPECT_EQ(ctl<QLabel>(Dlg::IdHeightValue)->text(), QStringLiteral("48"));

    // Bicolour halves the limit: the height rule runs on the colour change.
    combo(Dlg::IdColor)->setCurrentIndex(1);
    EXPECT_EQ(table_.at(0).colorMode, 1);
    EXPECT_EQ(table_.at(0).height, 16) << "12288 / 512 = 24 → 16";

    // A product that leaves no multiple of 16 shows the nearest bound, 8.
    spin(Dlg::IdWidthSpin)->setValue(1536);
    // The width is set on both sides of this line for a reason. With 16 rows, 1536 columns are
    // 24576 dots, twice the bicolour limit, so the first attempt cannot hold. With 8 rows the
    // product is exactly 12288 and the second attempt is accepted.
    spin(Dlg::IdHeightSpin)->setValue(8);
    spin(Dlg::IdWidthSpin)->setValue(1536);
    EXPECT_EQ(table_.at(0).width, 1536);
    spin(Dlg::IdHeightSpin)->stepBy(1);
    EXPECT_EQ(table_.at(0).height, 8);
    EXPECT_LE(table_.at(0).width * table_.at(0).height, 12288);
}

// 256x64 is 16384 dots and fits the mono limit, so the drop to 32 rows comes from the program mode
// alone.
TEST_F(SettingsDlgTest, ExternalButtonLimitsKv1300HeightTo32)
{
    writeSettings({screen(3, 256, 64), screen(2, 256, 64)});
    open();
    combo(Dlg::IdProgramMode)->setCurrentIndex(1);
    EXPECT_EQ(table_.at(0).programMode, 1);
    EXPECT_EQ(table_.at(0).height, 32);
}

// The colour change has to lower the spin box's maximum as well as the stored width, or the next
// step up would go past 256 again.
TEST_F(SettingsDlgTest, Kv1200OneBicolourWidthIsLimitedWhenTheColourChanges)
{
    writeSettings({screen(0, 512, 16, 0)});
    open();
    combo(Dlg::IdColor)->setCurrentIndex(1);
    EXPECT_EQ(table_.at(0).width, 256);
    EXPECT_EQ(spin(Dlg::IdWidthSpin)->maximum(), 256);
}

// Model 3 is used because its rate list reaches index 3. Port numbers are the index plus one, so
// index 9 is COM10.
TEST_F(SettingsDlgTest, ListsWriteTheirFieldsAtOnce)
{
    writeSettings({screen(3, 128, 16)});
    open();
    combo(Dlg::IdPort)->setCurrentIndex(9);
    combo(Dlg::IdRate)->setCurrentIndex(3);
    combo(Dlg::IdInterface)->setCurrentIndex(1);
    combo(Dlg::IdStartMode)->setCurrentIndex(0);
    combo(Dlg::IdOeLevel)->setCurrentIndex(1);
    const ScreenConfig& e = table_.at(0);
    EXPECT_EQ(e.comPort, 10);
    EXPECT_EQ(e.baudRate, 115200);
    EXPECT_EQ(e.serialInterface, 1);
    EXPECT_EQ(e.startMode, 0);
    EXPECT_EQ(e.oeLevel, 1);
}

TEST_F(SettingsDlgTest, ReturnSavesAndCloseDoesNot)
{
    writeSettings({screen(0, 128, 16)});
    open();
    ctl<QLineEdit>(Dlg::IdName)->setText(QStringLiteral("改名"));
    // Closing without the return button leaves the edited table in memory and the file as it was.
    // The caller's table and the file differ until the next opening loads the file again.
    dlg_->reject();
    EXPECT_EQ(table_.at(0).name, QStringLiteral("改名")) << "the edit stays in memory";
    EXPECT_EQ(SettingsFile::load(settingsPath()).table.at(0).name, QStringLiteral("显示屏I"));

    open();
    EXPECT_EQ(table_.at(0).name, QStringLiteral("显示屏I")) << "reopening reloads the file";
    ctl<QLineEdit>(Dlg::IdName)->setText(QStringLiteral("改名"));
    click(Dlg::IdReturn);
    EXPECT_EQ(dlg_->result(), QDialog::Accepted);
    EXPECT_EQ(SettingsFile::load(settingsPath()).table.at(0).name, QStringLiteral("改名"));
}

TEST_F(SettingsDlgTest, SaveFailureIsReportedAndTheDialogCloses)
{
    writeSettings({screen(0, 128, 16)});
    open();
    // Moving the program directory after opening must not redirect the save, because the dialog
    // keeps the path it opened with.
    setProgramDirectoryOverride(dir_.filePath(QStringLiteral("missing/dir")));
    // The path was fixed at opening; make it unwritable by replacing the file by a directory.
    QFile::remove(settingsPath());
    // A directory under the settings file's name cannot be opened for writing, whatever rights the
    // test runs with, which makes the failure certain where changed file permissions might not.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromLatin1(SettingsFile::kFileName)));
    click(Dlg::IdReturn);
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_TRUE(messages_.back().startsWith(QStringLiteral("保存设置错误！")));
    // The text after the heading may come from a lower layer that has its own heading, so the
    // count makes sure that it does not appear twice.
    EXPECT_EQ(messages_.back().count(QStringLiteral("保存设置错误！")), 1) << "said once";
    // A failed save does not keep the dialog open; the result is the same as after a successful
    // one.
    EXPECT_EQ(dlg_->result(), QDialog::Accepted);
}

TEST_F(SettingsDlgTest, PortDeviceIsStoredInTheUserConfiguration)
{
    writeSettings({screen(0, 128, 16)});
    open();
    QComboBox* dev = combo(Dlg::IdPortDevice);
    const int virt = dev->findData(PortMap::virtualDevice());
    ASSERT_GE(virt, 0);
    dev->setCurrentIndex(virt);
    // Qt emits activated when a user picks an item, not when the index is set from code, so the
    // signal is sent by hand to stand in for that choice.
    Q_EMIT dev->activated(virt);
    // The device goes to the port of the selected entry, COM1 here, and COM2 keeps its default.
    EXPECT_TRUE(PortMap::load().isVirtual(1));
    EXPECT_FALSE(PortMap::load().isOverridden(2));
    // The settings file does not change.
    const QByteArray before = [&] {
        QFile f(settingsPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Saving a table that nobody edited has to reproduce the file byte for byte, which also shows
    // that the device choice did not find its way into it.
    click(Dlg::IdReturn);
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    // Opening again reads the device from the stored configuration, and changing the port list
    // must show the device of the newly chosen port. Ports count from 1 and the device names from
    // 0, so COM2 is ttyS1.
    open();
    EXPECT_EQ(combo(Dlg::IdPortDevice)->currentData().toString(), PortMap::virtualDevice());
    combo(Dlg::IdPort)->setCurrentIndex(1);
    EXPECT_EQ(combo(Dlg::IdPortDevice)->currentIndex(), 0) << "COM2 uses its default device";
    EXPECT_TRUE(combo(Dlg::IdPortDevice)->currentText().contains(QStringLiteral("/dev/ttyS1")));
}

TEST_F(SettingsDlgTest, RangeTablePicture)
{
    // Widths in the table are rounded, so a product may miss the column's dot count by up to 16
    // columns of dots. For 24576 dots and 48 rows, the exact width is 512 and the check accepts
    // 496 to 528.
    const auto table = ScreenEditRules::kv1300RangeTable();
    ASSERT_EQ(table.size(), 4u);
    for (const auto& column : table)
        for (const auto& row : column.rows)
            EXPECT_LE(std::abs(row.width * row.height - column.dots), 16 * row.height)
                << column.title.toStdString() << " " << row.width << "x" << row.height;
    EXPECT_EQ(table[0].rows.front().width, 1536);
    EXPECT_EQ(table[3].rows.back().width, 128);
    const auto jumpers = ScreenEditRules::kv1300RateJumpers();
    ASSERT_EQ(jumpers.size(), 4u);
    EXPECT_EQ(jumpers[2].rate, 115200);
    const QImage img = CRangeTableDlg::renderTable();
    ASSERT_FALSE(img.isNull());
    // Something is drawn: the picture is not a blank page.
    int dark = 0;
    // Counts pixels with a grey value under 100. Fonts differ between machines, so the test asks
    // for more than 500 dark pixels instead of comparing with a stored picture.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
}

// Each list writes its choice into the selected entry and leaves the others alone.
TEST_F(SettingsDlgTest, ListChoicesGoIntoTheSelectedEntryOnly)
{
    // The member pointer names the field a list should write, which lets one loop read it back for
    // all the cases.
    struct Case {
        int id;
        int index;
        int32_t ScreenConfig::*field;
        int32_t expected;
    };
    // The index is not always the stored value: port index 6 means COM7 and rate index 1 means
    // 19200, while the remaining lists store the index itself.
    const Case cases[] = {
        {Dlg::IdPort, 6, &ScreenConfig::comPort, 7},
        {Dlg::IdRate, 1, &ScreenConfig::baudRate, 19200},
        {Dlg::IdInterface, 1, &ScreenConfig::serialInterface, 1},
        {Dlg::IdStartMode, 0, &ScreenConfig::startMode, 0},
        {Dlg::IdOeLevel, 1, &ScreenConfig::oeLevel, 1},
        {Dlg::IdCurrentAddress, 5, &ScreenConfig::currentAddress, 5},
    };
    writeSettings({screen(0, 128, 16), screen(0, 64, 16)});
    open();
    select(1);
    // A copy, not a reference, taken before the first change. With entry 1 selected, a control
    // that wrote to entry 0 would make the comparison fail in the case that caused it.
    const ScreenConfig first = table_.at(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // If the field already held the expected value, a list that wrote nothing would pass
        // unnoticed.
        ASSERT_NE(table_.at(1).*c.field, c.expected) << "the case must change something";
        combo(c.id)->setCurrentIndex(c.index);
        EXPECT_EQ(table_.at(1).*c.field, c.expected);
        EXPECT_EQ(table_.at(0), first);
    }
}
