#pragma once
#include "core/FieldList.h"
#include "core/Status.h"
#include "screens/ScreenConfig.h"

#include <QByteArray>
#include <QString>

namespace glint {

// The binary settings file "KV1300_LedSetup.ini" (despite its name not a text profile).
namespace SettingsFile {

inline const char* kFileName = "KV1300_LedSetup.ini";
inline const char* kSignature = "KavelScreenSetup";

// The messages the user sees.
QString loadErrorText();  // "启动加载参数设置文件错误!"
QString saveErrorText();  // "保存设置错误！"
// After a Missing load at start: the load error, why, and what to do next (build the
// table in the settings editor and save it with "返 回").
QString missingFileText(const QString& path, const QString& detail);
// After a Damaged load: what is kept, and the question before anything is written from
// that partial table (a project's sections or the settings of the screens not read would go).
QString partialTableNotice(int screensRead);
QString partialTableQuestion(int screensRead);

QString defaultPath(); // ProgramDirectory()/KV1300_LedSetup.ini

enum class LoadOutcome {
    Loaded,    // the whole file was read; entries with values the rules refuse are kept as
               // stored (ScreenRules::tableProblems names them)
    Missing,   // cannot be opened, or a foreign signature: empty table
    Damaged,   // correct signature but the structure breaks later (the file ends inside a
               // record, a count that cannot be right): the entries before it are kept, and
               // nothing may be written from this partial table without asking
};

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Missing;
    ScreenTable table;
    QString detail; // what is wrong and where, for Damaged (and the reason for Missing)
};

// One entry's stored fields in file order; drives encode, decode and glintctl's --json.
const FieldList<ScreenConfig>& recordFields();

QByteArray encode(const ScreenTable& table);

// What glintctl's "screens --json" prints, read back as entries: an array of objects with
// every field of recordFields() ("screen", "modelName" and "problem" are for people and
// are passed over). Refused, naming the entry and the field, when a field is missing, of
// the wrong kind, or unknown.
Result<std::vector<ScreenConfig>> entriesFromJson(const QByteArray& json);
LoadResult decode(const QByteArray& bytes);

LoadResult load(const QString& path);
// Writes a new file and renames it over the old one (AtomicFile), so a failed save keeps
// the old file; the message is saveErrorText() and, on the next line, why.
Status save(const ScreenTable& table, const QString& path);

} // namespace SettingsFile
} // namespace glint
