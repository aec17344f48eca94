#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace glint::test {

// One text a user can see, and where it sits ("QLabel#1021", "QComboBox#c1102 item 3").
struct ShownText {
    QString where;
    QString text;
    bool tip = false; // a tooltip, status tip or "what's this" text
};

// Every text a window tree puts in front of the user, hidden widgets included (a hidden
// pane or group shows later): window titles, labels, buttons, group box titles, the cells,
// tooltips and headers of every item view (combo box lists, list, tree and table widgets),
// tab texts, menu titles and the texts and tips of every action reachable from the tree
// (menus, sub-menus, toolbars), widget tooltips, placeholders, spin box texts, and the text
// of read-only edits. Editable edits hold the user's own content and are left out.
QList<ShownText> collectShownTexts(const QWidget* root);

// The characters of text that the simplified-to-traditional conversion changes, in order,
// each once. The whole text is converted, as the program converts it, so a character that
// stays in a phrase (公里) is not reported.
QString simplifiedOnly(const QString& text);

// "text [characters] at where" for every distinct shown text of root that still has a
// simplified-only character. Texts shown as stored are left out: every text in stored (the
// fixture's own screen names and contents) is cut out of each text first, a tip that is one
// of storedTips as a whole is not checked, and font family names are never checked.
QStringList findSimplified(const QWidget* root, const QStringList& stored = {}, const QStringList& storedTips = {});
// The same check for texts gathered elsewhere (message boxes, status texts).
QStringList findSimplified(const QList<ShownText>& texts, const QStringList& stored = {},
                           const QStringList& storedTips = {});

} // namespace glint::test
