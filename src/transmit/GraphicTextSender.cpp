/*
 * Sends a graphic-text program over a controller link, to one screen or to a group of equal ones.
 * A program only points at its parts, which belong to a screen node or to a copy made for a worker
 * thread. The single send builds the area and time payloads before any traffic, then runs the
 * transfers in a fixed order with pauses between them and stops at the first failure. The group
 * send repeats it per matching screen and gathers the results, refusals and passed-over screens
 * into one outcome.
 */
#include "transmit/GraphicTextSender.h"

#include "area/AreaCardLimits.h"
#include "core/Localize.h"
#include "timetemp/TimeTempSample.h"
#include "project/ProgramModel.h"
#include "transmit/SendRefusal.h"

#include <algorithm>

namespace glint {

// Screens count from 0 in the code and from 1 in the text, so screen 0 is shown as 1号. The number
// is filled in before the sentence is localized.
QString graphicTextStatus(GraphicTextStep step, int screen)
{
    const int n = screen + 1;
    switch (step) {
    case GraphicTextStep::Connect:
        return LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(n));
    case GraphicTextStep::Presence:
        return LocalizeUiText(QStringLiteral("状态: 与%1号显示屏通讯错误(代码02),请重试!").arg(n));
    case GraphicTextStep::Area:
        return LocalizeUiText(QStringLiteral("状态: 与%1号显示屏通讯错误(代码03),请重试!").arg(n));
    case GraphicTextStep::TimeTemp:
        return LocalizeUiText(QStringLiteral("状态: 与%1号显示屏通讯错误(代码04),请重试!").arg(n));
    case GraphicTextStep::LineText:
        return LocalizeUiText(QStringLiteral("状态: 与%1号显示屏通讯错误(代码05),请重试!").arg(n));
    case GraphicTextStep::None: break;
    }
    return LocalizeUiText(QStringLiteral("状态: 发送完成"));
}

