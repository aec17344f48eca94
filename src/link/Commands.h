#pragma once
#include "core/Status.h"
#include "link/CardPayloads.h"
#include "link/ControllerLink.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace glint {

// The outcome of one command procedure. The model layer reports; windows show.
struct CommandResult {
    int screen = -1;          // 0-based screen number, -1 when none
    bool ok = false;
    QString status;           // the last status text sent to the sink
    ScreenMark mark = ScreenMark::None;
    QString message;          // a text for a message box (the version), else empty
    QString detail;           // more for the operator (a missing file), else empty
    bool portFailure = false; // the port itself could not be used (status says why)
    bool skipped = false;     // refused without traffic (a transmission is running)
    LinkError error = LinkError::None; // why it failed; None when ok
};

// The controller command set on one link. Each procedure selects its screen, runs,
// reports through the link's status sink and (except where a card needs it open)
// releases the port. The procedures live beside it (ScreenCommands, SetupCommands,
// FontDownload); every result leaves through here with its error kind.
//
// A card whose target carries a refusal (LinkTarget::refusal) gets nothing: each command
// for it ends at once with the refusal's texts, an error mark and LinkError::Refused. The
// address search passes such an address over. The cable test addresses no card (its probe
// selects none and its bytes do not depend on the record) and runs on any target's line.
class ControllerCommands {
public:
    using TimeSource = std::function<QDateTime()>; // the PC's local time

    // Between two screens of a line when switching or setting clocks on all of them.
    static constexpr int kAllScreensPauseMs = 200;

    explicit ControllerCommands(ControllerLink& link, TimeSource now = {});
    ControllerLink& link() { return link_; }
    void setTimeSource(TimeSource now) { now_ = std::move(now); }

    // The forms for all screens run on the fleet runner (fleet/FleetJobs.h), every line at
    // once and kAllScreensPauseMs between two screens of a line.
    CommandResult switchScreen(int n, bool on);
    CommandResult setClock(int n);
    // level kMinBrightness..kMaxBrightness as the card receives it; others send nothing.
    static constexpr int kMinBrightness = 1;
    static constexpr int kMaxBrightness = 16;
    static bool isBrightnessLevel(int level) { return level >= kMinBrightness && level <= kMaxBrightness; }
    CommandResult setBrightness(int n, int level);
    // message holds the version text for the message box.
    CommandResult readVersion(int n);
    // The card of target (the link's entry for its address is replaced by it first).
    CommandResult reset(const LinkTarget& target);
    // code: 0 done, 1 no connection, 2 send failed, 3 data refused (KV1300).
    struct LoadResult : CommandResult { int code = 1; };
    // The parameter block of card into the card of target, unchecked.
    LoadResult loadParameters(const LinkTarget& target, const CardParameters& card);
    CommandResult cableTest(const LinkTarget& target);
    struct FindResult : CommandResult { std::optional<int> address; };
    FindResult findAddress();
    CardKind cardKind(int n);
    struct ReadBackResult : CommandResult { std::array<uint8_t, 12> bytes{}; };
    ReadBackResult hardwareReadBack(int n);
    // block: the hardware parameter block, already padded to its length.
    CommandResult hardwareWrite(int n, const QByteArray& block);
    // The font library of the card of screen n (FontDownload.h).
    CommandResult downloadFonts(int n);

private:
    // Every result leaves through here: a failure carries the link's error kind.
    template <typename R>
    R done(R r) const;
    // The result of a command for screen when its target is refused (said on the status
    // sink), else nullopt.
    template <typename R>
    std::optional<R> refused(const LinkTarget* target, int screen) const;
    QDateTime localTime() const;

    ControllerLink& link_;
    TimeSource now_;
};

template <typename R>
R ControllerCommands::done(R r) const
{
    if (r.skipped)
        r.error = LinkError::Busy;
    else if (r.ok)
        r.error = LinkError::None;
    else if (r.error == LinkError::None)
        r.error = link_.lastError() != LinkError::None ? link_.lastError()
            : r.portFailure                            ? LinkError::PortFailed
                                                       : LinkError::NoAnswer;
    return r;
}

template <typename R>
std::optional<R> ControllerCommands::refused(const LinkTarget* target, int screen) const
{
    if (!target || !target->refusal)
        return std::nullopt;
    R r;
    r.screen = screen;
    r.error = LinkError::Refused;
    r.mark = ScreenMark::Error;
    r.status = target->refusal.status;
    r.detail = target->refusal.detail;
    link_.status(r.status);
    return r;
}

} // namespace glint
