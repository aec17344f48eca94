#pragma once
#include <QString>
#include <functional>

namespace glint {

// Every user-visible text passes through here. On a Traditional-Chinese system (zh_TW)
// simplified characters become traditional ones; elsewhere the text is returned unchanged.
QString LocalizeUiText(const QString& text);

// The system check, injectable so tests can run both ways. The default looks at the
// process locale (QLocale::system(): zh_TW, or Chinese in Taiwan).
void setTraditionalChineseCheck(std::function<bool()> check);
bool isTraditionalChineseSystem();

// The default face for every rendered text. "宋体" except on a Traditional-Chinese system,
// where it is empty (the platform's default face is used).
QString DefaultFaceName();

// "宋体", its other names, or an empty face: the face the cards' 16-dot font stands for.
bool isDefaultFaceName(const QString& face);
// The installed face that stands in for "宋体" (and an empty face) in LED renderings, so
// dot images look the same on every machine; any other face unchanged.
QString substituteFaceName(const QString& face);

} // namespace glint
