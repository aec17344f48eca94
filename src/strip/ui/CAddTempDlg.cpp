/*
 * Builds a dialog that edits a copy of a page set's temperature settings and hands the result back
 * by value. The constructor fills the controls from the copy, confirm() checks the fixed text
 * against the set, and settings() reads the controls afterwards. The set is held by reference and
 * is not written here, so it must outlive the dialog.
 */
#include "strip/ui/CAddTempDlg.h"

#include "strip/StripPageSet.h"
#include "strip/TimePages.h"
#include "strip/ui/StripUiCommon.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace glint {

using stripui::ui;

CAddTempDlg::CAddTempDlg(const StripPageSet& set, QWidget* parent)
    : QDialog(parent), set_(set), initial_(set.temperature)
{
    setWindowTitle(ui(QStringLiteral("添加温度窗")));
    fixedText_ = new QLineEdit(initial_.fixedText);
    unit_ = new QComboBox;
    unit_->addItems({ui(QStringLiteral("30℃")), ui(QStringLiteral("30度"))});
    // Clamps the stored unit to the two entries: 5 opens as entry 1 and -3 as entry 0.
    unit_->setCurrentIndex(qBound(0, initial_.unit, 1));
    color_ = new QComboBox;
    // The colours the screen shows: red alone on a mono screen.
    fillColourList(color_, stripui::windowColours(), set.colorMode);
    selectColour(color_, stripui::windowColours(), qBound(0, initial_.color, 2), set.colorMode);
    auto* ok = new QPushButton(ui(QStringLiteral("添加温度")));
    auto* cancel = new QPushButton(ui(QStringLiteral("取 消")));
    ok->setDefault(true);
    controls_ = {{IdFixedText, fixedText_}, {IdUnit, unit_}, {IdColor, color_}, {IdOk, ok}, {IdCancel, cancel}};

    auto* form = new QFormLayout;
    form->addRow(ui(QStringLiteral("固定文字")), fixedText_);
    form->addRow(ui(QStringLiteral("格式")), unit_);
    form->addRow(ui(QStringLiteral("颜色")), color_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CAddTempDlg::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CAddTempDlg::control(int id) const { return controls_.value(id, nullptr); }

TemperatureWindowSettings CAddTempDlg::settings() const
{
    // Starting from the copy keeps the fields that have no control here.
    TemperatureWindowSettings s = initial_;
    s.fixedText = fixedText_->text();
    s.unit = unit_->currentIndex();
    // A negative result from chosenColour() is stored as colour 0.
    s.color = std::max(0, chosenColour(color_));
    return s;
}

void CAddTempDlg::confirm()
{
    // On false the dialog stays open with the input kept.
    if (stripui::fixedTextFitsOrWarn(checkTemperatureFixedText(set_, settings()), this, fixedText_))
        accept();
}

} // namespace glint
