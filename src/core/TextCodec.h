#pragma once
#include <QByteArray>
#include <QString>

namespace glint {

// Code-page conversions through iconv. Files and the wire carry GBK; the program works
// in QString. Undecodable bytes become U+FFFD, unencodable characters '?', so a damaged
// text never stops a load.
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
QByteArray toBig5(const QString& text);
QString fromBig5(const QByteArray& bytes);
QByteArray toCodePage(const QString& text, const char* iconvName);
QString fromCodePage(const QByteArray& bytes, const char* iconvName);

// True when every character of text has a GBK encoding.
bool isGbkEncodable(const QString& text);

} // namespace glint
