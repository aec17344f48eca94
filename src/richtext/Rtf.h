#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace glint::richtext {

// RTF as a Windows rich-edit control and LibreOffice write it, read into a QTextDocument.
// Unknown destinations are skipped; damaged input loads what it can. Fails only when
// nothing usable is there (the message says why).
Status readRtf(const QByteArray& rtf, QTextDocument& doc);
// Plain rich-edit-style RTF (\ansicpg936, \fcharset134 fonts, \'xx GBK bytes, \uN for the
// rest) that readRtf and other readers accept.
QByteArray writeRtf(const QTextDocument& doc);

bool looksLikeRtf(const QByteArray& bytes);
// A text file: UTF-8 when valid UTF-8, else GBK.
QString decodePlainText(const QByteArray& bytes);

// Loads an .rtf or a plain-text file into doc (by content, not by name). A plain text's
// final line break ends its last line; it adds no empty paragraph.
Status loadDocumentFile(const QString& path, QTextDocument& doc);
// Writes doc as RTF (new file renamed over the old one).
Status saveRtfFile(const QString& path, const QTextDocument& doc);

} // namespace glint::richtext
