/*
 * Turns errno values, QFileDevice errors, Qt messages and getaddrinfo codes into localized Chinese
 * text. One table from errno to wording serves all of them: where Qt gives only a string, the
 * number is recovered by comparing that string with strerror() texts, then looked up in the table.
 * This works only while Qt and strerror() use the same locale. What cannot be traced to an errno
 * gets a coarser wording or the caller's fallback.
 */
#include "core/ErrorText.h"

#include "core/Localize.h"

#include <QFileDevice>

#include <cstring>
#include <netdb.h>

namespace glint {
namespace {

// Returns the untranslated wording, or nullptr for a value without one, which makes errnoText()
// build a generic text.
const char* words(int err)
{
    switch (err) {
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "这是一个文件夹，不是文件";
    case EEXIST: return "文件已存在";
    case EACCES:
    case EPERM: return "没有访问权限";
    case EROFS: return "磁盘是只读的";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EFBIG: return "文件太大";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接的层次太多";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EXDEV: return "不能跨磁盘移动文件";
    case EIO: return "读写出错（设备或磁盘有问题）";
    case ENXIO:
    case ENODEV: return "设备不存在";
    case EBUSY: return "设备忙";
    // On Linux EWOULDBLOCK has the same value, so this case covers both.
    case EAGAIN: return "暂时不可用，请稍后再试";
    case EINTR: return "操作被中断";
    case ENOTTY: return "不是串口或终端设备";
    case ENOMEM: return "内存不足";
    case EINVAL: return "参数无效";
    case ETIMEDOUT: return "连接超时";
    case ECONNREFUSED: return "连接被拒绝（对方没有在这个端口上服务）";
    case ECONNRESET: return "连接被对方重置";
    case ECONNABORTED: return "连接已中止";
    case EPIPE: return "连接已断开";
    case ENOTCONN: return "没有连接";
    case EHOSTUNREACH: return "无法到达主机";
    case EHOSTDOWN: return "主机没有开机";
    case ENETUNREACH: return "网络不可达";
    case ENETDOWN: return "网络已断开";
    case EADDRINUSE: return "地址已被占用";
    case EADDRNOTAVAIL: return "地址不可用";
    default: return nullptr;
    }
}

} // namespace

QString errnoText(int err)
{
    if (const char* w = words(err))
        return LocalizeUiText(QString::fromUtf8(w));
    // Only the symbol (EXXX), which is the same in every language.
    const char* name = ::strerrorname_np(err);
    // The template is localized before the values go in. EBADF gives "系统错误 EBADF（9）"; a number
    // without a symbol shows "errno" in its place.
    return LocalizeUiText(QStringLiteral("系统错误 %1（%2）"))
        .arg(name ? QString::fromLatin1(name) : QStringLiteral("errno"))
        .arg(err);
}

QString fileErrorText(const QFileDevice& f)
{
    // Qt words a system error as strerror() does, in this process's locale.
    const QString qt = f.errorString();
    for (int e = 1; e < 200; ++e)
        if (qt == QString::fromLocal8Bit(std::strerror(e)))
            return errnoText(e);
    // Must come after the exact comparison: the strerror() texts of ENOENT and ENOTDIR also
    // contain "directory" in English and would be reported as EISDIR.
    if (qt.contains(QLatin1String("directory"), Qt::CaseInsensitive))
        return errnoText(EISDIR);
    // No system reason was found in the text, so only Qt's error category is left to go by.
    switch (f.error()) {
    case QFileDevice::NoError: return LocalizeUiText(QStringLiteral("未知错误"));
    case QFileDevice::ReadError: return LocalizeUiText(QStringLiteral("读取出错"));
    case QFileDevice::WriteError: return LocalizeUiText(QStringLiteral("写入出错"));
    case QFileDevice::OpenError: return LocalizeUiText(QStringLiteral("无法打开"));
    case QFileDevice::PermissionsError: return errnoText(EACCES);
    case QFileDevice::ResourceError: return LocalizeUiText(QStringLiteral("系统资源不足（例如磁盘已满）"));
    case QFileDevice::TimeOutError: return errnoText(ETIMEDOUT);
    default: return LocalizeUiText(QStringLiteral("文件操作失败"));
    }
}

QString reasonInQtMessage(const QString& qtMessage, const QString& fallback)
{
    for (int e = 1; e < 200; ++e) {
        const QString c = QString::fromLocal8Bit(std::strerror(e));
        // An empty text is contained in every message and would match at once. The lowest matching
        // number wins.
        if (!c.isEmpty() && qtMessage.contains(c))
            return errnoText(e);
    }
    return fallback;
}

QString resolverErrorText(int code)
{
    switch (code) {
    case EAI_NONAME: return LocalizeUiText(QStringLiteral("找不到这个主机名"));
    case EAI_AGAIN: return LocalizeUiText(QStringLiteral("域名解析暂时失败，请稍后再试"));
    case EAI_FAIL: return LocalizeUiText(QStringLiteral("域名解析失败"));
    case EAI_MEMORY: return errnoText(ENOMEM);
    // errno holds the reason only for this code, so call this before anything else can overwrite
    // it.
    case EAI_SYSTEM: return errnoText(errno);
    default: return LocalizeUiText(QStringLiteral("地址解析失败（代码 %1）")).arg(code);
    }
}

} // namespace glint
