/*
 * Puts a common entry and exit around the command procedures. Most commands first ask refused()
 * whether the target may be addressed, then run the procedure on the shared link, and pass its
 * result through done(), which settles the error kind from the link's last error. That error must
 * therefore still belong to the procedure just run, with no other link operation in between.
 */
#include "link/Commands.h"

#include "link/CommandProcedures.h"
#include "link/FontDownload.h"

namespace glint {

ControllerCommands::ControllerCommands(ControllerLink& link, TimeSource now) : link_(link), now_(std::move(now)) {}

QDateTime ControllerCommands::localTime() const { return now_ ? now_() : QDateTime::currentDateTime(); }

CommandResult ControllerCommands::switchScreen(int n, bool on)
{
    // An n without a target gives a null pointer, which refused() lets through, so the procedure
    // runs and reports its own outcome.
    if (auto r = refused<CommandResult>(link_.target(n), n))
        return *r;
    return done(procedures::switchScreen(link_, n, on));
}

CommandResult ControllerCommands::setClock(int n)
{
    if (auto r = refused<CommandResult>(link_.target(n), n))
        return *r;
    // A callable is passed instead of a time, so the procedure can read the clock late and the
    // seconds spent selecting the card do not make the value stale.
    return done(procedures::setClock(link_, n, [this] { return localTime(); }));
}

CommandResult ControllerCommands::setBrightness(int n, int level)
{
    if (auto r = refused<CommandResult>(link_.target(n), n))
        return *r;
    return done(procedures::setBrightness(link_, n, level));
}

CommandResult ControllerCommands::readVersion(int n)
{
    if (auto r = refused<CommandResult>(link_.target(n), n))
        return *r;
    return done(procedures::readVersion(link_, n));
}

CommandResult ControllerCommands::reset(const LinkTarget& target)
{
    // The caller's record is checked, not the link's entry for that address, because the two may
    // differ until the procedure runs.
    if (auto r = refused<CommandResult>(&target, target.address))
        return *r;
    return done(procedures::reset(link_, target));
}

ControllerCommands::LoadResult ControllerCommands::loadParameters(const LinkTarget& target, const CardParameters& card)
{
    // A refused load keeps the default code 1.
    if (auto r = refused<LoadResult>(&target, target.address))
        return *r;
    return done(procedures::loadParameters(link_, target, card));
}

CommandResult ControllerCommands::cableTest(const LinkTarget& target) { return done(procedures::cableTest(link_, target)); }

ControllerCommands::FindResult ControllerCommands::findAddress() { return done(procedures::findAddress(link_)); }

CardKind ControllerCommands::cardKind(int n)
{
    // A bare CardKind has no room for refusal texts, so this path skips refused() and done() and
    // sends no status.
    if (const LinkTarget* t = link_.target(n); t && t->refusal)
        return CardKind::Neither;
    return procedures::cardKind(link_, n);
}

ControllerCommands::ReadBackResult ControllerCommands::hardwareReadBack(int n)
{
    if (auto r = refused<ReadBackResult>(link_.target(n), n))
        return *r;
    return done(procedures::hardwareReadBack(link_, n));
}

CommandResult ControllerCommands::hardwareWrite(int n, const QByteArray& block)
{
    if (auto r = refused<CommandResult>(link_.target(n), n))
        return *r;
    return done(procedures::hardwareWrite(link_, n, block));
}

CommandResult ControllerCommands::downloadFonts(int n)
{
    if (auto r = refused<CommandResult>(link_.target(n), n))
        return *r;
    return done(downloadFontLibrary(link_, n));
}

} // namespace glint
