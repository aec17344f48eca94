/*
 * Paints the 16 × 16 pictures of the program tree, its toolbar and its menu in code, so no image
 * files are needed. Each picture starts from a transparent canvas; the add and delete pictures
 * paint a mark over the finished page picture. Two lookup functions turn a tree index or a command
 * id into an icon, and the part commands reuse the tree's pictures so that menu and tree match.
 * Each call paints afresh, as nothing is cached.
 */
#include "project/ui/CProgramTreeDlg.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace glint {
namespace {

// Drawn on a transparent ground, which is what the magenta key colour stood for.
QPixmap canvas()
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it must be filled before anything is painted on it.
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap screenPicture()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::black);
    // With a one-pixel pen the outline adds a pixel to the width and height: this covers x 1 to 14
    // and y 2 to 11.
    p.drawRect(1, 2, 13, 9);
    // Without a pen the rectangles below are exactly as large as stated, which the one-pixel
    // columns rely on.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    // Five lit columns, at x = 3, 5, 7, 9 and 11, with a dark column between them.
    for (int x = 3; x < 13; x += 2)
        p.drawRect(x, 5, 1, 3);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(6, 12, 4, 2);
    p.drawRect(4, 14, 8, 1);
    return pm;
}

QPixmap pagePicture()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 13);
    p.setPen(QColor(0, 90, 200));
    // Three text lines, at y = 4, 7 and 10.
    for (int y = 4; y < 13; y += 3)
        p.drawLine(5, y, 11, y);
    return pm;
}

QPixmap lineTextPicture()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::black);
    p.drawRect(0, 5, 15, 6);
    p.setPen(QColor(255, 255, 0));
    p.drawLine(2, 8, 9, 8);
    p.drawLine(11, 7, 13, 8);
    p.drawLine(11, 9, 13, 8);
    return pm;
}

QPixmap clockPicture()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(8, 8), QPointF(8, 4));
    p.drawLine(QPointF(8, 8), QPointF(11, 9));
    return pm;
}

QPixmap markPicture(bool success)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (success) {
        p.setPen(QPen(QColor(0, 160, 0), 2.5));
        p.drawLine(QPointF(3, 8), QPointF(7, 12));
        p.drawLine(QPointF(7, 12), QPointF(13, 3));
    } else {
        p.setPen(QPen(QColor(220, 0, 0), 2.5));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
    }
    return pm;
}

QPixmap deletePicture()
{
    QPixmap pm = pagePicture();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 0, 0), 2));
    p.drawLine(QPointF(7, 7), QPointF(14, 14));
    p.drawLine(QPointF(14, 7), QPointF(7, 14));
    return pm;
}

QPixmap addPicture()
{
    QPixmap pm = pagePicture();
    QPainter p(&pm);
    p.setPen(QPen(QColor(0, 150, 0), 2));
    p.drawLine(11, 8, 11, 15);
    p.drawLine(8, 11, 15, 11);
    return pm;
}

} // namespace

// An index outside 0 to 5 gives a null icon, which shows nothing.
QIcon programTreeImage(int index)
{
    switch (index) {
    case 0:
        return QIcon(screenPicture());
    case 1:
        return QIcon(pagePicture());
    case 2:
        return QIcon(lineTextPicture());
    case 3:
        return QIcon(clockPicture());
    case 4:
        return QIcon(markPicture(true));
    case 5:
        return QIcon(markPicture(false));
    default:
        return {};
    }
}

QIcon programToolbarImage(int command)
{
    switch (command) {
    case CProgramTreeDlg::kCmdAddPage:
        return QIcon(addPicture());
    case CProgramTreeDlg::kCmdDelete:
        return QIcon(deletePicture());
    case CProgramTreeDlg::kCmdTimeTemp:
        return programTreeImage(3);
    case CProgramTreeDlg::kCmdArea:
        return programTreeImage(1);
    case CProgramTreeDlg::kCmdLineText:
        return programTreeImage(2);
    default:
        return {};
    }
}

} // namespace glint
