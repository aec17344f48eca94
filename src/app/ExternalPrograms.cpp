/*
 * Finds the desktop's helper programs and the shipped documents, and starts or opens them. A tool
 * lookup tries the configured command line, then a list of candidates; both go through the same
 * splitting and resolving, so a result holds the path of an executable plus its arguments.
 * Documents are searched for in a set order of directories and opened only after a check that the
 * desktop has a viewer. Two process-wide override strings redirect the sibling and document
 * searches and are read again at each lookup. A failed lookup gives nullopt or an empty string.
 */
#include "app/ExternalPrograms.h"

#include "core/Localize.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace glint {
namespace {

// Built on first use and returned by reference, so the setter and the lookup share one string.
// Empty means no override.
QString& siblingDirectoryOverride()
{
    static QString dir;
    return dir;
}

QString& documentDirectoryOverride()
{
    static QString dir;
    return dir;
}

// A program name or path, as a user wrote it, resolved to an executable file.
QString resolveExecutable(const QString& program)
{
    // A slash marks a path rather than a name. A relative path counts from the home directory, not
    // the working directory: with home /home/u, "bin/calc" becomes /home/u/bin/calc, while an
    // absolute path stays as it is.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(QDir::cleanPath(QDir::home().absoluteFilePath(program)));
        // Directories can carry the execute permission too, so isExecutable alone would not do.
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// "libreoffice --writer" becomes the resolved path of libreoffice with the single argument
// "--writer". Quotes have no special meaning here, and runs of spaces count as one.
std::optional<ExternalProgram> fromCommandLine(const QString& line)
{
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    // takeFirst also removes the program from words, so what remains is exactly the argument list.
    const QString path = resolveExecutable(words.takeFirst());
    if (path.isEmpty())
        return std::nullopt;
    return ExternalProgram{path, words};
}

// A missing file, a missing key and a blank value all give an empty string, which findTool reads
// as "not configured".
QString configuredTool(ExternalTool tool)
{
    const QString file = UserConfigFile();
    if (!QFileInfo::exists(file))
        return {};
    QSettings s(file, QSettings::IniFormat);
    return s.value(QStringLiteral("programs/") + toolConfigKey(tool)).toString().trimmed();
}

QString findDocument(const QString& relative)
{
    if (documentDirectoryOverride().isEmpty()) {
        // ProgramDirectory, then the installed data directories, as for every data file.
        const QString path = findDataFile(relative);
        // Only an existing regular file counts, whatever path findDataFile gave, so callers get
        // either a usable absolute path or an empty string.
        return QFileInfo(path).isFile() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : QString();
    }
    // With an override set, findDataFile is bypassed, so the result depends on these two
    // directories alone.
    for (const QString& d : {ProgramDirectory(), documentDirectoryOverride()}) {
        const QFileInfo info(d + QLatin1Char('/') + relative);
        if (info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

} // namespace

// Used both to read the setting and to name it in missingToolMessage, so the user is told the same
// key that is looked up.
QString toolConfigKey(ExternalTool tool)
{
    switch (tool) {
    case ExternalTool::Calculator: return QStringLiteral("calculator");
    case ExternalTool::PaintProgram: return QStringLiteral("paint");
    case ExternalTool::WordProcessor: return QStringLiteral("wordprocessor");
    }
    return {};
}

// The order is the preference, since findTool stops at the first entry that resolves. An entry may
// carry arguments because it is parsed like a configured command line.
QStringList toolCandidates(ExternalTool tool)
{
    switch (tool) {
    case ExternalTool::Calculator:
        return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
                QStringLiteral("mate-calc"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
    case ExternalTool::PaintProgram:
        return {QStringLiteral("kolourpaint"), QStringLiteral("pinta"), QStringLiteral("drawing"),
                QStringLiteral("mtpaint"), QStringLiteral("gimp")};
    case ExternalTool::WordProcessor:
        return {QStringLiteral("libreoffice --writer"), QStringLiteral("soffice --writer"), QStringLiteral("abiword"),
                QStringLiteral("calligrawords"), QStringLiteral("gedit"), QStringLiteral("kwrite"),
                QStringLiteral("mousepad")};
    }
    return {};
}

QString missingToolMessage(ExternalTool tool)
{
    QString name, package;
    switch (tool) {
    case ExternalTool::Calculator:
        name = QStringLiteral("计算器");
        package = QStringLiteral("gnome-calculator");
        break;
    case ExternalTool::PaintProgram:
        name = QStringLiteral("画图板");
        package = QStringLiteral("kolourpaint");
        break;
    case ExternalTool::WordProcessor:
        name = QStringLiteral("写字板");
        package = QStringLiteral("libreoffice-writer");
        break;
    }
    QStringList programs;
    // Cuts the arguments off, so "libreoffice --writer" is listed as "libreoffice".
    for (const QString& c : toolCandidates(tool))
        programs << c.section(QLatin1Char(' '), 0, 0);
    programs.removeDuplicates();
    // The text is localised with its placeholders still in it, so a translation has to keep %1 to
    // %5. Passing all five strings to one arg call fills them in a single pass; a percent sign
    // inside the configuration path is then not taken for a placeholder.
    return LocalizeUiText(QStringLiteral("没有找到%1程序。\n\n请安装其中之一：%2（例如 sudo apt install %3），"
                                         "或在 %4 的 [programs] 节中写明要用的程序，例如 %5=/usr/bin/程序名。"))
        .arg(name, programs.join(QStringLiteral("、")), package, UserConfigFile(), toolConfigKey(tool));
}

std::optional<ExternalProgram> findTool(ExternalTool tool)
{
    // A configured program that is not there falls back to the list: the button still works.
    if (const QString configured = configuredTool(tool); !configured.isEmpty())
        if (auto p = fromCommandLine(configured))
            return p;
    for (const QString& candidate : toolCandidates(tool))
        if (auto p = fromCommandLine(candidate))
            return p;
    return std::nullopt;
}

std::optional<ExternalProgram> findCalculator() { return findTool(ExternalTool::Calculator); }
std::optional<ExternalProgram> findPaintProgram() { return findTool(ExternalTool::PaintProgram); }
std::optional<ExternalProgram> findWordProcessor() { return findTool(ExternalTool::WordProcessor); }

void setSiblingProgramDirectoryOverride(const QString& dir) { siblingDirectoryOverride() = dir; }

// Looks in one directory only and never falls back to PATH, so a program of the same name
// installed elsewhere is not picked up.
std::optional<ExternalProgram> findSiblingProgram(const QString& name)
{
    const QString dir =
        siblingDirectoryOverride().isEmpty() ? QCoreApplication::applicationDirPath() : siblingDirectoryOverride();
    const QString path = dir + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return ExternalProgram{path, {}};
}

bool startProgram(const ExternalProgram& program)
{
    return QProcess::startDetached(program.path, program.arguments);
}

void setDocumentDirectoryOverride(const QString& dir) { documentDirectoryOverride() = dir; }

QString findManual() { return findDocument(QStringLiteral("manual/index.html")); }
QString findUpgradeNotes() { return findDocument(QStringLiteral("版本升级说明.txt")); }

namespace {

// A desktop file registered for the type in one of the XDG lists ("text/html=a.desktop;").
bool registeredFor(const QString& mimeType)
{
    QStringList lists;
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << d + QStringLiteral("/mimeapps.list");
    for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        lists << d + QStringLiteral("/applications/mimeapps.list") << d + QStringLiteral("/applications/mimeinfo.cache")
              << d + QStringLiteral("/applications/defaults.list");
    // The equals sign is part of the key, so a longer type name that merely begins with this one
    // does not match.
    const QByteArray key = mimeType.toUtf8() + '=';
    for (const QString& path : lists) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine(4096).trimmed();
            // An entry with nothing after the equals sign, or only ";", names no program and does
            // not count.
            if (line.startsWith(key) && line.size() > key.size() && line.mid(key.size()) != ";")
                return true;
        }
    }
    return false;
}

} // namespace

bool desktopOpens(const QString& mimeType)
{
    // Required for every type, even when BROWSER is set.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    if (mimeType == QLatin1String("text/html")) {
        if (!qEnvironmentVariable("BROWSER").trimmed().isEmpty())
            return true;
        for (const char* browser : {"x-www-browser", "firefox", "firefox-esr", "chromium", "chromium-browser",
                                    "google-chrome", "google-chrome-stable", "epiphany-browser", "epiphany", "konqueror",
                                    "falkon", "midori", "qutebrowser", "vivaldi", "brave-browser", "opera"})
            if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty())
                return true;
    }
    // HTML also ends up here when neither BROWSER nor a known browser was found.
    return registeredFor(mimeType);
}

bool openDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The type decides which checks apply: index.html gives text/html and the browser tests, while
    // a .txt file normally gives text/plain and depends on the registration lists.
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    if (!desktopOpens(type))
        return false;
    // fromLocalFile keeps characters such as '#' part of the file name instead of letting them act
    // as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace glint
