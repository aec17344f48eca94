/*
 * Collects the texts a widget tree can show and reports those that still contain simplified
 * Chinese characters. Collector walks widgets, actions, menus and item models and records each
 * text with a description of its place. findSimplified then drops font names and stored texts, and
 * simplifiedOnly runs the rest through OpenCC: a character that the conversion changes counts as
 * simplified. An empty result list means that nothing was found.
 */
#include "ShownTexts.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <opencc/opencc.h>
#include <stdexcept>

namespace glint::test {
namespace {

// The same converter the program uses, opened once. A missing converter is a broken test
// machine, not a pass.
opencc_t converter()
{
    // opencc_open reports failure with -1 cast to the handle type, not with null. The Taiwan
    // configuration is preferred to the general one, and bare names are tried before full paths.
    // If none opens, the exception leaves the static uninitialised, so the next call tries again.
    static opencc_t cc = [] {
        for (const char* cfg : {"s2tw.json", "s2t.json", "/usr/share/opencc/s2tw.json", "/usr/share/opencc/s2t.json"}) {
            opencc_t c = opencc_open(cfg);
            if (c != reinterpret_cast<opencc_t>(-1))
                return c;
        }
        throw std::runtime_error("OpenCC s2tw/s2t configuration not found");
    }();
    return cc;
}

QString toTraditional(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    char* out = opencc_convert_utf8(converter(), utf8.constData(), size_t(utf8.size()));
    if (!out)
        throw std::runtime_error("OpenCC conversion failed");
    // The buffer belongs to OpenCC, so the text is copied into a QString before the library's own
    // function frees it.
    const QString result = QString::fromUtf8(out);
    opencc_convert_utf8_free(out);
    return result;
}

// Gives the class name and, if there is one, the object name, as in QLabel#status.
QString describe(const QObject* o)
{
    QString s = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        s += QLatin1Char('#') + o->objectName();
    return s;
}

class Collector {
public:
    QList<ShownText> out;

    // findChildren does not include the root, so the root is visited separately. Widgets come
    // before actions, so an action attached to a widget is described by that widget, and the last
    // loop adds those not met yet.
    void widgetTree(const QWidget* root)
    {
        widget(root);
        for (const QWidget* w : root->findChildren<QWidget*>())
            widget(w);
        for (const QAction* a : root->findChildren<QAction*>())
            action(a, describe(root));
    }

private:
    // Blank texts are dropped here, so callers may pass in unset properties. The text is stored
    // untrimmed, and the tip flag later decides whether storedTips applies to it.
    void add(const QString& where, const QString& text, bool tip = false)
    {
        if (!text.trimmed().isEmpty())
            out.append({where, text, tip});
    }
    void tip(const QString& where, const QString& text) { add(where, text, true); }

    void action(const QAction* a, const QString& owner)
    {
        if (!a || seenActions_.contains(a))
            return;
        // Marked before its menu is entered, so an action met again further down the tree ends
        // there.
        seenActions_.insert(a);
        if (a->isSeparator())
            return;
        const QString where = owner + QStringLiteral(" action ") + (a->objectName().isEmpty() ? a->text() : a->objectName());
        add(where + QStringLiteral(" text"), a->text());
        add(where + QStringLiteral(" iconText"), a->iconText());
        tip(where + QStringLiteral(" toolTip"), a->toolTip());
        tip(where + QStringLiteral(" statusTip"), a->statusTip());
        tip(where + QStringLiteral(" whatsThis"), a->whatsThis());
        if (QMenu* m = a->menu())
            widgetTree(m); // a menu made without a parent is not a child of the window
    }

