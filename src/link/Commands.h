#pragma once
#include "core/Status.h"
#include "link/ControllerLink.h"
#include "screens/ScreenRules.h"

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


// ---- Payloads -------------------------------------------------------------------------

// Command 0x51: second, minute, hour, day, month, weekday, year as 16-bit LE words;
// weekday 0 = Sunday for link mode 2, 1 = Sunday for the others.
QByteArray kv1200ClockPayload(const QDateTime& t, int linkMode);
// Command 0x800F: BCD year − 1970, weekday (1 = Sunday), month, day, h, m, s, 0.
QByteArray kv1300ClockPayload(const QDateTime& t);
// Command 0x55: 55, address, mono?1:0, width/16, height (24 → 32 on KV1200-2), rowOrder, AA.
QByteArray kv1200ParameterBlock(const ScreenConfig& s);
// Command 0x800D: 20 bytes with their word checksum.
QByteArray kv1300ParameterBlock(const ScreenConfig& s);
// "控制卡型号:…" from the first 12 bytes of a KV1200 version reply (empty if shorter).
QString kv1200VersionText(const QByteArray& reply);
// "KV1300版本号:" and the first 18 reply bytes as text (up to a NUL).
QString kv1300VersionText(const QByteArray& reply);
// "(室内)" / "(室外)" between the first "(" and the first ")" of the version text.
CardKind cardKindFromVersion(const QByteArray& reply);

// ---- Procedures -------------------------------------------------------------------

// The controller command set on one link. Each procedure selects its screen, runs,
// reports through the link's status sink and (except where a card needs it open)
// releases the port.
class ControllerCommands {
public:
    using TimeSource = std::function<QDateTime()>; // the PC's local time
    using ScreenVisitor = std::function<void(int screen)>; // before each screen of an "all" form

    static constexpr int kAllScreensPauseMs = 200;

    explicit ControllerCommands(ControllerLink& link, TimeSource now = {});
    ControllerLink& link() { return link_; }
    void setTimeSource(TimeSource now) { now_ = std::move(now); }

    CommandResult switchScreen(int n, bool on);
    std::vector<CommandResult> switchAll(bool on, const ScreenVisitor& visit = {});
    CommandResult setClock(int n);
    std::vector<CommandResult> setClockAll(const ScreenVisitor& visit = {});
    // level 1..16 as the card receives it.
    CommandResult setBrightness(int n, int level);
    // message holds the version text for the message box.
    CommandResult readVersion(int n);
    CommandResult reset(const ScreenConfig& entry);
    // code: 0 done, 1 no connection, 2 send failed, 3 data refused (KV1300).
    struct LoadResult : CommandResult { int code = 1; };
    // The operation "载入参数" of the settings editor and glintctl: a KV1300-I entry is
    // first checked against what its card takes (the card says whether it stands indoors
    // or outdoors); a refused entry leaves nothing on the card, refused is set and message
    // holds the editor's text. Then loadParameters().
    struct LoadScreenResult : LoadResult { bool refused = false; };
    LoadScreenResult loadScreenParameters(const ScreenConfig& entry);
    // The card step alone: the parameter block, unchecked.
    LoadResult loadParameters(const ScreenConfig& entry);
    CommandResult cableTest(const ScreenConfig& entry);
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
    CommandResult connectFailure(int n, const QString& text);
    // Every result leaves through here: a failure carries the link's error kind.
    template <typename R>
    R done(R r) const;
    QDateTime localTime() const;

    ControllerLink& link_;
    TimeSource now_;
};

} // namespace glint
