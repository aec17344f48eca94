#pragma once
// The house's layering, checked on a source tree: every #include "dir/..." points down the
// layers, and every include and every linked library agrees with the CMake lists.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace layering {

struct Violation {
    QString file;
    int line;
    QString text;
};

// A path below src/ as its parts: {"strip", "ui", "CStripPageDlg.h"}.
using Parts = QStringList;

bool isOurDir(const QString& top);
// A window or program part: in a ui/ or main/ directory, the application or widgets/.
bool isWindowPart(const Parts& parts);
// Why a file at `from` may not use `to` (both paths below src/); empty when it may.
QString why(const Parts& from, const Parts& to);

// Calls back for every #include "dir/..." of ours in every source file below srcRoot.
struct Include {
    QString file;   // relative to srcRoot
    int line;
    QString text;   // the line as written
    QString target; // the quoted path
};
void forEachInclude(const QString& srcRoot, const std::function<void(const Include&)>& visit);

// Includes that reach up or sideways, and models that include Qt Widgets headers.
std::vector<Violation> checkIncludes(const QString& srcRoot);
// The CMake lists below srcRoot: every include is backed by a linked library (directly or
// through the libraries it links), every directory with sources is built by a target, and
// every linked library obeys the same layering as the includes.
std::vector<Violation> checkTargets(const QString& srcRoot);

// The glint targets the CMake lists below srcRoot define, with the directory each builds.
struct Target {
    QString name;
    QString dir;        // relative to srcRoot
    QString listFile;   // the CMakeLists.txt that defines it, relative to srcRoot
    QStringList deps;   // glint targets only
};
std::vector<Target> readTargets(const QString& srcRoot);

QString describe(const std::vector<Violation>& v);

} // namespace layering
