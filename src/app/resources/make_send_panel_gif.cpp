// Draws the send panel's animation: a landscape at dusk with a line of LED text running
// across a sign board. Run once; the GIF it writes is committed beside this file.
#include "imaging/GifWriter.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace glint;

// Draws frame i of a loop of count frames, with i from 0 to count - 1. Shapes are painted from
// back to front, so each later one covers what lies behind it. Only the sun's height and the
// text's offset depend on i.
static QImage frame(int i, int count)
{
    const int w = 355, h = 294;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 180);
    sky.setColorAt(0, QColor(20, 40, 110));
    sky.setColorAt(1, QColor(240, 150, 70));
    p.fillRect(0, 0, w, 190, sky);

    // The sun sinks a little over the loop.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPointF(265, 120 + 6.0 * i / count), 24, 24);

    QPainterPath far;
    far.moveTo(0, 190);
    for (int x = 0; x <= w; x += 5)
        far.lineTo(x, 150 - 30 * std::sin(x / 40.0) - 15 * std::sin(x / 13.0));
    far.lineTo(w, 190);
    far.closeSubpath();
    p.setBrush(QColor(70, 60, 110));
    p.drawPath(far);

    QPainterPath near;
    near.moveTo(0, 200);
    for (int x = 0; x <= w; x += 5)
        near.lineTo(x, 178 - 18 * std::sin(x / 55.0 + 1.5));
    near.lineTo(w, 200);
    near.closeSubpath();
    p.setBrush(QColor(40, 110, 50));
    p.drawPath(near);
    p.fillRect(0, 196, w, h - 196, QColor(50, 130, 55));

    // Sign board on two posts.
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(60, 250, 8, 44);
    p.drawRect(287, 250, 8, 44);
    p.setBrush(Qt::black);
    p.setPen(QPen(QColor(150, 150, 150), 3));
    p.drawRect(30, 205, 295, 48);

    // The text, drawn into a dot grid and shown as LEDs.
    const int cols = 72, rows = 10, dot = 4;
    QImage text(cols, rows, QImage::Format_RGB32);
    text.fill(Qt::black);
    {
        QPainter tp(&text);
        QFont f(QStringLiteral("WenQuanYi Zen Hei"));
        f.setPixelSize(10);
        // Without antialiasing the strokes have hard edges, which suits the lit-or-dark test made
        // on each dot below.
        f.setStyleStrategy(QFont::NoAntialias);
        tp.setFont(f);
        tp.setPen(Qt::white);
        const QString line = QStringLiteral("Glintboard 欢迎光临 ");
        const int tw = tp.fontMetrics().horizontalAdvance(line);
        // Frame 0 starts the text just past the right edge, and i = count would put it just past
        // the left edge, so the loop closes without a jump. With tw = 100 and 20 frames, frame 10
        // gives 72 - 10 * 172 / 20 = -14.
        const int x = cols - (i * (tw + cols) / count);
        tp.drawText(x, 9, line);
    }
    p.setPen(Qt::NoPen);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const bool lit = qRed(text.pixel(x, y)) > 128;
            p.setBrush(lit ? QColor(255, 40, 20) : QColor(50, 0, 0));
            // Each dot is a 3-pixel square on a 4-pixel pitch, so a dark gap separates the LEDs.
            // The grid is 288 × 40 pixels and fits inside the board.
            p.drawRect(34 + x * dot, 209 + y * dot, dot - 1, dot - 1);
        }
    return img;
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first;
    // fonts and painting then work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.gif\n", argv[0]);
        return 2;
    }
    std::vector<GifWriterFrame> frames;
    const int count = 20;
    for (int i = 0; i < count; ++i)
        frames.push_back({frame(i, count), {0, 0}, 10, 1, true});
    QFile out(QString::fromLocal8Bit(argv[1]));
    // The size given here must match w and h in frame().
    if (!out.open(QIODevice::WriteOnly) || out.write(encodeGif({355, 294}, frames)) < 0)
        return 1;
    return 0;
}
