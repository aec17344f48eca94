#pragma once
#include "core/Archive.h"
#include "core/TextCodec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace glint {

// The stored fields of one record, in file order, written down once. The same list writes
// the record, reads it back and shows it (glintctl --json), so the three can never disagree
// about order or encoding.
//
//   static const FieldList<ScreenConfig>& fields() {
//       static const auto list = FieldList<ScreenConfig>()
//           .i32("model", &ScreenConfig::model, 0, 3)
//           .text("name", &ScreenConfig::name)
//           .bytes("ipAddress", &ScreenConfig::ipAddress, FieldList<ScreenConfig>::dottedQuad);
//       return list;
//   }
//   fields().write(w, c);  fields().read(r, c);  fields().toJson(c);
//
// Encodings are the archive's (core/Archive.h): little-endian integers, texts with the
// length prefix in GBK, fixed blocks as raw bytes. A field with a range fails the read when
// the stored value is outside it ("height is 536870912, outside 8..128"), so damage is
// reported instead of used. read() stops at the first failure; every field read before it
// is set in the record, the failing one and the later ones keep the record's values. While
// a field is read the archive's context names it ("第3项，height"), so its messages say
// where the file broke.
//
// Anything the simple kinds cannot say (a nested list, a value derived on write, a field
// present only for some models) is a custom() field with its own three functions; the list
// still fixes its place in the order.
template <typename T>
class FieldList {
public:
    using Writer = std::function<void(ArchiveWriter&, const T&)>;
    using Reader = std::function<void(ArchiveReader&, T&)>;
    using Shower = std::function<QJsonValue(const T&)>; // empty: not shown
    // Takes the field back from what show() made; false, with why, when it cannot be.
    using Parser = std::function<bool(const QJsonValue&, T&, QString* why)>; // empty: not read back

    struct Field {
        QString name;
        Writer write;
        Reader read;
        Shower show;
        Parser parse = {};
    };

    FieldList& i32(const char* name, int32_t T::*m)
    {
        Field f = plain<&ArchiveWriter::writeI32, &ArchiveReader::readI32>(m);
        f.parse = integerParser(m);
        return add(name, std::move(f));
    }
    // min..max inclusive: a stored value outside fails the read.
    FieldList& i32(const char* name, int32_t T::*m, int32_t min, int32_t max)
    {
        const QString n = QString::fromUtf8(name);
        return add(name,
                   Field{QString(), [m](ArchiveWriter& w, const T& t) { w.writeI32(t.*m); },
                         [m, min, max, n](ArchiveReader& r, T& t) {
                             const int32_t v = r.readI32();
                             if (!r.ok())
                                 return;
                             if (v < min || v > max) {
                                 // The context names the field ("第3项，height").
                                 r.fail(QStringLiteral("%1为%2，超出范围%3..%4")
                                            .arg(r.context().isEmpty() ? n : r.context())
                                            .arg(v)
                                            .arg(min)
                                            .arg(max));
                                 return;
                             }
                             t.*m = v;
                         },
                         [m](const T& t) { return QJsonValue(t.*m); }, integerParser(m)});
    }
    FieldList& u32(const char* name, uint32_t T::*m)
    {
        return add(name, Field{QString(), [m](ArchiveWriter& w, const T& t) { w.writeU32(t.*m); },
                               [m](ArchiveReader& r, T& t) { setIfOk(r, t.*m, r.readU32()); },
                               [m](const T& t) { return QJsonValue(qint64(t.*m)); }});
    }
    FieldList& u16(const char* name, uint16_t T::*m) { return add(name, plain<&ArchiveWriter::writeU16, &ArchiveReader::readU16>(m)); }
    FieldList& i16(const char* name, int16_t T::*m) { return add(name, plain<&ArchiveWriter::writeI16, &ArchiveReader::readI16>(m)); }
    FieldList& u8(const char* name, uint8_t T::*m) { return add(name, plain<&ArchiveWriter::writeU8, &ArchiveReader::readU8>(m)); }

