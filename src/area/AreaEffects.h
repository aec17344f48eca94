#pragma once
#include "area/AreaContent.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <vector>

namespace glint {

// One copy of an effect step: a rectangle of the incoming page (or of the picture that was
// showing before it, for the moving effects) to a position in the page's rectangle.
struct EffectBlit {
    enum Source { Page, Old } source = Page;
    QRect from; // in the source image
    QPoint to;  // relative to the page's rectangle
    bool operator==(const EffectBlit&) const = default;
};
struct EffectStep {
    std::vector<EffectBlit> blits;
};

// How one page enters: the steps of its effect and the waits around them.
struct EffectPlan {
    int effect = 0;          // the effect actually run (0 resolved to 1..13)
    bool clearFirst = false; // fill the page's rectangle black first
    bool needsOld = false;   // moving effects draw the picture that was showing
    bool stoppable = true;   // effect 1 finishes even when stopped
    int stepDelayMs = 0;     // after each step
    int dwellMs = 0;         // after the last step
    std::vector<EffectStep> steps;
};

// The steps of `effect` for a w × h page; effect 0 draws one of 1..13 from random() (a
// number 0..12; null: the global generator). Effect 14 gives no steps and no time.
EffectPlan planEffect(int effect, int w, int h, int speed, int dwell, bool clearFirst,
                      const std::function<int()>& random = {});

// Draws one step into canvas at the page's rectangle rect; old is the snapshot of rect
// taken before the first step.
void applyEffectStep(QImage& canvas, const QRect& rect, const QImage& page, const QImage& old, const EffectStep& step);

// Plays the pages of an area once on a canvas (the screen preview's picture), page after
// page in list order, each step on a timer: the window stays responsive and stop() ends the
// effect in progress at its next step, leaving on the canvas what it shows.
class AreaPreviewPlayer : public QObject {
    Q_OBJECT
public:
    explicit AreaPreviewPlayer(QObject* parent = nullptr);

    // content must outlive the playing; each next page is taken from its list at that moment.
    void start(const AreaContent* content, const QImage& canvas);
    void stop();
    bool isRunning() const { return running_; }
    const QImage& canvas() const { return canvas_; }
    void setRandom(std::function<int()> random) { random_ = std::move(random); }

    // Runs what the timer would run next, at once; false when the playing has ended.
    // The timer calls it; tests call it to walk through the steps without waiting.
    bool advance();

Q_SIGNALS:
    void frame(const QImage& canvas);
    void runningChanged(bool running);
    void finished();

private:
    void schedule(int ms);
    bool beginPage();
    void end();

    const AreaContent* content_ = nullptr;
    QImage canvas_;
    QTimer timer_;
    bool running_ = false;
    int nextPage_ = 0;
    AreaPage page_;
    EffectPlan plan_;
    QImage old_;
    size_t step_ = 0;
    bool inDwell_ = false;
    std::function<int()> random_;
};

} // namespace glint
