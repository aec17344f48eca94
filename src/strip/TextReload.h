#pragma once

namespace glint {

class StripPageSet;

// Rebuilds the text pages of a KV1300-I set from its document and stored editor settings
// (the editor's automatic mode), replacing its FontText/GraphicText pages. Called while a
// project loads; returns false when the document could not be converted: the loaded pages
// are kept then, except graphics pages, which a project holds without their images.
bool reconvertTextPages(StripPageSet& set);

} // namespace glint
