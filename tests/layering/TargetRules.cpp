// The CMake side of the layering: every library exports src/ as its include directory, so
// an include that its target does not link still compiles. These checks read the lists
// themselves and hold them against the includes.
#include "Layering.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace layering {
namespace {

struct Command {
    QString name;
    QStringList args;
};

// The commands of one CMakeLists.txt: name(args...), comments dropped, quotes kept out.
std::vector<Command> parseCommands(const QString& text)
{
    QString clean;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        clean += (hash < 0 ? line : line.left(hash)) + QLatin1Char('\n');
    }
    static const QRegularExpression head(QStringLiteral(R"re(([A-Za-z_][A-Za-z0-9_]*)\s*\()re"));
    std::vector<Command> out;
    qsizetype pos = 0;
    while (true) {
        const auto m = head.match(clean, pos);
        if (!m.hasMatch())
            break;
        qsizetype i = m.capturedEnd();
        int depth = 1;
        QString body;
        for (; i < clean.size() && depth > 0; ++i) {
            const QChar c = clean[i];
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth == 0)
                break;
            body += c;
        }
        QStringList args = body.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (QString& a : args)
            a.remove(QLatin1Char('"'));
        out.push_back({m.captured(1), args});
        pos = i + 1;
    }
    return out;
}

QString joinDir(const QString& a, const QString& b)
{
    return b.isEmpty() || b == QLatin1String(".") ? a : QDir::cleanPath(a + QLatin1Char('/') + b);
}

bool isKeyword(const QString& s)
{
    static const QSet<QString> words{"PRIVATE", "PUBLIC", "INTERFACE", "EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE"};
    return words.contains(s);
}

// A directory as path parts with a stand-in file name, for the include rules.
Parts partsOfDir(const QString& dir) { return (dir + QStringLiteral("/-")).split(QLatin1Char('/')); }

} // namespace

std::vector<Target> readTargets(const QString& srcRoot)
{
    std::vector<Target> targets;
    QHash<QString, size_t> byName;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("CMakeLists.txt")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList lists;
    while (it.hasNext())
        lists << it.next();
    lists.sort(); // definitions before uses does not matter, but reports read better in order
    for (const QString& path : lists) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString listFile = root.relativeFilePath(path);
        const QString here = QFileInfo(listFile).path();
        for (const Command& c : parseCommands(QString::fromUtf8(f.readAll()))) {
            if (c.args.isEmpty())
                continue;
            const QString cmd = c.name.toLower();
            if (cmd == QLatin1String("glint_library")) {
                // glint_library(name [DIR sub] DEPS targets...)
                Target t{QStringLiteral("glint_") + c.args[0], here, listFile, {}};
                for (int i = 1; i < c.args.size(); ++i) {
                    if (c.args[i] == QLatin1String("DIR") && i + 1 < c.args.size())
                        t.dir = joinDir(here, c.args[++i]);
                    else if (c.args[i] != QLatin1String("DEPS") && c.args[i].startsWith(QLatin1String("glint_")))
                        t.deps << c.args[i];
                }
                byName.insert(t.name, targets.size());
                targets.push_back(t);
            } else if (cmd == QLatin1String("add_executable")) {
                // The directory of the first source; a globbed variable means the list's own.
                QString dir = here;
                for (int i = 1; i < c.args.size(); ++i) {
                    if (isKeyword(c.args[i]))
                        continue;
                    QString src = c.args[i];
                    src.remove(QStringLiteral("${CMAKE_CURRENT_SOURCE_DIR}/"));
                    if (!src.startsWith(QLatin1String("${")))
                        dir = joinDir(here, QFileInfo(src).path());
                    break;
                }
                byName.insert(c.args[0], targets.size());
                targets.push_back({c.args[0], dir, listFile, {}});
            } else if (cmd == QLatin1String("target_link_libraries")) {
                const auto found = byName.constFind(c.args[0]);
                if (found == byName.cend())
                    continue;
                for (int i = 1; i < c.args.size(); ++i)
                    if (c.args[i].startsWith(QLatin1String("glint_")))
                        targets[*found].deps << c.args[i];
            }
        }
    }
    return targets;
}

std::vector<Violation> checkTargets(const QString& srcRoot)
{
    const std::vector<Target> targets = readTargets(srcRoot);
    std::vector<Violation> out;
    QHash<QString, const Target*> byName;
    QHash<QString, const Target*> byDir; // the library a directory's sources belong to
    for (const Target& t : targets) {
        byName.insert(t.name, &t);
        // A program's main/ is built by its executable; a library claims its directory first.
        if (!byDir.contains(t.dir) || t.name.startsWith(QLatin1String("glint_")))
            byDir.insert(t.dir, &t);
    }

    // What each target can reach through its links.
    QHash<QString, QSet<QString>> reach;
    const std::function<QSet<QString>(const QString&)> reachOf = [&](const QString& name) -> QSet<QString> {
        if (const auto r = reach.constFind(name); r != reach.cend())
            return *r;
        reach.insert(name, {}); // a cycle stops here
        QSet<QString> all;
        if (const Target* t = byName.value(name))
            for (const QString& d : t->deps) {
                all.insert(d);
                all.unite(reachOf(d));
            }
        reach.insert(name, all);
        return all;
    };

    // Every linked library exists and points down the layers as an include would.
    for (const Target& t : targets) {
        for (const QString& d : t.deps) {
            const Target* dep = byName.value(d);
            if (!dep) {
                out.push_back({t.listFile, 0, t.name + QStringLiteral(" links ") + d + QStringLiteral(", which no list defines")});
                continue;
            }
            const QString reason = why(partsOfDir(t.dir), partsOfDir(dep->dir));
            if (!reason.isEmpty())
                out.push_back({t.listFile, 0, t.name + QStringLiteral(" links ") + d + QStringLiteral("  (") + reason + QLatin1Char(')')});
        }
        if (reachOf(t.name).contains(t.name))
            out.push_back({t.listFile, 0, t.name + QStringLiteral(" links itself through a cycle")});
    }

    // Every directory with sources is built by a target.
    const QDir root(srcRoot);
    QDirIterator files(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString rel = root.relativeFilePath(files.next());
        if (!byDir.contains(QFileInfo(rel).path()))
            out.push_back({rel, 0, QStringLiteral("no target in the CMake lists builds this directory")});
    }

    // Every include reaches a header of the target itself or of a library it links.
    forEachInclude(srcRoot, [&](const Include& inc) {
        const Target* from = byDir.value(QFileInfo(inc.file).path());
        const Target* to = byDir.value(QFileInfo(inc.target).path());
        if (!from)
            return; // reported above
        if (!to) {
            out.push_back({inc.file, inc.line, inc.text + QStringLiteral("  (no target builds that header's directory)")});
            return;
        }
        if (to != from && !reachOf(from->name).contains(to->name))
            out.push_back({inc.file, inc.line,
                           inc.text + QStringLiteral("  (") + from->name + QStringLiteral(" does not link ") + to->name + QLatin1Char(')')});
    });
    return out;
}

} // namespace layering
