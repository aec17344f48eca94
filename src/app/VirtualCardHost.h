#pragma once
#include "core/Status.h"

#include <QString>
#include <memory>

class QWidget;

namespace glint {
namespace emu {
class VirtualCardSet;
}
class ScreenTable;
class VirtualLine;
class VirtualDisplayWnd;

// The virtual cards of the window's in-process line and the "虚拟显示屏" window that shows
// them. The cards come back with what they held when the program last ended, as real
// cards keep their program.
class VirtualCardHost {
public:
    // A card for every screen of the table; the display window is made as a child of
    // displayParent and left hidden.
    VirtualCardHost(const ScreenTable& screens, QWidget* displayParent);
    ~VirtualCardHost();

    emu::VirtualCardSet& cards() const { return *set_; }
    VirtualLine& line() const;
    VirtualDisplayWnd* window() const { return window_; }

    // Screens added in the settings editor get a card on the line too, and a screen whose
    // model changed gets a card of its new model.
    void sync(const ScreenTable& screens);
    // Writes what the cards hold to memoryDir(); a failure is logged, the window closes
    // anyway.
    void save() const;
    static QString memoryDir();

private:
    std::unique_ptr<emu::VirtualCardSet> set_;
    VirtualDisplayWnd* window_ = nullptr;
};

} // namespace glint
