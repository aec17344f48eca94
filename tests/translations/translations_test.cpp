/*
 * Checks that installing Qt's own translation catalogue changes the labels on standard message box
 * and file dialog buttons, and that removing it brings the English ones back. Each test installs a
 * catalogue for one locale, builds the widgets afterwards and reads the button texts from them.
 * The translator sits on the one application object that the tests share, so what a test installs
 * has to be removed before the next one runs.
 */
#include "widgets/Translations.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace glint;

namespace {

class TranslationsTest : public ::testing::Test {
protected:
    // googletest runs this even after a failed ASSERT has left the test body, so a Chinese
    // translator cannot leak into the next test through qApp.
    void TearDown() override { removeQtTranslations(*qApp); }

    // A button the box lacks yields an empty string, so a contains() check fails with a message
    // instead of the test crashing on a null pointer.
    static QString buttonText(QMessageBox& box, QMessageBox::StandardButton b)
    {
        QAbstractButton* button = box.button(b);
        return button ? button->text() : QString();
    }
};

} // namespace

TEST_F(TranslationsTest, StandardButtonsSpeakChineseUnderZhCn)
{
    const QString file = installQtTranslations(*qApp, QLocale(QStringLiteral("zh_CN")));
    ASSERT_FALSE(file.isEmpty()) << "qt6-translations-l10n provides qtbase_zh_CN.qm";
    EXPECT_TRUE(file.endsWith(QStringLiteral("qtbase_zh_CN.qm"))) << file.toStdString();
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Open | QMessageBox::Save);
    struct Expect {
        QMessageBox::StandardButton button;
        const char* english;
        const char* chinese;
    };
    for (const Expect& e : {Expect{QMessageBox::Yes, "Yes", "是"}, Expect{QMessageBox::No, "No", "否"},
                            Expect{QMessageBox::Cancel, "Cancel", "取消"}, Expect{QMessageBox::Open, "Open", "打开"},
                            Expect{QMessageBox::Save, "Save", "保存"}}) {
        const QString text = buttonText(box, e.button);
        SCOPED_TRACE(e.english);
        EXPECT_TRUE(text.contains(QString::fromUtf8(e.chinese))) << text.toStdString();
        // The label may carry more than the bare word, such as a mnemonic, hence contains(). This
        // second check rejects a label that holds both languages.
        EXPECT_FALSE(text.contains(QLatin1String(e.english), Qt::CaseInsensitive)) << text.toStdString();
    }
}

TEST_F(TranslationsTest, TraditionalChineseUnderZhTw)
{
    const QString file = installQtTranslations(*qApp, QLocale(QStringLiteral("zh_TW")));
    ASSERT_TRUE(file.endsWith(QStringLiteral("qtbase_zh_TW.qm"))) << file.toStdString();
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Cancel | QMessageBox::Open);
    // 取消 is the same in both scripts; 開啟 is the traditional "open".
    EXPECT_TRUE(buttonText(box, QMessageBox::Open).contains(QStringLiteral("開"))) << buttonText(box, QMessageBox::Open).toStdString();
}

TEST_F(TranslationsTest, EnglishStaysEnglishAndRemovingRestoresIt)
{
    // Debian ships an English file too; either way the texts stay English.
    const QString english = installQtTranslations(*qApp, QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(english.isEmpty() || english.endsWith(QStringLiteral("qtbase_en.qm"))) << english.toStdString();
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Cancel);
        // The '&' only marks the keyboard mnemonic, so "&Cancel" and "Cancel" count as equal.
        EXPECT_EQ(buttonText(box, QMessageBox::Cancel).remove(QLatin1Char('&')), QStringLiteral("Cancel"));
    }
    installQtTranslations(*qApp, QLocale(QStringLiteral("zh_CN")));
    removeQtTranslations(*qApp);
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Cancel);
    EXPECT_EQ(buttonText(box, QMessageBox::Cancel).remove(QLatin1Char('&')), QStringLiteral("Cancel"));
}

TEST_F(TranslationsTest, InstallingTwiceKeepsOneTranslator)
{
    installQtTranslations(*qApp, QLocale(QStringLiteral("zh_CN")));
    installQtTranslations(*qApp, QLocale(QStringLiteral("zh_CN")));
    // This relies on the translator being a direct child of qApp. A second install that added one
    // instead of replacing the first would give 2.
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(TranslationsTest, FileDialogSpeaksChinese)
{
    installQtTranslations(*qApp, QLocale(QStringLiteral("zh_CN")));
    QFileDialog dlg(nullptr, QStringLiteral("t"));
    // A native dialog would expose no QPushButton children to search.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList texts;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        texts << b->text();
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("打开"))) << texts.join(QLatin1Char('|')).toStdString();
    // QStringList::contains compares whole entries, unlike the substring search in the joined text
    // above.
    EXPECT_FALSE(texts.contains(QStringLiteral("&Open")));
}