GraphicTextSendResult sendGraphicTextScreen(ControllerLink& link, const ScreenTable& screens, int screen,
                                            const GraphicTextProgram& program,
                                            const std::function<void(int, ScreenMark)>& mark)
{
    GraphicTextSendResult out;
    CommandResult& r = out.result;
    r.screen = screen;
    // Common exit of the failing steps: it records step and reason, shows the status, marks the
    // screen and releases the port, so a step only has to return its result.
    auto fail = [&](GraphicTextStep step, LinkError kind = LinkError::None) {
        out.failedStep = step;
        r.ok = false;
        r.status = graphicTextStatus(step, screen);
        // The kind says why for scripts; a step that failed without one was not acknowledged.
        r.error = kind != LinkError::None ? kind : link.lastError();
        if (r.error == LinkError::None)
            r.error = step == GraphicTextStep::Connect ? LinkError::NoAnswer : LinkError::NoAcknowledgement;
        if (!link.portError().isEmpty()) {
            // The port itself could not be used: say why instead of blaming the card.
            r.portFailure = true;
            r.detail = link.portError();
            // Only a failed connection swaps its status for the port's message; later steps keep
            // their numbered text and carry the message in detail.
            if (step == GraphicTextStep::Connect)
                r.status = QStringLiteral("状态: %1").arg(link.portError());
        }
        link.status(r.status);
        r.mark = ScreenMark::Error;
        if (mark)
            mark(screen, ScreenMark::Error);
        link.releasePort();
        return out;
    };

    const ScreenConfig* cfg = screens.find(screen);
    const int width = cfg ? cfg->width : 0;
    // Without a part list the mask is 0, so no part is built or sent and only the presence byte
    // and the trailers go out.
    const uint32_t mask = program.hasPartList ? program.partMask : 0;

    // 1. Area pages. Built before any traffic: a program the card cannot hold is refused
    // with nothing sent.
    AreaImage area;
    if ((mask & PartMaskBits::AreaNibble) && program.area)
        area = buildAreaImage(program.area->pages, width, mask);
    if (area.tooLarge) {
        out.messageBox = areaTooLargeText();
        // An oversized area shares the connection step's code; Refused as the kind keeps it from
        // being reported to scripts as a missing answer.
        return fail(GraphicTextStep::Connect, LinkError::Refused);
    }
    // The time line is built up front too, so a part the card cannot take sends nothing.
    TimeTempPayload timeTemp;
    if ((mask & PartMaskBits::TimeTempNibble) && program.timeTemp) {
        timeTemp = buildTimeTempPayload(*program.timeTemp, width);
        if (timeTemp.tooLarge)
            return fail(GraphicTextStep::TimeTemp, LinkError::Refused);
    }

    if (!link.ConnectScreen(screen))
        return fail(GraphicTextStep::Connect);
    // Also empty when every page was left out; the send then goes on and the closing note names
    // the height.
    if (!area.bytes.isEmpty()) {
        if (link.SendBlocks(0x50, area.bytes) != 0)
            return fail(GraphicTextStep::Area);
        out.bytesSent += area.bytes.size();
    }

    // 2. Presence byte, then the port is closed.
    link.sleepMs(20);
    const QByteArray presence(1, char(partPresenceByte(program.partMask, program.hasPartList)));
    if (link.SendBlocks(0x59, presence) != 0)
        return fail(GraphicTextStep::Presence);
    out.bytesSent += 1;
    link.releasePort();

    // 3. The port reopened without a new selection: the card still listens.
    link.sleepMs(30);
    const bool needTimeTemp = !timeTemp.bytes.isEmpty();
    const bool needLineText = (mask & PartMaskBits::LineTextNibble) && program.lineText;
    // The port is selected even when neither part follows, because the trailers need it. A failure
    // then counts as the single-line step.
    if (!link.selectPort())
        return fail(needTimeTemp ? GraphicTextStep::TimeTemp : GraphicTextStep::LineText);
    if (needTimeTemp) {
        if (link.SendBlocks(0x58, timeTemp.bytes) != 0)
            return fail(GraphicTextStep::TimeTemp);
        out.bytesSent += timeTemp.bytes.size();
    }

    // 4. Single-line text, rendered now so it is what the part shows at this moment.
    link.sleepMs(30);
    if (needLineText) {
        const std::vector<QImage> segments = program.renderLineText ? program.renderLineText() : program.lineText->pages;
        const QByteArray payload = buildLineTextPayload(*program.lineText, segments, width);
        if (link.SendBlocks(0x57, payload) != 0)
            return fail(GraphicTextStep::LineText);
        out.bytesSent += payload.size();
    }

    // 5. Trailers.
    link.sleepMs(20);
    link.PostSendTrailer();
    link.sleepMs(20);
    link.PostSendTrailer();
    link.sleepMs(100);
    // The trailer calls hand nothing back here, so the port error is read after both and before
    // the port is released.
    if (!link.portError().isEmpty()) // a trailer that could not be written
        return fail(GraphicTextStep::LineText);
    link.releasePort();
    r.ok = true;
    r.status = graphicTextStatus(GraphicTextStep::None, screen);
    // What the card got differs from the project: say what and why.
    QStringList notes;
    // The transfers have succeeded by now: the notes only extend the status text, while ok and the
    // success mark stay.
    if (area.pagesLeftOut > 0)
        notes << areaLeftOutText(area.leftOutHeight, areaExtraRows(mask));
    if (area.dwellsCut > 0)
        notes << areaDwellCutText(area.dwellsCut);
    if (needLineText && program.lineText->dwell > kMaxCardDwell)
        notes << lineDwellCutText();
    if (needTimeTemp)
        if (const QString wide = timeTempTooWideText(*program.timeTemp, width); !wide.isEmpty())
            notes << wide;
    // A plain success is only returned in the result; a status with notes is also shown through
    // the link.
    if (!notes.isEmpty()) {
        r.status += LocalizeUiText(QStringLiteral("（%1）")).arg(notes.join(LocalizeUiText(QStringLiteral("；"))));
        link.status(r.status);
    }
    r.mark = ScreenMark::Success;
    if (mark)
        mark(screen, ScreenMark::Success);
    return out;
}

// The pointers lead into the node's own entry, so the node and its parts have to stay in place
// until the send is over.
GraphicTextProgram graphicTextProgramOf(const ScreenNode& node)
{
    GraphicTextProgram p;
    const ProgramEntry* e = node.graphicEntry();
    p.hasPartList = e != nullptr;
    if (!e)
        return p;
    p.partMask = e->partMask.value;
    p.area = e->area.get();
    p.lineText = e->lineText.get();
    p.timeTemp = e->timeTemp.get();
    return p;
}

