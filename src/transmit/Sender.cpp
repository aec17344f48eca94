/*
 * Sends screen programs over one shared link, choosing the strip, KV1300 or graphic-text route by
 * the entry's model. The public sends test the link's busy flag, the entry rules and the model,
 * then hold the flag until their transfers end. Strip and KV1300 images are built once, before any
 * connection, and the same bytes go to each target. Every route reports through a SendOutcome,
 * which group sends and the send to all merge into one. setScreens has to come first, since
 * screens are looked up in the copy it stores.
 */
#include "transmit/Sender.h"

#include "area/LineTextPages.h"
#include "core/Localize.h"
#include "transmit/SendRefusal.h"

#include <QStringList>
#include <algorithm>

namespace glint {
namespace {

QString connectError(int screen)
{
    return LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(screen + 1));
}

QString sendError(int screen)
{
    return LocalizeUiText(QStringLiteral("状态: %1号显示屏发送数据错误!").arg(screen + 1));
}

// KV1300 progress texts are shown as stored.
QString kv13Prefix(int screen) { return QStringLiteral("%1号显示屏：").arg(screen + 1); }

// A single send has one target, so its result fills screens and, on failure, notSent as well; a
// group send merges its targets itself.
SendOutcome fromGraphicText(const GraphicTextSendResult& g)
{
    SendOutcome o;
    o.ok = g.result.ok;
    o.status = g.result.status;
    o.messageBox = g.messageBox;
    o.screens.push_back(g.result);
    if (!g.result.ok)
        o.notSent.push_back(g.result.screen);
    return o;
}

} // namespace

ProgramSender::ProgramSender(ControllerLink& link, ProgramSource source) : link_(link), source_(std::move(source)) {}

void ProgramSender::setScreens(const ScreenTable& table)
{
    screens_ = table;
    // The link's targets and screens_ come from the same table, so a screen number means the same
    // entry in both.
    link_.setTargets(linkTargetsOf(table));
}

bool ProgramSender::refused(int target, SendOutcome& out)
{
    // The status has already been shown by this call; what remains is to run the mark callback and
    // enter the refusal in out.
    std::optional<CommandResult> r = refuseInvalidScreen(link_, screens_, target);
    if (!r)
        return false;
    markTarget(*r, ScreenMark::Error);
    out.ok = false;
    out.status = r->status;
    out.screens.push_back(*r);
    out.notSent.push_back(target);
    return true;
}

void ProgramSender::markTarget(CommandResult& r, ScreenMark mark)
{
    // The mark is stored in the result even when no callback is set; r.screen must be filled in
    // before, as the callback gets it.
    r.mark = mark;
    if (mark_)
        mark_(r.screen, mark);
}

SendOutcome ProgramSender::sendCurrent(int screen)
{
    SendOutcome out;
    if (link_.busy()) {
        out.skipped = true;
        return out;
    }
    const ScreenConfig* cfg = screens_.find(screen);
    if (!cfg) {
        out.skipped = true;
        return out;
    }
    // The rules are asked before the model test, so an entry they refuse ends with a reason
    // instead of a bare skipped.
    if (refused(screen, out))
        return out;
    if (!canSend(cfg->model)) {
        out.skipped = true;
        return out;
    }
    link_.setBusy(true);
    if (cfg->model == 2)
        out = graphicTextSend(screen);
    else if (cfg->model == 3)
        out = kv13Send(screen, {screen});
    else
        out = stripSend(screen);
    // The port is given up while busy is still set, so a send that tests busy() can start only
    // once the port is released.
    link_.releasePort();
    link_.setBusy(false);
    return out;
}

