#pragma once
#include "project/ProgramModel.h"

#include <QString>

namespace glint {

// What the graphic-text area would lose when a strip part is added to or deleted from a
// graphic-text screen (the area changes size, so its pages are emptied): the question to
// ask first, naming what goes; empty when nothing would be lost (no area, or an empty one).
QString areaClearQuestion(const ProgramModel& model, int screen, ChildKind part, bool adding);

} // namespace glint
