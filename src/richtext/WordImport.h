#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QString>

namespace glint::richtext {

// How the Word converter (LibreOffice headless) is run.
struct WordConverterOptions {
    QString program = QStringLiteral("soffice"); // looked up on PATH unless a path is given
    int timeoutMs = 120000;                       // a first run builds its profile: allow time
};

// What the first bytes of a file say it is.
enum class WordSignature { None, Ole2, OfficeOpenXml };
// OLE2 compound file (D0 CF 11 E0 A1 B1 1A E1), or a zip archive whose directory lists
// word/document.xml. Reads only the head and the zip directory; never trusts the name.
WordSignature wordSignature(const QString& path);

// Converts a Word document (.doc/.docx) to RTF with LibreOffice headless, run with an
// argument list (no shell), a private profile and output directory under the program's
// private temporary directory, and a time limit. The RTF copy is read and deleted before
// this returns. Safe to call from a worker thread (it touches no document).
// The file must carry a Word signature; anything else is refused before LibreOffice runs.
Result<QByteArray> convertWordToRtf(const QString& path, const WordConverterOptions& opt = {});

} // namespace glint::richtext
