#pragma once
#include <utility>
#include <vector>

namespace glint {

// One entry of a menu or the toolbar; command 0 is a separator.
struct MenuEntry {
    int command;
    const char* text;
};
using MenuTable = std::vector<std::pair<const char*, std::vector<MenuEntry>>>;

// Menu 129, in order; "\t" separates the shortcut text.
const MenuTable& menuTable();
// Toolbar 130, in order, with the tooltip texts of the string table.
const std::vector<MenuEntry>& toolbarTable();

// The configurator programs, found beside this one.
inline constexpr const char* kAddressProgram = "glintboard-address";
inline constexpr const char* kOutdoorProgram = "glintboard-outdoor";

// Commands that talk to a card; only one runs at a time.
bool isLinkCommand(int command);
// Link commands that act on the current screen.
bool needsCurrentScreen(int command);
// Link commands that act on every screen.
bool needsScreens(int command);
// Link commands that send a program.
bool isSendCommand(int command);

} // namespace glint