bool ProgramSender::stripTransfer(int target, const QByteArray& image, CommandResult& r)
{
    r.screen = target;
    if (!link_.ConnectScreen(target)) {
        // A port error text means the port itself failed and is shown as it is; with none, the
        // screen did not connect and the text names it.
        r.status = link_.portError().isEmpty() ? connectError(target)
                                               : QStringLiteral("状态: %1").arg(link_.portError());
        r.portFailure = !link_.portError().isEmpty();
        r.error = link_.lastError();
        link_.status(r.status);
        markTarget(r, ScreenMark::Error);
        return false;
    }
    if (link_.SendBlocks(0x50, image) != 0) {
        r.error = link_.lastError();
        r.status = sendError(target);
        link_.status(r.status);
        markTarget(r, ScreenMark::Error);
        return false;
    }
    // The trailer is posted twice with 20 ms before each; neither post affects the result, which
    // SendBlocks has already decided.
    link_.sleepMs(20);
    link_.PostSendTrailer();
    link_.sleepMs(20);
    link_.PostSendTrailer();
    // Success is left unmarked for the caller: a single send waits 100 ms before marking, a group
    // send marks at once.
    r.ok = true;
    r.status = LocalizeUiText(QStringLiteral("状态: 发送完成"));
    return true;
}

SendOutcome ProgramSender::stripSend(int screen)
{
    SendOutcome out;
    const ScreenConfig& cfg = *screens_.find(screen);
    const ProgramImage img = buildStripProgramImage(cfg.model, source_(screen));
    if (!img.ok()) {
        // Any refusal of a strip image goes to the message box, and status stays empty; sendAll
        // then keeps the status of an earlier screen.
        out.messageBox = LocalizeUiText(refusalText(img.refusal));
        out.refusal = img.refusal;
        return out;
    }
    CommandResult r;
    if (stripTransfer(screen, img.bytes, r)) {
        link_.sleepMs(100);
        markTarget(r, ScreenMark::Success);
    }
    out.ok = r.ok;
    out.status = r.status;
    out.screens.push_back(r);
    return out;
}

QString ProgramSender::notSentStatus(const std::vector<int>& screens)
{
    QStringList names;
    for (int s : screens)
        names << QStringLiteral("%1号显示屏").arg(s + 1);
    return LocalizeUiText(QStringLiteral("状态: %1未发送成功").arg(names.join(QStringLiteral("、"))));
}

void ProgramSender::endNamingNotSent(SendOutcome& out, size_t attempted)
{
    // After several screens the last one's success must not stand for the whole run; with
    // one screen its own text says it all.
    if (out.notSent.empty() || attempted < 2)
        return;
    out.status = notSentStatus(out.notSent);
    link_.status(out.status);
}

SendOutcome ProgramSender::passedOver(int screen)
{
    // Nothing is sent: presence 0 would clear what the card holds.
    SendOutcome out;
    // No mark is reported for this screen, because markTarget is not called.
    CommandResult r;
    r.screen = screen;
    r.error = LinkError::Refused;
    r.status = LocalizeUiText(QStringLiteral("状态: %1号显示屏未发送").arg(screen + 1));
    link_.status(r.status);
    out.status = r.status;
    out.screens.push_back(r);
    out.notSent.push_back(screen);
    return out;
}

std::optional<GraphicTextProgram> ProgramSender::graphicTextProgram(int screen) const
{
    if (!graphicText_)
        return std::nullopt;
    std::optional<GraphicTextProgram> p = graphicText_(screen);
    const ScreenConfig* cfg = screens_.find(screen);
    // The renderer runs after this function has returned, so it holds its own copies of the text
    // part and the width. A renderer supplied by the program is kept.
    if (p && cfg && p->lineText && !p->renderLineText)
        p->renderLineText = [part = p->lineText, width = cfg->width] { return cutLineTextPages(*part, width); };
    return p;
}

SendOutcome ProgramSender::graphicTextSend(int screen)
{
    const std::optional<GraphicTextProgram> program = graphicTextProgram(screen);
    if (!program)
        return passedOver(screen);
    return fromGraphicText(sendGraphicTextScreen(link_, screens_, screen, *program, mark_));
}

