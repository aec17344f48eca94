#pragma once
#include "core/Status.h"
#include "screens/ScreenConfig.h"
#include "screens/ScreenRules.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

// The operations of the screen settings editor on the table, each with its rules inside:
// the dialog calls them for every control it changes, glintctl's "screens" verbs for the
// fields given on the command line.
namespace glint::ScreenEdit {

// COM1..COM20, the port list.
constexpr int kComPorts = ScreenRules::kComPorts;
// The address lists follow an entry shown only while its address is below this.
constexpr int kShownAddresses = 64;

// The rates a model's list offers, in the list's order: 9600, 19200, 57600, and 115200
// for the KV1300-I.
std::vector<int> rates(int model);
// The name of a new screen of a model: "显示屏I", "显示屏II", …
QString newScreenName(int model);
// Whether the address lists show (and the current address follows) this entry's address.
inline bool addressShown(const ScreenConfig& e) { return e.address >= 0 && e.address < kShownAddresses; }

// ---- the editor's steps, on the entry being edited -------------------------------------

// Showing an entry writes what is shown back: sizes the spins cannot show (width outside
// 16..1536, height outside 16..128) come up as 128, the current address becomes the
// address (below kShownAddresses), then the model step runs. Not for an
// entry the rules refuse: that one is kept as stored until edited.
void show(ScreenConfig& e);
// The model list changed: the name gets the model's numeral, 115200 becomes 57600 on a
// model without it, and the size follows the model's limits.
void setModel(ScreenConfig& e, int model);
// The colour list changed: the width keeps to the colour's range, then the height rule runs
// (a KV1300-I screen switched to bicolour may lose height).
void setColorMode(ScreenConfig& e, int colorMode);
// A size spin moved (or a size was typed): the value keeps to the model's range, and on a
// KV1300-I screen an over-large product shrinks it to the largest multiple of 16 that fits.
void setWidth(ScreenConfig& e, int width);
void setHeight(ScreenConfig& e, int height);
// The program-data list changed: "外接按键" on a KV1300-I screen cuts a height above 32 to
// 32, at this moment only.
void setProgramMode(ScreenConfig& e, int programMode);

// ---- the table -------------------------------------------------------------------------

// "增加": a new screen at the end from the filled-in fields (model, colour, size, port,
// interface, rate, transport and server, controller options of fields), named for its
// model, with the next address. False when the table holds 128 screens.
bool addScreen(ScreenTable& table, const ScreenConfig& fields);

// What a command line gives for an entry; unset fields stay as they are.
struct Changes {
    std::optional<int> model;
    std::optional<QString> name;
    std::optional<int> width, height, colorMode;
    std::optional<int> comPort, serialInterface, baudRate;
    std::optional<int> commMethod; // 0 serial, 1 network (a serial device server)
    std::optional<std::array<uint8_t, 4>> ipAddress;
    std::optional<int> netPort;
    std::optional<int> startMode, oeLevel, programMode;
    bool empty() const;
};

// The fields given, with the editor's rules: a new model renames by its numeral (unless a
// name is given) and brings the rate and the sizes not given within its limits; a new
// colour the width not given; "外接按键" cuts a height not given. A value given is never
// changed: the entry that results must be one the rules accept, or nothing changes and
// the refusal is the editor's text ("横向点数为2000，超出KV1200-1的范围16..512").
Status apply(ScreenConfig& e, const Changes& changes);
// A new screen at the end: a new screen's defaults, then the changes. Its index.
Result<int> add(ScreenTable& table, const Changes& changes);
Status set(ScreenTable& table, int index, const Changes& changes);
// Removes an entry; the ones after it move up and take their new positions as addresses.
// The table never loses its last entry.
Status remove(ScreenTable& table, int index);
// Exchanges an entry with its neighbour (delta -1 up, +1 down); addresses follow positions.
Status move(ScreenTable& table, int index, int delta);
// Replaces the table by entries (an export, edited and read back): each entry stands at
// the address of its position and is one the rules accept, or is the table's entry at that
// position unchanged (an invalid entry is kept as stored, as everywhere). At most 128.
Status replace(ScreenTable& table, const std::vector<ScreenConfig>& entries);

} // namespace glint::ScreenEdit
