#pragma once
#include "area/LineTextPart.h"
#include "core/Status.h"
#include "richtext/TextImport.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

class QTextDocument;

namespace glint {

// Every page of the line is this many dots high, whatever the screen's height.
constexpr int kLineTextPageHeight = 16;

// The font the line is drawn in: the part's face (the LED stand-in for "宋体"), 16 dots,
// bold/italic/underline from the part, no antialiasing.
QFont lineTextFont(const LineTextPart& part);

// Length of a text as the record stores it: GBK bytes, a line break counted as CR LF.
int lineTextBytes(const QString& text);
// Line breaks of any kind ("\n", "\r", U+2029, U+2028, "\r\n") as CR LF, the stored form.
QString normalizeLineBreaks(const QString& text);

// The text kept within the 192-byte limit: whole characters only, so a double-byte
// character that would straddle the limit goes entirely. cut tells whether anything went.
struct LineTextLimit {
    QString text;
    bool cut = false;
};
LineTextLimit limitLineText(const QString& text);
// "单行文本最多允许输入96个汉字!", localised.
QString lineTextLimitMessage();

// The W × 16 pages of the part's text: lines are cut at CR LF and where the next character
// would overrun the width (a line that fits exactly takes that character; one that would
// overrun is spread over the width); TAB is four spaces. No text, no page.
std::vector<QImage> cutLineTextPages(const LineTextPart& part, int width);
// Rebuilds part.pages (what the sender sends) and returns them.
const std::vector<QImage>& renderLinePages(LineTextPart& part, int width);

// The strip the editor shows after each change: the first page the card will show (black
// for no text).
QImage lineTextStripPreview(const LineTextPart& part, int width);

// One change of the part, as the panel or glintctl makes it; unset fields stay.
struct LineTextEdit {
    std::optional<QString> text; // any line breaks; stored as CR LF, in GBK, cut to the limit
    std::optional<QString> face;
    std::optional<int> colorIndex; // 0..2
    std::optional<int> speed;      // 0..29
    std::optional<int> effect;     // 0..1
    std::optional<int> dwell;      // ≥ 0
    std::optional<bool> bold, italic, underline;
};
struct LineTextEditOutcome {
    bool textCut = false; // the text was longer than the limit (tell the user)
};
// Checks every value first; on a refusal the part is unchanged and the status says why.
Result<LineTextEditOutcome> applyLineTextEdit(LineTextPart& part, const LineTextEdit& edit);

// "添加文件>>": the plain text of a file (RTF, plain text or a Word document, told by its
// content) becomes the part's text, cut to the limit; the part's face, colour and styles
// stay. On failure the part is unchanged and the status says why. A Word document runs the
// converter and takes seconds: a window does that half on a worker
// (richtext::convertWordToRtf, richtext::loadConvertedRtf) and then calls
// setLineTextFromDocument.
Result<LineTextEditOutcome> importLineTextFile(LineTextPart& part, const QString& path,
                                               const richtext::TextImportOptions& options = {});
Result<LineTextEditOutcome> setLineTextFromDocument(LineTextPart& part, const QTextDocument& doc);

// Faces a part may name: every installed family once, plus the default face.
QStringList lineTextFaces();

} // namespace glint
