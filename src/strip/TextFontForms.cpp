/*
 * Turns walked characters into pages of character codes, with 8 dots of screen width for each GBK
 * byte. The KV1200 form first cuts the text into lines of colour-and-byte words, then makes a page
 * of one line, or of two on a tall screen. The KV1300 form fills pages directly with bytes and
 * writes an escape where the colour changes. Both stop with a failure when a page would exceed
 * kStripContentBytes.
 */
#include "strip/TextForms.h"
#include "core/Localize.h"

#include <cstring>

namespace glint::textforms {
namespace {

// The match is exact: a slightly darker red such as 0xFE0000 already gets the default code.
uint16_t kv1200ColorCode(QRgb c)
{
    switch (c & 0xFFFFFF) {
    case 0xFF0000: return 1;
    case 0x00FF00: return 2;
    case 0xFFFF00: return 3;
    default: return 16;
    }
}

} // namespace

Status kv1200FontLibrary(const std::vector<TextChar>& text, Builder& b)
{
    // Cells per line, one per GBK byte: 128 dots give 16. Two is the least that holds a
    // double-byte character.
    const int C = b.sc_.width / 8;
    if (C < 2)
        return Status::failure(LocalizeUiText(QStringLiteral("屏幕宽 %1 点；字库方式的文字至少需要 16 点。")).arg(b.sc_.width));
    std::vector<std::vector<uint16_t>> lines;
    std::vector<uint16_t> buf;
    for (const TextChar& ch : text) {
        // A break stores the line even when it is empty, so two breaks in a row keep a blank line
        // between them.
        if (ch.brk) {
            lines.push_back(buf);
            buf.clear();
            continue;
        }
        const uint16_t cc = kv1200ColorCode(ch.rgb);
        // The colour code goes in the high byte and the character byte in the low one: a red "A"
        // (0x41) becomes 0x0141.
        for (char byte : ch.gbk)
            buf.push_back(uint16_t(cc << 8 | uint8_t(byte)));
        if (int(buf.size()) == C) {
            lines.push_back(buf);
            buf.clear();
        } else if (int(buf.size()) > C) {
            // A double-byte character crossed the end: it opens the next line.
            std::vector<uint16_t> carry(buf.end() - 2, buf.end());
            // With C = 16 and 15 words held, a double-byte character makes 17; its two words move
            // on and this line closes with 15.
            buf.resize(buf.size() - 2);
            lines.push_back(buf);
            buf = std::move(carry);
            // Two carried words fill a line only when C is 2, and such a line must close at once.
            if (int(buf.size()) == C) {
                lines.push_back(buf);
                buf.clear();
            }
        }
    }
    if (!buf.empty())
        lines.push_back(buf);

    // The size test comes before any word is written. Two full lines on a tall screen 1224 dots
    // wide take 306 words, or 612 bytes, which is over the 608 allowed.
    auto emitPage = [&](const std::vector<uint16_t>& words) -> Status {
        if (int(words.size()) > kContentWords)
            return Status::failure(LocalizeUiText(QStringLiteral("这块宽 %1 点的屏幕，字库方式的一页需要 %2 字节；一页只能放 %3 字节。"
                                                                 "请对这块屏幕使用图形方式。"))
                                       .arg(b.sc_.width)
                                       .arg(words.size() * 2)
                                       .arg(kStripContentBytes));
        StripPage p = newPage(StripPageKind::FontTextPage, b.attr_);
        for (size_t i = 0; i < words.size(); ++i)
            p.setWord(int(i), words[i]);
        p.count = int16_t(words.size());
        b.pages.push_back(std::move(p));
        return Status::success();
    };

    if (!b.sc_.tall) {
        for (const auto& l : lines)
            if (Status s = emitPage(l); !s)
                return s;
        return Status::success();
    }
    for (size_t i = 0; i < lines.size(); i += 2) {
        if (i + 1 >= lines.size()) {
            if (Status s = emitPage(lines[i]); !s)
                return s;
            break;
        }
        std::vector<uint16_t> joined = lines[i];
        // No line is longer than C, so this only pads. The second line then starts at word C
        // however short the first is; a last line without a partner stays unpadded.
        joined.resize(size_t(C), 0x2020);
        joined.insert(joined.end(), lines[i + 1].begin(), lines[i + 1].end());
        if (Status s = emitPage(joined); !s)
            return s;
    }
    return Status::success();
}

Status kv1300FontLibrary(const std::vector<TextChar>& text, Builder& b)
{
    const int W = b.sc_.width;
    const int L = b.sc_.height / 16;
    if (L < 1 || W < 16)
        return Status::failure(LocalizeUiText(QStringLiteral("%1 × %2 的屏幕不能显示字库方式的文字（至少需要 16 × 16 点）。"))
                                   .arg(W)
                                   .arg(b.sc_.height));
    QByteArray buf;
    bool havePrev = false;
    QRgb prev = 0;
    int x = 0, line = 0;
    // Checks the size before the copy into the page's fixed content, then empties the buffer.
    // Clearing havePrev makes the next page open with its own colour escape, even if the colour is
    // the same.
    auto close = [&]() -> Status {
        if (buf.size() > kStripContentBytes)
            return Status::failure(LocalizeUiText(QStringLiteral("这块 %1 × %2 的屏幕，字库方式的一页需要 %3 字节；一页只能放 %4 字节。"
                                                                 "请对这块屏幕使用图形方式。"))
                                       .arg(W)
                                       .arg(b.sc_.height)
                                       .arg(buf.size())
                                       .arg(kStripContentBytes));
        StripPage p = newPage(StripPageKind::FontTextPage, b.attr_);
        std::memcpy(p.content.data(), buf.constData(), size_t(buf.size()));
        p.count = int16_t(buf.size());
        b.pages.push_back(std::move(p));
        buf.clear();
        havePrev = false;
        return Status::success();
    };
    for (const TextChar& ch : text) {
        // Breaks are skipped, so one paragraph runs on directly after another.
        if (ch.brk)
            continue;
        const int cw = ch.gbk.size() >= 2 ? 16 : 8;
        x += cw;
        // A character that would cross the right edge counts towards the next line, and no filler
        // is written. At W = 128, a 16-dot character after 120 dots gives 136, so x restarts at
        // 16.
        if (x > W) {
            ++line;
            if (line >= L) {
                if (Status s = close(); !s)
                    return s;
                line = 0;
            }
            x = cw;
        }
        // An escape takes two content bytes but no screen width. Red "AB" followed by green "C"
        // needs 7 bytes: two escapes and three characters. Colours other than pure red and green
        // share 0xF2.
        if (!havePrev || prev != ch.rgb) {
            buf.append('~');
            const QRgb c = ch.rgb & 0xFFFFFF;
            buf.append(char(c == 0xFF0000 ? 0xF0 : c == 0x00FF00 ? 0xF1 : 0xF2));
            prev = ch.rgb;
            havePrev = true;
        }
        buf.append(ch.gbk);
        if (buf.size() > kStripContentBytes)
            return close(); // reports the overflow
    }
    if (!buf.isEmpty())
        return close();
    return Status::success();
}

} // namespace glint::textforms
