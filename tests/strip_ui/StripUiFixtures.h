#pragma once
#include "widgets/MessageSink.h"
#include "core/TextCodec.h"
#include "strip/StripPageSet.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

namespace glint::testing {

// A page record as the generators would leave it: label or text bytes one per content word
// with the given high byte.
inline StripPage makePage(StripPageKind kind, const QString& text, uint16_t highByte = 3, uint16_t effect = 0,
                          uint16_t speed = 4, uint16_t dwell = 10)
{
    StripPage page;
    page.kind = uint16_t(kind);
    const QByteArray bytes = toGbk(text);
    for (int i = 0; i < bytes.size(); ++i)
        page.setWord(i, uint16_t(highByte << 8 | uint8_t(bytes[i])));
    page.count = int16_t(bytes.size());
    page.effect = effect;
    page.speed = speed;
    page.dwell = dwell;
    if (kind == StripPageKind::PicturePage || kind == StripPageKind::GraphicTextPage) {
        page.hasImage = 1;
        page.image = QImage(64, 16, QImage::Format_RGB32);
        page.image.fill(Qt::red);
    }
    return page;
}

inline void configure(StripPageSet& set, int model, int width = 64, int height = 16, int colorMode = 0)
{
    set.setScreen(model, width, height, colorMode);
}

// While it lives, message boxes are not shown: their texts are kept in order and each
// is answered with OK.
struct MessageCatcher {
    QStringList texts;
    MessageCatcher()
    {
        setMessageSink([this](const UiMessage& m) {
            texts << m.text;
            return MessageAnswer::Ok;
        });
    }
    ~MessageCatcher() { setMessageSink({}); }
};

// Opens a file in a text editor and waits for the outcome: a Word document is converted
// on a worker and fileOpened() tells the end.
template <typename Dlg>
bool openAndWait(Dlg& dlg, const QString& path)
{
    QSignalSpy opened(&dlg, &Dlg::fileOpened);
    if (!dlg.openFile(path))
        return false;
    if (opened.isEmpty() && !opened.wait(240000))
        return false;
    return opened.last().at(0).toBool();
}

} // namespace glint::testing