    void model(const QAbstractItemModel* m, const QString& where)
    {
        // Views may share a model; it is read once, under the name of the first view that reaches
        // it.
        if (!m || seenModels_.contains(m))
            return;
        seenModels_.insert(m);
        for (int c = 0; c < m->columnCount(); ++c) {
            add(where + QStringLiteral(" header %1").arg(c), m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
            tip(where + QStringLiteral(" header tip %1").arg(c), m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString());
        }
        for (int r = 0; r < m->rowCount(); ++r)
            add(where + QStringLiteral(" row header %1").arg(r), m->headerData(r, Qt::Vertical, Qt::DisplayRole).toString());
        // An invalid index stands for the root, so the walk starts with the top-level rows.
        cells(m, QModelIndex(), where);
    }

    void cells(const QAbstractItemModel* m, const QModelIndex& parent, const QString& where)
    {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            for (int c = 0; c < m->columnCount(parent); ++c) {
                const QModelIndex i = m->index(r, c, parent);
                const QString at = where + QStringLiteral(" item %1,%2").arg(r).arg(c);
                add(at, i.data(Qt::DisplayRole).toString());
                tip(at + QStringLiteral(" tip"), i.data(Qt::ToolTipRole).toString());
                tip(at + QStringLiteral(" statusTip"), i.data(Qt::StatusTipRole).toString());
                // By Qt's convention children hang from column 0, so the other columns are not
                // descended into. The place grows with the depth, as in "item 2,0 item 1,0".
                if (c == 0 && m->hasChildren(i))
                    cells(m, i, at);
            }
        }
    }

    void widget(const QWidget* w)
    {
        if (seenWidgets_.contains(w))
            return;
        seenWidgets_.insert(w);
        const QString where = describe(w);
        if (w->isWindow())
            add(where + QStringLiteral(" title"), w->windowTitle());
        tip(where + QStringLiteral(" toolTip"), w->toolTip());
        tip(where + QStringLiteral(" statusTip"), w->statusTip());
        tip(where + QStringLiteral(" whatsThis"), w->whatsThis());
        for (const QAction* a : w->actions())
            action(a, where);

        // The first matching type wins, so a derived class must come before its base: QHeaderView
        // is itself a QAbstractItemView and would otherwise be read as one. In line and text
        // editors the content counts only when read-only; what stands in an editable one is input.
        if (auto* l = qobject_cast<const QLabel*>(w))
            add(where, l->text());
        else if (auto* b = qobject_cast<const QAbstractButton*>(w))
            add(where, b->text());
        else if (auto* g = qobject_cast<const QGroupBox*>(w))
            add(where, g->title());
        else if (auto* m = qobject_cast<const QMenu*>(w))
            add(where + QStringLiteral(" title"), m->title());
        else if (auto* t = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                add(where + QStringLiteral(" tab %1").arg(i), t->tabText(i));
                tip(where + QStringLiteral(" tab tip %1").arg(i), t->tabToolTip(i));
            }
        } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
            model(c->model(), where);
            add(where + QStringLiteral(" placeholder"), c->placeholderText());
        } else if (auto* h = qobject_cast<const QHeaderView*>(w)) {
            Q_UNUSED(h); // its labels are read from the view that owns the model
        } else if (auto* v = qobject_cast<const QAbstractItemView*>(w)) {
            model(v->model(), where);
        } else if (auto* e = qobject_cast<const QLineEdit*>(w)) {
            add(where + QStringLiteral(" placeholder"), e->placeholderText());
            if (e->isReadOnly())
                add(where, e->text());
        } else if (auto* te = qobject_cast<const QTextEdit*>(w)) {
            add(where + QStringLiteral(" placeholder"), te->placeholderText());
            if (te->isReadOnly())
                add(where, te->toPlainText());
        } else if (auto* pe = qobject_cast<const QPlainTextEdit*>(w)) {
            add(where + QStringLiteral(" placeholder"), pe->placeholderText());
            if (pe->isReadOnly())
                add(where, pe->toPlainText());
        } else if (auto* sb = qobject_cast<const QAbstractSpinBox*>(w)) {
            add(where, sb->text()); // with its prefix and suffix
            // At its minimum a spin box already displays the special text, so it is added
            // separately only when it differs from the current text.
            if (sb->specialValueText() != sb->text())
                add(where + QStringLiteral(" special"), sb->specialValueText());
        } else if (auto* p = qobject_cast<const QProgressBar*>(w)) {
            if (p->isTextVisible())
                add(where, p->text());
        } else if (auto* s = qobject_cast<const QStatusBar*>(w)) {
            add(where + QStringLiteral(" message"), s->currentMessage());
        }
    }

