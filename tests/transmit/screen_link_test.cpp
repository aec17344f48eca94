// A screen of the table as the link reaches it and as its card's parameter block holds it.
#include "transmit/ScreenLink.h"
#include "transmit/SendRefusal.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

// Every field a value of its own, so a swapped pair shows.
ScreenConfig distinctEntry()
{
    ScreenConfig s;
    s.model = 1;
    s.address = 5;
    s.width = 320;
    s.height = 48;
    s.rowOrder = 3;
    s.colorMode = 2;
    s.commMethod = 0;
    s.ipAddress = {10, 1, 2, 3};
    s.netPort = 4001;
    s.comPort = 7;
    s.serialInterface = 1;
    s.baudRate = 19200;
    s.startMode = 4;
    s.oeLevel = 6;
    s.programMode = 8;
    return s;
}

TEST(ScreenLink, TargetCarriesAddressFramingAndLine)
{
    ScreenConfig s = distinctEntry();
    // Its colour 2 is no card's: the target carries the refusal of its commands.
    const TargetRefusal refused = entryRefusal(s, 5);
    ASSERT_TRUE(refused);
    EXPECT_EQ(linkTargetOf(s), (LinkTarget{5, 1, {7, 19200, true, QString()}, refused}));
    s.serialInterface = 0;
    s.commMethod = 1;
    EXPECT_EQ(linkTargetOf(s), (LinkTarget{5, 1, {7, 19200, false, QStringLiteral("rfc2217://10.1.2.3:4001")}, refused}));
}

TEST(ScreenLink, TargetsFollowTheTableInAddressOrder)
{
    ScreenTable t;
    t.addScreen(2, 0, 9600);
    t.addScreen(3, 1, 57600);
    t.at(1).model = 3;
    t.addScreen(4, 0, 19200);
    t.at(2).width = 100000;
    const LinkTargets targets = linkTargetsOf(t);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], (LinkTarget{0, 0, {2, 9600, false, QString()}, {}}));
    EXPECT_EQ(targets[1], (LinkTarget{1, 3, {3, 57600, true, QString()}, {}}));
    // The refused entry's texts name it where it stands in the table, as the send does.
    EXPECT_EQ(targets[2].line, (LineSettings{4, 19200, false, QString()}));
    EXPECT_TRUE(targets[2].refusal.status.startsWith(QStringLiteral("状态: 3号显示屏的参数有误，未发送（横向点数为100000")))
        << targets[2].refusal.status.toStdString();
    EXPECT_TRUE(targets[2].refusal.detail.startsWith(QStringLiteral("第3项"))) << targets[2].refusal.detail.toStdString();
}

TEST(ScreenLink, CardParametersAreTheEntrysFields)
{
    const CardParameters p = cardParametersOf(distinctEntry());
    EXPECT_EQ(p, (CardParameters{5, 1, 320, 48, 2, 3, 19200, 4, 6, 8}));
}

} // namespace
