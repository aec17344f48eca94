// A screen whose entry the rules refuse gets nothing sent, with the reason; the other
// screens of the run are sent.
#include "emulator/VirtualCardSet.h"
#include "link/SerialPort.h"
#include "transmit/Sender.h"

#include <gtest/gtest.h>

using namespace glint;

namespace {

// Packs each character into one word, with the fixed value 1 in the high byte and the character in
// the low byte, so 'A' (0x41) becomes 0x0141. The count is in characters, not bytes.
StripPage textPage(const char* text)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    const int n = int(strlen(text));
    p.count = int16_t(n);
    for (int i = 0; i < n; ++i)
        p.setWord(i, uint16_t(1 << 8 | uint8_t(text[i])));
    return p;
}

// Unlike textPage, this copies the bytes unchanged, one per character, so "KV13" fills four bytes
// of content and gives a count of 4.
StripPage kv13Page(const QByteArray& bytes)
{
    StripPage p;
    p.kind = uint16_t(StripPageKind::FontTextPage);
    p.count = int16_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p.content.begin());
    return p;
}

struct Spoil {
    const char* what;
    void (*apply)(ScreenConfig&);
    const char* reason; // what the status names
};

// Declaration order matters here: members are destroyed in reverse, so the sender goes before the
// link it refers to, and the link before the cards whose line its ports use.
class InvalidScreenSend : public ::testing::TestWithParam<Spoil> {
protected:
    void SetUp() override
    {
        // KV1200-1 128 × 16, KV1200-2 128 × 32 (spoiled by the case), KV1200-2 128 × 32,
        // KV1300-I 320 × 48 with external-button program data.
        for (int i = 0; i < 4; ++i)
            table.addScreen(1, 0, 9600);
        for (int i : {1, 2}) {
            table.at(i).model = 1;
            table.at(i).height = 32;
        }
        table.at(3).model = 3;
        table.at(3).width = 320;
        table.at(3).height = 48;
        table.at(3).programMode = 1;
        // The specs are read while entry 1 is still valid. Its card is therefore present and well
        // formed, and a selection count of 0 later means that nothing was sent, not that there was
        // no card.
        std::vector<emu::CardSpec> specs;
        for (int i = 0; i < 4; ++i) {
            const ScreenConfig& c = table.at(i);
            emu::CardOptions options;
            options.width = c.width;
            options.height = c.height;
            options.colorMode = c.colorMode;
            specs.push_back({i, c.model, options});
        }
        // Has to stand after the specs are built and before setScreens, which hands the spoiled
        // table to the sender.
        GetParam().apply(table.at(1));
        cards = std::make_unique<emu::VirtualCardSet>(clock, specs);
        link = std::make_unique<ControllerLink>(
            [this](int com) { return std::make_unique<BusSerialPort>(com, cards->line()); }, clock);
        link->setStatusSink([this](const QString& s) { statuses.push_back(s); });
        for (int s = 0; s < 3; ++s) {
            sets[s].resize(1);
            sets[s][0].appendPage(textPage("ABC"));
        }
        sets[3].resize(1);
        sets[3][0].appendPage(kv13Page("KV13"));
        // The pointers lead into the vectors of sets, so those must not be resized during a send.
        sender = std::make_unique<ProgramSender>(*link, [this](int screen) {
            std::vector<const StripPageSet*> v;
            for (auto& s : sets[screen])
                v.push_back(&s);
            return v;
        });
        sender->setScreens(table);
        sender->onMark([this](int screen, ScreenMark m) { marks.push_back({screen, m}); });
    }

    // Takes index 1, which the texts call screen 2. A failing ASSERT leaves only this helper; the
    // calling test goes on.
    void expectRefusedScreen2(const SendOutcome& out)
    {
        const auto it = std::find_if(out.screens.begin(), out.screens.end(), [](const CommandResult& r) { return r.screen == 1; });
        ASSERT_NE(it, out.screens.end());
        EXPECT_FALSE(it->ok);
        EXPECT_EQ(it->error, LinkError::Refused);
        EXPECT_EQ(it->mark, ScreenMark::Error);
        EXPECT_TRUE(it->status.contains(QStringLiteral("2号显示屏"))) << it->status.toStdString();
        EXPECT_TRUE(it->status.contains(QString::fromUtf8(GetParam().reason))) << it->status.toStdString();
        EXPECT_TRUE(it->detail.startsWith(QStringLiteral("第2项"))) << it->detail.toStdString();
        // Searched for anywhere in the list, because a run adds the statuses of later screens
        // after it.
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), it->status), statuses.end()) << "shown on the status line";
        EXPECT_NE(std::find(marks.begin(), marks.end(), std::make_pair(1, ScreenMark::Error)), marks.end());
        const emu::CardState st = cards->state(1);
        EXPECT_EQ(st.selections, 0) << "nothing on the line for screen 2";
        EXPECT_EQ(st.programs, 0);
    }

    VirtualClock clock;
    ScreenTable table;
    std::map<int, std::vector<StripPageSet>> sets;
    std::unique_ptr<emu::VirtualCardSet> cards;
    std::unique_ptr<ControllerLink> link;
    std::unique_ptr<ProgramSender> sender;
    std::vector<QString> statuses;
    std::vector<std::pair<int, ScreenMark>> marks;
};

} // namespace

TEST_P(InvalidScreenSend, SendAllSendsTheOthersAndRefusesIt)
{
    const SendOutcome out = sender->sendAll();
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.notSent, std::vector<int>{1});
    expectRefusedScreen2(out);
    // Stops the test unless each card holds exactly one page, which also makes the pages[0] access
    // below valid.
    for (int s : {0, 2, 3}) {
        const emu::CardState st = cards->state(s);
        ASSERT_EQ(st.pages.size(), 1u) << "screen " << s + 1 << ": " << st.programError.toStdString();
    }
    EXPECT_EQ(cards->state(3).pages[0].content, QByteArray("KV13")) << "320 × 48 with button program data is sent";
}

TEST_P(InvalidScreenSend, ItsOwnSendAndAGroupSendRefuseIt)
{
    SendOutcome out = sender->sendCurrent(1);
    EXPECT_FALSE(out.ok);
    // A send turned away by a busy link is reported as skipped; a refused entry must not look like
    // that.
    EXPECT_FALSE(out.skipped);
    expectRefusedScreen2(out);
    EXPECT_FALSE(link->busy());

    out = sender->groupSend(2);
    EXPECT_EQ(cards->state(2).pages.size(), 1u) << "the other screen of the group is sent";
    EXPECT_EQ(cards->state(1).selections, 0);
    // A screen of the group's model refused makes the group fall short; model 9 is no member.
    EXPECT_EQ(out.ok, table.at(1).model != 1);
    // With width 100000 or port 0 the entry keeps model 1, so it counts as one unsent member. With
    // model 9 it is outside the group: ok is true and notSent is empty.
    EXPECT_EQ(out.notSent.size(), table.at(1).model == 1 ? 1u : 0u);
}

// The tests are named case0 to case2 by index, since GoogleTest does not accept the spaces in a
// text such as "model 9" as part of a test name.
INSTANTIATE_TEST_SUITE_P(
    Spoils, InvalidScreenSend,
    ::testing::Values(Spoil{"model 9", [](ScreenConfig& c) { c.model = 9; }, "控制器型号为9"},
                      Spoil{"width 100000", [](ScreenConfig& c) { c.width = 100000; }, "横向点数为100000"},
                      Spoil{"port 0", [](ScreenConfig& c) { c.comPort = 0; }, "串口号为0"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });
