/*
 * Converts the screen table to and from its binary settings file, and reads entries back from
 * JSON. recordFields is the single description of a record: encode, decodeEntries and
 * entriesFromJson all go through it, so the binary and JSON forms share their fields. load checks
 * the file and hands its bytes to decode, which localises what decodeEntries reports; save writes
 * the result of encode. Values are not judged against the screen rules on any of these paths, only
 * the structure is.
 */
#include "screens/SettingsFile.h"
#include "core/ErrorText.h"

#include "core/Archive.h"
#include "core/AtomicFile.h"
#include "core/Localize.h"
#include "core/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace glint::SettingsFile {

QString loadErrorText() { return LocalizeUiText(QStringLiteral("启动加载参数设置文件错误!")); }
QString saveErrorText() { return LocalizeUiText(QStringLiteral("保存设置错误！")); }

QString missingFileText(const QString& path, const QString& detail)
{
    // detail is used only if the file exists, for instance when its signature is foreign;
    // otherwise the plain "not found" text says more. The path is filled in after localising, so
    // it appears exactly as it is.
    const QString why = QFile::exists(path) ? detail : LocalizeUiText(QStringLiteral("没有找到显示屏设置文件%1。")).arg(path);
    return loadErrorText() + QLatin1Char('\n') + why + QLatin1Char('\n') +
           LocalizeUiText(QStringLiteral("请在“设置屏参”中用“增加”建立显示屏，再按“返 回”保存。"));
}

QString partialTableNotice(int screensRead)
{
    return LocalizeUiText(QStringLiteral("已读出的 %1 个显示屏保留使用；保存项目或设置前会先询问，以免丢失其余显示屏。")).arg(screensRead);
}

QString partialTableQuestion(int screensRead)
{
    return LocalizeUiText(QStringLiteral("设置文件已损坏，只读入了前 %1 个显示屏。保存将丢失其余显示屏的节目或设置。仍要保存吗?"))
        .arg(screensRead);
}

QString defaultPath() { return ProgramDirectory() + QLatin1Char('/') + QLatin1String(kFileName); }

// The order of the calls is the byte layout of a record. The file carries only a signature and a
// count ahead of the records, so adding, removing or moving a field makes existing files read
// wrongly. currentAddress is not stored; both readers set it from address.
const FieldList<ScreenConfig>& recordFields()
{
    // Height before width, and the serial settings as rate, interface, port: the file's order.
    static const auto list = FieldList<ScreenConfig>()
                                 .i32("model", &ScreenConfig::model)
                                 .text("name", &ScreenConfig::name)
                                 .i32("address", &ScreenConfig::address)
                                 .i32("height", &ScreenConfig::height)
                                 .i32("width", &ScreenConfig::width)
                                 .i32("reserved", &ScreenConfig::reserved)
                                 .i32("baudRate", &ScreenConfig::baudRate)
                                 .i32("serialInterface", &ScreenConfig::serialInterface)
                                 .i32("comPort", &ScreenConfig::comPort)
                                 .i32("colorMode", &ScreenConfig::colorMode)
                                 .i32("rowOrder", &ScreenConfig::rowOrder)
                                 .i32("commMethod", &ScreenConfig::commMethod)
                                 .bytes("ipAddress", &ScreenConfig::ipAddress, FieldList<ScreenConfig>::dottedQuad,
                                        FieldList<ScreenConfig>::parseDottedQuad)
                                 .i32("netPort", &ScreenConfig::netPort)
                                 .text("deviceName", &ScreenConfig::deviceName)
                                 .i32("startMode", &ScreenConfig::startMode)
                                 .i32("oeLevel", &ScreenConfig::oeLevel)
                                 .i32("programMode", &ScreenConfig::programMode);
    return list;
}

// Layout: the signature as a text, the number of entries as a 32-bit integer, then the records
// without separators. decodeEntries must read in exactly this order.
QByteArray encode(const ScreenTable& table)
{
    ArchiveWriter w;
    w.writeTextBytes(QByteArray(kSignature));
    w.writeI32(table.size());
    for (const ScreenConfig& c : table.entries())
        recordFields().write(w, c);
    return w.data();
}

