/*
 * Draws two tables, control point ranges and baud rate jumpers, into one image and shows it in a
 * dialog with a single OK button. The rows come from ScreenRules, so the picture grows with the
 * rule data. The drawing first works out the canvas from the row counts, then moves y down from
 * block to block; the size formulas and the steps of y have to change together.
 */
#include "screens/ui/CRangeTableDlg.h"

#include "core/Localize.h"
#include "screens/ScreenRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace glint {
namespace {
QString L(const QString& s) { return LocalizeUiText(s); }
} // namespace

QImage CRangeTableDlg::renderTable()
{
    const auto columns = ScreenRules::kv1300RangeTable();
    const auto jumpers = ScreenRules::kv1300RateJumpers();
    const int cellW = 140, cellH = 24, margin = 12;
    // The longest column sets the height; shorter columns are filled up with empty framed cells.
    size_t maxRows = 0;
    for (const auto& c : columns)
        maxRows = std::max(maxRows, c.rows.size());
    // The 2 stands for the title line and the header row. With 3 rows at most, the table takes 24
    // * 5 = 120 pixels.
    const int tableH = cellH * (2 + static_cast<int>(maxRows));
    const int jumperH = cellH * (2 + static_cast<int>(jumpers.size()));
    const int width = margin * 2 + cellW * static_cast<int>(columns.size());
    // The margins lie above, between and below the tables; the last cellH is spare room under the
    // jumper table.
    const int height = margin * 3 + tableH + jumperH + cellH;
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::black);

    int y = margin;
    p.drawText(QRect(margin, y, width - 2 * margin, cellH), Qt::AlignCenter, L(QStringLiteral("KV1300-I 控制点数范围（宽×高）")));
    y += cellH;
    for (size_t c = 0; c < columns.size(); ++c) {
        const int x = margin + static_cast<int>(c) * cellW;
        p.fillRect(QRect(x, y, cellW, cellH), QColor(220, 230, 240));
        p.drawRect(QRect(x, y, cellW, cellH));
        p.drawText(QRect(x, y, cellW, cellH), Qt::AlignCenter,
                   L(columns[c].title) + QStringLiteral(" ≤%1").arg(columns[c].dots));
        for (size_t r = 0; r < maxRows; ++r) {
            const QRect cell(x, y + cellH * static_cast<int>(r + 1), cellW, cellH);
            p.drawRect(cell);
            if (r < columns[c].rows.size())
                p.drawText(cell, Qt::AlignCenter,
                           QStringLiteral("%1×%2").arg(columns[c].rows[r].width).arg(columns[c].rows[r].height));
        }
    }
    // The title line was added before the loop, so only the header and the rows are left. With 3
    // rows y goes from 36 to 36 + 96 + 12 = 144.
    y += cellH * (1 + static_cast<int>(maxRows)) + margin;

    p.drawText(QRect(margin, y, width - 2 * margin, cellH), Qt::AlignCenter, L(QStringLiteral("KV1300-I 串口波特率跳线")));
    y += cellH;
    // Three columns: the six pins with their jumper caps, the pin pairs, the rate.
    const int jw = (width - 2 * margin) / 3;
    const QString heads[] = {L(QStringLiteral("跳线示意")), L(QStringLiteral("跳线位置")), L(QStringLiteral("波特率"))};
    for (int c = 0; c < 3; ++c) {
        const QRect cell(margin + c * jw, y, jw, cellH);
        p.fillRect(cell, QColor(220, 230, 240));
        p.drawRect(cell);
        p.drawText(cell, Qt::AlignCenter, heads[c]);
    }
    for (const auto& j : jumpers) {
        // y still points at the row drawn last, at first the header, so it moves before drawing.
        y += cellH;
        for (int c = 0; c < 3; ++c)
            p.drawRect(QRect(margin + c * jw, y, jw, cellH));
        // Six pins span five pitches, 80 pixels, centred in the first column.
        const int pitch = 16, x0 = margin + (jw - pitch * 5) / 2, cy = y + cellH / 2;
        // Caps first, pins on top: "1-2, 4-5" → caps over pins 1-2 and 4-5.
        for (const QString& pair : j.pins.split(QStringLiteral(", "))) {
            // Only the first number of a pair is read; the cap covers that pin and the next one,
            // so a pair has to name neighbours. For "4-5" the cap runs from x0 + 42 to x0 + 70, 6
            // pixels past the pin centres at x0 + 48 and x0 + 64.
            const int a = pair.section(QLatin1Char('-'), 0, 0).toInt();
            p.setBrush(QColor(40, 40, 40));
            p.drawRoundedRect(QRect(x0 + (a - 1) * pitch - 6, cy - 6, pitch + 12, 12), 4, 4);
        }
        for (int pin = 1; pin <= 6; ++pin) {
            p.setBrush(QColor(230, 190, 60));
            p.drawEllipse(QPoint(x0 + (pin - 1) * pitch, cy), 3, 3);
        }
        // Without this the cell frames of the next row would be filled with the pin colour.
        p.setBrush(Qt::NoBrush);
        p.drawText(QRect(margin + jw, y, jw, cellH), Qt::AlignCenter, j.pins);
        p.drawText(QRect(margin + 2 * jw, y, jw, cellH), Qt::AlignCenter, QString::number(j.rate));
    }
    return img;
}

CRangeTableDlg::CRangeTableDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(L(QStringLiteral("KV1300控制范围表")));
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap::fromImage(renderTable()));
    auto* ok = new QPushButton(L(QStringLiteral("确 定")));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* v = new QVBoxLayout(this);
    v->addWidget(picture);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(ok);
    v->addLayout(h);
}

} // namespace glint
