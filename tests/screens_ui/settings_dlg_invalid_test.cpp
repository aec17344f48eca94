// Entries the rules refuse and files damaged part way: the editor shows what it has, marks
// what it cannot use, and writes nothing the operator did not change or agree to.
#include "SettingsDlgFixture.h"

#include "screens/ScreenRules.h"

#include <QFile>
#include <QIcon>

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

namespace {

// A file that cannot be opened reads as empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(SettingsDlgTest, AnInvalidEntryIsMarkedAndKeptUntilEdited)
{
    ScreenConfig wide = screen(1, 128, 32);
    wide.width = 100000;
    ScreenConfig unknown = screen(1, 128, 32);
    unknown.model = 9;
    writeSettings({screen(0, 128, 16), wide, unknown});
    const QByteArray before = fileBytes(settingsPath());
    open();
    ASSERT_EQ(itemCount(), 3);
    // Reads the item anew at each call, so it also serves after the edits below.
    auto tip = [this](int entry) { return item(entry, Qt::ToolTipRole).toString(); };
    EXPECT_TRUE(tip(0).isEmpty());
    EXPECT_TRUE(tip(1).contains(QStringLiteral("横向点数为100000"))) << tip(1).toStdString();
    EXPECT_FALSE(item(1, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(item(0, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(tip(2).contains(QStringLiteral("控制器型号为9")));

    // Copies, not references: a reference would follow any change the editor made, and the
    // comparisons below could then never fail.
    const ScreenConfig storedWide = table_.at(1);
    const ScreenConfig storedUnknown = table_.at(2);
    select(1);
    EXPECT_EQ(table_.at(1), storedWide) << "showing changes nothing";
    EXPECT_EQ(ctl<QLabel>(Dlg::IdWidthValue)->text(), QStringLiteral("100000")) << "the stored width is shown";
    select(2);
    EXPECT_EQ(table_.at(2), storedUnknown);
    EXPECT_EQ(combo(Dlg::IdModel)->currentIndex(), -1) << "no model is shown for model 9";
    select(0);
    // Return saves the table. Entries that were merely looked at must come out byte for byte as
    // they went in, values outside the rules included.
    click(Dlg::IdReturn);
    EXPECT_EQ(fileBytes(settingsPath()), before) << "saved unchanged";

    // An edit that brings the values into the rules clears the mark.
    open();
    select(1);
    // One step counts as an edit even though the stored 100000 lies far outside the box's range,
    // and it leaves a width the box allows.
    spin(Dlg::IdWidthSpin)->stepBy(-1);
    EXPECT_LE(table_.at(1).width, 1024);
    EXPECT_TRUE(tip(1).isEmpty()) << tip(1).toStdString();
    select(2);
    combo(Dlg::IdModel)->setCurrentIndex(1);
    EXPECT_EQ(table_.at(2).model, 1);
    EXPECT_TRUE(tip(2).isEmpty());
}

TEST_F(SettingsDlgTest, ReturnAsksBeforeSavingATableCutByDamage)
{
    writeSettings({screen(0, 128, 16), screen(1, 128, 32), screen(2, 128, 64)});
    const QByteArray whole = fileBytes(settingsPath());
    {
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Losing the last 8 bytes cuts into the third entry and leaves the first two readable.
        f.write(whole.left(whole.size() - 8));
    }
    const QByteArray cut = fileBytes(settingsPath());
    open();
    ASSERT_EQ(table_.size(), 2);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("第3项"))) << messages_[0].toStdString();

    answer_ = MessageAnswer::No;
    click(Dlg::IdReturn);
    // The first message was the warning at loading; the second asks whether to save the shortened
    // table.
    EXPECT_EQ(messages_.size(), 2);
    EXPECT_TRUE(messages_.back().contains(QStringLiteral("只读入了前 2 个显示屏"))) << messages_.back().toStdString();
    EXPECT_EQ(fileBytes(settingsPath()), cut) << "not saved without a yes";

    // The declined save left the cut file in place, so opening it again reads the same two
    // entries. A yes writes them as a complete file of two, and the third screen is no longer in
    // it.
    answer_ = MessageAnswer::Yes;
    open();
    click(Dlg::IdReturn);
    EXPECT_EQ(SettingsFile::load(settingsPath()).outcome, SettingsFile::LoadOutcome::Loaded);
    EXPECT_EQ(SettingsFile::load(settingsPath()).table.size(), 2);
}

// External-button program data cuts a KV1300-I height above 32 once, when it is chosen;
// the height can then be raised again, and the entry is one the rules accept.
TEST_F(SettingsDlgTest, ButtonProgramDataCutsTheHeightOnceOnly)
{
    writeSettings({screen(3, 320, 64)});
    open();
    combo(Dlg::IdProgramMode)->setCurrentIndex(1);
    ASSERT_EQ(table_.at(0).height, 32);
    // One step goes from 32 to 48, so the box moves by 16 rows here. The program mode is still on
    // and must not pull the height back.
    spin(Dlg::IdHeightSpin)->stepBy(1);
    EXPECT_EQ(table_.at(0).height, 48);
    EXPECT_EQ(table_.at(0).programMode, 1);
    EXPECT_FALSE(ScreenRules::entryProblem(table_.at(0)));
    click(Dlg::IdReturn);
    // Reading the file back shows that loading does not apply the cut again either.
    const auto back = SettingsFile::load(settingsPath());
    EXPECT_EQ(back.outcome, SettingsFile::LoadOutcome::Loaded);
    EXPECT_EQ(back.table.at(0).height, 48);
    EXPECT_TRUE(ScreenRules::tableProblems(back.table).isEmpty());
}
