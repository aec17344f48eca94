/*
 * Builds virtual cards from the valid entries of the screen table, refills them from the memory
 * directory and hands them to the display window, which saves them back through a callback. The
 * card set is owned here; the window and its callback merely refer to it, so it has to outlive
 * their use of it.
 */
#include "app/VirtualCardHost.h"

#include "app/VirtualDisplayWnd.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "screens/ScreenConfig.h"
#include "screens/ScreenRules.h"

namespace glint {

namespace {

emu::CardSpec cardSpecOf(const ScreenConfig& c)
{
    emu::CardSpec s;
    s.address = c.address;
    s.model = c.model;
    s.options.width = c.width;
    s.options.height = c.height;
    s.options.colorMode = c.colorMode;
    return s;
}

} // namespace

QString VirtualCardHost::memoryDir() { return ProgramDirectory() + QStringLiteral("/virtual-cards"); }

VirtualCardHost::VirtualCardHost(const ScreenTable& screens, QWidget* displayParent)
{
    std::vector<emu::CardSpec> cardSpecs;
    for (const ScreenConfig& c : screens.entries())
        if (!ScreenRules::entryProblem(c)) // nothing is sent to an invalid entry: no card for it
            cardSpecs.push_back(cardSpecOf(c));
    set_ = std::make_unique<emu::VirtualCardSet>(SteadyClock::instance(), cardSpecs);
    emu::VirtualCardSet* set = set_.get();
    const QString memory = memoryDir();
    // Restored before the window exists: the window's constructor already draws the cards, and
    // setMemorySaver() takes their revisions at that moment as saved.
    if (const Status restored = set->restore(memory); !restored)
        qWarning("glintboard: virtual cards: %s", qPrintable(restored.message));
    window_ = new VirtualDisplayWnd(*set, displayParent);
    window_->setMemorySaver([set, memory] {
        if (const Status saved = set->save(memory); !saved)
            qWarning("glintboard: virtual cards: %s", qPrintable(saved.message));
    });
}

VirtualCardHost::~VirtualCardHost() = default;

VirtualLine& VirtualCardHost::line() const { return set_->line(); }

void VirtualCardHost::sync(const ScreenTable& screens)
{
    for (const ScreenConfig& c : screens.entries()) {
        if (ScreenRules::entryProblem(c))
            continue;
        // A card of the same model stays as it is, even if the entry's size or colour mode
        // differs. For another model the old card goes before the new one takes its address. Cards
        // whose screen has left the table stay.
        if (const auto card = set_->cardAt(c.address)) {
            if (card->model() == c.model)
                continue;
            set_->removeCard(c.address);
        }
        set_->addCard(cardSpecOf(c));
    }
}

void VirtualCardHost::save() const
{
    if (const Status saved = set_->save(memoryDir()); !saved)
        qWarning("glintboard: virtual cards: %s", qPrintable(saved.message));
}

} // namespace glint
