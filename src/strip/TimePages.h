#pragma once

namespace glint {

class StripPageSet;

// Time, countdown and temperature pages of a page set, rebuilt from its window settings:
// removes the set's TimePage and TemperaturePage records and appends new ones (and
// rebuilds the KV1200 templates). Called by StripPageSet::regeneratePages().
void generateKv12(StripPageSet& set);
void generateKv13(StripPageSet& set);

} // namespace glint
