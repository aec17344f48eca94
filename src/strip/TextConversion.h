#pragma once
#include "core/Status.h"
#include "strip/StripPage.h"

#include <QColor>
#include <QImage>
#include <functional>
#include <vector>

class QTextDocument;

namespace glint {

class StripPageSet;

// The seven ways a strip text becomes pages, picked by model and editor settings.
enum class TextConversion {
    Kv1200FontLibrary, // character words for the card's 16-dot font
    Kv1200Graphics,    // one layout line per page, as a dot image
    Kv1200SingleLine,  // one long line cut into screen-wide slices (KV1200 drawing)
    Kv1300FontLibrary, // character bytes with "~" colour escapes
    Kv1300PageLayout,  // as many whole lines per page as fit (default spacing)
    Kv1300SpacedLines, // ink bands stacked with a fixed gap
    Kv1300SingleLine,  // the whole text as one scrolling band
};

TextConversion chooseTextConversion(int model, const StripEditorSettings& s);

// Progress of a long conversion, called now and then with the work done out of total (in
// units of the conversion's own). Returning false cancels: the conversion then fails with
// "转换已取消" and nothing is changed. Called on the converting thread.
using ConversionProgress = std::function<bool(qint64 done, qint64 total)>;

// Replaces every FontTextPage and GraphicTextPage of set with the conversion of doc
// (chosen by set.model and s), then set.regeneratePages() puts the time, temperature and
// picture pages back behind them. New pages inherit effect, speed and dwell from the first
// old text page. On success set.editor = s.
// Refused, with the set untouched, when a page would not fit the card's 608-byte content
// (screens too wide for the font-library form) or the screen size is unusable.
// The KV1300-I single-line conversion joins the paragraphs of doc into one; doc keeps that
// change, so the editor and the saved document show what the card got.
Status convertText(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s);

// Whether doc holds no text to convert (nothing, or only spaces and line breaks).
bool isEmptyTextDocument(const QTextDocument& doc);
// A document brought in from outside the editor (a file, a text given to glintctl) as the
// set's text: convertText, but an empty document is refused with the set untouched. In the
// editor an emptied text is the operator's own choice; a file that turns out empty is not.
Status convertImportedText(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s);

// The pages convertText would append, without touching the set (preview, tests, glintctl).
// joinsParagraphs reports whether the caller's document should have its breaks removed.
struct TextPagesResult {
    std::vector<StripPage> pages;
    bool joinsParagraphs = false;
};
// Touches no widget and nothing shared: runs on a worker thread when doc is a copy that
// only this call uses while it runs.
// Graphics pages carry imageData only (no image); stripPageDots() reads their dots back.
Result<TextPagesResult> buildTextPages(const StripPageSet& set, const QTextDocument& doc,
                                       const StripEditorSettings& s, const ConversionProgress& progress = {});

// Puts built pages into set as convertText does: the set's text pages are replaced,
// editor = s, pages regenerated, and the document joined when the result says so.
void applyTextPages(StripPageSet& set, QTextDocument& doc, const StripEditorSettings& s, TextPagesResult&& built);

// Removes the paragraph breaks of doc (the single-line form of a KV1300-I text).
void joinParagraphs(QTextDocument& doc);

// Outline ("套色", kind 0) or shadow ("阴影", kind 1) in LED colour 1 red, 2 green,
// 3 yellow around the lit (non-black) dots of image; 0 does nothing. Only black dots are
// painted, so lit dots keep their colours.
void applyStripEffect(QImage& image, int effectKind, int effectColor);

// Maps every dot to black, red, green or yellow (lit by the cards' rule, LedColour::litOnCard).
void quantizeToLed(QImage& image);

} // namespace glint
