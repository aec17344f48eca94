// Every #include "dir/..." in src/ points down the layers: models never reach up or into
// widgets, ui/ parts take widgets/ and models but never the application, the emulator
// stands on core alone.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// core < screens, richtext, imaging, widgets < link, strip, area, timetemp, hwtools
//      < project, transmit < app, cli, service, configurators
int level(const QString& dir)
{
    static const QHash<QString, int> levels{
        {"core", 0},     {"screens", 1},  {"richtext", 1}, {"imaging", 1}, {"widgets", 1},  {"link", 2},
        {"strip", 2},    {"area", 2},     {"timetemp", 2}, {"hwtools", 2}, {"project", 3},  {"transmit", 3},
        {"app", 4},      {"cli", 4},      {"service", 4},  {"configurators", 4},
    };
    return levels.value(dir, -1);
}

bool isTopLevelDir(const QString& dir) { return level(dir) >= 0 || dir == QLatin1String("emulator"); }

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
    if (from == QLatin1String("cli") && to == QLatin1String("configurators"))
        return true;
    return false;
}

struct Violation {
    QString file;
    int line;
    QString text;
};

// A window part: in a ui/ directory, a program's main/, the application or widgets/.
bool isWindowPart(const QStringList& parts)
{
    const QString& top = parts.first();
    if (top == QLatin1String("app") || top == QLatin1String("widgets"))
        return true;
    for (int i = 1; i + 1 < parts.size(); ++i)
        if (parts[i] == QLatin1String("ui") || parts[i] == QLatin1String("main"))
            return true;
    return false;
}

QString why(const QStringList& parts, const QString& to, bool toWindowPart)
{
    const QString& from = parts.first();
    const bool window = isWindowPart(parts);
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
        return window ? QString() : QStringLiteral("a model includes a widget helper");
    if (from == QLatin1String("widgets"))
        return to == QLatin1String("core") ? QString() : QStringLiteral("widget helpers stand on core alone");
    if (toWindowPart && !window)
        return QStringLiteral("a model includes a window part");
    if (window) {
        // ui/ parts take models of any layer, but windows only from below.
        if (to == QLatin1String("cli") || (to == QLatin1String("configurators") && from != to))
            return QStringLiteral("a window part includes a program");
        if (toWindowPart && level(to) >= level(from))
            return QStringLiteral("a window part includes a window part of its own layer or above");
        return {};
    }
    if (level(to) < level(from) || knownSideways(from, to))
        return {};
    return QStringLiteral("a model includes a model of its own layer or above");
}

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

std::vector<Violation> check(const QString& srcRoot)
{
    static const QRegularExpression quoted(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    static const QRegularExpression angled(QStringLiteral(R"re(^\s*#\s*include\s*<([^>]+)>)re"));
    const QSet<QString> widgetNames = widgetHeaders();
    std::vector<Violation> out;
    const QDir root(srcRoot);
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        const QStringList parts = rel.split(QLatin1Char('/'));
        if (parts.size() < 2 || !isTopLevelDir(parts.first()))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        int n = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            ++n;
            if (const auto m = quoted.match(line); m.hasMatch()) {
                const QStringList target = m.captured(1).split(QLatin1Char('/'));
                if (target.size() < 2 || !isTopLevelDir(target.first()))
                    continue;
                const QString reason = why(parts, target.first(), isWindowPart(target));
                if (!reason.isEmpty())
                    out.push_back({rel, n, line + QStringLiteral("  (") + reason + QLatin1Char(')')});
            } else if (const auto a = angled.match(line); a.hasMatch()) {
                QString name = a.captured(1);
                if (name.startsWith(QLatin1String("QtWidgets/")))
                    name = name.mid(10);
                if (widgetNames.contains(name) && !isWindowPart(parts))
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

void put(const QDir& root, const QString& rel, const QByteArray& text)
{
    const QString path = root.filePath(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(Layering, EveryIncludeOfTheSourcesPointsDown)
{
    const QString src = QDir::cleanPath(QStringLiteral(GLINT_TEST_DATA "/../../src"));
    ASSERT_TRUE(QFileInfo(src + QStringLiteral("/core")).isDir()) << src.toStdString();
    const auto v = check(src);
    EXPECT_TRUE(v.empty()) << describe(v).toStdString();
}

// The checker itself, on a small tree: each reversed include is caught, the allowed ones
// are not.
TEST(Layering, CheckerCatchesReversedIncludes)
{
    struct Case {
        const char* file;
        const char* include;
        bool allowed;
    };
    const Case cases[] = {
        {"strip/ui/CStripPageDlg.cpp", "#include \"app/CLedMainDlg.h\"", false},
        {"screens/ui/CScreenSettingsDlg.cpp", "#include \"app/LinkWorker.h\"", false},
        {"strip/StripPageSet.cpp", "#include \"widgets/MessageSink.h\"", false},
        {"strip/StripPageSet.cpp", "#include <QMessageBox>", false},
        {"core/Archive.cpp", "#include \"link/ControllerLink.h\"", false},
        {"link/ControllerLink.cpp", "#include \"transmit/Sender.h\"", false},
        {"project/ProgramModel.cpp", "#include \"transmit/Sender.h\"", false},
        {"strip/TextConversion.cpp", "#include \"area/AreaContent.h\"", false},
        {"emulator/VirtualCard.cpp", "#include \"link/ControllerLink.h\"", false},
        {"transmit/Sender.cpp", "#include \"emulator/VirtualCard.h\"", false},
        {"link/Commands.cpp", "#include \"strip/ui/CStripPageDlg.h\"", false},
        {"strip/ui/CStripPageDlg.cpp", "#include \"project/ui/CProgramTreePane.h\"", false},
        {"strip/ui/CStripPageDlg.cpp", "#include \"widgets/MessageSink.h\"", true},
        {"screens/ui/CScreenSettingsDlg.cpp", "#include \"link/Commands.h\"", true},
        {"project/ui/CProgramTreePane.cpp", "#include \"strip/ui/CStripPageDlg.h\"", true},
        {"transmit/Sender.cpp", "#include \"link/Commands.h\"", true},
        {"emulator/VirtualCard.cpp", "#include \"core/TextCodec.h\"", true},
        {"app/CLedMainDlg.cpp", "#include \"emulator/VirtualCardSet.h\"", true},
        {"strip/StripPageSet.cpp", "#include <QImage>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.include);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        put(QDir(dir.path()), QString::fromLatin1(c.file), QByteArray("#pragma once\n") + c.include + "\n");
        const auto v = check(dir.path());
        EXPECT_EQ(v.empty(), c.allowed) << describe(v).toStdString();
    }
}
