/*
 * Measures, draws and edits the time-temperature line. The width check counts bytes of the
 * controller's template, while the picture is drawn from the sample text with a font of this
 * machine, so the two widths need not agree. Edits reach the part through one function that checks
 * before it writes.
 */
#include "timetemp/TimeTempSample.h"

#include "core/Localize.h"
#include "core/TextCodec.h"
#include "richtext/Render.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace glint {

int timeTempLineDots(const TimeTempPart& part)
{
    QString text = TimeTempTemplate::build(part, TimeTempTemplateForm::Controller).text;
    text.remove(QLatin1Char('%'));
    // GBK takes one byte for an ASCII character and two for a Chinese one, so "2008年" is 6 bytes,
    // or 48 dots.
    return 8 * int(toGbk(text).size());
}

QString timeTempTooWideText(const TimeTempPart& part, int screenWidth)
{
    const int dots = timeTempLineDots(part);
    // A line exactly as wide as the screen fits; 160 dots on a 128-dot screen reports 32 lost.
    if (dots <= screenWidth)
        return {};
    return LocalizeUiText(QStringLiteral("时间温度行需要 %1 点宽，显示屏只有 %2 点宽：右边的 %3 点显示不出来"))
        .arg(dots)
        .arg(screenWidth)
        .arg(dots - screenWidth);
}

QFont timeTempFont(const TimeTempPart& part)
{
    QFont f;
    f.setFamilies(QStringList{substituteFaceName(part.fontFace)});
    f.setPixelSize(kTimeTempLineHeight);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setKerning(false);
    return f;
}

QImage renderTimeTempSample(const TimeTempPart& part, int width, const QDateTime& utc)
{
    // A width of 0 would make a null image, on which the painter cannot draw.
    QImage line(std::max(1, width), kTimeTempLineHeight, QImage::Format_RGB32);
    line.fill(Qt::black);
    const QString text = sampleLineText(part, utc);
    if (text.isEmpty())
        return line;
    const QFont font = timeTempFont(part);
    QPainter p(&line);
    p.setFont(font);
    p.setPen(part.colorRgb());
    const QFontMetrics fm(font, &line);
    const int x = sampleLineX(part.alignment, width, fm.horizontalAdvance(text));
    // drawText() takes the baseline, so the ascent puts the top of the font at row 0.
    p.drawText(QPoint(x, fm.ascent()), text);
    return line;
}

Status applyTimeTempEdit(TimeTempPart& part, const TimeTempEdit& edit)
{
    auto outOfRange = [](const char* what, int v) {
        return Status::failure(LocalizeUiText(QStringLiteral("%1必须是 0..2，不能是 %2")).arg(LocalizeUiText(QString::fromUtf8(what))).arg(v));
    };
    // An unset field skips its check. The -1 of a list with nothing selected is refused.
    if (edit.timeFormat && (*edit.timeFormat < 0 || *edit.timeFormat > 2))
        return outOfRange("时间格式", *edit.timeFormat);
    if (edit.colorIndex && (*edit.colorIndex < 0 || *edit.colorIndex > 2))
        return outOfRange("颜色", *edit.colorIndex);
    if (edit.alignment && (*edit.alignment < 0 || *edit.alignment > 2))
        return outOfRange("对齐方式", *edit.alignment);

    if (edit.fixedText)
        part.fixedText = *edit.fixedText;
    if (edit.timeFormat)
        part.timeFormat = *edit.timeFormat;
    auto flag = [](int32_t& field, const std::optional<bool>& v) {
        if (v)
            field = *v ? 1 : 0;
    };
    flag(part.year, edit.year);
    flag(part.month, edit.month);
    flag(part.day, edit.day);
    flag(part.weekday, edit.weekday);
    flag(part.hour, edit.hour);
    flag(part.minute, edit.minute);
    flag(part.second, edit.second);
    if (edit.colorIndex)
        part.colorIndex = *edit.colorIndex;
    if (edit.alignment)
        part.alignment = *edit.alignment;
    if (edit.hintText)
        part.hintText = *edit.hintText;
    if (edit.fontFace)
        part.fontFace = *edit.fontFace;
    // Reset by each accepted edit, even one with no field set.
    part.fontHeight = kTimeTempLineHeight;
    return Status::success();
}

QStringList timeTempFaces()
{
    return richtext::faceChoices();
}

} // namespace glint
