#pragma once
#include "core/Status.h"

#include <QString>
#include <QStringList>

namespace glint {

// Directory of the settings file, font files, scan-mode profile and upgrade notes:
// the executable's directory when it holds KV1300_LedSetup.ini (portable layout),
// else the user's configuration directory (~/.config/glintboard, honouring XDG_CONFIG_HOME),
// created on first use. setProgramDirectoryOverride() pins it (tests, --settings).
QString ProgramDirectory();
void setProgramDirectoryOverride(const QString& dir);

// The user's own configuration file (port map, passwords): <config>/glintboard/glintboard.conf.
// It is never the settings file, whose format is fixed.
QString UserConfigFile();
void setUserConfigFileOverride(const QString& path);

// Where a data file such as "ASC16" is found: ProgramDirectory, then the installed data
// directories (…/share/glintboard). Returns the first existing path, else the
// ProgramDirectory path.
QString findDataFile(const QString& name);
// The installed data directories findDataFile() looks in after ProgramDirectory (each
// holds a glintboard/ folder): the system's data directories and the one beside the
// executable (bin/../share). setDataDirectoriesOverride() pins them (tests: an empty list
// means "nothing installed"); resetDataDirectoriesOverride() goes back to the system's.
QStringList dataDirectories();
void setDataDirectoriesOverride(const QStringList& dirs);
void resetDataDirectoriesOverride();

// The running program's private temporary directory (mode 0700, named
// glintboard-<pid>-XXXXXX), made on first use and removed when the program ends. Temporary
// documents ("*.kvl~", "%d文本%d.rtf") live here, so two running copies never touch each
// other's files. Making it first removes the directories of programs that no longer run
// (a kill -9 leaves users' texts behind).
// When it cannot be made there is no fallback to the shared directory, where a planted name
// or link could take the documents: the path returned then lies below /dev/null, so every
// file made in it fails, and privateTempDirStatus() says why ("无法建立临时文件夹 …").
QString PrivateTempDir();
Status privateTempDirStatus();
// Qt warns on stderr at start-up when XDG_RUNTIME_DIR is unset (cron, sudo, a service): a
// script would read that as a problem. Points it at the private temporary directory (0700,
// this user: all Qt asks of a runtime directory); leaves it unset when that cannot be made,
// and the work that needs the directory says so. Call before the Qt application is made.
void provideRuntimeDir();

// Removes the glintboard-<pid>-* directories of this user in parent (default: the system
// temporary directory) whose process no longer runs; returns how many.
int removeStaleTempDirs(const QString& parent = QString());

// Deletes every "*.kvl~" file of the private temporary directory and nothing else.
// Returns how many were removed.
int removeTemporaryPageDocuments();

} // namespace glint
