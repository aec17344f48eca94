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

// Removes what installQtTranslations() put in (tests switch locales).
void removeQtTranslations(QCoreApplication& app);

} // namespace glint
