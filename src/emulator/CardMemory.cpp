/*
 * Turns a CardMemory into JSON and back, and keeps that JSON in one file per screen number. Saving
 * serializes the struct and replaces the previous file by way of a temporary one; loading parses
 * the file and has fromJson() check ranges and block sizes before a card is handed out. Saving
 * reports failure through a Status, loading through an empty optional and, if the caller gave a
 * string, a reason. The key names and the clock pattern appear in both toJson() and fromJson() and
 * have to change together.
 */
#include "emulator/CardMemory.h"
#include "core/ErrorText.h"
#include "core/Localize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace glint::emu {
namespace {

// fromJson() accepts exactly this number, so raising it shuts out files saved before.
constexpr int kFormat = 1;
constexpr qint64 kMaxFile = 16 * 1024 * 1024; // a card holds well under 2 MB

QString b64(const QByteArray& b) { return QString::fromLatin1(b.toBase64()); }

// An absent key counts as an empty block and succeeds. A value that is not a string, is broken
// Base64 or decodes to more than limit bytes fails and leaves out untouched.
bool unb64(const QJsonObject& o, const char* key, QByteArray& out, qsizetype limit)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        out.clear();
        return true;
    }
    if (!v.isString())
        return false;
    // Without the abort option Qt skips invalid characters, and a damaged block would load as
    // different data.
    auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() > limit)
        return false;
    out = std::move(r.decoded);
    return true;
}

// Unlike in unb64(), a missing key fails here, because an undefined value is not a double.
bool intIn(const QJsonObject& o, const char* key, int lo, int hi, int& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range test comes before the cast, since converting a double that does not fit an int is
    // undefined. The last comparison refuses fractions: 16.5 becomes 16 and no longer matches.
    if (d < lo || d > hi || d != double(int(d)))
        return false;
    out = int(d);
    return true;
}

} // namespace

QJsonObject CardMemory::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("format")] = kFormat;
    o[QStringLiteral("screen")] = screen;
    o[QStringLiteral("address")] = address;
    o[QStringLiteral("model")] = model;
    o[QStringLiteral("width")] = width;
    o[QStringLiteral("height")] = height;
    o[QStringLiteral("colorMode")] = colorMode;
    o[QStringLiteral("power")] = powerOn;
    o[QStringLiteral("brightness")] = brightness;
    o[QStringLiteral("clockSet")] = clockSet;
    // The card's clock has no zone, so its pattern carries none; savedAt is a real moment and is
    // written in UTC.
    o[QStringLiteral("clock")] = clock.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    o[QStringLiteral("savedAt")] = savedAtUtc.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("clockWeekday")] = clockWeekday;
    o[QStringLiteral("temperature")] = temperature;
    o[QStringLiteral("programs")] = programs;
    o[QStringLiteral("partMask")] = partMask;
    o[QStringLiteral("program")] = b64(programData);
    o[QStringLiteral("lineText")] = b64(lineTextData);
    o[QStringLiteral("timeTemp")] = b64(timeTempData);
    o[QStringLiteral("kv1200Params")] = b64(kv1200Params);
    o[QStringLiteral("kv1300Params")] = b64(kv1300Params);
    o[QStringLiteral("hardwareBlock")] = b64(hardwareBlock);
    o[QStringLiteral("asc16")] = b64(asc16);
    o[QStringLiteral("hzk16")] = b64(hzk16);
    o[QStringLiteral("en")] = b64(en);
    o[QStringLiteral("fontComplete")] = fontComplete;
    return o;
}

