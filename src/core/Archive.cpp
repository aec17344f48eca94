/*
 * Turns integers and GBK texts into a byte stream and back. Integers wider than a byte leave
 * through writeU8 lowest byte first, and a text's length prefix goes out before its bytes. On the
 * way in, reads pass need(), which checks the remaining bytes before pos_ moves. A failed check
 * goes to fail(), which stops later reads too.
 */
#include "core/Archive.h"

#include "core/TextCodec.h"
#include <cstring>

namespace glint {

void ArchiveWriter::writeU8(uint8_t v) { data_.append(static_cast<char>(v)); }

void ArchiveWriter::writeU16(uint16_t v)
{
    writeU8(static_cast<uint8_t>(v & 0xFF));
    writeU8(static_cast<uint8_t>(v >> 8));
}

void ArchiveWriter::writeI32(int32_t v)
{
    // Unsigned, so the shifts are well defined for negative values: -2 goes out as FE FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        writeU8(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}

void ArchiveWriter::writeTextBytes(const QByteArray& gbk)
{
    const auto n = static_cast<uint64_t>(gbk.size());
    if (n < 0xFF) {
        writeU8(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        // A 300-byte text (0x012C) gets the prefix FF 2C 01.
        writeU8(0xFF);
        writeU16(static_cast<uint16_t>(n));
    } else {
        // A length of 0xFFFE already takes this form, so 0xFFFF in the u16 place can only announce
        // a 32-bit length.
        writeU8(0xFF);
        writeU16(0xFFFF);
        writeU32(static_cast<uint32_t>(n));
    }
    data_.append(gbk);
}

void ArchiveWriter::writeText(const QString& text) { writeTextBytes(toGbk(text)); }

void ArchiveReader::fail(const QString& message)
{
    // The first message wins. It must not be empty, because ok() tests error_ for emptiness.
    if (error_.isEmpty())
        error_ = message;
    pos_ = data_.size();
}

bool ArchiveReader::countFits(int32_t count, qint64 minEntryBytes, const QString& what)
{
    if (!ok())
        return false;
    // The product is 64-bit, so a huge damaged count cannot wrap and pass. 100 entries of 4 bytes
    // need 400 bytes left; 399 fails.
    if (count < 0 || qint64(count) * minEntryBytes > remaining()) {
        fail(QStringLiteral("%1%2超出剩余的%3字节（第%4字节处）")
                 .arg(what)
                 .arg(count)
                 .arg(remaining())
                 .arg(pos_));
        return false;
    }
    return true;
}

bool ArchiveReader::need(qint64 n)
{
    if (!ok())
        return false;
    if (n < 0 || n > remaining()) {
        // Worded like the program's own messages; the context names the item being read.
        const QString where = context_.isEmpty() ? QString() : QStringLiteral("在%1内").arg(context_);
        // Negative or above 2 GiB counts as a damaged length, anything else as a file that ends
        // early. The texts take pos_ and remaining() before fail() moves pos_ to the end.
        if (n < 0 || n > (qint64(1) << 31))
            fail(QStringLiteral("%1第%2字节处的长度%3字节不可能").arg(where).arg(pos_).arg(n));
        else
            fail(QStringLiteral("文件%1%2结束（%3字节中的第%4字节，还差%5字节）")
                     .arg(where, where.isEmpty() ? QStringLiteral("提前") : QString())
                     .arg(data_.size())
                     .arg(pos_)
                     .arg(n - remaining()));
        return false;
    }
    return true;
}

uint8_t ArchiveReader::readU8()
{
    if (!need(1))
        return 0;
    return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t ArchiveReader::readU16()
{
    if (!need(2))
        return 0;
    // Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign into the
    // high byte.
    const auto* p = reinterpret_cast<const uint8_t*>(data_.constData() + pos_);
    pos_ += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t ArchiveReader::readI32()
{
    if (!need(4))
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(data_.constData() + pos_);
    pos_ += 4;
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

QByteArray ArchiveReader::readBytes(qint64 n)
{
    if (!need(n))
        return {};
    QByteArray out = data_.mid(pos_, static_cast<qsizetype>(n));
    pos_ += static_cast<qsizetype>(n);
    return out;
}

bool ArchiveReader::readInto(void* dst, qint64 n)
{
    if (!need(n)) {
        if (n > 0)
            std::memset(dst, 0, static_cast<size_t>(n));
        return false;
    }
    std::memcpy(dst, data_.constData() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<qsizetype>(n);
    return true;
}

QByteArray ArchiveReader::readTextBytes()
{
    // 64-bit, so a u32 length stays positive until need() judges it. After a failed prefix read n
    // is 0 and readBytes returns empty.
    qint64 n = readU8();
    if (n == 0xFF) {
        n = readU16();
        if (n == 0xFFFF)
            n = readU32();
    }
    return readBytes(n);
}

QString ArchiveReader::readText() { return fromGbk(readTextBytes()); }

} // namespace glint
