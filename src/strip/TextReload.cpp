#include "strip/TextReload.h"

#include "strip/StripPageSet.h"

// Placeholder until the text conversion lands: keeps the loaded text pages.
namespace glint {
bool reconvertTextPages(StripPageSet&) { return false; }
} // namespace glint
