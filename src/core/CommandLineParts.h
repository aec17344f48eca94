#pragma once
// Pieces of the command-line table's texts shared by the help, the manual page and the
// completion (CommandLine*.cpp only).
#include "core/CommandLine.h"

namespace glint::cmdline::parts {

QString utf8(const char* s);
// The synopsis as words and bracketed groups, for wrapping; shortForm: "[选项]" for the
// optional options.
QStringList synopsisTokens(const Command& c, bool shortForm);
QStringList programTokens(const Program& p);
// The first words of the commands, in table order, and the second words under one.
QStringList firstWords(const Program& p);
QStringList secondWords(const Program& p, const QString& first);
// What a first word stands for in a list: its own command's summary, or its second words.
QString firstWordSummary(const Program& p, const QString& first);

} // namespace glint::cmdline::parts
