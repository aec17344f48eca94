#include "app/CLedMainDlg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glintboard"));
    glint::CLedMainDlg window;
    window.show();
    return app.exec();
}
