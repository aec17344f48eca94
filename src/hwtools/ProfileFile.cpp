/*
 * Reads and edits INI files as a list of raw lines, so comments, blank lines and unknown entries
 * outlast an edit. parse() splits the bytes and classify() marks each line as section, key or
 * neither; value() and setValue() search those marks, and toBytes() joins the texts again. Names
 * are compared without regard to ASCII case, in a way that respects GBK's two-byte characters. An
 * edited line is classified afresh, so its marks always match its text.
 */
#include "hwtools/ProfileFile.h"
#include "core/ErrorText.h"
#include "core/Localize.h"

#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace glint {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(const QByteArray& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Lower-cases ASCII letters that stand alone; the two bytes of a GBK character are kept.
QByteArray foldName(const QByteArray& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The second byte of a GBK character can fall in the range of A to Z: 0x81 0x41 would turn
        // into another character if 0x41 were lower-cased. A lead byte at the very end has no
        // partner and is copied as it is.
        if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
            out.append(s[i]);
            out.append(s[i + 1]);
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out.append(static_cast<char>(c + ('a' - 'A')));
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

bool sameName(const QByteArray& a, const QByteArray& b) { return foldName(a) == foldName(b); }

QByteArray oneLine(QByteArray v)
{
    // A line break inside a name or value would split the entry, and the rest would be parsed as a
    // line of its own.
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

// Quotes a value whose blanks at either end would otherwise be trimmed on reading, or
// that is itself enclosed in quotes; readers strip one pair of quotes.
QByteArray quoteIfNeeded(const QByteArray& v)
{
    // front() and back() below need at least one byte.
    if (v.isEmpty())
        return v;
    const bool blankEnds = isBlank(v.front()) || isBlank(v.back());
    // The text 'a' with its quotes is stored as "'a'", so value() strips the outer pair and
    // returns the inner one intact.
    const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    return (blankEnds || quoted) ? "\"" + v + "\"" : v;
}

} // namespace

ProfileFile::Line ProfileFile::classify(const QByteArray& text)
{
    Line line;
    line.text = text;
    const QByteArray t = trimBlanks(text);
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        line.isSection = true;
        // Without a closing bracket the length -1 takes the rest of the line as the name. With
        // "[ab]" close is 3, so two bytes are taken.
        line.section = trimBlanks(t.mid(1, close < 0 ? -1 : close - 1));
    } else if (!t.startsWith(';')) {
        const qsizetype eq = t.indexOf('=');
        // A line with nothing before the equals sign is no key; it stays in the list as plain
        // text.
        if (eq > 0) {
            line.isKey = true;
            line.key = trimBlanks(t.left(eq));
        }
    }
    return line;
}

ProfileFile ProfileFile::parse(const QByteArray& bytes)
{
    ProfileFile p;
    if (bytes.isEmpty())
        return p;
    // CRLF is chosen if it occurs anywhere or if there is no line break at all; toBytes() then
    // uses the one choice for every line, so mixed endings become uniform.
    p.eol_ = bytes.contains("\r\n") || !bytes.contains('\n') ? QByteArray("\r\n") : QByteArray("\n");
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0)
            nl = bytes.size();
        QByteArray text = bytes.mid(start, nl - start);
        if (text.endsWith('\r'))
            text.chop(1);
        p.lines_.append(classify(text));
        // Steps over the line break; a file that ends in one therefore gains no extra empty line.
        start = nl + 1;
    }
    return p;
}

Result<ProfileFile> ProfileFile::load(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return ProfileFile();
    if (QFileInfo(path).size() > kMaxFileSize)
        return Status::failure(LocalizeUiText(QStringLiteral("%1 太大，不是扫描方式记录文件")).arg(path));
    if (!f.open(QIODevice::ReadOnly))
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取 %1：%2")).arg(path, fileErrorText(f)));
    // The read is bounded too, in case the file has grown since its size was tested.
    return parse(f.read(kMaxFileSize + 1));
}

int ProfileFile::findSection(const QByteArray& section) const
{
    // With duplicate sections the first one wins, for reading and writing alike.
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].isSection && sameName(lines_[i].section, section))
            return i;
    return -1;
}

std::optional<QByteArray> ProfileFile::value(const QByteArray& section, const QByteArray& key) const
{
    const int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    for (int i = s + 1; i < lines_.size() && !lines_[i].isSection; ++i) {
        const Line& l = lines_[i];
        if (!l.isKey || !sameName(l.key, key))
            continue;
        // Cut at the first equals sign, as in classify(), so "a=b=c" has the value "b=c".
        QByteArray v = trimBlanks(l.text.mid(l.text.indexOf('=') + 1));
        // The size test keeps a lone quote character from counting as both ends of a pair.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return std::nullopt;
}

void ProfileFile::setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const QByteArray text = oneLine(key) + '=' + quoteIfNeeded(oneLine(value));
    int s = findSection(section);
    if (s < 0) {
        // Sets the new section off with a blank line, unless the file is empty or already ends in
        // one.
        if (!lines_.isEmpty() && !trimBlanks(lines_.back().text).isEmpty())
            lines_.append(classify(QByteArray()));
        lines_.append(classify('[' + oneLine(section) + ']'));
        lines_.append(classify(text));
        return;
    }
    // New keys go after the section's last key, ahead of trailing blanks and comments; in a
    // section without keys they go right below the header.
    int lastKey = s;
    for (int i = s + 1; i < lines_.size() && !lines_[i].isSection; ++i) {
        if (lines_[i].isKey) {
            lastKey = i;
            if (sameName(lines_[i].key, key)) {
                // Replaces the whole line, so the key takes the caller's spelling and old spacing
                // is lost.
                lines_[i] = classify(text);
                return;
            }
        }
    }
    lines_.insert(lastKey + 1, classify(text));
}

QByteArray ProfileFile::toBytes() const
{
    QByteArray out;
    for (const Line& l : lines_)
        out += l.text + eol_;
    return out;
}

Status ProfileFile::save(const QString& path) const
{
    return AtomicFile::write(path, toBytes());
}

int ProfileFile::toInt(const QByteArray& text)
{
    qsizetype i = 0;
    while (i < text.size() && (isBlank(text[i]) || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    // Stops at the first other character: "12abc" gives 12, and text without leading digits gives
    // 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Each further digit lands here again, so v can't overflow however long the number is. The
        // value is one above the positive limit: the clamps below make it 2147483647, or
        // -2147483648 with a minus sign.
        if (v > 0x7FFFFFFFLL)
            v = 0x80000000LL; // saturate like a 32-bit conversion
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFF)
        v = 0x7FFFFFFF;
    if (v < -0x7FFFFFFF - 1)
        v = -0x7FFFFFFF - 1;
    return static_cast<int>(v);
}

} // namespace glint
