/*
 * Names the controller models and changes the screen table at its end only, so the addresses of
 * the other entries stay valid.
 */
#include "screens/ScreenConfig.h"

namespace glint {

QString modelName(int model)
{
    switch (model) {
    case 0: return QStringLiteral("KV1200-1");
    case 1: return QStringLiteral("KV1200-2");
    case 2: return QStringLiteral("KV1200-3");
    case 3: return QStringLiteral("KV1300-I");
    default: return QStringLiteral("?");
    }
}

QString modelNumeral(int model)
{
    static const char* numerals[] = {"I", "II", "III", "IV"};
    return model >= 0 && model < 4 ? QString::fromLatin1(numerals[model]) : QString();
}

bool ScreenTable::addScreen(int comPort, int serialInterface, int baudRate)
{
    if (size() >= kMaxScreens)
        return false;
    ScreenConfig c;
    // The size before the entry is added is its index: with three screens the new address is 3.
    c.address = size();
    c.currentAddress = c.address;
    c.comPort = comPort;
    c.serialInterface = serialInterface;
    c.baudRate = baudRate;
    entries_.push_back(c);
    return true;
}

// Keeps the address as given, so the caller must make it match the position.
bool ScreenTable::append(const ScreenConfig& entry)
{
    if (size() >= kMaxScreens)
        return false;
    entries_.push_back(entry);
    return true;
}

bool ScreenTable::removeLast()
{
    // Covers the empty table too, where pop_back() would be undefined.
    if (entries_.size() <= 1)
        return false;
    entries_.pop_back();
    return true;
}

} // namespace glint