GraphicTextCopy GraphicTextCopy::of(const ScreenNode& node)
{
    GraphicTextCopy c;
    const ProgramEntry* e = node.graphicEntry();
    c.hasPartList = e != nullptr;
    if (!e)
        return c;
    c.partMask = e->partMask.value;
    if (e->area)
        c.area = *e->area;
    if (e->lineText)
        c.lineText = *e->lineText;
    if (e->timeTemp)
        c.timeTemp = *e->timeTemp;
    return c;
}

// renderLineText stays empty here, so the copied pages are sent unless the caller sets it.
GraphicTextProgram GraphicTextCopy::program() const
{
    GraphicTextProgram p;
    p.partMask = partMask;
    p.hasPartList = hasPartList;
    p.area = area ? &*area : nullptr;
    p.lineText = lineText ? &*lineText : nullptr;
    p.timeTemp = timeTemp ? &*timeTemp : nullptr;
    return p;
}

// No target at all counts as a failure, which covers a current screen that is not in the table. A
// single passed-over screen does too, even when every send worked.
bool GraphicTextGroupResult::ok() const
{
    if (targets.empty() || !passedOver.empty())
        return false;
    for (const auto& t : targets)
        if (!t.result.ok)
            return false;
    return true;
}

// Only the last target's status is used. If it failed, it comes first and the passed-over list
// follows; otherwise the list stands alone. Screens 1 and 3 passed over are named 2号显示屏、4号显示屏.
QString GraphicTextGroupResult::status() const
{
    QString last = targets.empty() ? QString() : targets.back().result.status;
    if (passedOver.empty())
        return last;
    QStringList names;
    for (int s : passedOver)
        names << QStringLiteral("%1号显示屏").arg(s + 1);
    // A send that left screens out never ends on its success text alone.
    const QString skipped = LocalizeUiText(QStringLiteral("状态: %1大小与当前显示屏不同,未发送").arg(names.join(QStringLiteral("、"))));
    return targets.empty() || targets.back().result.ok ? skipped : last + QLatin1Char(' ') + skipped;
}

// Every table entry is tested for model, membership in `only`, size and validity, in that order.
// The first two drop it silently, a different size is recorded in passedOver, and an invalid
// screen becomes a target with its refusal. The current screen passes the model and size tests
// like the others.
GraphicTextGroupResult groupSendGraphicText(ControllerLink& link, const ScreenTable& screens, int screen,
                                            const GraphicTextProgram& program,
                                            const std::function<void(int, ScreenMark)>& mark,
                                            const std::function<void(int)>& targetDone,
                                            const std::optional<std::vector<int>>& only)
{
    GraphicTextGroupResult out;
    const ScreenConfig* cfg = screens.find(screen);
    if (!cfg)
        return out;
    // Targets by position: the table's screen numbers, whatever a damaged entry stores.
    for (int t = 0; t < screens.size(); ++t) {
        const ScreenConfig& c = screens.at(t);
        if (c.model != cfg->model)
            continue;
        // A given but empty list selects no screen, unlike an absent one, which leaves the whole
        // table eligible.
        if (only && std::find(only->begin(), only->end(), t) == only->end())
            continue;
        if (c.width != cfg->width || c.height != cfg->height) {
            out.passedOver.push_back(t);
            continue;
        }
        // The refusal is stored like the result of a send, so ok() and status() take it into
        // account; targetDone and the pause are skipped.
        if (std::optional<CommandResult> refused = refuseInvalidScreen(link, screens, t)) {
            if (mark)
                mark(t, ScreenMark::Error);
            GraphicTextSendResult r;
            r.result = *refused;
            out.targets.push_back(r);
            continue;
        }
        // A failed target does not end the loop; the next screen is still tried.
        out.targets.push_back(sendGraphicTextScreen(link, screens, t, program, mark));
        if (targetDone)
            targetDone(t);
        link.sleepMs(50);
    }
    if (!out.passedOver.empty())
        link.status(out.status());
    return out;
}

} // namespace glint
