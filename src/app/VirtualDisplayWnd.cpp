#include "app/VirtualDisplayWnd.h"

#include "core/Localize.h"

#include <QPainter>
#include <QTimer>

namespace glint {

namespace {
constexpr int kDot = 4;
}

VirtualDisplayWnd::VirtualDisplayWnd(PageSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source))
{
    setWindowTitle(LocalizeUiText(QStringLiteral("虚拟显示屏")));
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { showPage(index_ + 1); });
    resize(128 * kDot + 16, 16 * kDot + 16);
}

void VirtualDisplayWnd::setScreen(int screen)
{
    screen_ = screen;
    refresh();
}

void VirtualDisplayWnd::refresh()
{
    pages_ = source_ && screen_ >= 0 ? source_(screen_) : std::vector<Page>{};
    setWindowTitle(LocalizeUiText(QStringLiteral("虚拟显示屏")) + (screen_ >= 0 ? QStringLiteral(" %1").arg(screen_ + 1) : QString()));
    if (!pages_.empty() && !pages_.front().image.isNull())
        resize(pages_.front().image.width() * kDot + 16, pages_.front().image.height() * kDot + 16);
    showPage(0);
}

void VirtualDisplayWnd::showPage(int index)
{
    timer_->stop();
    index_ = pages_.empty() ? 0 : index % static_cast<int>(pages_.size());
    update();
    if (pages_.size() > 1)
        timer_->start(std::max(500, pages_[size_t(index_)].dwellTenths * 100));
}

void VirtualDisplayWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 20, 20));
    if (pages_.empty())
        return;
    const QImage& img = pages_[size_t(index_)].image;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            p.fillRect(8 + x * kDot, 8 + y * kDot, kDot - 1, kDot - 1, c == Qt::black ? QColor(45, 10, 10) : c);
        }
}

} // namespace glint
