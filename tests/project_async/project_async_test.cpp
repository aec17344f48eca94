#include "core/Status.h"
#include "project/ProjectFile.h"
#include "project/ui/ProjectDialogs.h"
#include "richtext/Rtf.h"
#include "screens/ScreenConfig.h"
#include "support/WorkerGate.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;
using glint::test::WorkerGate;

namespace {

// Counts the paint events a widget gets; for a progress dialog, the value last painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    int paintedValue = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (auto* d = qobject_cast<QProgressDialog*>(o))
                paintedValue = d->value();
        }
        return false;
    }
};

ScreenTable table()
{
    ScreenTable t;
    t.addScreen();
    t.at(0).model = 1; // KV1200-2, a small strip screen first
    t.addScreen();
    ScreenConfig& k = t.at(1);
    k.model = 3; // KV1300-I: its text pages are rebuilt at every open
    k.width = 128;
    k.height = 16;
    k.colorMode = 1;
    return t;
}

QString longText(int length, int seed)
{
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome %1! ").arg(seed);
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// A KV1300-I screen of many page sets, each with a graphics text of its own.
void fillLarge(ProgramModel& m, int sets, int length)
{
    m.syncWithTable(table());
    m.addPageSet(0);
    for (int i = 0; i < sets; ++i) {
        auto set = m.node(1).pageSetOf(*m.addPageSet(1));
        set->editor = StripEditorSettings{1, 0, 0, 0, 0};
        QTextDocument doc;
        QTextCharFormat f;
        f.setFontFamilies(QStringList{QStringLiteral("宋体")});
        f.setFontPointSize(12);
        f.setForeground(QColor(255, 0, 0));
        QTextCursor(&doc).insertText(longText(length, i), f);
        ASSERT_TRUE(richtext::saveRtfFile(set->documentPath(), doc).ok);
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// While a large project opens the window keeps painting, shows rising progress, takes no
// input and refuses to close; then the same records as a plain open arrive.
TEST(ProjectAsync, TheWindowPaintsAndShowsProgressWhileALargeProjectOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.kvl"));
    {
        ProgramModel m;
        fillLarge(m, 24, 3000);
        ProjectDocument doc(m);
        ASSERT_TRUE(doc.saveAs(path).ok);
        // Once more as an operator leaves it: with the text pages the open rebuilds.
        ASSERT_TRUE(doc.open(path).ok());
        ASSERT_TRUE(doc.save().ok);
    }
    ProgramModel reference;
    reference.syncWithTable(table());
    ProjectDocument referenceDoc(reference);
    ASSERT_TRUE(referenceDoc.open(path).ok());
    ASSERT_EQ(reference.node(1).children.size(), 24u);

    QMainWindow window;
    window.resize(400, 300);
    ProgramModel model;
    model.syncWithTable(table());
    model.markModified();
    ProjectDocument doc(model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::optional<ProjectLoad> result;
    // The worker waits at three steps until the window has shown each.
    WorkerGate gate({200, 500, 800});
    startOpenProject(&window, doc, path, [&](const ProjectLoad& l) { result = l; }, gate.observer());
    ASSERT_FALSE(result) << "the load runs on a worker, not in the call";
    ASSERT_TRUE(projectTaskRunning(&window));
    EXPECT_FALSE(window.isEnabled()) << "no edits while the project opens";
    auto* progress = window.findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->labelText(), QStringLiteral("正在打开项目..."));
    PaintCounter paints;
    progress->installEventFilter(&paints);

    // Menu shortcuts of the window do nothing while it runs.
    int triggered = 0;
    auto* saveAction = new QAction(&window);
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(saveAction);
    QObject::connect(saveAction, &QAction::triggered, [&] { ++triggered; });
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, 500); // not every platform activates a window
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(triggered, 0);

    // A close from the window manager is refused while the worker holds the document.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // A second command on the same window is refused without touching anything.
    std::optional<Status> second;
    startSaveProject(&window, doc, dir.filePath(QStringLiteral("other.kvl")), [&](const Status& s) { second = s; });
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->ok);
    EXPECT_TRUE(doc.path().isEmpty());

    std::vector<int> values;
    int painted = 0;
    for (int stop = 0; stop < 3; ++stop) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(gate.waitHeld()) << "the open reached its step";
        // The dialog shows where the worker is and paints further progress meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() == gate.heldAt() && paints.paintedValue > painted; }, 30000))
            << progress->value() << " shown, " << paints.paintedValue << " painted, the worker at " << gate.heldAt();
        values.push_back(progress->value());
        painted = paints.paintedValue;
        EXPECT_FALSE(result) << "nothing is installed while the worker reads";
        gate.release();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 120000)) << "the open ended";
    EXPECT_GE(values.size(), 3u) << "progress moved while the project opened";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GE(paints.paints, 2) << "the window repainted while the project opened";

    ASSERT_TRUE(result->ok()) << result->message.toStdString();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(projectTaskRunning(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1) << "the shortcut works again";
    EXPECT_EQ(doc.path(), path);
    EXPECT_FALSE(doc.isModified());
    QTest::qWait(0);
    EXPECT_EQ(window.findChild<QProgressDialog*>(), nullptr) << "the progress dialog goes away";
    ASSERT_EQ(model.node(1).children.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        const auto& got = model.node(1).pageSets()[size_t(i)]->pages();
        const auto& want = reference.node(1).pageSets()[size_t(i)]->pages();
        ASSERT_EQ(got.size(), want.size()) << "set " << i;
        ASSERT_GT(got.size(), 1u);
        for (size_t p = 0; p < got.size(); ++p)
            ASSERT_EQ(got[p].imageData, want[p].imageData) << "set " << i << " page " << p;
    }

    // Saving it back from the window writes the very bytes a plain save writes.
    std::optional<Status> saved;
    model.markModified();
    const QString copy = dir.filePath(QStringLiteral("copy"));
    startSaveProject(&window, doc, copy, [&](const Status& s) { saved = s; });
    EXPECT_FALSE(window.isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 30000));
    ASSERT_TRUE(saved->ok) << saved->message.toStdString();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.path(), copy + QStringLiteral(".kvl"));
    EXPECT_EQ(fileBytes(copy + QStringLiteral(".kvl")), encodeProject(reference));
    EXPECT_EQ(fileBytes(copy + QStringLiteral(".kvl")), fileBytes(path)) << "open and save change no byte";
}

