#include "core/UserConfig.h"
#include "core/ErrorText.h"

#include "core/AtomicFile.h"
#include "core/Localize.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>

namespace glint::UserConfig {

Status update(const std::function<void(QSettings&)>& edit, const QString& requested)
{
    const QString path = requested.isEmpty() ? UserConfigFile() : requested;
    const QString dir = QFileInfo(path).absolutePath();
    auto failed = [&](int err) {
        return Status::failure(LocalizeUiText(QStringLiteral("%1：%2").arg(AtomicFile::reasonText(err), path)));
    };
    if (!QDir().mkpath(dir))
        return failed(errno ? errno : EACCES);

    QByteArray current;
    {
        QFile f(path);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                return Status::failure(LocalizeUiText(QStringLiteral("%1：%2")).arg(path, fileErrorText(f)));
            current = f.readAll();
        }
    }
    // QTemporaryFile makes the copy 0600 under a name no one else can choose.
    QTemporaryFile copy(dir + QStringLiteral("/.") + QFileInfo(path).fileName() + QStringLiteral(".edit-XXXXXX"));
    errno = 0;
    if (!copy.open())
        return failed(errno ? errno : EACCES);
    if (copy.write(current) != current.size() || !copy.flush())
        return failed(errno ? errno : EIO);
    copy.close();
    // As text: a number set in memory reads back from the file as a string.
    auto asText = [](const QVariant& v) {
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QChar(0)) : v.toString();
    };
    QMap<QString, QString> meant;
    {
        QSettings s(copy.fileName(), QSettings::IniFormat);
        edit(s);
        s.sync();
        if (s.status() != QSettings::NoError)
            return failed(errno ? errno : EIO);
        for (const QString& k : s.allKeys())
            meant.insert(k, asText(s.value(k)));
    }
    // QSettings reports success when its file could not be written whole: read the copy
    // back and compare before it replaces the real file.
    {
        QSettings check(copy.fileName(), QSettings::IniFormat);
        QMap<QString, QString> found;
        for (const QString& k : check.allKeys())
            found.insert(k, asText(check.value(k)));
        if (check.status() != QSettings::NoError || found != meant)
            return failed(ENOSPC);
    }
    QByteArray edited;
    {
        QFile f(copy.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return failed(errno ? errno : EIO);
        edited = f.readAll();
    }
    return AtomicFile::write(path, edited, 0600, AtomicFile::Permissions::Exactly);
}

} // namespace glint::UserConfig
