#pragma once
// The four-screen table of the tests of an entry the rules refuse, and the glintsim cards
// that stand for it: KV1200-1 128 × 16, KV1200-2 128 × 32 twice, KV1300-I 320 × 48 with
// external-button program data, all on COM1 at 9600. The tests spoil the second entry.
#include "screens/ScreenConfig.h"

#include <QStringList>

namespace glint::test {

inline ScreenTable fourScreens()
{
    ScreenTable t;
    for (int i = 0; i < 4; ++i)
        t.addScreen(1, 0, 9600);
    for (int i : {1, 2}) {
        t.at(i).model = 1;
        t.at(i).height = 32;
    }
    t.at(3).model = 3;
    t.at(3).width = 320;
    t.at(3).height = 48;
    t.at(3).programMode = 1;
    return t;
}

inline QStringList fourCards()
{
    return {QStringLiteral("1:0:128x16"), QStringLiteral("2:1:128x32"), QStringLiteral("3:1:128x32"), QStringLiteral("4:3:320x48")};
}

} // namespace glint::test
