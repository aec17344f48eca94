#include "transmit/Sender.h"

#include "core/Localize.h"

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

} // namespace

ProgramSender::ProgramSender(ControllerLink& link, ProgramSource source) : link_(link), source_(std::move(source)) {}

void ProgramSender::markTarget(CommandResult& r, ScreenMark mark)
{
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
    const ScreenConfig* cfg = link_.screens().find(screen);
    if (!cfg || !canSend(cfg->model)) {
        out.skipped = true;
        return out;
    }
    link_.setBusy(true);
    out = cfg->model == 3 ? kv13Send(screen, {screen}) : stripSend(screen);
    link_.releasePort();
    link_.setBusy(false);
    return out;
}

bool ProgramSender::stripTransfer(int target, const QByteArray& image, CommandResult& r)
{
    r.screen = target;
    if (!link_.ConnectScreen(target)) {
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
    link_.sleepMs(20);
    link_.PostSendTrailer();
    link_.sleepMs(20);
    link_.PostSendTrailer();
    r.ok = true;
    r.status = LocalizeUiText(QStringLiteral("状态: 发送完成"));
    return true;
}

SendOutcome ProgramSender::stripSend(int screen)
{
    SendOutcome out;
    const ScreenConfig& cfg = *link_.screens().find(screen);
    const ProgramImage img = buildStripProgramImage(cfg.model, source_(screen));
    if (!img.ok()) {
        out.messageBox = LocalizeUiText(refusalText(img.refusal));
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

SendOutcome ProgramSender::kv13Send(int screen, const std::vector<int>& targets)
{
    SendOutcome out;
    const ScreenConfig& cfg = *link_.screens().find(screen);
    const ProgramImage img = buildKv13ProgramImage(cfg.programMode, source_(screen));
    if (!img.ok()) {
        if (refusalIsMessageBox(img.refusal)) {
            out.messageBox = refusalText(img.refusal);
        } else {
            out.status = refusalText(img.refusal);
            link_.status(out.status);
        }
        return out;
    }
    const QByteArray sizePayload = kv13SizePayload(int(img.bytes.size()));
    link_.setShortWait(true);
    out.ok = true;
    for (int t : targets) {
        CommandResult r;
        r.screen = t;
        const QString prefix = kv13Prefix(t);
        link_.status(prefix + QStringLiteral("正在建立通讯..."));
        if (!link_.ConnectScreen(t)) {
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
            const int address = t + 1;
            bool sent = link_.SendKv13Command(address, 0x8016, sizePayload);
            if (sent) {
                link_.sleepMs(10);
                sent = link_.SendKv13Command(address, 0x8017, img.bytes);
            }
            if (sent) {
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
        out.status = r.status;
        out.screens.push_back(r);
        if (targetDone_)
            targetDone_(t);
    }
    return out;
}

SendOutcome ProgramSender::sendAll(const ScreenCallback& visit)
{
    SendOutcome all;
    all.ok = true;
    const int n = link_.screens().size();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            link_.sleepMs(kSendAllGapMs);
        if (visit)
            visit(i);
        SendOutcome one = sendCurrent(i);
        if (one.skipped)
            continue;
        all.ok = all.ok && one.ok;
        if (!one.status.isEmpty())
            all.status = one.status;
        if (!one.messageBox.isEmpty())
            all.messageBox = one.messageBox;
        for (auto& r : one.screens)
            all.screens.push_back(r);
    }
    return all;
}

SendOutcome ProgramSender::groupSend(int screen)
{
    SendOutcome out;
    const ScreenConfig* cfg = link_.screens().find(screen);
    if (!cfg || !canSend(cfg->model) || link_.busy()) {
        out.skipped = true;
        return out;
    }
    std::vector<int> targets;
    for (const ScreenConfig& c : link_.screens().entries())
        if (c.model == cfg->model)
            targets.push_back(c.address);
    link_.setBusy(true);
    if (cfg->model == 3) {
        out = kv13Send(screen, targets);
    } else {
        const ProgramImage img = buildStripProgramImage(cfg->model, source_(screen));
        if (!img.ok()) {
            out.messageBox = LocalizeUiText(refusalText(img.refusal));
        } else {
            out.ok = true;
            for (int t : targets) {
                CommandResult r;
                if (stripTransfer(t, img.bytes, r))
                    markTarget(r, ScreenMark::Success);
                out.ok = out.ok && r.ok;
                out.status = r.status;
                out.screens.push_back(r);
                link_.sleepMs(50);
            }
        }
        link_.releasePort();
    }
    link_.setBusy(false);
    return out;
}

} // namespace glint
