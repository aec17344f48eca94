#pragma once
#include "imaging/GifWalker.h"

#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace glint {

// Shows a picture held in memory and plays it when it is an animated GIF. The animation
// runs on a thread of its own that draws into the window's off-screen picture and only
// asks for a repaint; a stop flag and an event end it at once, even in a long delay.
class CPictureWnd : public QWidget {
    Q_OBJECT
public:
    explicit CPictureWnd(QWidget* parent = nullptr);
    ~CPictureWnd() override;

    // Replaces whatever was loaded. On failure the window is left empty.
    Status load(const QByteArray& data);
    Status loadFile(const QString& path); // a file or a Qt resource path (":/…")

    // Starts the animation when there is more than one frame, else draws the picture once.
    void draw();
    // Ends the animation and waits for its thread; true once it has ended.
    bool stop();

    bool isLoaded() const { return loaded_; }
    bool isAnimating() const { return thread_.joinable(); }
    int frameCount() const { return static_cast<int>(picture_.frames.size()); }
    QSize pictureSize() const { return picture_.size; }
    // A copy of the off-screen picture, taken under the lock.
    QImage snapshot() const;
    // How many frames the thread has drawn so far (tests watch the animation advance).
    int framesDrawn() const { return framesDrawn_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animate();
    void release();

    DecodedPicture picture_;
    bool loaded_ = false;
    mutable std::mutex canvasLock_;
    GifCanvas canvas_;

    std::thread thread_;
    std::atomic<bool> stopFlag_{false};
    std::mutex eventLock_;
    std::condition_variable stopEvent_;
    bool stopSignalled_ = false;
    std::atomic<int> framesDrawn_{0};
};

} // namespace glint
