#include "app/ExternalPrograms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace glint {
namespace {

std::optional<ExternalProgram> firstOnPath(const std::initializer_list<std::pair<const char*, QStringList>>& list)
{
    for (const auto& [name, args] : list) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return ExternalProgram{path, args};
    }
    return std::nullopt;
}

QString& siblingDirectoryOverride()
{
    static QString dir;
    return dir;
}

} // namespace

void setSiblingProgramDirectoryOverride(const QString& dir) { siblingDirectoryOverride() = dir; }

std::optional<ExternalProgram> findCalculator()
{
    return firstOnPath({{"gnome-calculator", {}}, {"galculator", {}}, {"kcalc", {}}, {"mate-calc", {}},
                        {"qalculate-gtk", {}}, {"xcalc", {}}});
}

std::optional<ExternalProgram> findPaintProgram()
{
    return firstOnPath({{"kolourpaint", {}}, {"pinta", {}}, {"mtpaint", {}}, {"gimp", {}}});
}

std::optional<ExternalProgram> findWordProcessor()
{
    return firstOnPath({{"libreoffice", {QStringLiteral("--writer")}}, {"soffice", {QStringLiteral("--writer")}},
                        {"abiword", {}}, {"gedit", {}}, {"kwrite", {}}, {"mousepad", {}}});
}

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

} // namespace glint
