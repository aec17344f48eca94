/*
 * Drives CTimeTempDlg through its controls and checks that the TimeTempPart, the preview image and
 * the width warning follow. The dialog edits the caller's part in place, so the tests read results
 * straight from that object. Data read into the part from an archive goes round the dialog, and
 * refresh() then brings the controls up to date. A fixed clock and a screen of chosen width make
 * the sample and the warning predictable.
 */
#include "core/Archive.h"
#include "core/Localize.h"
#include "timetemp/TimeTempSample.h"
#include "timetemp/ui/CTimeTempDlg.h"

#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace glint;

namespace {

ScreenConfig kv1200_3(int width)
{
    ScreenConfig s;
    s.model = 2;
    s.width = width;
    s.height = 64;
    s.colorMode = 1; // bicolour: the list offers every colour
    return s;
}

// Late enough that the hour at UTC + 8 falls on the next day: 20:30:05 becomes 04:30:05 on 2
// October.
const QDateTime kAt2030Utc(QDate(2008, 10, 1), QTime(20, 30, 5), Qt::UTC);

} // namespace

TEST(TimeTempDlg, ControlsAndEnableStates)
{
    TimeTempPart part;
    CTimeTempDlg dlg(part, kv1200_3(256));
    // The time switch is in this list although it is found checked further down: the time is
    // shown, and the user cannot turn it off here.
    for (int id : {CTimeTempDlg::IdShowTime, CTimeTempDlg::IdShowTemperature, CTimeTempDlg::IdTemperatureFormat,
                   CTimeTempDlg::IdHint})
        EXPECT_FALSE(dlg.control(id)->isEnabled()) << id;
    for (int id : {CTimeTempDlg::IdFixedText, CTimeTempDlg::IdTimeFormat, CTimeTempDlg::IdYear, CTimeTempDlg::IdMonth,
                   CTimeTempDlg::IdDay, CTimeTempDlg::IdWeekday, CTimeTempDlg::IdHour, CTimeTempDlg::IdMinute,
                   CTimeTempDlg::IdSecond, CTimeTempDlg::IdFace, CTimeTempDlg::IdColor, CTimeTempDlg::IdAlignLeft,
                   CTimeTempDlg::IdAlignCentre, CTimeTempDlg::IdAlignRight})
        EXPECT_TRUE(dlg.control(id)->isEnabled()) << id;
    auto* format = qobject_cast<QComboBox*>(dlg.control(CTimeTempDlg::IdTimeFormat));
    ASSERT_EQ(format->count(), 3);
    EXPECT_EQ(format->itemText(2), QStringLiteral("2008年10月01日10点20分30秒"));
    auto* face = qobject_cast<QComboBox*>(dlg.control(CTimeTempDlg::IdFace));
    EXPECT_EQ(face->currentText(), DefaultFaceName());
    EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.control(CTimeTempDlg::IdShowTime))->isChecked(), true);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg.control(CTimeTempDlg::IdAlignLeft))->isChecked());
    EXPECT_EQ(qobject_cast<QCheckBox*>(dlg.control(CTimeTempDlg::IdWeekday))->text(), QStringLiteral("星期"));
}

TEST(TimeTempDlg, EveryChangeGoesIntoThePartAndDrawsTheSample)
{
    TimeTempPart part;
    CTimeTempDlg dlg(part, kv1200_3(256));
    // Set before the changes, so that the last preview is drawn for the same moment as the sample
    // it is compared with.
    dlg.setClock([] { return kAt2030Utc; });
    QSignalSpy changed(&dlg, &CTimeTempDlg::partChanged);
    QSignalSpy preview(&dlg, &CTimeTempDlg::previewChanged);

    auto* face = qobject_cast<QComboBox*>(dlg.control(CTimeTempDlg::IdFace));
    const int unifont = face->findText(QStringLiteral("Unifont"));
    ASSERT_GE(unifont, 0) << "fonts-unifont is not installed";
    face->setCurrentIndex(unifont);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // the test sends it itself.
    Q_EMIT face->activated(unifont);
    EXPECT_EQ(part.fontFace, QStringLiteral("Unifont"));

    // These fields start switched on, so a click turns each of them off. Hour and second stay,
    // which leaves the "hh%:ss%" checked below.
    for (int id : {CTimeTempDlg::IdYear, CTimeTempDlg::IdMonth, CTimeTempDlg::IdDay, CTimeTempDlg::IdWeekday,
                   CTimeTempDlg::IdMinute})
        qobject_cast<QAbstractButton*>(dlg.control(id))->click();
    EXPECT_EQ(part.year, 0);
    EXPECT_EQ(part.weekday, 0);
    EXPECT_EQ(part.hour, 1);
    EXPECT_EQ(part.minute, 0);
    EXPECT_EQ(part.second, 1);
    EXPECT_EQ(TimeTempTemplate::build(part, TimeTempTemplateForm::Preview).text, QStringLiteral("hh%:ss%"));

    auto* fixed = qobject_cast<QLineEdit*>(dlg.control(CTimeTempDlg::IdFixedText));
    fixed->setFocus();
    QTest::keyClicks(fixed, QStringLiteral("T "));
    EXPECT_EQ(part.fixedText, QStringLiteral("T "));
    qobject_cast<QAbstractButton*>(dlg.control(CTimeTempDlg::IdAlignRight))->click();
    EXPECT_EQ(part.alignment, 2);
    auto* color = qobject_cast<QComboBox*>(dlg.control(CTimeTempDlg::IdColor));
    color->setCurrentIndex(1);
    Q_EMIT color->activated(1);
    EXPECT_EQ(part.colorIndex, 1);
    // One face, five fields, two typed characters, one alignment and one colour make ten actions;
    // the check asks for at least 9 signals.
    EXPECT_GE(changed.count(), 9);

    // "T 04:05": the hour at UTC + 8, right-aligned on the 256-dot line.
    ASSERT_FALSE(preview.isEmpty());
    const QImage shown = preview.last().at(0).value<QImage>();
    EXPECT_EQ(shown, renderTimeTempSample(part, 256, kAt2030Utc));
    EXPECT_EQ(sampleLineText(part, kAt2030Utc), QStringLiteral("T 04:05"));
    // Scans the columns from the left over the top 16 rows. The break leaves just the row loop;
    // the changed firstLit then ends the column loop.
    int firstLit = -1;
    for (int x = 0; x < 256 && firstLit < 0; ++x)
        for (int y = 0; y < 16; ++y)
            if (shown.pixel(x, y) != qRgb(0, 0, 0)) {
                firstLit = x;
                break;
            }
    // Seven characters of 8 dots take 56, so the text may start no further left than 256 - 56 =
    // 200. A blank picture leaves -1 and fails too.
    EXPECT_GE(firstLit, 256 - 7 * 8);
}

