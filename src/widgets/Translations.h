#pragma once
#include <QLocale>
#include <QString>

class QCoreApplication;

namespace glint {

// Loads Qt's own translations (message box buttons, file dialogs, context menus of edits)
// for the locale, so a Chinese desktop sees no English "Cancel" or "Open". Looks in Qt's
// translation directory, then beside the program (…/share/qt6/translations of a relocated
// install). Returns the file loaded, empty when there is none for the locale (English, or
// the package of translations is not installed): the program then speaks Qt's English.
QString installQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

// The language of the windows: Chinese, the traditional script on a Traditional-Chinese
// system (isTraditionalChineseSystem), whatever the system locale says otherwise. Qt's own
// texts must speak it too, or a Chinese window asks its questions with English buttons.
QLocale windowLocale();
// Qt's translations for windowLocale(), which also becomes the default locale (so the file
// types of the file dialog and the calendar of a date field follow). Every program with
// windows calls it once its application object exists; returns the file loaded.
QString installWindowTranslations(QCoreApplication& app);

// Removes what installQtTranslations() put in (tests switch locales).
void removeQtTranslations(QCoreApplication& app);

} // namespace glint
