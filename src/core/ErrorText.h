#pragma once
// Why a system call failed, in the program's own words (Chinese, Traditional under zh_TW),
// never the C library's English.
#include <QString>

#include <cerrno>

class QFileDevice;

namespace glint {

// "文件或文件夹不存在", "没有访问权限", "设备忙", "磁盘空间不足", …; a value without words of
// its own gets "系统错误 EXXX（n）".
QString errnoText(int err);

// Why the last operation on f failed, in our words: the system's reason behind Qt's text
// (errno is not reliable after a QFile call: Qt may fail before any system call), else
// the kind of error.
QString fileErrorText(const QFileDevice& f);

// The system's reason inside a message of Qt (QProcess, QTemporaryDir, …) in our words; the
// fallback when the message holds none.
QString reasonInQtMessage(const QString& qtMessage, const QString& fallback);

// Why a host name could not be resolved (a getaddrinfo result code).
QString resolverErrorText(int code);

} // namespace glint
