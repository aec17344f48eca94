#include "screens/SettingsFile.h"

#include "core/Archive.h"
#include "core/Localize.h"
#include "core/Paths.h"

#include <QFile>
#include <QSaveFile>

namespace glint::SettingsFile {

QString loadErrorText() { return LocalizeUiText(QStringLiteral("启动加载参数设置文件错误!")); }
QString saveErrorText() { return LocalizeUiText(QStringLiteral("保存设置错误！")); }

QString defaultPath() { return ProgramDirectory() + QLatin1Char('/') + QLatin1String(kFileName); }

QByteArray encode(const ScreenTable& table)
{
    ArchiveWriter w;
    w.writeTextBytes(QByteArray(kSignature));
    w.writeI32(table.size());
    for (const ScreenConfig& c : table.entries()) {
        w.writeI32(c.model);
        w.writeText(c.name);
        w.writeI32(c.address);
        w.writeI32(c.height);
        w.writeI32(c.width);
        w.writeI32(c.reserved);
        w.writeI32(c.baudRate);
        w.writeI32(c.serialInterface);
        w.writeI32(c.comPort);
        w.writeI32(c.colorMode);
        w.writeI32(c.rowOrder);
        w.writeI32(c.commMethod);
        w.writeBytes(c.ipAddress.data(), 4);
        w.writeI32(c.netPort);
        w.writeText(c.deviceName);
        w.writeI32(c.startMode);
        w.writeI32(c.oeLevel);
        w.writeI32(c.programMode);
    }
    return w.data();
}

LoadResult decode(const QByteArray& bytes)
{
    LoadResult result;
    ArchiveReader r(bytes);
    r.setContext(QStringLiteral("the signature"));
    if (r.readTextBytes() != QByteArray(kSignature) || !r.ok()) {
        result.detail = QStringLiteral("not a screen settings file (its signature is not %1)").arg(QLatin1String(kSignature));
        return result;
    }
    r.setContext(QStringLiteral("the entry count"));
    const int32_t n = r.readI32();
    if (!r.ok()) {
        result.outcome = LoadOutcome::Damaged;
        result.detail = r.error();
        return result;
    }
    const int32_t wanted = n;
    for (int32_t i = 0; i < n; ++i) {
        if (i >= ScreenTable::kMaxScreens) {
            result.outcome = LoadOutcome::Damaged;
            result.detail = QStringLiteral("the file lists %1 screens; only the first %2 were loaded")
                                .arg(wanted)
                                .arg(ScreenTable::kMaxScreens);
            return result;
        }
        r.setContext(QStringLiteral("entry %1").arg(i + 1));
        ScreenConfig c;
        c.model = r.readI32();
        c.name = r.readText();
        c.address = r.readI32();
        c.height = r.readI32();
        c.width = r.readI32();
        c.reserved = r.readI32();
        c.baudRate = r.readI32();
        c.serialInterface = r.readI32();
        c.comPort = r.readI32();
        c.colorMode = r.readI32();
        c.rowOrder = r.readI32();
        c.commMethod = r.readI32();
        r.readInto(c.ipAddress.data(), 4);
        c.netPort = r.readI32();
        c.deviceName = r.readText();
        c.startMode = r.readI32();
        c.oeLevel = r.readI32();
        c.programMode = r.readI32();
        if (!r.ok()) {
            result.outcome = LoadOutcome::Damaged;
            result.detail = r.error();
            return result;
        }
        c.currentAddress = c.address;
        result.table.append(c);
    }
    if (!r.atEnd()) {
        result.outcome = LoadOutcome::Damaged;
        result.detail = QStringLiteral("%1 unexpected bytes follow the last entry").arg(r.remaining());
        return result;
    }
    result.outcome = LoadOutcome::Loaded;
    return result;
}

LoadResult load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        LoadResult r;
        r.detail = QStringLiteral("%1: %2").arg(path, f.errorString());
        return r;
    }
    // The largest valid file is 128 entries of two 64 KiB texts; anything beyond that is
    // not a settings file and is not read into memory whole.
    constexpr qint64 kLimit = 32LL * 1024 * 1024;
    if (f.size() > kLimit) {
        LoadResult r;
        r.detail = QStringLiteral("%1 is too large to be a screen settings file").arg(path);
        return r;
    }
    return decode(f.readAll());
}

Status save(const ScreenTable& table, const QString& path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Status::failure(saveErrorText());
    const QByteArray bytes = encode(table);
    if (f.write(bytes) != bytes.size() || !f.commit())
        return Status::failure(saveErrorText());
    return Status::success();
}

} // namespace glint::SettingsFile
