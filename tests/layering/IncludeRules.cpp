#include "Layering.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace layering {
namespace {

// The library a path belongs to: its top directory; each configurator is a program of its own.
QString keyOf(const Parts& parts)
{
    if (parts.first() == QLatin1String("configurators") && parts.size() > 2)
        return parts[0] + QLatin1Char('/') + parts[1];
    return parts.first();
}

bool isConfigurator(const QString& key) { return key.startsWith(QLatin1String("configurators/")); }

// core < screens, richtext, imaging, widgets < link, strip, area, timetemp, hwtools
//      < project, transmit < fleet < app, cli, service, configurators
// The link sits with the second layer but stands on core alone (see why()).
int level(const QString& key)
{
    static const QHash<QString, int> levels{
        {"core", 0},     {"screens", 1},  {"richtext", 1}, {"imaging", 1}, {"widgets", 1},  {"link", 2},
        {"strip", 2},    {"area", 2},     {"timetemp", 2}, {"hwtools", 2}, {"project", 3},  {"transmit", 3},
        {"fleet", 4},    {"app", 5},      {"cli", 5},      {"service", 5},
    };
    return isConfigurator(key) ? 5 : levels.value(key, -1);
}

bool isProgram(const QString& key)
{
    return key == QLatin1String("cli") || key == QLatin1String("service") || isConfigurator(key);
}

// Edges between neighbours of one layer that the build has always had, each for a reason.
bool knownSideways(const QString& from, const QString& to)
{
    // The hardware tools talk to the card through the link.
    if (from == QLatin1String("hwtools") && to == QLatin1String("link"))
        return true;
    // A send reads each screen's program from the program model.
    if (from == QLatin1String("transmit") && to == QLatin1String("project"))
        return true;
    // glintctl's configurator verbs call the configurators' model libraries.
    if (from == QLatin1String("cli") && isConfigurator(to))
        return true;
    return false;
}

} // namespace

bool isOurDir(const QString& top) { return level(top) >= 0 || top == QLatin1String("emulator") || top == QLatin1String("configurators"); }

bool isWindowPart(const Parts& parts)
{
    const QString& top = parts.first();
    if (top == QLatin1String("app") || top == QLatin1String("widgets"))
        return true;
    for (int i = 1; i + 1 < parts.size(); ++i)
        if (parts[i] == QLatin1String("ui") || parts[i] == QLatin1String("main"))
            return true;
    return false;
}

QString why(const Parts& fromParts, const Parts& toParts)
{
    const bool window = isWindowPart(fromParts);
    const bool toWindow = isWindowPart(toParts);
    // First, before any same-library shortcut: a model never reaches into a window part,
    // not even its own library's ui/.
    if (toWindow && !window)
        return QStringLiteral("a model includes a window or program part");
    const QString from = keyOf(fromParts);
    const QString to = keyOf(toParts);
    if (to == from)
        return {};
    if (from == QLatin1String("emulator"))
        return to == QLatin1String("core") ? QString() : QStringLiteral("the emulator stands on core alone");
    if (to == QLatin1String("emulator"))
        return from == QLatin1String("app") || from == QLatin1String("cli") ? QString()
                                                                              : QStringLiteral("only the programs use the emulator");
    if (to == QLatin1String("app"))
        return QStringLiteral("nothing includes the application");
    if (to == QLatin1String("widgets"))
        return {}; // a window part (a model was refused above)
    if (from == QLatin1String("widgets"))
        return to == QLatin1String("core") ? QString() : QStringLiteral("widget helpers stand on core alone");
    // Every program speaks to cards through the link; its callers hand it the line and card
    // parameters, so it knows nothing of the screen table or the documents.
    if (from == QLatin1String("link"))
        return to == QLatin1String("core") ? QString() : QStringLiteral("the link stands on core alone");
    if (window) {
        // ui/ parts take models of any layer, but windows only from below.
        if (isProgram(to))
            return QStringLiteral("a window part includes a program");
        if (toWindow && level(to) >= level(from))
            return QStringLiteral("a window part includes a window part of its own layer or above");
        return {};
    }
    if (level(to) < level(from) || knownSideways(from, to))
        return {};
    return QStringLiteral("a model includes a model of its own layer or above");
}

void forEachInclude(const QString& srcRoot, const std::function<void(const Include&)>& visit)
{
    static const QRegularExpression quoted(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        const Parts parts = rel.split(QLatin1Char('/'));
        if (parts.size() < 2 || !isOurDir(parts.first()))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int n = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            ++n;
            const auto m = quoted.match(line);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            const Parts to = target.split(QLatin1Char('/'));
            if (to.size() < 2 || !isOurDir(to.first()))
                continue;
            visit({rel, n, line, target});
        }
    }
}

namespace {

// The header names of Qt Widgets, for the models-include-no-widgets rule.
QSet<QString> widgetHeaders()
{
    QSet<QString> names;
    for (const char* dir : {"/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"}) {
        QDir d(QString::fromLatin1(dir));
        for (const QString& n : d.entryList(QDir::Files))
            if (n.startsWith(QLatin1Char('Q')) && !n.contains(QLatin1Char('.')))
                names.insert(n);
    }
    if (names.isEmpty())
        names = {"QWidget", "QDialog", "QApplication", "QPushButton", "QLabel", "QComboBox", "QLineEdit", "QMessageBox"};
    return names;
}

} // namespace

std::vector<Violation> checkIncludes(const QString& srcRoot)
{
    std::vector<Violation> out;
    // A library the layers do not place would escape every rule below.
    for (const QString& dir : QDir(srcRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!isOurDir(dir)
            && QDirIterator(QDir(srcRoot).filePath(dir), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                            QDirIterator::Subdirectories)
                   .hasNext())
            out.push_back({dir, 0, QStringLiteral("a library the layering does not place (add it to level())")});
    forEachInclude(srcRoot, [&](const Include& inc) {
        const QString reason = why(inc.file.split(QLatin1Char('/')), inc.target.split(QLatin1Char('/')));
        if (!reason.isEmpty())
            out.push_back({inc.file, inc.line, inc.text + QStringLiteral("  (") + reason + QLatin1Char(')')});
    });

    static const QRegularExpression angled(QStringLiteral(R"re(^\s*#\s*include\s*<([^>]+)>)re"));
    const QSet<QString> widgetNames = widgetHeaders();
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        const Parts parts = rel.split(QLatin1Char('/'));
        if (parts.size() < 2 || !isOurDir(parts.first()) || isWindowPart(parts))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int n = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            ++n;
            if (const auto a = angled.match(line); a.hasMatch()) {
                QString name = a.captured(1);
                if (name.startsWith(QLatin1String("QtWidgets/")))
                    name = name.mid(10);
                if (widgetNames.contains(name))
                    out.push_back({rel, n, line + QStringLiteral("  (a model includes a widget header)")});
            }
        }
    }
    return out;
}

QString describe(const std::vector<Violation>& v)
{
    QString s;
    for (const Violation& x : v)
        s += QStringLiteral("%1:%2: %3\n").arg(x.file).arg(x.line).arg(x.text);
    return s;
}

} // namespace layering
