#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace glint {

// A text profile ("[section]" / "key=value" lines) handled the way the Windows profile
// functions handle it, but on raw bytes: section and key names and values stay in the
// file's own code page (GBK here), so a file written by the older programs reads back
// unchanged and what we write reads back there. Names match case-insensitively for ASCII
// letters only, so the trail bytes of GBK characters are never folded.
class ProfileFile {
public:
    // Files larger than this are refused rather than read (a profile is a few KiB).
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    ProfileFile() = default;
    static ProfileFile parse(const QByteArray& bytes);
    // A missing file gives an empty profile; an unreadable or oversized one an error.
    static Result<ProfileFile> load(const QString& path);

    // The value of key in section, blanks trimmed and one pair of enclosing quotes
    // removed; nullopt when either is missing.
    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;
    // Replaces the key's value in place, or appends the key to its section, or appends a
    // new section at the end. Line breaks in the value become blanks, so a value can
    // never add keys or sections of its own.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);

    QByteArray toBytes() const;
    // Written through AtomicFile: a failure keeps the old file and says why.
    Status save(const QString& path) const;

    // Windows' decimal text-to-number conversion: leading blanks, an optional sign, the
    // digits that follow; anything else gives 0.
    static int toInt(const QByteArray& text);

private:
    struct Line {
        QByteArray text;     // as in the file, without its line break
        QByteArray section;  // set for a "[section]" line
        QByteArray key;      // set for a "key=value" line
        bool isSection = false;
        bool isKey = false;
    };
    static Line classify(const QByteArray& text);
    int findSection(const QByteArray& section) const;

    QList<Line> lines_;
    QByteArray eol_ = "\r\n";
};

} // namespace glint
