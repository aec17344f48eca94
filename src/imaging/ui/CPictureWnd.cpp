/*
 * Composes a decoded picture on an off-screen canvas and copies that canvas to the window when it
 * is painted. load() swaps the picture in; draw() then composes a still once or starts a worker
 * thread that runs animate(), and stop() joins that thread. canvasLock_ guards the canvas shared
 * by worker and painter, while eventLock_ guards the flag that cuts the worker's wait short. The
 * worker reads the frame list without a lock, so the list may change only after stop().
 */
#include "imaging/ui/CPictureWnd.h"

#include <QFile>
#include <QPainter>
#include <QPalette>
#include <chrono>

namespace glint {

CPictureWnd::CPictureWnd(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPictureWnd::~CPictureWnd()
{
    stop();
}

void CPictureWnd::release()
{
    // The join comes before the lock: animate() needs canvasLock_ to finish its step, so joining
    // while holding it could deadlock.
    stop();
    std::lock_guard<std::mutex> l(canvasLock_);
    picture_ = DecodedPicture();
    canvas_ = GifCanvas();
    loaded_ = false;
}

Status CPictureWnd::load(const QByteArray& data)
{
    release();
    auto decoded = decodePicture(data);
    if (!decoded) {
        update();
        return decoded.status();
    }
    const QColor background = palette().color(QPalette::Button);
    {
        std::lock_guard<std::mutex> l(canvasLock_);
        picture_ = std::move(decoded).value();
        canvas_ = GifCanvas(picture_.size, background);
        loaded_ = true;
    }
    resize(picture_.size);
    update();
    return Status::success();
}

Status CPictureWnd::loadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        release();
        update();
        return Status::failure(QStringLiteral("cannot open %1").arg(path));
    }
    return load(f.readAll());
}

void CPictureWnd::draw()
{
    if (!loaded_)
        return;
    if (picture_.animated()) {
        // A joinable thread means the animation already runs, so a repeated draw() leaves it
        // alone.
        if (thread_.joinable())
            return;
        stopFlag_ = false;
        {
            std::lock_guard<std::mutex> l(eventLock_);
            stopSignalled_ = false;
        }
        thread_ = std::thread([this] { animate(); });
        return;
    }
    {
        std::lock_guard<std::mutex> l(canvasLock_);
        canvas_.clear();
        canvas_.draw(picture_.frames.front());
    }
    update();
}

void CPictureWnd::animate()
{
    size_t current = 0;
    const auto& frames = picture_.frames; // fixed while the thread runs: load() stops it first
    while (!stopFlag_) {
        {
            std::lock_guard<std::mutex> l(canvasLock_);
            canvas_.draw(frames[current]);
        }
        ++framesDrawn_;
        // Widgets belong to the GUI thread, so the repaint is queued there instead of being called
        // from here.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);

        {
            std::unique_lock<std::mutex> l(eventLock_);
            // The predicate also catches a stop signalled before the wait began, and ignores
            // spurious wake-ups.
            stopEvent_.wait_for(l, std::chrono::milliseconds(gifFrameIntervalMs(frames[current].delay)),
                                [this] { return stopSignalled_; });
        }
        if (stopFlag_)
            break;
        std::lock_guard<std::mutex> l(canvasLock_);
        // Disposal follows the delay, so the frame stays visible for its full time.
        canvas_.dispose(frames[current]);
        if (++current == frames.size()) {
            current = 0;
            canvas_.clear();
        }
    }
}

bool CPictureWnd::stop()
{
    if (!thread_.joinable())
        return true;
    // Set before the signal, because the woken thread tests stopFlag_ right after its wait.
    stopFlag_ = true;
    {
        std::lock_guard<std::mutex> l(eventLock_);
        stopSignalled_ = true;
    }
    stopEvent_.notify_all();
    // The signal ends the thread's wait at once and it only draws between waits, so the
    // join is short. It is never abandoned after a time limit: the thread uses this
    // window's picture and would outlive it.
    thread_.join();
    stopFlag_ = false;
    {
        std::lock_guard<std::mutex> l(eventLock_);
        stopSignalled_ = false;
    }
    return true;
}

QImage CPictureWnd::snapshot() const
{
    std::lock_guard<std::mutex> l(canvasLock_);
    // The deep copy shares no pixels with the canvas the worker keeps drawing on.
    return canvas_.image().copy();
}

void CPictureWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    std::lock_guard<std::mutex> l(canvasLock_);
    if (!canvas_.image().isNull())
        p.drawImage(0, 0, canvas_.image());
}

} // namespace glint
