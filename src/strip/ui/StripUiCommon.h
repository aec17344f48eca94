#pragma once
#include "widgets/ColourList.h"
#include <QString>
#include <QStringList>

class QLineEdit;
class QWidget;

namespace glint {
struct FixedTextFit;
}

namespace glint::stripui {

// A user-visible text, localised for Traditional-Chinese systems.
QString ui(const QString& text);

// "(1)随机" … "(15)向左连移", indexed by the stored 0-based effect.
QString effectName(int effect);
constexpr int kEffectCount = 15;
// The effect list of the page editor offers the first 14; a page may still carry the 15th.
constexpr int kEffectChoices = 14;
// "0(快)", "1" … "28", "29(慢)".
QStringList speedNames();
constexpr int kSpeedCount = 30;

// The "添加" check of the time and temperature windows: true when the fixed text fits;
// otherwise tells the user why (a warning on dialog) and puts the cursor in fixedText.
bool fixedTextFitsOrWarn(const FixedTextFit& fit, QWidget* dialog, QLineEdit* fixedText);

// The colour list of the time and temperature windows: "红色", "绿色", "黄色" (codes 0..2),
// of which a screen offers what it shows.
const ColourEntries& windowColours();

// Yellow text on dark green, the page editor's colours for its edits, lists and message boxes.
QString pageEditorStyleSheet();

} // namespace glint::stripui