// The failures of the plain commands keep their behaviour on the worker: a damaged file
// keeps the screens before the broken one and clears the path; a missing file changes
// nothing; a failed save keeps the modified flag and the old file.
TEST(ProjectAsync, FailuresKeepWhatThePlainCommandsKeep)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.kvl"));
    ProgramModel model;
    fillLarge(model, 2, 200);
    ProjectDocument doc(model);
    ASSERT_TRUE(doc.saveAs(good).ok);
    const QByteArray full = fileBytes(good);

    const QString broken = dir.filePath(QStringLiteral("broken.kvl"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(full.left(full.size() - 10));
    }
    QMainWindow window;
    window.show();
    std::optional<ProjectLoad> load;
    startOpenProject(&window, doc, broken, [&](const ProjectLoad& l) { load = l; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.has_value(); }, 30000));
    EXPECT_EQ(load->outcome, ProjectLoad::Outcome::Damaged);
    EXPECT_TRUE(load->message.startsWith(QStringLiteral("项目文件已损坏（第2号显示屏部分）："))) << load->message.toStdString();
    EXPECT_EQ(load->screensLoaded, 1);
    EXPECT_EQ(model.node(0).children.size(), 1u) << "the screen before the broken one keeps its page set";
    EXPECT_TRUE(model.node(1).children.empty());
    EXPECT_TRUE(doc.path().isEmpty());
    EXPECT_TRUE(doc.isModified());

    load.reset();
    startOpenProject(&window, doc, dir.filePath(QStringLiteral("missing.kvl")), [&](const ProjectLoad& l) { load = l; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return load.has_value(); }, 30000));
    EXPECT_EQ(load->outcome, ProjectLoad::Outcome::Unreadable);
    EXPECT_TRUE(load->message.startsWith(QStringLiteral("无法打开项目文件"))) << load->message.toStdString();
    EXPECT_EQ(model.node(0).children.size(), 1u);
    EXPECT_TRUE(window.isEnabled());

    std::optional<Status> saved;
    startSaveProject(&window, doc, dir.filePath(QStringLiteral("no/such/dir/x.kvl")), [&](const Status& s) { saved = s; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 30000));
    EXPECT_FALSE(saved->ok);
    EXPECT_TRUE(saved->message.startsWith(ProjectDocument::createFailedText()));
    EXPECT_TRUE(doc.isModified());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(fileBytes(good), full);
}
