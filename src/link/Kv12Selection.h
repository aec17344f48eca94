#pragma once
#include "link/LinkPort.h"

#include <cstdint>

// Selecting a KV1200 card on the line: the address byte with mark parity wakes the cards,
// then the selection bytes with space parity pick one, which answers 55 xx xx AA. The main
// program and the two configurators each time and repeat it their own way.
namespace glint::kv12 {

inline constexpr int kTries = 4;
inline constexpr int kSelectionTimeoutMs = 400;

// The address byte with mark parity, then the line reopened with space parity.
bool wakeUp(LinkPort& port, int a);
// Main program: wake-up, the four selection bytes resent (not the wake-up) every 400 ms,
// four sends. The port is released on failure.
bool selectScreen(LinkPort& port, int a, uint8_t modelByte);
// Outdoor configurator: the whole selection, wake-up included, each 200 ms try.
bool selectOutdoor(LinkPort& port, int a, uint8_t modelByte);
// Address configurator: any 4-byte answer; the model byte alone resent each 10 ms.
bool selectAddressSearch(LinkPort& port, int a, uint8_t modelByte);

} // namespace glint::kv12
