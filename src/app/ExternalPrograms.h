#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace glint {

// A program to start: its resolved path and the arguments it takes.
struct ExternalProgram {
    QString path;
    QStringList arguments;
};

// The tools of the toolbar and where their choice can be changed: the [programs] section of
// glintboard.conf, e.g. "calculator=/usr/bin/qalculate-gtk" or "wordprocessor=abiword".
enum class ExternalTool { Calculator, PaintProgram, WordProcessor };
QString toolConfigKey(ExternalTool tool); // "calculator", "paint", "wordprocessor"
// The common Linux programs tried in order when the configuration names none.
QStringList toolCandidates(ExternalTool tool);

// What the user is told when no program of the kind is found: its name on the toolbar, the
// programs looked for with the Debian package of the first, and the setting that names
// another (already localised).
QString missingToolMessage(ExternalTool tool);

// The configured program when it exists, else the first of the candidates found on PATH,
// else nullopt. A configured value is one program (a name looked up on PATH, or a path)
// with its arguments split on spaces; it is started directly, never through a shell.
std::optional<ExternalProgram> findTool(ExternalTool tool);
std::optional<ExternalProgram> findCalculator();
std::optional<ExternalProgram> findPaintProgram();
std::optional<ExternalProgram> findWordProcessor();

// One of our own programs beside the running executable (glintboard-address, …).
std::optional<ExternalProgram> findSiblingProgram(const QString& name);
// Where findSiblingProgram looks instead of the executable's directory (tests); empty resets.
void setSiblingProgramDirectoryOverride(const QString& dir);

// Started detached with its argument list, no shell in between.
bool startProgram(const ExternalProgram& program);

// The manual that ships with the program ("manual/index.html"): in ProgramDirectory (the
// portable layout), else in the installed data directory (…/share/glintboard), which a
// build tree mirrors. Empty when none is found.
QString findManual();
// The upgrade notes "版本升级说明.txt": ProgramDirectory first, then the installed data
// directory. Empty when none is found.
QString findUpgradeNotes();
// Where findManual/findUpgradeNotes look after ProgramDirectory (tests); empty resets.
void setDocumentDirectoryOverride(const QString& dir);

// Whether the desktop has something to open a document of this MIME type with: xdg-open,
// and for it a program registered for the type (or, for HTML, the browser of $BROWSER or
// a browser on PATH).
bool desktopOpens(const QString& mimeType);

// Opens a local document in the desktop's viewer for it (the browser for HTML); false when
// there is none (the window then shows it itself).
bool openDocument(const QString& path);

} // namespace glint
