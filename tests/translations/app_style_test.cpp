/*
 * Checks AppStyle, which lays a veil over disabled controls whose own colours would otherwise hide
 * that state. Each test builds live widgets, disables some, and asks veilOf() for the veil or
 * compares pictures taken before and after. The first test shows the behaviour without the style;
 * the others apply it to the application before creating widgets. Since the application object is
 * shared, the fixture removes the style after each test.
 */
#include "widgets/AppStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// Mean brightness of the difference of two pictures of the same widget.
double difference(const QImage& a, const QImage& b)
{
    // Pictures of different size cannot be compared dot by dot. 1e9 lies far above a real result,
    // which is at most 3 * 255 = 765.
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca(a.pixel(x, y)), cb(b.pixel(x, y));
            sum += std::abs(ca.red() - cb.red()) + std::abs(ca.green() - cb.green()) + std::abs(ca.blue() - cb.blue());
        }
    // The mean per pixel of the three channel differences added up: a shift of 10 in each channel
    // gives 30.
    return sum / (a.width() * a.height());
}

// grab() also draws child widgets, so a veil lying on the widget is in the picture. One fixed
// format makes the pictures comparable.
QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A dialog as the editors build them: controls with colours of their own.
struct Dialog {
    // Owns all the controls: adding them to its layout makes them its children, so they are
    // deleted with it.
    QWidget window;
    QComboBox* sheetCombo = new QComboBox;  // own style sheet for every state
    QTreeWidget* sheetList = new QTreeWidget; // the settings editor's list
    QTextEdit* paletteEdit = new QTextEdit; // palette set for every state
    QPushButton* plain = new QPushButton(QStringLiteral("发  送"));
    Dialog()
    {
        auto* l = new QVBoxLayout(&window);
        sheetCombo->addItems({QStringLiteral("KV1200-1"), QStringLiteral("KV1300-I")});
        // The sheet has no rule for the disabled state, so these colours hold there too.
        sheetCombo->setStyleSheet(QStringLiteral("color: rgb(0,255,255); background-color: rgb(84,84,84);"));
        sheetList->setStyleSheet(QStringLiteral("QTreeWidget { background-color: rgb(43,107,123); color: yellow; }"));
        sheetList->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("1号显示屏")}));
        QPalette p = paletteEdit->palette();
        // Without a colour group, setColor() sets active, inactive and disabled alike, which
        // removes the usual greyed look.
        p.setColor(QPalette::Base, Qt::black);
        p.setColor(QPalette::Text, QColor(255, 255, 0));
        paletteEdit->setPalette(p);
        paletteEdit->setPlainText(QStringLiteral("Welcome"));
        for (QWidget* w : std::initializer_list<QWidget*>{sheetCombo, sheetList, paletteEdit, plain})
            l->addWidget(w);
        window.resize(300, 400);
        // Showing the window carries out the layout, so the controls have their real sizes when
        // they are pictured.
        window.show();
    }
};

class AppStyleTest : public ::testing::Test {
protected:
    // Without this the style would stay on the shared application and could break the test that
    // expects no veils.
    void TearDown() override { AppStyle::remove(*qApp); }
};

} // namespace

TEST_F(AppStyleTest, WithoutItDisabledControlsWithOwnColoursLookEnabled)
{
    // The fault being mended: Qt draws these (all but the combo box's arrow) the same in
    // both states.
    Dialog d;
    for (QWidget* w : std::initializer_list<QWidget*>{d.sheetCombo, d.sheetList, d.paletteEdit}) {
        const QImage enabled = shot(*w);
        w->setEnabled(false);
        // The limit of 5 leaves room for the combo box's arrow, which does change.
        EXPECT_LT(difference(enabled, shot(*w)), 5.0) << w->metaObject()->className();
        EXPECT_EQ(AppStyle::veilOf(w), nullptr);
    }
}

TEST_F(AppStyleTest, DisabledControlsWithOwnColoursAreVeiledAndUnveiledWhenEnabledAgain)
{
    AppStyle::apply(*qApp);
    Dialog d;
    for (QWidget* w : std::initializer_list<QWidget*>{d.sheetCombo, d.sheetList, d.paletteEdit}) {
        SCOPED_TRACE(w->metaObject()->className());
        const QImage enabled = shot(*w);
        w->setEnabled(false);
        ASSERT_NE(AppStyle::veilOf(w), nullptr);
        // The veil's geometry is in the control's own coordinates, so covering it fully means
        // equality with rect(), which starts at (0, 0).
        EXPECT_EQ(AppStyle::veilOf(w)->geometry(), w->rect());
        EXPECT_GT(difference(enabled, shot(*w)), 20.0);
        w->setEnabled(true);
        EXPECT_EQ(AppStyle::veilOf(w), nullptr);
        // Practically the first picture again, so nothing of the veil or of a changed palette may
        // remain.
        EXPECT_LT(difference(enabled, shot(*w)), 1.0);
    }
}

TEST_F(AppStyleTest, PlatformColouredControlsAndChildrenOfAVeiledParentGetNoVeilOfTheirOwn)
{
    AppStyle::apply(*qApp);
    Dialog d;
    d.plain->setEnabled(false);
    EXPECT_EQ(AppStyle::veilOf(d.plain), nullptr) << "its palette shows the disabled state already";
    d.plain->setEnabled(true);
    // A disabled container: one veil over it, none on the controls inside.
    QWidget box(&d.window);
    // The sheet is set on the container, so the combo box inside gets its colours from its parent
    // and has none set on itself.
    box.setStyleSheet(QStringLiteral("QComboBox { color: yellow; background-color: rgb(0,80,0); }"));
    auto* inner = new QComboBox(&box);
    inner->addItem(QStringLiteral("1"));
    box.resize(100, 40);
    box.show();
    // This disables the inner box too, but only through its parent. A second veil on it would
    // darken the same area twice.
    box.setEnabled(false);
    EXPECT_EQ(AppStyle::veilOf(inner), nullptr);
    // Now it is disabled in its own right, so it stays disabled when the container is enabled
    // again and then needs a veil of its own.
    inner->setEnabled(false);
    box.setEnabled(true);
    EXPECT_NE(AppStyle::veilOf(inner), nullptr) << "still disabled itself once the box is enabled";
}

TEST_F(AppStyleTest, AControlCreatedDisabledIsVeiledAndTheVeilFollowsItsSize)
{
    AppStyle::apply(*qApp);
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->setStyleSheet(QStringLiteral("color: rgb(0,255,255); background-color: rgb(84,84,84);"));
    // Disabled before it was ever shown, so no later change of state can bring the veil; it must
    // be there once the window is shown.
    combo->setEnabled(false);
    window.show();
    ASSERT_NE(AppStyle::veilOf(combo), nullptr);
    combo->resize(211, 37);
    EXPECT_EQ(AppStyle::veilOf(combo)->size(), QSize(211, 37));
    // The veil lies on top of the control, so it must let mouse events pass instead of taking them
    // itself.
    EXPECT_TRUE(AppStyle::veilOf(combo)->testAttribute(Qt::WA_TransparentForMouseEvents));
}
