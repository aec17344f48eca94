#pragma once
#include <QImage>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace glint {

// The pictures of the single line's preview, one after the other, with how long each stays.
// "左移" (effect 0) scrolls each page in from the right one column a step, speed ms a step,
// and holds the whole page for dwell × 100 ms more; "翻页" (any other effect) shows each page
// at once for dwell × 100 ms. The first picture is the blanked strip.
class LineTextPlayback {
public:
    LineTextPlayback(std::vector<QImage> pages, int width, int effect, int speed, int dwell);

    // The next picture of the strip and how long it stays; false when the preview is over.
    bool next(QImage* strip, int* holdMs);

private:
    std::vector<QImage> pages_;
    int width_;
    bool scroll_;
    int speed_;
    int dwellMs_;
    bool blanked_ = false;
    size_t page_ = 0;
    int step_ = 0;     // columns of the page shown so far
    QImage shown_;     // the strip as it stands
    QImage snapshot_;  // the strip when the page began to come in
};

// Plays a LineTextPlayback on a timer: the window stays live between steps and stop() ends
// the preview at once.
class LineTextPlayer : public QObject {
    Q_OBJECT
public:
    explicit LineTextPlayer(QObject* parent = nullptr);

    // Starts over with these pages (a running preview is stopped first, without finished()).
    void start(std::vector<QImage> pages, int width, int effect, int speed, int dwell);
    // Stops at once; finished() follows.
    void stop();
    bool isRunning() const { return playback_ != nullptr; }

Q_SIGNALS:
    void frame(const QImage& strip);
    void finished();

private:
    void step();

    std::unique_ptr<LineTextPlayback> playback_;
    QTimer timer_;
};

} // namespace glint
