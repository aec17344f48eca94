#pragma once
#include "core/Status.h"
#include "richtext/TextImport.h"

#include <QString>

class QTextDocument;

namespace glint {

// A Word document brought into an area text: its text the LEDs would not show (no colour
// of its own, or neither red nor green lit: black, grey, blue) takes the colour typed text
// starts in on the screen (yellow, red on a mono screen); red, green and yellow text keeps
// its colour. Word documents are mostly black on white, which would make dark pages.
void colourUnlitWordText(QTextDocument& doc, int colorMode);

// The file import of the area text editor and of glintctl: richtext::importTextFile, and
// for a Word document colourUnlitWordText. RTF and plain text come in as importTextFile
// brings them. The window, which converts Word on a worker thread, calls
// richtext::loadConvertedRtf and then colourUnlitWordText itself.
Status importAreaTextFile(const QString& path, QTextDocument& doc, int colorMode,
                          const richtext::TextImportOptions& opt = {});

} // namespace glint
