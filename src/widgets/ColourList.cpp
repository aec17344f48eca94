/*
 * Fills combo boxes with the colours a screen mode can show and reads the chosen code back. The
 * code travels as item data, so a row number never stands for a colour. When the wanted colour has
 * no item, selecting puts another in its place and notes both codes as properties on the list, and
 * reading the choice consults them. Refilling clears that note, so select again after each fill.
 */
#include "widgets/ColourList.h"

#include "core/Localize.h"

#include <QComboBox>
#include <QVariant>

#include <algorithm>
#include <QSignalBlocker>

namespace glint {
namespace {

// What selectColour() showed in place of a stored colour, kept on the list itself.
constexpr const char* kStoredProperty = "glintStoredColour";
constexpr const char* kStandInProperty = "glintStandInColour";

} // namespace

const ColourEntries& partColours()
{
    using LedColour::Led;
    static const ColourEntries entries{{0, "黄色", Led::Yellow}, {1, "红色", Led::Red}, {2, "绿色", Led::Green}};
    return entries;
}

void fillColourList(QComboBox* list, const ColourEntries& entries, int colorMode)
{
    // Must be read before clear(), which takes the items and their codes away.
    const int kept = currentColourCode(list);
    const QSignalBlocker quiet(list);
    list->clear();
    list->setProperty(kStoredProperty, QVariant());
    list->setProperty(kStandInProperty, QVariant());
    for (const ColourEntry& e : entries)
        if (LedColour::screenShows(colorMode, e.led))
            list->addItem(LocalizeUiText(QString::fromUtf8(e.name)), e.code);
    // A kept code that lost its item gives -1 from findData, raised here to row 0. With nothing
    // kept, the combo box's own selection of the first added item stands.
    if (kept >= 0)
        list->setCurrentIndex(std::max(0, list->findData(kept)));
}

int selectColour(QComboBox* list, const ColourEntries& entries, int code, int colorMode)
{
    int index = list->findData(code);
    if (index < 0) {
        for (const ColourEntry& e : entries)
            if (e.code == code) {
                // On a screen that shows only red, green (code 2 in partColours) maps to red and
                // so to the item with code 1.
                index = list->findData(codeOf(entries, LedColour::shownColour(colorMode, e.led)));
                break;
            }
    }
    if (index < 0)
        index = list->count() > 0 ? 0 : -1;
    list->setCurrentIndex(index);
    const int shown = colourCode(list, index);
    // Only a code that belongs to an entry is remembered. An unknown code, say 7, is replaced by
    // the first item's code for good.
    const bool standIn = shown != code && std::any_of(entries.begin(), entries.end(), [code](const ColourEntry& e) {
        return e.code == code;
    });
    list->setProperty(kStoredProperty, standIn ? QVariant(code) : QVariant());
    list->setProperty(kStandInProperty, standIn ? QVariant(shown) : QVariant());
    return shown;
}

int chosenColour(const QComboBox* list)
{
    const int current = currentColourCode(list);
    const QVariant standIn = list->property(kStandInProperty);
    // With 2 stored and 1 standing in, this returns 2 while 1 is selected; any other selection is
    // returned as it is.
    if (standIn.isValid() && standIn.toInt() == current)
        return list->property(kStoredProperty).toInt();
    return current;
}

int colourCode(const QComboBox* list, int index)
{
    if (index < 0 || index >= list->count())
        return -1;
    bool ok = false;
    // An item without a numeric code must not read as 0, which is a real colour code.
    const int code = list->itemData(index).toInt(&ok);
    return ok ? code : -1;
}

int currentColourCode(const QComboBox* list) { return colourCode(list, list->currentIndex()); }

int codeOf(const ColourEntries& entries, LedColour::Led c)
{
    for (const ColourEntry& e : entries)
        if (e.led == c)
            return e.code;
    return -1;
}

LedColour::Led ledOf(const ColourEntries& entries, int code)
{
    for (const ColourEntry& e : entries)
        if (e.code == code)
            return e.led;
    return LedColour::Led::Dark;
}

} // namespace glint