    // Objects are recognised by address, so the tree must stay alive and unchanged during the
    // walk.
    QSet<const QWidget*> seenWidgets_;
    QSet<const QAction*> seenActions_;
    QSet<const QAbstractItemModel*> seenModels_;
};

// Font family names are shown as the font reports them; "宋体" is the default face's name
// on a simplified-Chinese system.
bool isFontFamily(const QString& text)
{
    // The set is built at the first call and kept, so fonts registered later are not in it. The
    // match is on the whole text: a family name followed by a size is not exempt.
    static const QSet<QString> families = [] {
        QSet<QString> s;
        for (const QString& f : QFontDatabase::families())
            s.insert(f);
        s.insert(QStringLiteral("宋体"));
        return s;
    }();
    return families.contains(text);
}

} // namespace

QList<ShownText> collectShownTexts(const QWidget* root)
{
    Collector c;
    c.widgetTree(root);
    return c.out;
}

// Returns each changed character once, in order of first appearance. "发送" converts to "發送", so the
// result is "发".
QString simplifiedOnly(const QString& text)
{
    const QString converted = toTraditional(text);
    if (converted == text)
        return {};
    // UCS-4 gives one element per character, even outside the basic plane, so positions in both
    // lists can be compared.
    const QList<uint> before = text.toUcs4();
    const QList<uint> after = converted.toUcs4();
    QList<uint> found;
    for (int i = 0; i < before.size(); ++i) {
        // A phrase conversion may change the length; then each character is judged alone.
        const bool changed = before.size() == after.size()
                                 ? before[i] != after[i]
                                 : toTraditional(QString::fromUcs4(reinterpret_cast<const char32_t*>(&before[i]), 1))
                                       != QString::fromUcs4(reinterpret_cast<const char32_t*>(&before[i]), 1);
        if (changed && !found.contains(before[i]))
            found.append(before[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(found.constData()), found.size());
}

QStringList findSimplified(const QList<ShownText>& texts, const QStringList& stored, const QStringList& storedTips)
{
    // One line per distinct text: an action's text, tip and button say the same thing.
    QStringList order;
    // The hashes have no order of their own; the separate list keeps the report in the order in
    // which the texts were met.
    QHash<QString, QStringList> places;
    QHash<QString, QString> characters;
    for (const ShownText& t : texts) {
        // A stored tip is skipped only as a whole and only where the text was shown as a tip.
        if (isFontFamily(t.text) || (t.tip && storedTips.contains(t.text)))
            continue;
        QString rest = t.text;
        // Stored strings are cut out wherever they occur: with "节目" stored, "删除节目1" is judged as
        // "删除1". The report still quotes the full text.
        for (const QString& s : stored)
            rest.remove(s);
        const QString chars = simplifiedOnly(rest);
        if (chars.isEmpty())
            continue;
        if (!places.contains(t.text))
            order << t.text;
        places[t.text] << t.where;
        characters[t.text] = chars;
    }
    QStringList out;
    for (const QString& text : order) {
        const QStringList& at = places[text];
        // Passing all the strings to one arg() call replaces the markers in a single pass, so a
        // "%2" inside a shown text stays as it is. With three places the line names the first and
        // adds "and 2 more places".
        out << QStringLiteral("\"%1\" [%2] at %3%4")
                   .arg(text, characters[text], at.front(),
                        at.size() > 1 ? QStringLiteral(" (and %1 more places)").arg(at.size() - 1) : QString());
    }
    return out;
}

QStringList findSimplified(const QWidget* root, const QStringList& stored, const QStringList& storedTips)
{
    return findSimplified(collectShownTexts(root), stored, storedTips);
}

} // namespace glint::test
