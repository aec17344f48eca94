/*
 * Finds, installs and removes Qt's own translation file for a locale. Directories are tried in
 * order and the first that loads wins. The installed translator is a named child of the
 * application, and removal finds it by that name.
 */
#include "widgets/Translations.h"

#include "core/Localize.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace glint {
namespace {

constexpr const char* kObjectName = "glint_qt_translations";

QStringList translationDirs()
{
    QStringList dirs{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // A program in prefix/bin thus looks in prefix/share/qt6/translations.
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/qt6/translations");
    if (!dirs.contains(own))
        dirs << own;
    return dirs;
}

} // namespace

QString installQtTranslations(QCoreApplication& app, const QLocale& locale)
{
    // Removing first makes a repeated call replace the earlier translation instead of stacking a
    // second one on it.
    removeQtTranslations(app);
    for (const QString& dir : translationDirs()) {
        auto* t = new QTranslator(&app);
        // "qtbase" holds the widgets' texts; load() tries zh_TW, zh, … in the locale's order.
        if (t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            // Without this name removeQtTranslations() would not find the translator again.
            t->setObjectName(QString::fromLatin1(kObjectName));
            QCoreApplication::installTranslator(t);
            return t->filePath();
        }
        // A translator that loaded nothing would otherwise stay a child of the application until
        // it ends.
        delete t;
    }
    return {};
}

QLocale windowLocale()
{
    return isTraditionalChineseSystem() ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
                                        : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QString installWindowTranslations(QCoreApplication& app)
{
    const QLocale locale = windowLocale();
    // Set before loading and regardless of its result, so dates and numbers follow the window's
    // language even when no file is found.
    QLocale::setDefault(locale);
    return installQtTranslations(app, locale);
}

void removeQtTranslations(QCoreApplication& app)
{
    // The list is a copy of the pointers, so deleting children inside the loop does not disturb
    // it.
    const auto translators = app.findChildren<QTranslator*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
    for (QTranslator* t : translators) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

} // namespace glint
