/*
 * Builds a screen table, matching virtual cards, a link and a program sender from one list of
 * screens. A test calls makeScreens first, fills page sets through newSet, and then sends; the
 * sender fetches the sets through a callback at that moment, so pages added until then are
 * included.
 */
#pragma once
#include "core/Clock.h"
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "screens/ScreenConfig.h"
#include "strip/StripPageSet.h"
#include "transmit/Sender.h"

#include <QImage>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace glint::test {

// Screens and their virtual cards on one line, and the sender that programs them.
class VirtualCardsFixture : public ::testing::Test {
protected:
    struct Screen {
        int model, width, height, colorMode;
    };

    void makeScreens(const std::vector<Screen>& screens)
    {
        std::vector<emu::CardSpec> specs;
        for (const Screen& s : screens) {
            table.addScreen(1, 0, 9600);
            ScreenConfig& c = table.at(table.size() - 1);
            c.model = s.model;
            c.width = s.width;
            c.height = s.height;
            c.colorMode = s.colorMode;
            emu::CardSpec card;
            // The address comes from the table entry, so card and screen agree on it.
            card.address = c.address;
            card.model = s.model;
            card.options.width = s.width;
            card.options.height = s.height;
            card.options.colorMode = s.colorMode;
            specs.push_back(card);
        }
        // Cards, link and sender are made in this order because each uses the one before.
        cards = std::make_unique<emu::VirtualCardSet>(clock, specs);
        link = std::make_unique<ControllerLink>(
            [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
        sender = std::make_unique<ProgramSender>(*link, [this](int screen) {
            std::vector<const StripPageSet*> v;
            for (auto& s : sets[screen])
                v.push_back(&s);
            return v;
        });
        sender->setScreens(table);
    }

    // The reference holds only until the next newSet for the same screen, since the vector may
    // then move its elements.
    StripPageSet& newSet(int screen)
    {
        const ScreenConfig& c = table.at(screen);
        StripPageSet set;
        set.model = c.model;
        set.width = c.width;
        set.height = c.height;
        set.tall = c.height != 16;
        set.colorMode = c.colorMode;
        sets[screen].push_back(set);
        return sets[screen].back();
    }

    void send(int screen)
    {
        // A failed ASSERT leaves only this function; the calling test is marked failed but runs
        // on.
        const SendOutcome out = sender->sendCurrent(screen);
        ASSERT_TRUE(out.ok) << out.status.toStdString();
    }

    static std::map<QRgb, int> colours(const QImage& img)
    {
        std::map<QRgb, int> n;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ++n[(img.pixel(x, y) & 0xFFFFFF) | 0xFF000000];
        return n;
    }

    // Declared before everything that uses it, and so destroyed last.
    VirtualClock clock{1000};
    ScreenTable table;
    std::map<int, std::vector<StripPageSet>> sets;
    std::unique_ptr<emu::VirtualCardSet> cards;
    std::unique_ptr<ControllerLink> link;
    std::unique_ptr<ProgramSender> sender;
};

} // namespace glint::test
