/*
 * Names the controller models, checks screen entries against the limits of their model and changes
 * the list of screens. The check returns the first problem it finds as text, going from the model
 * to the values whose limits depend on it. The table functions add and remove at the end only,
 * which keeps positions and addresses in step.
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

// An unknown model gives an empty string, so a caller can append the result without a test.
QString modelNumeral(int model)
{
    static const char* numerals[] = {"I", "II", "III", "IV"};
    return model >= 0 && model < 4 ? QString::fromLatin1(numerals[model]) : QString();
}

QString storedValueProblem(const ScreenConfig& c)
{
    auto outside = [](const char* what, qint64 v, qint64 lo, qint64 hi) {
        return QStringLiteral("%1 is %2, outside %3..%4").arg(QLatin1String(what)).arg(v).arg(lo).arg(hi);
    };
    // Has to come first: the size, dot and rate limits below are chosen by the model.
    if (c.model < 0 || c.model > 3)
        return outside("the model", c.model, 0, 3);
    if (c.address < 0 || c.address >= ScreenTable::kMaxScreens)
        return outside("the address", c.address, 0, ScreenTable::kMaxScreens - 1);
    if (c.colorMode < 0 || c.colorMode > 1)
        return outside("the colour mode", c.colorMode, 0, 1);
    int maxWidth = 1024;
    int maxHeight = 32;
    switch (c.model) {
    case 0: maxWidth = c.colorMode == 1 ? 256 : 512; maxHeight = 16; break;
    case 1: maxWidth = 1024; maxHeight = 32; break;
    case 2: maxWidth = 1024; maxHeight = 128; break;
    // programMode is range-checked only further down; here every value but 1 gets the 64-row
    // limit.
    case 3: maxWidth = 1536; maxHeight = c.programMode == 1 ? 32 : 64; break;
    }
    const QString kind = QStringLiteral(" for a %1 screen").arg(modelName(c.model));
    if (c.width < 16 || c.width > maxWidth)
        return outside("the width", c.width, 16, maxWidth) + kind;
    if (c.height < 8 || c.height > maxHeight)
        return outside("the height", c.height, 8, maxHeight) + kind;
    if (isKv1300(c.model)) {
        // Width and height can each be in range and still be too much together: 1536 × 16 is
        // exactly 24576 dots, 1536 × 32 is twice that. Two colours halve the limit. Both factors
        // are already bounded, so the product cannot overflow.
        const int dots = c.colorMode == 1 ? 12288 : 24576;
        if (c.width * c.height > dots)
            return QStringLiteral("the size %1 × %2 exceeds the %3 dots%4").arg(c.width).arg(c.height).arg(dots).arg(kind);
    }
    const bool rateOk = c.baudRate == 9600 || c.baudRate == 19200 || c.baudRate == 57600 ||
                        (c.baudRate == 115200 && isKv1300(c.model));
    if (!rateOk)
        return QStringLiteral("the rate %1 bit/s is not offered%2").arg(c.baudRate).arg(kind);
    if (c.comPort < 1 || c.comPort > 20)
        return outside("the port number", c.comPort, 1, 20);
    struct Option {
        const char* what;
        int32_t value;
        int32_t max;
    };
    // These options count from 0 without gaps, so one upper bound each is enough.
    for (const Option& o : {Option{"the interface", c.serialInterface, 1}, Option{"the row order", c.rowOrder, 2},
                            Option{"the start mode", c.startMode, 1}, Option{"the OE level", c.oeLevel, 1},
                            Option{"the program mode", c.programMode, 1}})
        if (o.value < 0 || o.value > o.max)
            return outside(o.what, o.value, 0, o.max);
    return {};
}

bool ScreenTable::addScreen(int comPort, int serialInterface, int baudRate)
{
    if (size() >= kMaxScreens)
        return false;
    ScreenConfig c;
    // The size before the insertion is the next free address: the third screen gets address 2.
    c.address = size();
    c.currentAddress = c.address;
    c.comPort = comPort;
    c.serialInterface = serialInterface;
    c.baudRate = baudRate;
    entries_.push_back(c);
    return true;
}

// The entry keeps the address it came with, while find() looks up by position, so entries must be
// appended in address order.
bool ScreenTable::append(const ScreenConfig& entry)
{
    if (size() >= kMaxScreens)
        return false;
    entries_.push_back(entry);
    return true;
}

bool ScreenTable::removeLast()
{
    // Also refuses on an empty table, where pop_back would be undefined.
    if (entries_.size() <= 1)
        return false;
    entries_.pop_back();
    return true;
}

} // namespace glint
