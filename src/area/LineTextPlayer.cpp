#include "area/LineTextPlayer.h"

#include "area/LineTextPages.h"

#include <QPainter>

#include <algorithm>

namespace glint {

// A damaged record's speed or dwell must not hold the preview for days: a step stays at most
// a minute, a page an hour.
LineTextPlayback::LineTextPlayback(std::vector<QImage> pages, int width, int effect, int speed, int dwell)
    : pages_(std::move(pages)), width_(std::max(1, width)), scroll_(effect != 1), speed_(std::clamp(speed, 0, 60000)),
      dwellMs_(int(std::clamp<qint64>(qint64(dwell) * 100, 0, 3600 * 1000)))
{
}

bool LineTextPlayback::next(QImage* strip, int* holdMs)
{
    if (!blanked_) {
        blanked_ = true;
        shown_ = QImage(width_, kLineTextPageHeight, QImage::Format_RGB32);
        shown_.fill(Qt::black);
        *strip = shown_;
        *holdMs = 0;
        return true;
    }
    if (page_ >= pages_.size())
        return false;
    const QImage& page = pages_[page_];
    if (!scroll_) {
        QPainter(&shown_).drawImage(0, 0, page);
        ++page_;
        *strip = shown_;
        *holdMs = dwellMs_;
        return true;
    }
    if (step_ == 0)
        snapshot_ = shown_;
    const int i = step_;
    // The old strip moved left by i, the first i columns of the page behind it.
    QImage img(width_, kLineTextPageHeight, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.drawImage(QPoint(0, 0), snapshot_, QRect(i, 0, width_ - i, kLineTextPageHeight));
        if (i > 0)
            p.drawImage(QPoint(width_ - i, 0), page, QRect(0, 0, i, kLineTextPageHeight));
    }
    shown_ = img;
    *strip = shown_;
    *holdMs = speed_;
    if (step_ == width_) {
        *holdMs += dwellMs_;
        step_ = 0;
        ++page_;
    } else {
        ++step_;
    }
    return true;
}

LineTextPlayer::LineTextPlayer(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LineTextPlayer::step);
}

void LineTextPlayer::start(std::vector<QImage> pages, int width, int effect, int speed, int dwell)
{
    timer_.stop();
    playback_ = std::make_unique<LineTextPlayback>(std::move(pages), width, effect, speed, dwell);
    step();
}

void LineTextPlayer::stop()
{
    if (!playback_)
        return;
    timer_.stop();
    playback_.reset();
    Q_EMIT finished();
}

void LineTextPlayer::step()
{
    if (!playback_)
        return;
    QImage strip;
    int hold = 0;
    if (!playback_->next(&strip, &hold)) {
        playback_.reset();
        Q_EMIT finished();
        return;
    }
    Q_EMIT frame(strip);
    // A slot of frame() may have stopped or restarted the preview.
    if (playback_ && !timer_.isActive())
        timer_.start(hold);
}

} // namespace glint
