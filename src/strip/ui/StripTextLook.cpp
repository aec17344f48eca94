/*
 * Supplies the look of the strip text editor: the colour tables behind its lists, the screen
 * colour for each code, and icons painted at run time. The tables tie a code to a label and an LED
 * colour, and stripTextColor turns the same codes into the QColor used for text and swatches.
 */
#include "strip/ui/StripTextLook.h"

#include "strip/ui/CStripTextDlg.h"

#include <QPainter>
#include <QPixmap>

namespace glint {

// Built on the first call and kept for the rest of the program, so callers may hold the reference.
const ColourEntries& stripTextColours()
{
    using LedColour::Led;
    static const ColourEntries entries{
        {0, "黑色", Led::Dark}, {1, "红色", Led::Red}, {2, "绿色", Led::Green}, {3, "黄色", Led::Yellow}};
    return entries;
}

// Shares codes 1 to 3 with the text colours, but 0 here means no effect colour, not black.
const ColourEntries& stripEffectColours()
{
    using LedColour::Led;
    static const ColourEntries entries{
        {0, "无", Led::Dark}, {1, "红色", Led::Red}, {2, "绿色", Led::Green}, {3, "黄色", Led::Yellow}};
    return entries;
}

int stripDefaultColour(int colorMode) { return codeOf(stripTextColours(), LedColour::defaultTextColour(colorMode)); }

QColor stripTextColor(int code)
{
    // Code 0 differs slightly from the editor's pure black background. Yellow serves code 3 and
    // any code outside the table.
    switch (code) {
    case 0:
        return QColor(0, 0, 15);
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 255, 0);
    default:
        return QColor(255, 255, 0);
    }
}

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Small toolbar pictures drawn here rather than shipped as files.
QIcon stripTextToolIcon(int command)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    switch (command) {
    case CStripTextDlg::CmdNew:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        break;
    case CStripTextDlg::CmdOpen:
        p.setBrush(QColor(230, 190, 60));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 5, 2);
        break;
    case CStripTextDlg::CmdSave:
        p.setBrush(QColor(40, 60, 160));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 7, 5);
        break;
    case CStripTextDlg::CmdBold:
    case CStripTextDlg::CmdItalic:
    // The three share one drawing: the command picks both the font attribute and the letter.
    case CStripTextDlg::CmdUnderline: {
        QFont font;
        font.setPixelSize(13);
        font.setBold(command == CStripTextDlg::CmdBold);
        font.setItalic(command == CStripTextDlg::CmdItalic);
        font.setUnderline(command == CStripTextDlg::CmdUnderline);
        p.setFont(font);
        const char* letter = command == CStripTextDlg::CmdBold ? "B" : command == CStripTextDlg::CmdItalic ? "I" : "U";
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(letter));
        break;
    }
    // Alignment icons: bars of 12 and 8 pixels at heights 3, 6, 9 and 12. A short bar starts at 2
    // for left, 2 + (12 - 8) / 2 = 4 for centre and 14 - 8 = 6 for right. An unknown command gets
    // the left-aligned picture.
    default: {
        const int lengths[4] = {12, 8, 12, 8};
        for (int i = 0; i < 4; ++i) {
            const int len = lengths[i];
            int x = 2;
            if (command == CStripTextDlg::CmdAlignCenter)
                x = 2 + (12 - len) / 2;
            else if (command == CStripTextDlg::CmdAlignRight)
                x = 14 - len;
            p.drawLine(x, 3 + 3 * i, x + len - 1, 3 + 3 * i);
        }
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace glint
