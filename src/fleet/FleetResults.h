#pragma once
// What a screen's result says to a script: a stable code, the text the window shows, and
// the result as one JSON object (glintctl --json and the sign service print the same).
#include "fleet/FleetRunner.h"
#include "transmit/ProgramImage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace glint {

// The stable codes (an empty code means done):
//   no-port, port-busy, no-permission, port-failed        the serial port or device server
//   no-answer, no-acknowledgement, bad-reply, duplicate    the card on the line
//   busy                                                   a transmission was running
//   refused                                                the operation's rules refused it
//   no-content, too-many-page-sets, too-large              the program cannot go to the card
//   invalid-settings                                       the screen's entry holds values the rules refuse
//   cancelled, not-done, no-screen                         the job left the screen
QString errorCode(LinkError e);
QString refusalCode(ImageRefusal r);

// The text for a result: the status the window shows, else the kind's own words. Chinese
// (Traditional under zh_TW).
QString resultText(const ScreenResult& r);

// {"screen": 1, "ok": true, "code": "", "message": "状态: 发送完成", "bytes": 140,
//  "seconds": 1.82, "line": "/dev/ttyUSB0", "started": 0.0} and, when there is one, "info":
// the text of a message box (a version, the cable test's verdict). Screens count from 1.
QJsonObject resultJson(const ScreenResult& r);
QJsonArray resultsJson(const std::vector<ScreenResult>& results);

// The status a run over several screens ends on when some were not done: "状态: 2号显示屏、
// 4号显示屏未发送成功" for a send, "…未完成" for a command; empty when all were done.
QString notDoneText(const FleetSummary& s, bool send);

} // namespace glint