std::optional<CardMemory> CardMemory::fromJson(const QJsonObject& o, QString* error)
{
    auto bad = [&](const QString& why) -> std::optional<CardMemory> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CardMemory m;
    int format = 0;
    // Checked first, so a foreign file is reported as such and not as a missing number. A format
    // that is absent or not a number shows as 0 in the message.
    if (!intIn(o, "format", 1, 1000, format) || format != kFormat)
        return bad(LocalizeUiText(QStringLiteral("不是保存的虚拟控制卡（格式 %1）")).arg(o.value(QStringLiteral("format")).toInt()));
    // All of these are required. The lower limit of -1 for clockWeekday and partMask admits the
    // default those fields start with.
    if (!intIn(o, "screen", 1, 256, m.screen) || !intIn(o, "address", 0, 255, m.address) || !intIn(o, "model", 0, 3, m.model)
        || !intIn(o, "width", 0, 8192, m.width) || !intIn(o, "height", 0, 1024, m.height)
        || !intIn(o, "colorMode", 0, 1, m.colorMode) || !intIn(o, "brightness", 0, 255, m.brightness)
        || !intIn(o, "clockWeekday", -1, 7, m.clockWeekday) || !intIn(o, "temperature", -999, 9999, m.temperature)
        || !intIn(o, "programs", 0, 1 << 30, m.programs) || !intIn(o, "partMask", -1, 255, m.partMask))
        return bad(LocalizeUiText(QStringLiteral("保存的卡缺少一个数值，或数值超出范围")));
    // Flags are lenient: a missing power counts as on, the other two as false.
    m.powerOn = o.value(QStringLiteral("power")).toBool(true);
    m.clockSet = o.value(QStringLiteral("clockSet")).toBool();
    m.fontComplete = o.value(QStringLiteral("fontComplete")).toBool();
    m.clock = QDateTime::fromString(o.value(QStringLiteral("clock")).toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    m.savedAtUtc = QDateTime::fromString(o.value(QStringLiteral("savedAt")).toString(), Qt::ISODateWithMs).toUTC();
    // Both times must parse even when clockSet is false, so a CardMemory needs valid values in
    // both before it is saved.
    if (!m.clock.isValid() || !m.savedAtUtc.isValid())
        return bad(LocalizeUiText(QStringLiteral("保存的卡没有有效的时钟")));
    // Limits apply to the decoded size: 1 MiB for the program and each font file, 64 KiB for the
    // other blocks.
    constexpr qsizetype kProgram = 1 << 20, kSmall = 1 << 16, kFont = 1 << 20;
    if (!unb64(o, "program", m.programData, kProgram) || !unb64(o, "lineText", m.lineTextData, kSmall)
        || !unb64(o, "timeTemp", m.timeTempData, kSmall) || !unb64(o, "kv1200Params", m.kv1200Params, kSmall)
        || !unb64(o, "kv1300Params", m.kv1300Params, kSmall) || !unb64(o, "hardwareBlock", m.hardwareBlock, kSmall)
        || !unb64(o, "asc16", m.asc16, kFont) || !unb64(o, "hzk16", m.hzk16, kFont) || !unb64(o, "en", m.en, kFont))
        return bad(LocalizeUiText(QStringLiteral("保存的卡有一个数据块损坏或太大")));
    return m;
}

QString cardMemoryPath(const QString& dir, int screen) { return QStringLiteral("%1/virtual-card-%2.json").arg(dir).arg(screen); }

Status saveCardMemory(const QString& dir, const CardMemory& memory)
{
    if (!QDir().mkpath(dir))
        return Status::failure(LocalizeUiText(QStringLiteral("无法建立文件夹 %1")).arg(dir));
    const QString path = cardMemoryPath(dir, memory.screen);
    // The temporary file sits beside the target because rename() cannot cross file systems.
    const QString tmp = path + QStringLiteral(".new");
    const QByteArray bytes = QJsonDocument(memory.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray native = QFile::encodeName(tmp);
    // O_TRUNC lets a save start over a .new file that an interrupted one left behind.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::failure(LocalizeUiText(QStringLiteral("无法写入 %1：%2")).arg(tmp, errnoText(errno)));
    qsizetype done = 0;
    // write() may take fewer bytes than offered, so the loop goes on from done; a call interrupted
    // by a signal is repeated.
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // Saved now because close() and unlink() may overwrite errno.
            const int e = errno;
            ::close(fd);
            ::unlink(native.constData());
            return Status::failure(LocalizeUiText(QStringLiteral("无法写入 %1：%2")).arg(tmp, errnoText(e)));
        }
        done += w;
    }
    // The contents must reach the disk before the rename, or a power cut could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(native.constData());
        return Status::failure(LocalizeUiText(QStringLiteral("无法把 %1 写到磁盘上")).arg(tmp));
    }
    // Until rename() succeeds the previous save stays as it was; the rename then swaps in the new
    // file in one step.
    if (QFileInfo(tmp).size() != bytes.size() || std::rename(native.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(native.constData());
        return Status::failure(LocalizeUiText(QStringLiteral("无法替换 %1")).arg(path));
    }
    // Syncing the folder makes the rename itself last through a power cut. It is best effort: the
    // new file is already in place, so a failure here does not fail the save.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Status::success();
}

std::optional<CardMemory> loadCardMemory(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = LocalizeUiText(QStringLiteral("无法读取 %1：%2")).arg(path, fileErrorText(f));
        return std::nullopt;
    }
    // Tested before readAll(), so an oversized file is refused without being read into memory.
    if (f.size() > kMaxFile) {
        if (error)
            *error = LocalizeUiText(QStringLiteral("%1 太大，不是保存的卡")).arg(path);
        return std::nullopt;
    }
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = LocalizeUiText(QStringLiteral("%1 不是保存的卡：JSON 在第 %2 字节处有误")).arg(path).arg(pe.offset);
        return std::nullopt;
    }
    QString why;
    auto m = CardMemory::fromJson(doc.object(), &why);
    // fromJson() sees only the object, so the path is put in front of its reason here.
    if (!m && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return m;
}

} // namespace glint::emu