SendOutcome ProgramSender::graphicTextGroupSend(int screen, const std::vector<int>& targets)
{
    const std::optional<GraphicTextProgram> program = graphicTextProgram(screen);
    if (!program)
        return passedOver(screen);
    const GraphicTextGroupResult g = groupSendGraphicText(link_, screens_, screen, *program, mark_, targetDone_, targets);
    SendOutcome out;
    out.ok = g.ok();
    out.status = g.status();
    // Failed targets are kept apart from those passed over because only a failure changes the
    // status below; notSent takes both. With 3 passed over and 1 failed it becomes 1, 3 after
    // sorting.
    std::vector<int> failed;
    for (const GraphicTextSendResult& t : g.targets) {
        out.screens.push_back(t.result);
        if (!t.messageBox.isEmpty())
            out.messageBox = t.messageBox;
        if (!t.result.ok)
            failed.push_back(t.result.screen);
    }
    out.notSent = g.passedOver;
    out.notSent.insert(out.notSent.end(), failed.begin(), failed.end());
    std::sort(out.notSent.begin(), out.notSent.end());
    // When screens were merely passed over, the group's own status stands. After a failure the new
    // status names both kinds, provided at least two targets were tried.
    if (!failed.empty())
        endNamingNotSent(out, g.targets.size());
    return out;
}

SendOutcome ProgramSender::kv13Send(int screen, const std::vector<int>& targets)
{
    SendOutcome out;
    const ScreenConfig& cfg = *screens_.find(screen);
    // The programMode of the source screen shapes the image for all targets, whatever their own
    // entries say.
    const ProgramImage img = buildKv13ProgramImage(cfg.programMode, source_(screen));
    if (!img.ok()) {
        out.refusal = img.refusal;
        if (refusalIsMessageBox(img.refusal)) {
            out.messageBox = refusalText(img.refusal);
        } else {
            out.status = refusalText(img.refusal);
            link_.status(out.status);
        }
        return out;
    }
    // For an image of 10000 bytes, 10000 / 4096 is 2, so both payload bytes are 3.
    const QByteArray sizePayload = kv13SizePayload(int(img.bytes.size()));
    link_.setShortWait(true);
    // Starts true because each target can only lower it; refused() sets it to false itself.
    out.ok = true;
    for (int t : targets) {
        // A refused target costs no connection, and the run goes on. Its done callback still runs,
        // so the caller hears of each target.
        if (refused(t, out)) {
            if (targetDone_)
                targetDone_(t);
            continue;
        }
        CommandResult r;
        r.screen = t;
        const QString prefix = kv13Prefix(t);
        link_.status(prefix + QStringLiteral("正在建立通讯..."));
        if (!link_.ConnectScreen(t)) {
            // The error is read before the port is released, so it belongs to the failed
            // connection whatever the release does.
            r.error = link_.lastError();
            link_.releasePort();
            r.status = prefix + QStringLiteral("建立通讯错误！");
            if (!link_.portError().isEmpty()) {
                r.portFailure = true;
                r.detail = link_.portError();
            }
            link_.status(r.status);
            markTarget(r, ScreenMark::Error);
        } else {
            link_.progress(0, prefix + QStringLiteral("正在发送数据..."));
            // Card addresses start at 1: screen 0 is addressed as 1.
            const int address = t + 1;
            // The size goes first, and the image follows only if that command succeeded; a failure
            // of either ends in the same error text.
            bool sent = link_.SendKv13Command(address, 0x8016, sizePayload);
            if (sent) {
                link_.sleepMs(10);
                sent = link_.SendKv13Command(address, 0x8017, img.bytes);
            }
            if (sent) {
                // The outcome is settled by the two commands before; the result of this one is not
                // looked at.
                link_.SendKv13Command(address, 0x8018, QByteArray());
                link_.releasePort();
                r.ok = true;
                r.status = prefix + QStringLiteral("发送完成！");
                link_.status(r.status);
                markTarget(r, ScreenMark::Success);
                link_.sleepMs(300);
            } else {
                r.error = link_.lastError();
                link_.releasePort();
                r.status = prefix + QStringLiteral("发送数据错误！");
                link_.status(r.status);
                markTarget(r, ScreenMark::Error);
            }
        }
        out.ok = out.ok && r.ok;
        // The last target's status wins here. A group send replaces it afterwards if an earlier
        // target failed.
        out.status = r.status;
        out.screens.push_back(r);
        if (!r.ok)
            out.notSent.push_back(t);
        if (targetDone_)
            targetDone_(t);
    }
    return out;
}