// Stops at the first error and returns no entries then, so a caller never gets part of an array.
// Values outside the screen rules still pass here; ScreenRules::entryProblem is the test for
// those.
Result<std::vector<ScreenConfig>> entriesFromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return Status::failure(LocalizeUiText(QStringLiteral("不是 JSON（第%1字节）：%2")).arg(error.offset).arg(error.errorString()));
    if (!doc.isArray())
        return Status::failure(LocalizeUiText(QStringLiteral("应为显示屏的数组，如 glintctl screens --json 所列")));
    // The three added names are accepted so that printed output can be read back, but their
    // contents are not used: editing "modelName" does not change the model.
    const QStringList known = recordFields().names() + QStringList{QStringLiteral("screen"), QStringLiteral("modelName"),
                                                                    QStringLiteral("problem")};
    std::vector<ScreenConfig> out;
    const QJsonArray array = doc.array();
    for (int i = 0; i < array.size(); ++i) {
        const QString where = LocalizeUiText(QStringLiteral("第%1项：")).arg(i + 1);
        if (!array[i].isObject())
            return Status::failure(where + LocalizeUiText(QStringLiteral("应为对象")));
        const QJsonObject o = array[i].toObject();
        // Unknown keys are looked for before the fields are read, so a misspelt "widht" is
        // reported by that name and not as a missing width.
        for (const QString& key : o.keys())
            if (!known.contains(key))
                return Status::failure(where + LocalizeUiText(QStringLiteral("未知字段%1")).arg(key));
        ScreenConfig c;
        QString why;
        if (!recordFields().fromJson(o, c, &why))
            return Status::failure(where + LocalizeUiText(why));
        c.currentAddress = c.address;
        out.push_back(c);
    }
    return out;
}

namespace {
// The outcome starts as Missing and becomes Damaged once the signature has matched; Loaded is set
// only after the last check. Each early return therefore carries the right outcome, together with
// the entries appended so far.
LoadResult decodeEntries(const QByteArray& bytes)
{
    LoadResult result;
    ArchiveReader r(bytes);
    r.setContext(QStringLiteral("文件标志"));
    if (r.readTextBytes() != QByteArray(kSignature) || !r.ok()) {
        result.detail = QStringLiteral("不是显示屏设置文件（文件标志不是%1）").arg(QLatin1String(kSignature));
        return result;
    }
    r.setContext(QStringLiteral("显示屏数"));
    const int32_t n = r.readI32();
    if (!r.ok()) {
        result.outcome = LoadOutcome::Damaged;
        result.detail = r.error();
        return result;
    }
    const int32_t wanted = n;
    for (int32_t i = 0; i < n; ++i) {
        // The count is checked inside the loop so that the first kMaxScreens entries survive an
        // excessive count. With a limit of 128 and a count of 130, 128 entries are kept and the
        // result is Damaged. No memory is reserved from the count, so a huge one costs nothing by
        // itself.
        if (i >= ScreenTable::kMaxScreens) {
            result.outcome = LoadOutcome::Damaged;
            result.detail = QStringLiteral("文件中有%1个显示屏，只读入了前%2个")
                                .arg(wanted)
                                .arg(ScreenTable::kMaxScreens);
            return result;
        }
        r.setContext(QStringLiteral("第%1项").arg(i + 1));
        ScreenConfig c;
        // The entry is appended only after its whole record was read, so a file ending in the
        // middle of a record leaves no half-filled entry in the table.
        if (!recordFields().read(r, c)) {
            result.outcome = LoadOutcome::Damaged;
            result.detail = r.error();
            return result;
        }
        // Values the rules refuse are kept as stored: the entry is marked invalid where it
        // is shown and used (ScreenRules::entryProblem), and the entries after it stay.
        c.currentAddress = c.address;
        result.table.append(c);
    }
    // Bytes left over mean the count or a record does not match the file. All entries read are
    // kept, but the result is Damaged, so that the user is asked before a save drops the rest.
    if (!r.atEnd()) {
        result.outcome = LoadOutcome::Damaged;
        result.detail = QStringLiteral("最后一项之后多出%1字节").arg(r.remaining());
        return result;
    }
    result.outcome = LoadOutcome::Loaded;
    return result;
}
} // namespace

LoadResult decode(const QByteArray& bytes)
{
    // Shown to the operator as it is (message box, glintctl), so in the user's script.
    LoadResult result = decodeEntries(bytes);
    result.detail = LocalizeUiText(result.detail);
    return result;
}

LoadResult load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        LoadResult r;
        // Both values go in through one arg call, so a "%2" inside the path is not replaced by the
        // error text. The outcome stays at its default, Missing.
        r.detail = LocalizeUiText(QStringLiteral("无法打开%1：%2")).arg(path, fileErrorText(f));
        return r;
    }
    // The largest valid file is 128 entries of two 64 KiB texts; anything beyond that is
    // not a settings file and is not read into memory whole.
    constexpr qint64 kLimit = 32LL * 1024 * 1024;
    // 128 × 2 × 64 KiB is 16 MiB, so the limit leaves ample room for the numeric fields. An
    // oversized file counts as Missing, not Damaged, and yields no entries.
    if (f.size() > kLimit) {
        LoadResult r;
        r.detail = LocalizeUiText(QStringLiteral("%1太大，不是显示屏设置文件").arg(path));
        return r;
    }
    return decode(f.readAll());
}

// Writes whatever table it is given and knows nothing of the LoadOutcome it came from. After a
// Damaged load the caller has to ask partialTableQuestion first, or the screens that were not read
// are lost.
Status save(const ScreenTable& table, const QString& path)
{
    const Status written = AtomicFile::write(path, encode(table));
    if (!written)
        return Status::failure(saveErrorText() + QLatin1Char('\n') + written.message);
    return Status::success();
}

} // namespace glint::SettingsFile
