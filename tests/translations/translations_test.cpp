/*
 * Checks that Qt's own texts appear in the wanted language by installing translations on the
 * running application, building a dialog and reading its texts back. installQtTranslations() takes
 * the locale as an argument and returns the path of the file, while installWindowTranslations()
 * goes by the traditional Chinese check and also sets the default QLocale. These settings belong
 * to the whole process: TearDown removes the translators, and the tests that change the check or
 * the default locale reset them at their end. A dialog is built after the installation whose texts
 * it should show.
 */
#include "core/Localize.h"
#include "widgets/FileDialogs.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace glint;

namespace {

class TranslationsTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so an installed translator does not reach the next test.
    void TearDown() override { removeQtTranslations(*qApp); }

    // A box without the button gives an empty text, which fails the caller's comparison instead of
    // crashing on a null pointer.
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
    // Stops here if no file was found; otherwise the texts would stay English and the checks below
    // would fail one by one without naming the cause.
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
        // contains() leaves room for a shortcut mark: a text such as "是(&Y)" holds the Chinese
        // word and still does not hold "Yes".
        EXPECT_TRUE(text.contains(QString::fromUtf8(e.chinese))) << text.toStdString();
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
        // Without its shortcut mark a label like "&Cancel" is the plain word, so it can be
        // compared for equality.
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
    // The translator is a direct child of the application, so the count shows whether the second
    // call replaced the first translator or added another.
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(TranslationsTest, FileDialogSpeaksChinese)
{
    installQtTranslations(*qApp, QLocale(QStringLiteral("zh_CN")));
    QFileDialog dlg(nullptr, QStringLiteral("t"));
    // Qt's own dialog is needed here: a native one would have no QPushButton children to read.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList texts;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        texts << b->text();
    // The joined string is searched for a piece of a text, while the list below is searched for an
    // entry that is exactly "&Open".
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("打开"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("&Open")));
}

// The window's language is Chinese whatever the system locale says: under LANG=C or
// en_US the questions of the window still answer "是", "否", "取消".
TEST_F(TranslationsTest, QtSpeaksTheWindowsLanguageWhateverTheSystemLocale)
{
    struct Case {
        bool traditional;
        const char* file;
        const char* yes;
        const char* open;
    };
    for (const Case& c : {Case{false, "qtbase_zh_CN.qm", "是", "打开"}, Case{true, "qtbase_zh_TW.qm", "是", "開"}}) {
        SCOPED_TRACE(c.file);
        // Set again in each pass, because the first one leaves a Chinese default behind and the
        // second would not start from English.
        QLocale::setDefault(QLocale(QStringLiteral("en_US"))); // what LANG=en_US.UTF-8 makes of it
        // The lambda refers to the loop's c, so the check has to be replaced once the loop is
        // over, as it is below.
        setTraditionalChineseCheck([&] { return c.traditional; });
        const QString file = installWindowTranslations(*qApp);
        EXPECT_TRUE(file.endsWith(QString::fromLatin1(c.file))) << file.toStdString();
        EXPECT_EQ(QLocale().language(), QLocale::Chinese);
        EXPECT_EQ(QLocale().territory(), c.traditional ? QLocale::Taiwan : QLocale::China);
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Open);
        EXPECT_TRUE(buttonText(box, QMessageBox::Yes).contains(QString::fromUtf8(c.yes))) << buttonText(box, QMessageBox::Yes).toStdString();
        EXPECT_TRUE(buttonText(box, QMessageBox::No).contains(QStringLiteral("否")));
        EXPECT_TRUE(buttonText(box, QMessageBox::Cancel).contains(QStringLiteral("取消")));
        EXPECT_TRUE(buttonText(box, QMessageBox::Open).contains(QString::fromUtf8(c.open)));
    }
    // TearDown removes the translators but leaves the check and the default locale alone, so both
    // are reset here for the tests that follow.
    setTraditionalChineseCheck([] { return false; });
    QLocale::setDefault(QLocale::c());
}

// The two columns of the file list the platform fills in: a folder's type in the
// window's language, and the date in a format of ours (zh_TW's short format writes a
// day-period letter Qt cannot fill: "2027/1/1 B9:45").
TEST_F(TranslationsTest, FileDialogTypeAndDateColumnsInTheWindowsLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("图片")));
    QFile file(dir.filePath(QStringLiteral("a.rtf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1}");
    file.flush(); // written before its time is set
    // A time after noon tells a 24-hour format from a 12-hour one: the column must show 21:45,
    // with month and day unpadded.
    const QDateTime evening(QDate(2027, 1, 1), QTime(21, 45));
    ASSERT_TRUE(file.setFileTime(evening, QFileDevice::FileModificationTime));
    file.close();
    for (bool traditional : {false, true}) {
        SCOPED_TRACE(traditional);
        setTraditionalChineseCheck([&] { return traditional; });
        installWindowTranslations(*qApp);
        QFileDialog dlg(nullptr, QStringLiteral("t"), dir.path());
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        // Has to put a FileColumnsProxy over the dialog's file model, which the two casts below
        // rely on.
        prepareFileDialog(dlg);
        auto* proxy = qobject_cast<FileColumnsProxy*>(dlg.proxyModel());
        ASSERT_TRUE(proxy);
        auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
        ASSERT_TRUE(files);
        const QModelIndex folder = files->index(dir.filePath(QStringLiteral("图片")));
        const QModelIndex rtf = files->index(dir.filePath(QStringLiteral("a.rtf")));
        // QFileSystemModel reads directories in the background, so rows arrive while the event
        // loop runs. Two are expected, the folder and a.rtf; reading sooner could find empty
        // cells.
        ASSERT_TRUE(QTest::qWaitFor([&] { return files->fileInfo(rtf).exists() && files->rowCount(files->index(dir.path())) == 2; }, 5000));
        // Takes an index of the source model and reads the cell through the proxy, the way the
        // dialog's list shows it.
        const auto shown = [&](const QModelIndex& i, int column) {
            return proxy->mapFromSource(i.siblingAtColumn(column)).data().toString();
        };
        EXPECT_EQ(shown(folder, FileColumnsProxy::kTypeColumn), traditional ? QStringLiteral("文件夾") : QStringLiteral("文件夹"));
        EXPECT_EQ(shown(rtf, FileColumnsProxy::kDateColumn), QStringLiteral("2027/1/1 21:45"));
        // The other columns are the platform's, as they were.
        EXPECT_EQ(shown(rtf, 0), QStringLiteral("a.rtf"));
        // The type of a file passes through the proxy unchanged, unlike the folder's type above.
        EXPECT_EQ(shown(rtf, FileColumnsProxy::kTypeColumn), files->data(rtf.siblingAtColumn(2)).toString());
        // The dialog's own labels speak the window's language.
        QStringList labels;
        for (QLabel* l : dlg.findChildren<QLabel*>())
            labels << l->text();
        EXPECT_FALSE(labels.join(QLatin1Char('|')).contains(QStringLiteral("File name"), Qt::CaseInsensitive))
            << labels.join(QLatin1Char('|')).toStdString();
    }
    setTraditionalChineseCheck([] { return false; });
    QLocale::setDefault(QLocale::c());
}
