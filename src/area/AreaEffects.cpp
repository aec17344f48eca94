/*
 * Turns a page's effect number into a list of rectangle copies and plays an area's pages on a
 * canvas with them. planEffect computes the steps and waits without drawing, and applyEffectStep
 * paints one step. The player links them on a single-shot timer: start() queues advance(), which
 * calls beginPage() when a page is due, draws one step, emits the canvas and sets the next wait.
 * The canvas carries over from page to page, so an effect builds on what the previous one left.
 */
#include "area/AreaEffects.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

namespace glint {
namespace {

// A QRect built from two points includes both corners: columns 3 to 5 are three wide. A last
// column just below the first gives an empty rectangle, which addSame drops.
QRect columns(int first, int last, int h) { return QRect(QPoint(first, 0), QPoint(last, h - 1)); }
QRect rows(int first, int last, int w) { return QRect(QPoint(0, first), QPoint(w - 1, last)); }

// A rectangle of the page copied to the same place, clipped to the page.
EffectBlit same(const QRect& r, int w, int h)
{
    const QRect c = r.intersected(QRect(0, 0, w, h));
    return {EffectBlit::Page, c, c.topLeft()};
}

// An empty copy is left out, but its step stays in the plan and its delay still passes.
void addSame(EffectStep& s, const QRect& r, int w, int h)
{
    const EffectBlit b = same(r, w, h);
    if (!b.from.isEmpty())
        s.blits.push_back(b);
}

void addMove(EffectStep& s, EffectBlit::Source src, const QRect& from, QPoint to)
{
    if (from.width() > 0 && from.height() > 0)
        s.blits.push_back({src, from, to});
}

} // namespace

EffectPlan planEffect(int effect, int w, int h, int speed, int dwell, bool clearFirst, const std::function<int()>& random)
{
    EffectPlan plan;
    if (effect == 0) {
        const int r = random ? random() : int(QRandomGenerator::global()->bounded(13));
        // Clamping keeps a supplied random number from reaching 14, which shows nothing: 12 gives
        // effect 13, and so does 20.
        effect = std::clamp(r, 0, 12) + 1;
    }
    plan.effect = effect;
    if (effect < 1 || effect > 13 || w <= 0 || h <= 0)
        return plan; // 14 (and anything unknown): not shown, no time spent
    plan.clearFirst = clearFirst;
    // Dwell is in tenths of a second, so 10 becomes 1000 ms.
    plan.dwellMs = std::max(0, dwell) * 100;
    // Effects 6 to 9 wait twice the speed value per step, and effect 1 does not wait for its
    // single step.
    plan.stepDelayMs = (effect >= 6 && effect <= 9) ? 2 * std::max(0, speed) : (effect == 1 ? 0 : std::max(0, speed));
    plan.needsOld = effect >= 10;
    plan.stoppable = effect != 1;
    // The pointer is good until the next call, since growing the vector may move the steps.
    auto step = [&] { return &plan.steps.emplace_back(); };
    switch (effect) {
    case 1: addSame(*step(), QRect(0, 0, w, h), w, h); break;
    case 2:
        for (int i = 1; i <= w; ++i)
            addSame(*step(), columns(w - i, w - 1, h), w, h);
        break;
    case 3:
        for (int i = 1; i <= w; ++i)
            addSame(*step(), columns(0, i - 1, h), w, h);
        break;
    case 4:
        for (int i = 1; i <= h; ++i)
            addSame(*step(), rows(h - i, h - 1, w), w, h);
        break;
    case 5:
        // The band's lower edge runs twice as fast as its upper one. With 8 rows it covers 0, 1–2,
        // 2–4, 3–6, 4–7 and then shrinks to row 7.
        for (int i = 0; i <= h - 1; ++i)
            addSame(*step(), rows(i, std::min(2 * i, h - 1), w), w, h);
        break;
    case 6:
        // The right side is one column behind the left, hence the extra step: for width 8, step 4
        // still lacks column 4 and step 5 fills it.
        for (int i = 1; i <= w / 2 + 1; ++i) {
            EffectStep* s = step();
            addSame(*s, columns(0, i - 1, h), w, h);
            addSame(*s, columns(w - i + 1, w - 1, h), w, h);
        }
        break;
    case 7:
        // Grows from the middle by one column on each side. Width 7 starts with column 3, then
        // 2–4; width 8 starts with an empty step, then 3–4.
        for (int n = w / 2; n >= 0; --n)
            addSame(*step(), columns(n, n + (w % 2) + 2 * (w / 2 - n) - 1, h), w, h);
        break;
    case 8:
        for (int i = 1; i <= h / 2 + 1; ++i) {
            EffectStep* s = step();
            addSame(*s, rows(0, i - 1, w), w, h);
            addSame(*s, rows(h - i, h - 1, w), w, h);
        }
        break;
    case 9:
        for (int n = h / 2; n >= 0; --n)
            addSame(*step(), rows(n, n + (h % 2) + 2 * (h / 2 - n) - 1, w), w, h);
        break;
    case 10:
        // Old and new slide left together: for width 4, step 1 puts old columns 1–3 at 0 and page
        // column 0 at 3. Step 0 repeats the old picture and step w shows the page alone. Effects
        // 11 to 13 do the same to the right, up and down.
        for (int i = 0; i <= w; ++i) {
            EffectStep* s = step();
            addMove(*s, EffectBlit::Old, QRect(i, 0, w - i, h), QPoint(0, 0));
            addMove(*s, EffectBlit::Page, QRect(0, 0, i, h), QPoint(w - i, 0));
        }
        break;
    case 11:
        for (int i = 0; i <= w; ++i) {
            EffectStep* s = step();
            addMove(*s, EffectBlit::Old, QRect(0, 0, w - i, h), QPoint(i, 0));
            addMove(*s, EffectBlit::Page, QRect(w - i, 0, i, h), QPoint(0, 0));
        }
        break;
    case 12:
        for (int i = 0; i <= h; ++i) {
            EffectStep* s = step();
            addMove(*s, EffectBlit::Old, QRect(0, i, w, h - i), QPoint(0, 0));
            addMove(*s, EffectBlit::Page, QRect(0, 0, w, i), QPoint(0, h - i));
        }
        break;
    case 13:
        for (int i = 0; i <= h; ++i) {
            EffectStep* s = step();
            addMove(*s, EffectBlit::Old, QRect(0, 0, w, h - i), QPoint(0, i));
            addMove(*s, EffectBlit::Page, QRect(0, h - i, w, i), QPoint(0, 0));
        }
        break;
    }
    return plan;
}

void applyEffectStep(QImage& canvas, const QRect& rect, const QImage& page, const QImage& old, const EffectStep& step)
{
    if (canvas.isNull() || step.blits.empty())
        return;
    QPainter p(&canvas);
    // Source mode replaces the canvas pixels instead of blending with them, and the clip keeps the
    // step inside the page's rectangle.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRect(rect);
    for (const EffectBlit& b : step.blits) {
        const QImage& src = b.source == EffectBlit::Page ? page : old;
        if (!src.isNull())
            p.drawImage(rect.topLeft() + b.to, src, b.from);
    }
}

AreaPreviewPlayer::AreaPreviewPlayer(QObject* parent) : QObject(parent)
{
    // Waits differ between steps and dwell, so each advance() sets the next one itself.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
}

void AreaPreviewPlayer::start(const AreaContent* content, const QImage& canvas)
{
    timer_.stop();
    content_ = content;
    canvas_ = canvas.convertToFormat(QImage::Format_RGB32);
    nextPage_ = 0;
    plan_ = {};
    step_ = 0;
    inDwell_ = false;
    running_ = true;
    Q_EMIT runningChanged(true);
    // The first step runs from the event loop, after start() has returned. If a slot of
    // runningChanged stopped the playing, schedule() does nothing.
    schedule(0);
}

void AreaPreviewPlayer::stop()
{
    if (!running_)
        return;
    end();
}

// The state is cleared before the signals go out, so slots already see the player as stopped. The
// canvas is kept.
void AreaPreviewPlayer::end()
{
    timer_.stop();
    running_ = false;
    content_ = nullptr;
    Q_EMIT runningChanged(false);
    Q_EMIT finished();
}

void AreaPreviewPlayer::schedule(int ms)
{
    if (running_)
        timer_.start(std::max(0, ms));
}

bool AreaPreviewPlayer::beginPage()
{
    while (content_ && nextPage_ < int(content_->pages.size())) {
        // A copy, so the page being played does not depend on later changes to the list.
        page_ = content_->pages[size_t(nextPage_++)];
        plan_ = planEffect(page_.effect, page_.width, page_.height, page_.speed, page_.dwell, page_.clearFirst != 0, random_);
        if (plan_.steps.empty())
            continue; // 向左连移: not shown, no time
        const QRect rect(page_.x, page_.y, page_.width, page_.height);
        if (plan_.clearFirst) {
            QPainter p(&canvas_);
            p.fillRect(rect, Qt::black);
        }
        // The snapshot follows the black fill, so with clearFirst a moving effect pushes out black
        // instead of the previous picture.
        if (plan_.needsOld)
            old_ = canvas_.copy(rect);
        step_ = 0;
        inDwell_ = false;
        return true;
    }
    return false;
}

bool AreaPreviewPlayer::advance()
{
    // A direct call may come while a timeout is pending; stopping it keeps that timeout from
    // running an extra step.
    timer_.stop();
    if (!running_)
        return false;
    // The second test also covers a fresh start, where the plan is empty. When beginPage()
    // succeeds there is at least one step, so index 0 below is valid.
    if (inDwell_ || step_ >= plan_.steps.size()) {
        if (!beginPage()) {
            end();
            return false;
        }
    }
    const QRect rect(page_.x, page_.y, page_.width, page_.height);
    applyEffectStep(canvas_, rect, page_.image, old_, plan_.steps[step_++]);
    Q_EMIT frame(canvas_);
    if (!running_) // a slot stopped us
        return false;
    if (step_ < plan_.steps.size()) {
        schedule(plan_.stepDelayMs);
    } else {
        // The last step gets its own delay plus the dwell: speed 4 and dwell 10 under effect 2
        // give 1004 ms. The next advance() then moves on or ends.
        inDwell_ = true;
        schedule(plan_.stepDelayMs + plan_.dwellMs);
    }
    return true;
}

} // namespace glint
