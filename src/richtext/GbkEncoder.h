#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

namespace glint::richtext {

// Character-at-a-time GBK encoding for writers that decide per character (RTF escapes,
// card character codes). One iconv handle for the encoder's life, results cached.
class GbkEncoder {
public:
    GbkEncoder();
    ~GbkEncoder();
    GbkEncoder(const GbkEncoder&) = delete;
    GbkEncoder& operator=(const GbkEncoder&) = delete;

    // The GBK bytes of one character (a UTF-16 unit or a surrogate pair); empty when it
    // has no GBK form.
    QByteArray encode(const QString& character);
    QByteArray encode(QChar c) { return encode(QString(c)); }

private:
    void* cd_;
    QHash<QString, QByteArray> cache_;
};

} // namespace glint::richtext
