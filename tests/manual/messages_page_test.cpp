// The manual's "what to do when …" page (docs/manual/messages.html) explains every message
// the programs show: each Chinese message literal of src/ must appear on it.
//
// What counts as a message: user texts are Chinese and debugging text is not, so only
// literals with Chinese characters are looked at. Of those, a literal is a message when its
// statement hands it to a failure (Status::failure, refuse, usageError, fail, a detail or
// error field, a message box), or when its wording reports a problem, refuses or asks
// (错误, 失败, 无法, 不能, 没有, 超出, 请…, 是否 …). Labels of windows (buttons, labels,
// menus, titles) and the help of the command-line programs (verb and option tables,
// descriptions, exit codes) are not messages. A new message that is not on the page fails
// this test with its text and file: add a row with its cause and remedy to the page.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>
#include <map>

namespace {

const QString kSource = QStringLiteral(GLINT_SOURCE_DIR);

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A message as the page and the code both write it: placeholders (%1, %d) as "…", C
// escapes undone (a line break as a space), white space collapsed.
QString normalised(QString t)
{
    t.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    t.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    t.replace(QStringLiteral("\\n"), QStringLiteral(" "));
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+|\\d*[dsu])"));
    t.replace(placeholder, QStringLiteral("…"));
    return t.simplified();
}

struct Message {
    QString text;
    QString file;
};

// Every message literal of the C++ sources under dir, by its normalised text.
std::map<QString, Message> messagesOfSources(const QString& dir)
{
    // Comments, character literals and string literals in one pass, so a "//" inside a
    // string or a '"' character never throws the scan off.
    static const QRegularExpression token(
        QStringLiteral(R"re(//[^\n]*|/\*.*?\*/|'(?:[^'\\\n]|\\.)*'|"((?:[^"\\\n]|\\.)*)")re"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    static const QRegularExpression failureSink(QStringLiteral(
        R"(Status::failure|refuse\(|usageError\(|\bfail\(|failure_\s*=|\.detail\s*=|\berror\s*=|showMessage\()"));
    static const QRegularExpression problemWords(QStringLiteral(
        "错误|失败|无法|不能|不是|没有|找不到|不存在|超出|太大|太长|过长|过大|不足|损坏|断开|拒绝|超时|不可达|必须|"
        "不一致|不完整|只读|权限|占用|忙|缺少|未知|不可能|请重试|请检查|已满|放不下|确认|是否|不会|需要一个|要一个|"
        "给出|未发送|不支持|无效|只能|越界|最多|出错|未完成|已取消"));
    static const QRegularExpression notMessage(QStringLiteral(
        R"(\bVerb\b|\bOpt\b|Help|help|synopsis|description|summary|exitCodes|ExitCode|options|seeAlso|files|manPage|about|About|)"
        R"(QPushButton|button\(|QLabel|setWindowTitle|addItem|QAction|setToolTip|QCheckBox|QRadioButton|QGroupBox|setHeaderLabels)"));
    std::map<QString, Message> found;
    QDirIterator it(dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString raw = readText(path);
        // The code with every literal, character and comment replaced, so a statement's
        // own words can be told from the texts in it.
        QString code;
        std::vector<std::pair<qsizetype, QString>> literals;
        qsizetype pos = 0;
        for (auto m = token.globalMatch(raw); m.hasNext();) {
            const auto t = m.next();
            code += raw.mid(pos, t.capturedStart() - pos);
            const QString whole = t.captured(0);
            if (whole.startsWith(QLatin1Char('"'))) {
                literals.push_back({code.size(), t.captured(1)});
                code += QStringLiteral("\"\"");
            } else {
                code += whole.startsWith(QLatin1Char('\'')) ? QStringLiteral("' '") : QStringLiteral(" ");
            }
            pos = t.capturedEnd();
        }
        code += raw.mid(pos);
        for (const auto& [at, text] : literals) {
            if (!text.contains(chinese))
                continue;
            const qsizetype from = code.lastIndexOf(QLatin1Char(';'), at) + 1;
            qsizetype to = code.indexOf(QLatin1Char(';'), at + 2);
            if (to < 0)
                to = code.size();
            const QString statement = code.mid(from, to - from);
            const bool sink = statement.contains(failureSink);
            if (statement.contains(notMessage) && !sink)
                continue;
            if (sink || text.contains(problemWords))
                found.emplace(normalised(text), Message{text, QDir(kSource).relativeFilePath(path)});
        }
    }
    return found;
}

// The texts of the page's message cells (<td class="msg">), normalised.
QStringList messagesOfPage(const QString& html)
{
    static const QRegularExpression cell(QStringLiteral(R"(<td class="msg">(.*?)</td>)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression var(QStringLiteral("<var>.*?</var>"));
    QStringList cells;
    for (auto m = cell.globalMatch(html); m.hasNext();) {
        QString inner = m.next().captured(1);
        inner.replace(var, QStringLiteral("…"));
        cells << QTextDocumentFragment::fromHtml(inner).toPlainText().simplified();
    }
    return cells;
}

bool onPage(const QStringList& cells, const QString& message)
{
    for (const QString& c : cells)
        if (c.contains(message))
            return true;
    return false;
}

} // namespace

TEST(MessagesPage, ExtractionFindsMessagesAndLeavesLabelsAndHelp)
{
    const auto found = messagesOfSources(kSource + QStringLiteral("/src"));
    // Messages of a message box, a status text, a library failure and glintctl's stderr.
    for (const char* m : {"输入密码错误，请重新输入！", "状态: 连接--…号显示屏错误(代码01),请重试!", "磁盘空间不足",
                          "状态:字库数据错误！", "选项 … 需要一个值"})
        EXPECT_EQ(found.count(QString::fromUtf8(m)), 1u) << m;
    // A button, a window title and the help of an option are not messages.
    for (const char* m : {"添加文字", "密码对话框", "停留时间，单位 0.1 秒（0..65535）"})
        EXPECT_EQ(found.count(QString::fromUtf8(m)), 0u) << m;
    EXPECT_GT(found.size(), 150u);
}

TEST(MessagesPage, EveryMessageOfTheProgramsIsOnThePage)
{
    const QString html = readText(kSource + QStringLiteral("/docs/manual/messages.html"));
    ASSERT_FALSE(html.isEmpty());
    const QStringList cells = messagesOfPage(html);
    ASSERT_GT(cells.size(), 100);
    QStringList missing;
    for (const auto& [text, m] : messagesOfSources(kSource + QStringLiteral("/src")))
        if (!onPage(cells, text))
            missing << m.file + QStringLiteral(": ") + m.text;
    EXPECT_TRUE(missing.isEmpty()) << "not on docs/manual/messages.html (add each with its cause and remedy):\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}

TEST(MessagesPage, ThePageMatchesAMessageOnlyWhenItsTextIsThere)
{
    const QStringList cells = messagesOfPage(QStringLiteral(
        R"(<td class="msg">状态: 连接--<var>…</var>号显示屏错误(代码01),请重试!</td><td class="msg">A &amp; B</td>)"));
    EXPECT_TRUE(onPage(cells, normalised(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!"))));
    EXPECT_TRUE(onPage(cells, QStringLiteral("A & B")));
    EXPECT_FALSE(onPage(cells, normalised(QStringLiteral("状态: 连接--%1号显示屏错误(代码02),请重试!"))));
}
