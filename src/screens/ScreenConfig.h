#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace glint {

enum class ControllerModel : int32_t { KV1200_1 = 0, KV1200_2 = 1, KV1200_3 = 2, KV1300_I = 3 };

// The model's name as the model list shows it ("KV1200-1" …), and the numeral a screen
// name conventionally ends in ("I", "II", "III", "IV").
QString modelName(int model);
QString modelNumeral(int model);
// KV1200-3 screens are made of parts; the other models play a list of pages.
inline bool isGraphicTextModel(int model) { return model == 2; }
inline bool isStripModel(int model) { return model == 0 || model == 1 || model == 3; }
inline bool isKv1300(int model) { return model == 3; }

// One display of the line. Fields in the order of the editor; the settings file stores
// them in its own order (SettingsFile).
struct ScreenConfig {
    int32_t model = 0;
    QString name = QStringLiteral("显示屏I");
    int32_t address = 0;
    int32_t currentAddress = 0; // what the card answers at now; never stored
    int32_t width = 128;
    int32_t height = 16;
    int32_t reserved = 0;
    int32_t rowOrder = 2;
    int32_t colorMode = 0;
    int32_t commMethod = 0;
    std::array<uint8_t, 4> ipAddress{0, 0, 0, 0};
    int32_t netPort = 5005;
    QString deviceName;
    int32_t comPort = 1;
    int32_t serialInterface = 0; // 0 RS232, 1 RS485
    int32_t baudRate = 9600;
    int32_t startMode = 1;
    int32_t oeLevel = 0;
    int32_t programMode = 0;

    bool operator==(const ScreenConfig&) const = default;
};

// The screens of the line, in address order: entry i has address i.
class ScreenTable {
public:
    static constexpr int kMaxScreens = 128;

    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    const ScreenConfig& at(int i) const { return entries_.at(static_cast<size_t>(i)); }
    ScreenConfig& at(int i) { return entries_.at(static_cast<size_t>(i)); }
    const ScreenConfig* find(int address) const
    {
        return address >= 0 && address < size() ? &entries_[static_cast<size_t>(address)] : nullptr;
    }
    const std::vector<ScreenConfig>& entries() const { return entries_; }

    // Appends a new screen with the defaults of a new entry at the next address; false
    // when the table is full.
    bool addScreen(int comPort = 1, int serialInterface = 0, int baudRate = 9600);
    // Appends an entry as read from a file (no limit check besides the maximum).
    bool append(const ScreenConfig& entry);
    // Removes the last entry unless it is the only one.
    bool removeLast();
    void clear() { entries_.clear(); }

    bool operator==(const ScreenTable&) const = default;

private:
    std::vector<ScreenConfig> entries_;
};

} // namespace glint
