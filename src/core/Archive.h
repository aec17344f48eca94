#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace glint {

// The binary archive of every file the program writes: little-endian integers and texts
// with a length prefix (one byte below 255; else 0xFF + u16 below 0xFFFE; else
// 0xFF, 0xFFFF + u32), followed by the GBK bytes without terminator.
class ArchiveWriter {
public:
    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeI16(int16_t v) { writeU16(static_cast<uint16_t>(v)); }
    void writeI32(int32_t v);
    void writeU32(uint32_t v) { writeI32(static_cast<int32_t>(v)); }
    void writeBytes(const QByteArray& bytes) { data_.append(bytes); }
    void writeBytes(const void* p, qsizetype n) { data_.append(static_cast<const char*>(p), n); }
    void writeTextBytes(const QByteArray& gbk); // prefix + bytes as given
    void writeText(const QString& text);        // encoded as GBK

    const QByteArray& data() const { return data_; }
    qsizetype size() const { return data_.size(); }

private:
    QByteArray data_;
};

// Reads what ArchiveWriter writes. Errors are sticky: after the first failure every read
// returns zero/empty and ok() is false; error() tells what ended where, using the context
// the caller set ("文件在第3项内结束（130字节中的第120字节，还差4字节）"). Lengths are checked
// against the bytes left before anything is allocated.
class ArchiveReader {
public:
    explicit ArchiveReader(QByteArray data) : data_(std::move(data)) {}

    uint8_t readU8();
    uint16_t readU16();
    int16_t readI16() { return static_cast<int16_t>(readU16()); }
    int32_t readI32();
    uint32_t readU32() { return static_cast<uint32_t>(readI32()); }
    QByteArray readBytes(qint64 n);
    bool readInto(void* dst, qint64 n); // exactly n bytes or an error (dst zeroed)
    QByteArray readTextBytes();
    QString readText(); // GBK → QString

    bool ok() const { return error_.isEmpty(); }
    bool atEnd() const { return pos_ >= data_.size(); }
    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    qsizetype size() const { return data_.size(); }

    // What is being read, for messages: "entry 3", "the record of screen 2".
    void setContext(const QString& where) { context_ = where; }
    const QString& context() const { return context_; }
    // Marks the archive failed with a message of the caller (a value out of range).
    void fail(const QString& message);
    // False, with the archive failed, when count entries of at least minEntryBytes each
    // cannot be in what is left: a damaged count must not drive a loop or an allocation.
    // what names the count in the message ("a page count").
    bool countFits(int32_t count, qint64 minEntryBytes, const QString& what);
    const QString& error() const { return error_; }

private:
    bool need(qint64 n);

    QByteArray data_;
    qsizetype pos_ = 0;
    QString context_;
    QString error_;
};

// Names the part of a nested record being read, below the context the caller set, and puts
// the caller's context back when the record is done.
class ArchiveContextScope {
public:
    explicit ArchiveContextScope(ArchiveReader& r) : r_(r), outer_(r.context()) {}
    ~ArchiveContextScope() { r_.setContext(outer_); }
    ArchiveContextScope(const ArchiveContextScope&) = delete;
    ArchiveContextScope& operator=(const ArchiveContextScope&) = delete;

    void set(const QString& inner)
    {
        r_.setContext(outer_.isEmpty() ? inner : QStringLiteral("%1，%2").arg(outer_, inner));
    }

private:
    ArchiveReader& r_;
    QString outer_;
};

} // namespace glint