SendOutcome ProgramSender::sendAll(const ScreenCallback& visit)
{
    SendOutcome all;
    // Tested here as well as in sendCurrent, because sendScreen would turn each busy skip into a
    // screen reported as not sent.
    if (link_.busy()) {
        all.skipped = true;
        return all;
    }
    all.ok = true;
    const int n = screens_.size();
    size_t visited = 0;
    for (int i = 0; i < n; ++i) {
        // The pause stands between screens, not before the first: four screens wait 3000 ms in
        // all.
        if (i > 0)
            link_.sleepMs(kSendAllGapMs);
        if (visit)
            visit(i);
        SendOutcome one = sendScreen(i);
        ++visited;
        all.ok = all.ok && one.ok;
        // The loop's own number is added rather than the contents of one.notSent, so a screen
        // appears once, and one whose image was refused, which leaves that list empty, is named
        // too.
        if (!one.ok)
            all.notSent.push_back(i);
        if (!one.status.isEmpty())
            all.status = one.status;
        if (!one.messageBox.isEmpty())
            all.messageBox = one.messageBox;
        for (auto& r : one.screens)
            all.screens.push_back(r);
    }
    endNamingNotSent(all, visited);
    return all;
}

SendOutcome ProgramSender::sendScreen(int screen)
{
    SendOutcome one = sendCurrent(screen);
    if (one.skipped) // a model this program does not know
        one = passedOver(screen);
    return one;
}

// The screen itself is among the targets, since its model matches its own; an unknown screen gives
// an empty list.
std::vector<int> ProgramSender::groupTargets(int screen) const
{
    std::vector<int> targets;
    const ScreenConfig* cfg = screens_.find(screen);
    if (!cfg)
        return targets;
    // By position: the table's screen numbers, whatever a damaged entry stores.
    for (int t = 0; t < screens_.size(); ++t)
        if (screens_.at(t).model == cfg->model)
            targets.push_back(t);
    return targets;
}

SendOutcome ProgramSender::groupSend(int screen) { return groupSend(screen, groupTargets(screen)); }

// The strip and KV1300 routes do not compare the targets' models with the source's, so the list
// must be drawn from groupTargets(screen).
SendOutcome ProgramSender::groupSend(int screen, const std::vector<int>& targets)
{
    SendOutcome out;
    const ScreenConfig* cfg = screens_.find(screen);
    if (!cfg || link_.busy()) {
        out.skipped = true;
        return out;
    }
    // A refused source entry ends the whole group send, as every target would receive the program
    // built from it.
    if (refused(screen, out))
        return out;
    if (!canSend(cfg->model)) {
        out.skipped = true;
        return out;
    }
    link_.setBusy(true);
    if (cfg->model == 2) {
        out = graphicTextGroupSend(screen, targets);
        link_.releasePort();
    } else if (cfg->model == 3) {
        out = kv13Send(screen, targets);
        endNamingNotSent(out, targets.size());
    } else {
        const ProgramImage img = buildStripProgramImage(cfg->model, source_(screen));
        if (!img.ok()) {
            out.messageBox = LocalizeUiText(refusalText(img.refusal));
            out.refusal = img.refusal;
        } else {
            out.ok = true;
            for (int t : targets) {
                // Only this target drops out; refused() has already made ok false and listed it,
                // so the && below cannot raise ok again.
                if (refused(t, out))
                    continue;
                CommandResult r;
                if (stripTransfer(t, img.bytes, r))
                    markTarget(r, ScreenMark::Success);
                out.ok = out.ok && r.ok;
                out.status = r.status;
                out.screens.push_back(r);
                if (!r.ok)
                    out.notSent.push_back(t);
                link_.sleepMs(50);
            }
            // The count includes refused targets: with two targets, one sent and one refused, the
            // status names the refused one instead of reporting the other's success.
            endNamingNotSent(out, targets.size());
        }
        // Strip targets share the port until the loop ends, while kv13Send releases it after each
        // target.
        link_.releasePort();
    }
    link_.setBusy(false);
    return out;
}

} // namespace glint
