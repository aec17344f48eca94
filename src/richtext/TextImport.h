#pragma once
#include "core/Status.h"
#include "richtext/WordImport.h"

#include <QColor>
#include <QString>

class QTextDocument;

namespace glint::richtext {

enum class TextFileKind { Rtf, PlainText, Word };

struct TextImportOptions {
    WordConverterOptions word;
    // Plain text gets the editors' typing format: this face, size and colour (an invalid
    // colour leaves the text unformatted). RTF and Word documents keep their own formats.
    QString plainTextFace = QStringLiteral("宋体");
    double plainTextPointSize = 12;
    QColor plainTextColor = QColor(255, 255, 0);
};

// Decides what a file is by its content: RTF by "{\rtf", Word by its signature; a name
// ending ".doc"/".docx" without a Word signature is refused (LibreOffice would open random
// bytes as text); anything else is a text file (UTF-8, else GBK) unless it holds NUL bytes.
Result<TextFileKind> classifyTextFile(const QString& path);

// The one text import of every editor and glintctl: loads an RTF file, a plain text file or
// a Word document into doc, replacing its content. A plain text file's final newline ends
// its last line (no empty paragraph after it). On failure doc is left unchanged and the
// message says why (in Chinese, for the operator). kindOut, when given, receives the kind.
Status importTextFile(const QString& path, QTextDocument& doc, const TextImportOptions& opt = {},
                      TextFileKind* kindOut = nullptr);

// Typed text as the editors take it: text (a '\n' starts a new paragraph) in the typing
// format of opt, replacing doc's content.
void setPlainText(QTextDocument& doc, const QString& text, const TextImportOptions& opt = {});

// The Word part of importTextFile in two steps, so a window can run the slow conversion on a
// worker thread and load the RTF on its own: convertWordToRtf() there, then this here.
Status loadConvertedRtf(const QByteArray& rtf, const QString& path, QTextDocument& doc);

} // namespace glint::richtext
