/*
 * Exercises the screen editing rules on plain ScreenConfig and ScreenTable objects, with no dialog
 * in between. Two helpers build entries and numbered tables, the tests change them in place
 * through ScreenEdit, and the results are read back from the same objects. Single-entry steps may
 * pull other fields along, while refused changes must leave everything as it was. Several tests
 * carry one entry or table through successive steps, so a step often relies on the state the step
 * before it left.
 */
#include "screens/ScreenEdit.h"
#include "screens/ScreenRules.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

// Model numbers count from 0: 0 is the KV1200-1, 1 the KV1200-2, 2 the KV1200-3 and 3 the
// KV1300-I. The name numeral is one higher, so model 2 is named 显示屏III.
ScreenConfig entry(int model, int width, int height, int colorMode = 0)
{
    ScreenConfig e;
    e.model = model;
    e.width = width;
    e.height = height;
    e.colorMode = colorMode;
    e.name = ScreenEdit::newScreenName(model);
    return e;
}

ScreenTable tableOf(std::initializer_list<ScreenConfig> entries)
{
    ScreenTable t;
    for (ScreenConfig e : entries) {
        // The size is read before the append, so it is the index the entry is about to take:
        // addresses run 0, 1, 2 in list order.
        e.address = t.size();
        e.currentAddress = e.address;
        t.append(e);
    }
    return t;
}

} // namespace

TEST(ScreenEdit, TheModelStepRenamesAndBringsSizeAndRateWithinTheModel)
{
    ScreenConfig e = entry(2, 1024, 128);
    ScreenEdit::setModel(e, 3);
    // 384 × 64 is 24576, exactly the dots a single-colour KV1300-I can hold, so the height limit
    // of 64 decides how much width is left.
    EXPECT_EQ(e.width, 384);
    EXPECT_EQ(e.height, 64);
    EXPECT_EQ(e.name, QStringLiteral("显示屏IV"));
    // Two colours halve the dots: 192 × 64 is 12288.
    e = entry(2, 1024, 128, 1);
    ScreenEdit::setModel(e, 3);
    EXPECT_EQ(e.width, 192);
    e = entry(3, 256, 32);
    // 115200 exists on the KV1300-I alone; going back to a KV1200 brings it down to 57600, the
    // highest rate those models take.
    e.baudRate = 115200;
    ScreenEdit::setModel(e, 2);
    EXPECT_EQ(e.baudRate, 57600);
    EXPECT_EQ(e.name, QStringLiteral("显示屏III"));
}

TEST(ScreenEdit, ShowingReplacesSizesTheSpinsCannotShow)
{
    ScreenConfig e = entry(1, 8, 8);
    e.address = 70;
    e.currentAddress = 3;
    ScreenEdit::show(e);
    EXPECT_EQ(e.width, 128);
    EXPECT_EQ(e.height, 32) << "128, then the KV1200-2 limit";
    EXPECT_EQ(e.currentAddress, 3) << "addresses from 64 on are not followed";
    e.address = 5;
    ScreenEdit::show(e);
    EXPECT_EQ(e.currentAddress, 5);
}

TEST(ScreenEdit, ButtonProgramDataCutsTheHeightOnceAndItCanBeRaised)
{
    ScreenConfig e = entry(3, 320, 64);
    // 320 × 64 is within the card's dots, so the cut to 32 comes from the mode switch and not from
    // a size limit.
    ScreenEdit::setProgramMode(e, 1);
    EXPECT_EQ(e.height, 32);
    ScreenEdit::setHeight(e, 48);
    EXPECT_EQ(e.height, 48);
    EXPECT_FALSE(ScreenRules::entryProblem(e));
    ScreenConfig other = entry(2, 128, 64);
    ScreenEdit::setProgramMode(other, 1);
    EXPECT_EQ(other.height, 64) << "only the KV1300-I";
}

