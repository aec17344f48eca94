#pragma once
#include <QString>
#include <functional>

namespace glint {

// How the card is selected before the frames.
enum class SelectionRule {
    Screen,        // main program: wake-up, four selection bytes, 400 ms per try
    Outdoor,       // outdoor configurator: wake-up and selection resent each 200 ms try
    AddressSearch, // address configurator: any 4-byte answer, model byte resent each 10 ms
};

// The framing and timing the link runs with. The main program and the two configurators
// share the same code with different values.
struct LinkParameters {
    SelectionRule selection = SelectionRule::Screen;
    int frameDataMax = 256;       // data bytes per KV1200 frame
    int frameAckTimeoutMs = 180;  // per send
    int frameSends = 4;           // sends before giving up
    bool frameFlushAndRts = false; // flush input and RTS on before every send
    int framePauseMs = -1;        // after each frame; -1 = the screen's RS485 pause

    static LinkParameters mainProgram() { return {}; }
    static LinkParameters outdoorConfigurator() { return {SelectionRule::Outdoor, 512, 100, 4, true, 1}; }
    static LinkParameters addressConfigurator() { return {SelectionRule::AddressSearch, 200, 200, 4, false, 0}; }
};

using StatusSink = std::function<void(const QString&)>;
// Progress of a transfer: percent 0..100 and the text the status bar shows for it.
using ProgressSink = std::function<void(int percent, const QString& text)>;

// Where the link's texts go: status texts, and progress when a progress sink is set (a
// window's bar, or nothing for a script), else progress as status text. Sinks may run on
// a worker thread.
struct LinkSinks {
    StatusSink status;
    ProgressSink progress;

    void say(const QString& text) const
    {
        if (status)
            status(text);
    }
    void advance(int percent, const QString& text) const
    {
        if (progress)
            progress(percent, text);
        else
            say(text);
    }
};

} // namespace glint
