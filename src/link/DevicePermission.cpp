#include "link/DevicePermission.h"

#include <QByteArray>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glint {

namespace {

bool inOwnGroups(gid_t g)
{
    if (g == getegid())
        return true;
    gid_t groups[256];
    const int n = getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == g)
            return true;
    return false;
}

// The group a user joins for this device: its own group when that is a system group the
// user is not in yet (uucp on some systems), dialout otherwise.
QString deviceGroup(const QString& devicePath)
{
    struct stat st{};
    const QByteArray path = devicePath.toLocal8Bit();
    if (stat(path.constData(), &st) == 0 && st.st_gid != 0 && !inOwnGroups(st.st_gid)) {
        if (const group* g = getgrgid(st.st_gid); g && g->gr_name && *g->gr_name) {
            const QString name = QString::fromLocal8Bit(g->gr_name);
            // Only names a shell passes through unchanged end up in the command shown.
            bool plain = true;
            for (QChar c : name)
                plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'));
            if (plain)
                return name;
        }
    }
    return QStringLiteral("dialout");
}

} // namespace

QString permissionHint(int e, const QString& devicePath)
{
    if (e != EACCES && e != EPERM)
        return {};
    const QString g = deviceGroup(devicePath);
    return QStringLiteral("没有访问权限: 当前用户不能使用串口设备 (串口设备属于 %1 组)。"
                          "请执行 sudo usermod -aG %1 $USER 把当前用户加入 %1 组, 然后注销并重新登录")
        .arg(g);
}

} // namespace glint
