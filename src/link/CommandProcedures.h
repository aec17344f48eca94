#pragma once
#include "link/Commands.h"

// The procedures behind ControllerCommands, one link each. Results leave through the
// facade, which adds the error kind.
namespace glint::procedures {

// Status text of r, also sent to the link's status sink.
void report(ControllerLink& link, CommandResult& r, const QString& text);
// A failure text with the port's reason when the line itself broke (a device server that
// went away while the card was being answered).
QString withReason(const ControllerLink& link, const QString& text);
// The result of a selection that failed: the port's own reason when it could not be used.
CommandResult connectFailure(ControllerLink& link, int n, const QString& text);

// ScreenCommands.cpp
CommandResult switchScreen(ControllerLink& link, int n, bool on);
// now() is read once the card answered its selection.
CommandResult setClock(ControllerLink& link, int n, const std::function<QDateTime()>& now);
CommandResult setBrightness(ControllerLink& link, int n, int level);
CommandResult readVersion(ControllerLink& link, int n);
CommandResult reset(ControllerLink& link, const LinkTarget& target);

// SetupCommands.cpp
ControllerCommands::LoadResult loadParameters(ControllerLink& link, const LinkTarget& target, const CardParameters& card);
CommandResult cableTest(ControllerLink& link, const LinkTarget& target);
ControllerCommands::FindResult findAddress(ControllerLink& link);
CardKind cardKind(ControllerLink& link, int n);
ControllerCommands::ReadBackResult hardwareReadBack(ControllerLink& link, int n);
CommandResult hardwareWrite(ControllerLink& link, int n, const QByteArray& block);

} // namespace glint::procedures
