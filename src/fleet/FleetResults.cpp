/*
 * Turns screen results into what scripts and people read: stable codes, one line of text and JSON
 * objects. resultJson() builds on resultText(), and a message box text that did not become the
 * main text goes to "info", so it is not lost. Screens count from 0 inside and from 1 in
 * everything written here.
 */
#include "fleet/FleetResults.h"

#include "core/Localize.h"

#include <QStringList>

namespace glint {

QString errorCode(LinkError e)
{
    // No default case, so a compiler can warn when a new enumerator has no code; a value outside
    // the list falls through to "refused".
    switch (e) {
    case LinkError::None: return {};
    case LinkError::NoPort: return QStringLiteral("no-port");
    case LinkError::PortBusy: return QStringLiteral("port-busy");
    case LinkError::NoPermission: return QStringLiteral("no-permission");
    case LinkError::PortFailed: return QStringLiteral("port-failed");
    case LinkError::NoAnswer: return QStringLiteral("no-answer");
    case LinkError::NoAcknowledgement: return QStringLiteral("no-acknowledgement");
    case LinkError::BadReply: return QStringLiteral("bad-reply");
    case LinkError::Refused: return QStringLiteral("refused");
    case LinkError::Duplicate: return QStringLiteral("duplicate");
    case LinkError::Busy: return QStringLiteral("busy");
    }
    return QStringLiteral("refused");
}

QString refusalCode(ImageRefusal r)
{
    switch (r) {
    case ImageRefusal::None: return {};
    case ImageRefusal::NoContent: return QStringLiteral("no-content");
    case ImageRefusal::TooManyPageSets: return QStringLiteral("too-many-page-sets");
    case ImageRefusal::TooLarge: return QStringLiteral("too-large");
    }
    return QStringLiteral("refused");
}

// The first text that applies wins: the status, the words for a job that left the screen, the
// message of a failure, then plain done or the link error. A message on a successful result is
// passed over here, so a version read without a status says done and resultJson() carries the
// version in "info".
QString resultText(const ScreenResult& r)
{
    if (!r.result.status.isEmpty())
        return r.result.status;
    const int n = r.screen + 1;
    if (r.code == QLatin1String("cancelled"))
        return LocalizeUiText(QStringLiteral("状态: %1号显示屏已取消").arg(n));
    if (r.code == QLatin1String("not-done"))
        return LocalizeUiText(QStringLiteral("状态: %1号显示屏未完成").arg(n));
    if (r.code == QLatin1String("no-screen"))
        return LocalizeUiText(QStringLiteral("状态: 没有%1号显示屏").arg(n));
    if (!r.result.ok && !r.result.message.isEmpty())
        return r.result.message;
    if (r.result.ok)
        return LocalizeUiText(QStringLiteral("状态: %1号显示屏完成").arg(n));
    return LocalizeUiText(QStringLiteral("状态: %1号显示屏: ").arg(n)) + linkErrorText(r.result.error);
}

QJsonObject resultJson(const ScreenResult& r)
{
    QJsonObject o{
        {QStringLiteral("screen"), r.screen + 1},
        {QStringLiteral("ok"), r.result.ok},
        {QStringLiteral("code"), r.code},
        {QStringLiteral("message"), resultText(r)},
        {QStringLiteral("bytes"), double(r.bytes)},
        {QStringLiteral("seconds"), double(r.elapsedMs) / 1000.0},
        {QStringLiteral("line"), r.line},
        {QStringLiteral("started"), double(r.startedMs) / 1000.0},
    };
    // When a failure has no status, resultText() may already have returned the message itself; the
    // comparison keeps it from appearing twice. detail follows on a line of its own.
    QStringList info;
    if (!r.result.message.isEmpty() && r.result.message != o.value(QStringLiteral("message")).toString())
        info << r.result.message;
    if (!r.result.detail.isEmpty())
        info << r.result.detail;
    if (!info.isEmpty())
        o.insert(QStringLiteral("info"), info.join(QLatin1Char('\n')));
    return o;
}

QJsonArray resultsJson(const std::vector<ScreenResult>& results)
{
    QJsonArray a;
    for (const ScreenResult& r : results)
        a.append(resultJson(r));
    return a;
}

QString notDoneText(const FleetSummary& s, bool send)
{
    const std::vector<int> left = s.notDone();
    if (left.empty())
        return {};
    // notSentStatus() gets the numbers as they are, from 0; the command text below adds the 1
    // itself.
    if (send)
        return ProgramSender::notSentStatus(left);
    QStringList names;
    for (int n : left)
        names << QStringLiteral("%1号显示屏").arg(n + 1);
    return LocalizeUiText(QStringLiteral("状态: %1未完成").arg(names.join(QStringLiteral("、"))));
}

} // namespace glint
