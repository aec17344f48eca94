#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "strip/ui/CStripTextDlg.h"
#include "widgets/MessageSink.h"
#include "support/WorkerGate.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace glint;
using glint::test::WorkerGate;

namespace {

// Counts the paint events a widget gets; for a progress bar, the value last painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    int paintedValue = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (auto* bar = qobject_cast<QProgressBar*>(o))
                paintedValue = bar->value();
        }
        return false;
    }
};

// The sink holds this object's address, so the object must stay where it was built. The dialog
// tests declare it before the dialog: locals die in reverse order, so the sink is still set while
// the dialog is destroyed.
struct Messages {
    QStringList texts;
    Messages()
    {
        setMessageSink([this](const UiMessage& m) {
            texts << m.text;
            return MessageAnswer::Ok;
        });
    }
    ~Messages() { setMessageSink({}); }
};

// Repeats a piece of 50 QChars and cuts the result to length: 50000 takes exactly 1000 pieces,
// 5000 takes 100.
QString longText(int length)
{
    const QString piece = QStringLiteral("欢迎光临本店，新品上市，全场八折优惠。Welcome, new arrivals 20% off! ");
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

void typeYellow(CStripTextDlg& dlg, const QString& text)
{
    QTextCursor c(dlg.textEdit()->document());
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    c.insertText(text, f);
}

StripPageSet graphicsSet()
{
    StripPageSet set;
    set.setScreen(3, 160, 32, 1);
    set.editor = StripEditorSettings{1, 0, 0, 0, 0}; // graphics, page layout
    StripPage old;
    // The conversion replaces this page. Its count of 3 shows after a cancel that it is still
    // there, and its effect of 6 must turn up on the new pages.
    old.kind = uint16_t(StripPageKind::FontTextPage);
    old.count = 3;
    old.effect = 6;
    set.appendPage(old);
    return set;
}

} // namespace

// While "添 加" converts a 200,000-character text the window keeps painting, shows growing
// progress and takes no edits; then the pages arrive and the dialog closes. The worker is
// held at two steps until the window has shown each, so the test does not race it.
TEST(StripTextWorker, TheWindowPaintsAndShowsProgressWhileALongTextConverts)
{
    Messages messages;
    QTemporaryDir dir;
    StripPageSet set = graphicsSet();
    CStripTextDlg dlg(set, dir.filePath(QStringLiteral("KvLineTemp1.kvl~")));
    WorkerGate gate({250, 600}); // steps far enough apart for the bar to look different
    dlg.setWorkerProgressObserver(gate.observer());
    typeYellow(dlg, longText(200000));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    auto* bar = dlg.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    PaintCounter counter;
    bar->installEventFilter(&counter);
    qobject_cast<QPushButton*>(dlg.control(CStripTextDlg::IdAdd))->click();
    ASSERT_TRUE(dlg.isConverting()) << "a long text goes to the worker";
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(dlg.textEdit()->isEnabled()) << "no edits while converting";
    EXPECT_FALSE(dlg.control(CStripTextDlg::IdAdd)->isEnabled());
    EXPECT_TRUE(dlg.control(CStripTextDlg::IdCancel)->isEnabled());
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.control(CStripTextDlg::IdStatus))->text(), QStringLiteral("状态：正在进行转换..."));

    std::vector<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) {
        if (dlg.isConverting())
            values.push_back(v);
    });
    int painted = 0;
    for (int stop = 0; stop < 2; ++stop) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(gate.waitHeld()) << "the conversion reached its step";
        // The window shows where the worker is and paints further progress while the worker
        // waits (the bar repaints once the change shows, not for every per mille).
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == gate.heldAt() && counter.paintedValue > painted; }, 30000))
            << bar->value() << " shown, " << counter.paintedValue << " painted, the worker at " << gate.heldAt();
        painted = counter.paintedValue;
        EXPECT_TRUE(dlg.isConverting());
        gate.release();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isConverting(); }, 120000)) << "the conversion ended";
    EXPECT_GE(values.size(), 2u) << "progress moved while converting";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GT(values.back(), 0);
    EXPECT_GE(counter.paints, 2) << "the window repainted during the conversion";

    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The same pages as a conversion on this thread.
    StripPageSet reference = graphicsSet();
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("宋体")});
    f.setFontPointSize(12);
    f.setForeground(QColor(255, 255, 0));
    c.insertText(longText(200000), f);
    ASSERT_TRUE(convertText(reference, doc, set.editor).ok);
    ASSERT_EQ(set.pages().size(), reference.pages().size());
    ASSERT_GT(set.pages().size(), 100u);
    for (size_t i = 0; i < set.pages().size(); ++i) {
        ASSERT_EQ(set.pages()[i].imageData, reference.pages()[i].imageData) << "page " << i;
        ASSERT_EQ(set.pages()[i].effect, 6) << "attributes of the old text page";
    }
}