    // A text with the archive's length prefix, stored in GBK, shown as text.
    FieldList& text(const char* name, QString T::*m)
    {
        return add(name, Field{QString(), [m](ArchiveWriter& w, const T& t) { w.writeText(t.*m); },
                               [m](ArchiveReader& r, T& t) { setIfOk(r, t.*m, r.readText()); },
                               [m](const T& t) { return QJsonValue(t.*m); },
                               [m](const QJsonValue& v, T& t, QString* why) {
                                   if (!v.isString()) {
                                       *why = QStringLiteral("应为文字");
                                       return false;
                                   }
                                   t.*m = v.toString();
                                   return true;
                               }});
    }
    // The same, kept as the stored GBK bytes (names whose bytes matter); shown decoded.
    FieldList& textBytes(const char* name, QByteArray T::*m)
    {
        return add(name, Field{QString(), [m](ArchiveWriter& w, const T& t) { w.writeTextBytes(t.*m); },
                               [m](ArchiveReader& r, T& t) { setIfOk(r, t.*m, r.readTextBytes()); },
                               [m](const T& t) { return QJsonValue(fromGbk(t.*m)); }});
    }

    // N raw bytes. Shown as lowercase hex unless show says otherwise (dottedQuad, gbkText, …);
    // read back from JSON when parse is given (parseDottedQuad for dottedQuad).
    template <size_t N>
    FieldList& bytes(const char* name, std::array<uint8_t, N> T::*m,
                     std::type_identity_t<std::function<QJsonValue(const std::array<uint8_t, N>&)>> show = {},
                     std::type_identity_t<std::function<bool(const QJsonValue&, std::array<uint8_t, N>&)>> parse = {})
    {
        Shower s = show ? Shower([m, show](const T& t) { return show(t.*m); })
                        : Shower([m](const T& t) {
                              return QJsonValue(QString::fromLatin1(
                                  QByteArray(reinterpret_cast<const char*>((t.*m).data()), qsizetype(N)).toHex()));
                          });
        return add(name, Field{QString(), [m](ArchiveWriter& w, const T& t) { w.writeBytes((t.*m).data(), qsizetype(N)); },
                               [m](ArchiveReader& r, T& t) {
                                   std::array<uint8_t, N> v{};
                                   if (r.readInto(v.data(), qint64(N)))
                                       t.*m = v;
                               },
                               std::move(s),
                               parse ? Parser([m, parse](const QJsonValue& v, T& t, QString* why) {
                                   if (!parse(v, t.*m)) {
                                       *why = QStringLiteral("格式不对");
                                       return false;
                                   }
                                   return true;
                               })
                                     : Parser()});
    }
    // N little-endian 16-bit words, shown as an array of numbers.
    template <size_t N>
    FieldList& words(const char* name, std::array<uint16_t, N> T::*m)
    {
        return add(name, Field{QString(),
                               [m](ArchiveWriter& w, const T& t) {
                                   for (uint16_t v : t.*m)
                                       w.writeU16(v);
                               },
                               [m](ArchiveReader& r, T& t) {
                                   std::array<uint16_t, N> v{};
                                   for (auto& x : v)
                                       x = r.readU16();
                                   if (r.ok())
                                       t.*m = v;
                               },
                               [m](const T& t) {
                                   QJsonArray a;
                                   for (uint16_t v : t.*m)
                                       a.append(int(v));
                                   return QJsonValue(a);
                               }});
    }

    // Anything else, at this place in the order. show may be empty (not shown).
    FieldList& custom(const char* name, Writer write, Reader read, Shower show = {})
    {
        return add(name, Field{QString(), std::move(write), std::move(read), std::move(show)});
    }