TEST(ScreenEdit, AddTakesTheFilledInFieldsWithTheNextAddress)
{
    ScreenTable t = tableOf({entry(0, 128, 16)});
    ScreenConfig fields = entry(2, 256, 64, 1);
    fields.name = QStringLiteral("门口III");
    fields.comPort = 4;
    fields.baudRate = 19200;
    fields.serialInterface = 1;
    // The reserved value and the device name are set only to prove that they do not travel into
    // the new entry.
    fields.reserved = 99;
    fields.deviceName = QStringLiteral("旧");
    ASSERT_TRUE(ScreenEdit::addScreen(t, fields));
    const ScreenConfig& e = t.at(1);
    EXPECT_EQ(e.address, 1);
    EXPECT_EQ(e.currentAddress, 1);
    EXPECT_EQ(e.model, 2);
    EXPECT_EQ(e.width, 256);
    EXPECT_EQ(e.height, 64);
    EXPECT_EQ(e.colorMode, 1);
    EXPECT_EQ(e.comPort, 4);
    EXPECT_EQ(e.baudRate, 19200);
    EXPECT_EQ(e.serialInterface, 1);
    EXPECT_EQ(e.name, QStringLiteral("显示屏III")) << "a new screen's name";
    EXPECT_EQ(e.reserved, 0) << "what the fields do not show is a new screen's";
    EXPECT_TRUE(e.deviceName.isEmpty());
    // The table holds two entries here; filling it to the limit makes the last call the first one
    // with no room.
    while (t.size() < ScreenTable::kMaxScreens)
        ASSERT_TRUE(ScreenEdit::addScreen(t, fields));
    EXPECT_FALSE(ScreenEdit::addScreen(t, fields));
}

// The command line's changes: given values are taken as given or refused with the
// editor's text; the values not given follow the editor's rules.
TEST(ScreenEdit, ChangesFollowTheRulesAndGivenValuesAreNeverAltered)
{
    ScreenConfig e = entry(2, 1024, 128);
    ScreenEdit::Changes c;
    // Model 0 counts as a given value, so zero cannot stand for "not given".
    c.model = 0;
    ASSERT_TRUE(ScreenEdit::apply(e, c).ok);
    EXPECT_EQ(e.width, 512);
    EXPECT_EQ(e.height, 16);
    EXPECT_EQ(e.name, QStringLiteral("显示屏I"));

    // Taken after the model change, so the refusals below start from a 512 × 16 KV1200-1, which is
    // why the first text quotes 16..512.
    const ScreenConfig before = e;
    struct Refusal {
        const char* what;
        ScreenEdit::Changes changes;
        const char* text;
    };
    // Starts from an empty set of changes, so a case gives just the fields it names and the rest
    // stay not given.
    auto with = [](auto set) {
        ScreenEdit::Changes c;
        set(c);
        return c;
    };
    const Refusal refusals[] = {
        {"width over the model", with([](auto& c) { c.width = 1024; }), "横向点数为1024，超出KV1200-1的范围16..512"},
        {"model 7", with([](auto& c) { c.model = 7; }), "控制器型号为7"},
        {"KV1300-I product", with([](auto& c) { c.model = 3; c.width = 1536; c.height = 64; }), "超出KV1300-I单色屏的24576点"},
        {"115200 on a KV1200", with([](auto& c) { c.baudRate = 115200; }), "波特率为115200"},
        {"port 21", with([](auto& c) { c.comPort = 21; }), "串口号为21，超出范围1..20"},
        {"interface 2", with([](auto& c) { c.serialInterface = 2; }), "串行接口为2"},
        {"server port 0", with([](auto& c) { c.netPort = 0; }), "网络端口为0"},
        {"transport 2", with([](auto& c) { c.commMethod = 2; }), "通讯方式为2"},
    };
    for (const Refusal& r : refusals) {
        const Status s = ScreenEdit::apply(e, r.changes);
        EXPECT_FALSE(s.ok) << r.what;
        EXPECT_TRUE(s.message.contains(QString::fromUtf8(r.text))) << r.what << ": " << s.message.toStdString();
        // Comparing the whole entry also catches a change that was partly applied before its
        // refusal, and it lets the cases share one entry.
        EXPECT_EQ(e, before) << r.what << ": nothing changes";
    }

    ScreenEdit::Changes k;
    k.model = 3;
    k.name = QStringLiteral("门口");
    k.width = 384;
    k.height = 64;
    // This rate is valid only with the model given in the same set, so the values have to be
    // judged together and not against the KV1200-1 the entry still is.
    k.baudRate = 115200;
    k.programMode = 1;
    ASSERT_TRUE(ScreenEdit::apply(e, k).ok);
    EXPECT_EQ(e.name, QStringLiteral("门口")) << "a name given is not renumbered";
    EXPECT_EQ(e.height, 64) << "a height given is not cut by the program mode";
    EXPECT_EQ(e.programMode, 1);
    ScreenEdit::Changes m;
    // The mode is already 1, so it goes to 0 first; the next change is then a real switch and cuts
    // the height from 64 to 32.
    m.programMode = 0;
    ASSERT_TRUE(ScreenEdit::apply(e, m).ok);
    m.programMode = 1;
    ASSERT_TRUE(ScreenEdit::apply(e, m).ok);
    EXPECT_EQ(e.height, 32) << "switched without a height: the editor's cut";
}

