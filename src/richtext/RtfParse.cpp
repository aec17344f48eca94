/*
 * Splits the RTF bytes into tokens and drives the reader. Braces push and pop a GroupState,
 * backslash sequences go to control(), symbol() or textByte(), and other bytes go to textByte().
 * The loop ends with the document's own group, the end of the input or the text limit, and the
 * last open paragraph is then stored.
 */
#include "richtext/RtfParser.h"
#include "core/Localize.h"

#include <algorithm>

namespace glint::richtext::rtfreader {

// Call it once per Reader, since nothing is reset. The input should begin with the document's '{',
// as readRtf() arranges; the state pushed first lies below that group, so st() stays valid after
// it closes.
Status Reader::parse()
{
    const char* p = in_.constData();
    const qsizetype n = in_.size();
    qsizetype i = 0;
    stack_.reserve(64);
    stack_.push_back(GroupState{});
    bool opened = false;

    while (i < n && !tooLong_) {
        const char c = p[i];
        if (c == '{') {
            ++i;
            // The base state and 256 groups make 257 entries. A deeper '{' is only counted, and
            // its '}' counts down again, so the braces still match while the content is ignored.
            if (overflow_ > 0 || int(stack_.size()) > kMaxDepth) {
                ++overflow_;
                continue;
            }
            flushBytes();
            // Stores a font whose name is complete before a nested group such as \falt begins.
            // When the group comes before the name, as with \panose, the empty name keeps the
            // entry open.
            if (st().dest == Dest::FontTable && fontEntryNumber_ >= 0 && !fontEntryName_.trimmed().isEmpty())
                endFontEntry();
            GroupState child = st();
            child.uprChild = child.upr;
            if (child.upr) {
                child.upr = false;
                child.dest = Dest::Skip;
            }
            stack_.push_back(child);
            // A fallback never reaches across a brace, so a short one cannot swallow text of
            // another group.
            skipFallback_ = 0;
            opened = true;
            continue;
        }
        if (c == '}') {
            ++i;
            skipFallback_ = 0;
            if (overflow_ > 0) {
                --overflow_;
                continue;
            }
            flushBytes();
            if (st().dest == Dest::FontTable && fontEntryNumber_ >= 0 && !fontEntryName_.trimmed().isEmpty())
                endFontEntry();
            ignorableNext_ = false;
            stack_.pop_back();
            if (stack_.size() <= 1) // the document's own group has closed; what follows is not part of it
                break;
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = p[i];
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const qsizetype start = i;
                while (i < n && ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z')))
                    ++i;
                // The whole word is passed over, but 32 letters are enough to tell the known words
                // apart.
                QByteArray word(p + start, std::min<qsizetype>(i - start, 32));
                bool hasParam = false;
                bool neg = false;
                long long value = 0;
                // A '-' without a digit after it is text, not part of the word.
                if (i < n && p[i] == '-' && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '9') {
                    neg = true;
                    ++i;
                }
                while (i < n && p[i] >= '0' && p[i] <= '9') {
                    hasParam = true;
                    // Further digits are read but no longer added, so value cannot overflow;
                    // 4294967296 ends up as 2147483647 below.
                    if (value < 100000000000LL)
                        value = value * 10 + (p[i] - '0');
                    ++i;
                }
                // One space belongs to the word; a second one is text.
                if (i < n && p[i] == ' ')
                    ++i;
                value = std::min<long long>(value, 2147483647LL);
                const int param = int(neg ? -value : value);
                // Done here because it moves i, and in overflowed groups too: a brace among the
                // raw bytes would upset the group count.
                if (word == "bin") {
                    // Raw bytes follow; skip them without looking inside.
                    const qsizetype len = hasParam && param > 0 ? qsizetype(param) : 0;
                    i += std::min(len, n - i);
                    if (consumeFallback())
                        continue;
                    continue;
                }
                if (overflow_ == 0)
                    control(word, hasParam, param);
                continue;
            }
            if (d == '\'') {
                ++i;
                auto hex = [](char h) -> int {
                    if (h >= '0' && h <= '9') return h - '0';
                    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                    return -1;
                };
                int v = 0, digits = 0;
                while (digits < 2 && i < n && hex(p[i]) >= 0) {
                    v = v * 16 + hex(p[i]);
                    ++i;
                    ++digits;
                }
                if (overflow_ == 0 && digits > 0)
                    textByte(char(v));
                continue;
            }
            ++i;
            if (overflow_ == 0)
                symbol(d);
            continue;
        }
        ++i;
        // Raw line ends only lay out the source. They are neither text nor a fallback unit.
        if (overflow_ > 0 || c == '\r' || c == '\n' || c == '\0')
            continue;
        textByte(c);
    }
    if (tooLong_)
        return Status::failure(LocalizeUiText(QStringLiteral("文档的文字超过 %1 个字符，太长，无法载入。"))
                                   .arg(kMaxCharacters));
    flushBytes();
    // Text after the last \par makes a paragraph of its own; a document that ends with \par gets
    // no extra empty one.
    if (!current_.runs.empty()) {
        current_.align = st().align;
        current_.mark = st().ch;
        paras_.push_back(std::move(current_));
        current_ = Paragraph{};
    }
    if (!opened)
        return Status::failure(LocalizeUiText(QStringLiteral("RTF 文档没有内容。")));
    return Status::success();
}

} // namespace glint::richtext::rtfreader