    // Writes every field in order.
    void write(ArchiveWriter& w, const T& t) const
    {
        for (const Field& f : fields_)
            f.write(w, t);
    }
    // Reads every field in order; false at the first failure, the reason in the archive.
    bool read(ArchiveReader& r, T& t) const
    {
        if (!r.ok())
            return false;
        ArchiveContextScope scope(r);
        for (const Field& f : fields_) {
            scope.set(f.name);
            f.read(r, t);
            if (!r.ok())
                return false;
        }
        return true;
    }
    // Reads back what toJson() printed: every field that can be read back must be there.
    // False, with the field named in why ("width：应为整数"), at the first that cannot.
    bool fromJson(const QJsonObject& o, T& t, QString* why) const
    {
        for (const Field& f : fields_) {
            if (!f.parse)
                continue;
            if (!o.contains(f.name)) {
                *why = QStringLiteral("缺少%1").arg(f.name);
                return false;
            }
            QString reason;
            if (!f.parse(o.value(f.name), t, &reason)) {
                *why = QStringLiteral("%1：%2").arg(f.name, reason);
                return false;
            }
        }
        return true;
    }
    // Every shown field under its name, in order of the list (QJsonObject sorts keys when
    // printed; names() gives the stored order).
    QJsonObject toJson(const T& t) const
    {
        QJsonObject o;
        addJson(o, t);
        return o;
    }
    void addJson(QJsonObject& o, const T& t) const
    {
        for (const Field& f : fields_)
            if (f.show)
                o.insert(f.name, f.show(t));
    }
    QStringList names() const
    {
        QStringList out;
        for (const Field& f : fields_)
            out << f.name;
        return out;
    }
    int size() const { return int(fields_.size()); }
    const std::vector<Field>& fields() const { return fields_; }

    // Shows for bytes(): "192.168.0.7"; a GBK text up to its first zero byte.
    static QJsonValue dottedQuad(const std::array<uint8_t, 4>& a)
    {
        return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    }
    static bool parseDottedQuad(const QJsonValue& v, std::array<uint8_t, 4>& a)
    {
        const QStringList parts = v.toString().split(QLatin1Char('.'));
        if (!v.isString() || parts.size() != 4)
            return false;
        std::array<uint8_t, 4> out{};
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const int n = parts[i].toInt(&ok);
            if (!ok || n < 0 || n > 255)
                return false;
            out[size_t(i)] = uint8_t(n);
        }
        a = out;
        return true;
    }
    template <size_t N>
    static QJsonValue gbkText(const std::array<uint8_t, N>& a)
    {
        qsizetype n = 0;
        while (n < qsizetype(N) && a[size_t(n)] != 0)
            ++n;
        return fromGbk(QByteArray(reinterpret_cast<const char*>(a.data()), n));
    }

private:
    static Parser integerParser(int32_t T::*m)
    {
        return [m](const QJsonValue& v, T& t, QString* why) {
            const double d = v.toDouble();
            if (!v.isDouble() || d != double(qint64(d)) || d < double(INT32_MIN) || d > double(INT32_MAX)) {
                *why = QStringLiteral("应为整数");
                return false;
            }
            t.*m = int32_t(qint64(d));
            return true;
        };
    }
    template <typename V>
    static void setIfOk(ArchiveReader& r, V& dst, V v)
    {
        if (r.ok())
            dst = std::move(v);
    }
    template <auto W, auto R, typename V>
    static Field plain(V T::*m)
    {
        return Field{QString(), [m](ArchiveWriter& w, const T& t) { (w.*W)(t.*m); },
                     [m](ArchiveReader& r, T& t) { setIfOk(r, t.*m, V((r.*R)())); },
                     [m](const T& t) { return QJsonValue(qint64(t.*m)); }};
    }
    FieldList& add(const char* name, Field f)
    {
        f.name = QString::fromUtf8(name);
        fields_.push_back(std::move(f));
        return *this;
    }

    std::vector<Field> fields_;
};

} // namespace glint
