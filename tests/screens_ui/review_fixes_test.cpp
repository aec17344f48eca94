#include "SettingsDlgFixture.h"

#include "screens/ui/ScreenEditRules.h"

using namespace glint;
using namespace glint::test;
using Dlg = CScreenSettingsDlg;

// A name already carrying its model's numeral must come back unchanged: showing an
// entry re-runs the numeral rule, so anything else makes a name drift on every click.
TEST(ScreenEditRules, NumeralRuleIsStableForShortNames)
{
    const char* names[] = {"", "I", "II", "III", "IV", "A", "AI", "AV", "门口", "ABC", "显示屏II"};
    for (const char* raw : names) {
        for (int model = 0; model < 4; ++model) {
            const QString once = ScreenEditRules::nameWithNumeral(QString::fromUtf8(raw), model);
            EXPECT_TRUE(once.endsWith(modelNumeral(model))) << raw << " → model " << model << ": " << once.toStdString();
            EXPECT_EQ(ScreenEditRules::nameWithNumeral(once, model), once)
                << "\"" << raw << "\" on model " << model << " first became " << once.toStdString();
        }
    }
}

TEST(ScreenEditRules, ShortNamesLoseTheirOldNumeral)
{
    struct Case {
        const char* name;
        int model;
        const char* expect;
    };
    const Case cases[] = {
        {"I", 1, "II"}, {"II", 0, "I"}, {"IV", 2, "III"}, {"AI", 3, "AIV"}, {"AV", 0, "AVI"}, {"", 0, "I"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenEditRules::nameWithNumeral(QString::fromUtf8(c.name), c.model), QString::fromUtf8(c.expect))
            << c.name << " → model " << c.model;
}

TEST_F(SettingsDlgTest, ClearedNameDoesNotDriftWhileBrowsing)
{
    writeSettings({screen(0, 128, 16), screen(1, 128, 16)});
    open();
    ctl<QLineEdit>(Dlg::IdName)->clear();
    EXPECT_EQ(table_.at(0).name, QString());
    // The first return to entry 0 turns the empty name into "I". Later rounds must leave it there
    // and not grow it to "II".
    for (int round = 0; round < 3; ++round) {
        select(1);
        select(0);
        EXPECT_EQ(table_.at(0).name, QStringLiteral("I")) << "round " << round;
        EXPECT_EQ(itemText(0), QStringLiteral("1-I"));
    }
}
