#include "strip/TimePages.h"

#include "strip/StripPageSet.h"

// Placeholder until the time and temperature generators land: leaves the set as it is.
namespace glint {
void generateKv12(StripPageSet&) {}
void generateKv13(StripPageSet&) {}
} // namespace glint
