/*
 * Builds the shared texts, colour entries and style sheet of the strip windows. Names start as
 * Chinese literals and pass through ui(), so callers receive them already localised.
 */
#include "strip/ui/StripUiCommon.h"

#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "strip/TimePages.h"

#include <QLineEdit>

namespace glint::stripui {

QString ui(const QString& text) { return LocalizeUiText(text); }

QString effectName(int effect)
{
    static const char16_t* const names[kEffectCount] = {
        u"随机", u"翻页", u"从左覆盖", u"从右覆盖", u"从上覆盖", u"从下覆盖", u"左右闭合", u"左右对开",
        u"上下闭合", u"上下对开", u"向左移动", u"向右移动", u"向上移动", u"向下移动", u"向左连移",
    };
    // An effect outside the table still gets a label, its number alone: 15 gives "(16)". The check
    // also keeps the index inside names.
    if (effect < 0 || effect >= kEffectCount)
        return QStringLiteral("(%1)").arg(effect + 1);
    return ui(QStringLiteral("(%1)").arg(effect + 1) + QString::fromUtf16(names[effect]));
}

QStringList speedNames()
{
    QStringList names;
    for (int i = 0; i < kSpeedCount; ++i)
        names << QString::number(i);
    // Only the two end texts are replaced, so the list position still equals the speed number.
    names.first() = ui(QStringLiteral("0(快)"));
    names.last() = ui(QStringLiteral("29(慢)"));
    return names;
}

bool fixedTextFitsOrWarn(const FixedTextFit& fit, QWidget* dialog, QLineEdit* fixedText)
{
    if (fit.fits)
        return true;
    // A message carried by the fit takes precedence; the general one, with the count of characters
    // that fit, stands in when it is empty.
    showMessage(dialog, fit.message.isEmpty()
                            ? ui(QStringLiteral("固定文字太长，最多%1个字符")).arg(fit.fittingCharacters)
                            : fit.message,
                MessageKind::Warning);
    fixedText->setFocus();
    return false;
}

const ColourEntries& windowColours()
{
    using LedColour::Led;
    static const ColourEntries entries{{0, "红色", Led::Red}, {1, "绿色", Led::Green}, {2, "黄色", Led::Yellow}};
    return entries;
}

QString pageEditorStyleSheet()
{
    return QStringLiteral(
        "QLineEdit, QComboBox, QComboBox QAbstractItemView, QMessageBox, QMessageBox QLabel {"
        " color: rgb(255,255,0); background-color: rgb(0,80,0); }");
}

} // namespace glint::stripui
