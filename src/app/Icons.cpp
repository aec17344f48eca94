/*
 * Paints the toolbar pictures and the window icon frames in code, so no image files are loaded.
 * Each toolbar picture starts as a transparent 16-pixel square, and the command number selects the
 * drawing steps. The screen commands are composed from a shared panel and a badge in the lower
 * right corner, where one or two panels tell the current screen from all screens. Coordinates are
 * pixels of the square, so a change of size means redrawing the shapes.
 */
#include "app/Icons.h"

#include "app/CommandIds.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace glint {
namespace {

// The fill is needed because a new pixmap has undefined contents, which would show through around
// the shapes.
QPixmap blank(int size = 16)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// A small LED panel: the picture shared by the screen commands, with a badge.
void drawPanel(QPainter& p, QColor dots)
{
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::black);
    p.drawRect(1, 3, 13, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(dots);
    // Gives rows at y = 5, 7, 9 and columns at x = 3, 5, 7, 9, 11, so 15 dots. Without a pen, each
    // 1×1 rectangle fills exactly one pixel.
    for (int y = 5; y <= 10; y += 2)
        for (int x = 3; x <= 12; x += 2)
            p.drawRect(x, y, 1, 1);
}

// Has to come after the panel, which it partly covers. It also leaves antialiasing switched on,
// which would blur the panel's pixel-sized dots if they were drawn afterwards.
void drawBadge(QPainter& p, int command)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (command) {
    case cmd::SendAll:
    case cmd::SendCurrent: {
        QPainterPath arrow;
        arrow.moveTo(9, 10);
        arrow.lineTo(15, 13);
        arrow.lineTo(9, 16);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 150, 0));
        p.drawPath(arrow);
        break;
    }
    case cmd::ClockAll:
    case cmd::ClockCurrent:
        p.setPen(QPen(QColor(0, 0, 160), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
        p.drawLine(QPointF(12, 12), QPointF(12, 9.5));
        p.drawLine(QPointF(12, 12), QPointF(14, 12));
        break;
    case cmd::OnAll:
    case cmd::OnCurrent:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 200, 0));
        p.drawEllipse(QRectF(9, 9, 6.5, 6.5));
        break;
    case cmd::OffAll:
    case cmd::OffCurrent:
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(9, 9, 15, 15);
        p.drawLine(15, 9, 9, 15);
        break;
    default:
        break;
    }
}

} // namespace

// An unknown command still gets a picture, the grey frame of the default case, so a button is
// never blank.
QIcon toolbarIcon(int command)
{
    QPixmap pm = blank();
    QPainter p(&pm);
    switch (command) {
    case cmd::FileNew:
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}));
        p.drawLine(10, 1, 10, 4);
        p.drawLine(10, 4, 13, 4);
        break;
    case cmd::FileOpen:
        p.setPen(QColor(120, 80, 0));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 5, 13, 9);
        p.drawRect(1, 3, 5, 2);
        break;
    case cmd::FileSave:
        p.setPen(Qt::black);
        p.setBrush(QColor(40, 60, 160));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 9, 7, 5);
        break;
    // PlayButton and PreviewProgram are the same number, 32775, so this picture serves both; a
    // second label for PreviewProgram would not compile.
    case cmd::PlayButton:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 140, 0));
        p.drawPolygon(QPolygon({{4, 2}, {13, 8}, {4, 14}}));
        break;
    case cmd::StopButton:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(180, 0, 0));
        p.drawRect(3, 3, 10, 10);
        break;
    case cmd::SendAll:
    case cmd::ClockAll:
    case cmd::OnAll:
    case cmd::OffAll:
        // "All screens": two panels, one behind the other.
        p.translate(-1, -2);
        drawPanel(p, QColor(120, 0, 0));
        // Translations add up: after (-1, -2) this step leaves the front panel at (1, 0), down and
        // to the right of the rear one.
        p.translate(2, 2);
        drawPanel(p, QColor(255, 40, 40));
        // The badge uses unshifted coordinates, so the offset has to be dropped first to put it in
        // the same corner as on the single-panel icons.
        p.resetTransform();
        drawBadge(p, command);
        break;
    case cmd::SendCurrent:
    case cmd::ClockCurrent:
    case cmd::OnCurrent:
    case cmd::OffCurrent:
        drawPanel(p, QColor(255, 200, 0));
        drawBadge(p, command);
        break;
    case cmd::Paint:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(90, 60, 20));
        p.setBrush(QColor(250, 230, 180));
        p.drawEllipse(QRectF(1, 2, 14, 11));
        p.setPen(Qt::NoPen);
        for (auto [c, x, y] : {std::tuple{QColor(Qt::red), 4.0, 5.0}, {QColor(Qt::blue), 8.0, 4.0}, {QColor(0, 160, 0), 11.0, 7.0}}) {
            p.setBrush(c);
            p.drawEllipse(QRectF(x, y, 2.5, 2.5));
        }
        break;
    case cmd::Calculator:
        p.setPen(Qt::black);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(2, 1, 11, 14);
        p.setBrush(QColor(180, 230, 180));
        p.drawRect(4, 3, 7, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Three rows by three columns, nine keys in all.
        for (int y = 8; y <= 12; y += 2)
            for (int x = 4; x <= 10; x += 3)
                p.drawRect(x, y, 1, 1);
        break;
    case cmd::WordPad:
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(2, 1, 11, 14);
        for (int y = 4; y <= 12; y += 2)
            p.drawLine(4, y, y == 12 ? 8 : 11, y);
        break;
    default:
        p.setPen(Qt::gray);
        p.drawRect(2, 2, 11, 11);
        break;
    }
    return QIcon(pm);
}

QIcon animationIcon(int index)
{
    // A row of LEDs with a bright dot running across it.
    QPixmap pm = blank(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(1, 7, 30, 18), 3, 3);
    for (int i = 0; i < kAnimationIconCount; ++i) {
        // The remainder lets a running counter be passed in: index 7 lights the same dot as 0. A
        // negative index would light none.
        const bool lit = i == index % kAnimationIconCount;
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(255, 230, 0) : QColor(150, 0, 0));
        // Dots are 3 wide and 3.6 apart, so the last starts at 25.1 and ends at 28.1, inside the
        // body. The lit one grows by 0.5 on each side, which still fits the 0.6 gap to its
        // neighbours.
        p.drawEllipse(QRectF(3.5 + i * 3.6, 13, 3, 3) .adjusted(lit ? -0.5 : 0, lit ? -0.5 : 0, lit ? 0.5 : 0, lit ? 0.5 : 0));
    }
    return QIcon(pm);
}

// The still icon is the first frame, with the leftmost dot lit.
QIcon programIcon() { return animationIcon(0); }

} // namespace glint
