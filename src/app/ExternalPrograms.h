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

// The first of the candidates found on PATH (a calculator, a paint program, a word
// processor), or nullopt. Candidates are plain program names, never shell strings.
std::optional<ExternalProgram> findCalculator();
std::optional<ExternalProgram> findPaintProgram();
std::optional<ExternalProgram> findWordProcessor();

// One of our own programs beside the running executable (glintboard-address, …).
std::optional<ExternalProgram> findSiblingProgram(const QString& name);
// Where findSiblingProgram looks instead of the executable's directory (tests); empty resets.
void setSiblingProgramDirectoryOverride(const QString& dir);

// Started detached with its argument list, no shell in between.
bool startProgram(const ExternalProgram& program);

} // namespace glint