// "取 消" during the conversion stops it: the set keeps its pages and the editor is back.
TEST(StripTextWorker, CancelStopsTheConversionAndKeepsTheSet)
{
    Messages messages;
    QTemporaryDir dir;
    StripPageSet set = graphicsSet();
    CStripTextDlg dlg(set, dir.filePath(QStringLiteral("KvLineTemp1.kvl~")));
    // The worker waits at its first step until 取 消 was clicked: it cannot finish first.
    WorkerGate gate({0});
    dlg.setWorkerProgressObserver(gate.observer());
    typeYellow(dlg, longText(50000));
    dlg.show();
    qobject_cast<QPushButton*>(dlg.control(CStripTextDlg::IdAdd))->click();
    ASSERT_TRUE(dlg.isConverting());
    ASSERT_TRUE(gate.waitHeld());
    qobject_cast<QPushButton*>(dlg.control(CStripTextDlg::IdCancel))->click();
    gate.release();
    EXPECT_TRUE(dlg.isVisible()) << "the first 取 消 stops the conversion, not the editor";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isConverting(); }, 30000)) << "the conversion stopped";
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(dlg.textEdit()->isEnabled());
    EXPECT_TRUE(dlg.control(CStripTextDlg::IdAdd)->isEnabled());
    EXPECT_FALSE(dlg.findChild<QProgressBar*>()->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(dlg.control(CStripTextDlg::IdStatus))->text(), QStringLiteral("状态：编辑"));
    ASSERT_EQ(set.pages().size(), 1u);
    EXPECT_EQ(set.pages()[0].count, 3);
    EXPECT_FALSE(dlg.changedSet());
}

// The conversion API on its own: progress rises to the end, and a false answer cancels.
TEST(StripTextWorker, ProgressIsReportedAndCancelFails)
{
    // Three editor settings times two models give six runs, each with a new set and document.
    for (const StripEditorSettings& s : {StripEditorSettings{1, 0, 0, 0, 0}, StripEditorSettings{1, 0, 0, 3, 0},
                                         StripEditorSettings{1, 0, 0, 0, 1}}) {
        for (int model : {0, 3}) {
            StripPageSet set;
            set.setScreen(model, 128, 16, 1);
            QTextDocument doc;
            QTextCursor(&doc).insertText(longText(5000));
            int calls = 0;
            // Starts below zero so that a first report of 0 counts as rising. Equal reports in a
            // row pass too; only a step back or a value above total fails.
            qint64 last = -1;
            bool rising = true;
            auto r = buildTextPages(set, doc, s, [&](qint64 done, qint64 total) {
                ++calls;
                rising = rising && done >= last && done <= total;
                last = done;
                return true;
            });
            ASSERT_TRUE(r.ok());
            EXPECT_GT(calls, 1) << model << " single " << s.singleLine;
            EXPECT_TRUE(rising);
            // Answers false to the first report already, so the result must carry the error and no
            // pages.
            auto cancelled = buildTextPages(set, doc, s, [](qint64, qint64) { return false; });
            ASSERT_FALSE(cancelled.ok());
            EXPECT_EQ(cancelled.error(), QStringLiteral("转换已取消"));
        }
    }
}
