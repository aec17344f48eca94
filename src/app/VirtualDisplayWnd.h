#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QTimer;

namespace glint {

// "虚拟显示屏": what the virtual card of a screen displays, page after page, each for its
// dwell time, enlarged so the dots can be seen.
class VirtualDisplayWnd : public QWidget {
    Q_OBJECT
public:
    struct Page {
        QImage image;
        int dwellTenths = 0;
    };
    // Reads the pages of a screen's card (from any thread the caller likes; called here on
    // the window's thread).
    using PageSource = std::function<std::vector<Page>(int screen)>;

    explicit VirtualDisplayWnd(PageSource source, QWidget* parent = nullptr);

    void setScreen(int screen);
    int screen() const { return screen_; }
    // Re-reads the card (after a transfer).
    void refresh();
    int pageCount() const { return static_cast<int>(pages_.size()); }
    int pageShown() const { return index_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage(int index);

    PageSource source_;
    int screen_ = -1;
    std::vector<Page> pages_;
    int index_ = 0;
    QTimer* timer_ = nullptr;
};

} // namespace glint