TEST(TimeTempDlg, AfterAReadTheHintIsEmptyAndTheFaceTheDefault)
{
    TimeTempPart part;
    part.fixedText = QStringLiteral("欢迎");
    part.hintText = QStringLiteral("室温");
    part.fontFace = QStringLiteral("Unifont");
    part.timeFormat = 1;
    part.alignment = 1;
    ArchiveWriter w;
    part.write(w);

    TimeTempPart edited;
    CTimeTempDlg dlg(edited, kv1200_3(128));
    QSignalSpy preview(&dlg, &CTimeTempDlg::previewChanged);
    ArchiveReader r(w.data());
    ASSERT_TRUE(edited.read(r));
    // The read changed the part without the dialog's knowledge; this call carries the new values
    // into the controls and draws a new preview.
    dlg.refresh();
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.control(CTimeTempDlg::IdHint))->text(), QString());
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CTimeTempDlg::IdFace))->currentText(), DefaultFaceName());
    EXPECT_EQ(edited.fontFace, DefaultFaceName());
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.control(CTimeTempDlg::IdFixedText))->text(), QStringLiteral("欢迎"));
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.control(CTimeTempDlg::IdTimeFormat))->currentIndex(), 1);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg.control(CTimeTempDlg::IdAlignCentre))->isChecked());
    EXPECT_FALSE(preview.isEmpty());
    // What is shown is what is written.
    ArchiveWriter again;
    edited.write(again);
    // The bytes match although the first part had Unifont and this one holds the default face, so
    // the face has no effect on what is written.
    EXPECT_EQ(again.data(), w.data());
}

// Every field needs 208 dots: on a 128-dot screen the editor says what is cut off, and the
// warning goes once the line fits (without seconds 184 dots, without the weekday too
// exactly 128).
TEST(TimeTempDlg, ALineWiderThanTheScreenIsWarnedOf)
{
    TimeTempPart part;
    CTimeTempDlg dlg(part, kv1200_3(128));
    EXPECT_EQ(timeTempLineDots(part), 208);
    EXPECT_TRUE(dlg.warning().contains(QStringLiteral("208"))) << dlg.warning().toStdString();
    // The part that is cut off: 208 - 128 = 80 dots.
    EXPECT_TRUE(dlg.warning().contains(QStringLiteral("80"))) << dlg.warning().toStdString();
    qobject_cast<QAbstractButton*>(dlg.control(CTimeTempDlg::IdSecond))->click();
    EXPECT_TRUE(dlg.warning().contains(QStringLiteral("184"))) << dlg.warning().toStdString();
    qobject_cast<QAbstractButton*>(dlg.control(CTimeTempDlg::IdWeekday))->click();
    // Dropping the weekday saves 56 dots, 184 - 56 = 128. A line exactly as wide as the screen
    // still fits and is not warned of.
    EXPECT_EQ(timeTempLineDots(part), 128);
    EXPECT_TRUE(dlg.warning().isEmpty()) << dlg.warning().toStdString();
    // A new screen alone must renew the warning: the unchanged 128 dots no longer fit into 120.
    dlg.setScreen(kv1200_3(120));
    EXPECT_TRUE(dlg.warning().contains(QStringLiteral("120"))) << dlg.warning().toStdString();
}