TEST(ScreenEdit, RemoveAndMoveKeepAddressesAtTheirPositions)
{
    ScreenTable t = tableOf({entry(0, 128, 16), entry(1, 128, 32), entry(2, 128, 64)});
    // Models 0, 1, 2 become 0, 2, 1; the addresses stay 0, 1, 2 because they belong to the
    // positions and not to the screens.
    ASSERT_TRUE(ScreenEdit::move(t, 2, -1).ok);
    EXPECT_EQ(t.at(1).model, 2);
    EXPECT_EQ(t.at(2).model, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.at(i).address, i);
        EXPECT_EQ(t.at(i).currentAddress, i);
    }
    EXPECT_FALSE(ScreenEdit::move(t, 0, -1).ok);
    EXPECT_FALSE(ScreenEdit::move(t, 2, 1).ok);
    ASSERT_TRUE(ScreenEdit::remove(t, 0).ok);
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.at(0).model, 2);
    EXPECT_EQ(t.at(0).address, 0);
    EXPECT_EQ(t.at(1).address, 1);
    ASSERT_TRUE(ScreenEdit::remove(t, 1).ok);
    const Status last = ScreenEdit::remove(t, 0);
    EXPECT_FALSE(last.ok);
    EXPECT_EQ(last.message, QStringLiteral("只剩一个显示屏，不能删除"));
    // One entry is left, so index 5 is refused even though the set of changes is empty.
    EXPECT_FALSE(ScreenEdit::set(t, 5, ScreenEdit::Changes{}).ok);
}

TEST(ScreenEdit, ReplaceKeepsAnInvalidEntryAsStoredButTakesNoNewOne)
{
    ScreenConfig bad = entry(1, 100000, 32);
    ScreenTable t = tableOf({entry(0, 128, 16), bad});
    std::vector<ScreenConfig> same = t.entries();
    same[0].name = QStringLiteral("改");
    ASSERT_TRUE(ScreenEdit::replace(t, same).ok) << "the invalid entry came back unchanged";
    EXPECT_EQ(t.at(0).name, QStringLiteral("改"));
    EXPECT_EQ(t.at(1).width, 100000);

    std::vector<ScreenConfig> changed = t.entries();
    // The entry was already invalid, but it no longer equals the stored one, so it is judged like
    // a new entry. The text counts entries from 1.
    changed[1].width = 200000;
    Status s = ScreenEdit::replace(t, changed);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.startsWith(QStringLiteral("第2项：横向点数为200000"))) << s.message.toStdString();
    EXPECT_EQ(t.at(1).width, 100000) << "nothing changes";

    // The copy in second place still carries address 0. The text shows addresses one higher, hence
    // 1 where 2 is expected.
    std::vector<ScreenConfig> swapped = {t.at(0), t.at(0)};
    s = ScreenEdit::replace(t, swapped);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.message.contains(QStringLiteral("控制卡地址为1，应为它在表中的位置2"))) << s.message.toStdString();
}
