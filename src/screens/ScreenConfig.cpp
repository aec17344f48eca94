#include "screens/ScreenConfig.h"
#include "core/Localize.h"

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

QString storedValueProblem(const ScreenConfig& c)
{
    auto outside = [](const char* what, qint64 v, qint64 lo, qint64 hi) {
        return LocalizeUiText(QStringLiteral("%1为%2，超出%3..%4")).arg(LocalizeUiText(QString::fromUtf8(what))).arg(v).arg(lo).arg(hi);
    };
    if (c.model < 0 || c.model > 3)
        return outside("型号", c.model, 0, 3);
    if (c.address < 0 || c.address >= ScreenTable::kMaxScreens)
        return outside("地址", c.address, 0, ScreenTable::kMaxScreens - 1);
    if (c.colorMode < 0 || c.colorMode > 1)
        return outside("颜色方式", c.colorMode, 0, 1);
    int maxWidth = 1024;
    int maxHeight = 32;
    switch (c.model) {
    case 0: maxWidth = c.colorMode == 1 ? 256 : 512; maxHeight = 16; break;
    case 1: maxWidth = 1024; maxHeight = 32; break;
    case 2: maxWidth = 1024; maxHeight = 128; break;
    case 3: maxWidth = 1536; maxHeight = c.programMode == 1 ? 32 : 64; break;
    }
    const QString kind = LocalizeUiText(QStringLiteral("（%1 屏）")).arg(modelName(c.model));
    if (c.width < 16 || c.width > maxWidth)
        return outside("宽度", c.width, 16, maxWidth) + kind;
    if (c.height < 8 || c.height > maxHeight)
        return outside("高度", c.height, 8, maxHeight) + kind;
    if (isKv1300(c.model)) {
        const int dots = c.colorMode == 1 ? 12288 : 24576;
        if (c.width * c.height > dots)
            return LocalizeUiText(QStringLiteral("尺寸 %1 × %2 超过 %3 点%4")).arg(c.width).arg(c.height).arg(dots).arg(kind);
    }
    const bool rateOk = c.baudRate == 9600 || c.baudRate == 19200 || c.baudRate == 57600 ||
                        (c.baudRate == 115200 && isKv1300(c.model));
    if (!rateOk)
        return LocalizeUiText(QStringLiteral("不提供 %1 bit/s 的波特率%2")).arg(c.baudRate).arg(kind);
    if (c.comPort < 1 || c.comPort > 20)
        return outside("串口号", c.comPort, 1, 20);
    struct Option {
        const char* what;
        int32_t value;
        int32_t max;
    };
    for (const Option& o : {Option{"接口", c.serialInterface, 1}, Option{"行顺序", c.rowOrder, 2},
                            Option{"启动方式", c.startMode, 1}, Option{"OE 电平", c.oeLevel, 1},
                            Option{"节目方式", c.programMode, 1}})
        if (o.value < 0 || o.value > o.max)
            return outside(o.what, o.value, 0, o.max);
    return {};
}

bool ScreenTable::addScreen(int comPort, int serialInterface, int baudRate)
{
    if (size() >= kMaxScreens)
        return false;
    ScreenConfig c;
    c.address = size();
    c.currentAddress = c.address;
    c.comPort = comPort;
    c.serialInterface = serialInterface;
    c.baudRate = baudRate;
    entries_.push_back(c);
    return true;
}

bool ScreenTable::append(const ScreenConfig& entry)
{
    if (size() >= kMaxScreens)
        return false;
    entries_.push_back(entry);
    return true;
}

bool ScreenTable::removeLast()
{
    if (entries_.size() <= 1)
        return false;
    entries_.pop_back();
    return true;
}

} // namespace glint
