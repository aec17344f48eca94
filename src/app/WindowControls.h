#pragma once
#include <QList>
#include <QRect>

class QWidget;

namespace glint {

// The controls of a window that a floating window must leave free (buttons, lists, edits,
// spins, sliders, tabs, the menu and status bars, item views, docked windows), the visible
// ones, in global coordinates.
QList<QRect> visibleControls(const QWidget* window);

} // namespace glint
