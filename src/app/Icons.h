#pragma once
#include <QIcon>
#include <QImage>

namespace glint {

// The program's own pictures, drawn at start-up: one 16×16 toolbar picture per command,
// the seven frames of the window icon animation and the program icon.
QIcon toolbarIcon(int command);
constexpr int kAnimationIconCount = 7;
QIcon animationIcon(int index); // 0..6
QIcon programIcon();

} // namespace glint
