/*
 * Builds small widgets in code and keeps device work out of them: they show state and hand the
 * user's request to their owner. The send panel does this through signals, the brightness dialog
 * through a function given to its constructor. A brightness send runs from the slider through
 * onSend() to that function, and both the blocking and the job variant finish in showOutcome().
 * Child widgets are owned by their Qt parents, and those that need to be found carry a control
 * number as object name.
 */
#include "app/CSmallDialogs.h"

#include "app/Icons.h"
#include "core/Localize.h"
#include "imaging/ui/CPictureWnd.h"
#include "link/Commands.h"

#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace glint {

// ---- status strip -------------------------------------------------------------------

CStatusStripDlg::CStatusStripDlg(QWidget* parent) : QWidget(parent)
{
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("1021"));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, textColour());
    label_->setPalette(pal);
    // The strip's own paintEvent() draws the grey and the black indicator behind this label, so
    // the label must not fill its background over them.
    label_->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(label_);
    setMinimumHeight(28);
}

void CStatusStripDlg::setText(const QString& text) { label_->setText(text); }
QString CStatusStripDlg::text() const { return label_->text(); }

void CStatusStripDlg::setIndicatorCharacters(int c)
{
    c = std::clamp(c, 0, 32);
    const int top = 4;
    // Centres the indicator on a line of 32 characters of 16 pixels, with a 2 pixel left margin.
    // For c = 8, x is 24 * 16 / 2 + 2 = 194 and the width 129; for c = 32, x is 2 and the width
    // 513. With c = 0 the width is still 1, so a thin line remains at x = 258.
    indicator_ = QRect((32 - c) * 16 / 2 + 2, top, c * 16 + 1, std::max(4, height() - 2 * top));
    update();
}

void CStatusStripDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background());
    // The rectangle is null until setIndicatorCharacters() is first called, and until then only
    // the grey is painted.
    if (!indicator_.isEmpty())
        p.fillRect(indicator_, Qt::black);
}

// ---- About --------------------------------------------------------------------------

QString CAboutDlg::versionLine()
{
    // GLINT_VERSION must expand to a string literal, because QStringLiteral builds its data at
    // compile time.
    return QStringLiteral("Glintboard ") + LocalizeUiText(QStringLiteral("版本 ")) + QStringLiteral(GLINT_VERSION);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LocalizeUiText(QStringLiteral("关于 Glintboard")));
    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(32, 32));
    auto* text = new QLabel(versionLine(), this);
    auto* ok = new QPushButton(LocalizeUiText(QStringLiteral("确定")), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
}

// ---- brightness -----------------------------------------------------------------------

CBrightnessDlg::CBrightnessDlg(Sender sender, QWidget* parent) : QDialog(parent), sender_(std::move(sender)) { build(); }

// Leaves sender_ empty; onSend() tells the two variants apart by testing jobSender_ first.
CBrightnessDlg::CBrightnessDlg(JobSender sender, QWidget* parent) : QDialog(parent), jobSender_(std::move(sender)) { build(); }

void CBrightnessDlg::build()
{
    setWindowTitle(LocalizeUiText(QStringLiteral("亮度调节")));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("1096"));
    // The slider counts from 0, one below the card's levels: its position is what the label
    // shows, position + 1 what the card receives.
    slider_->setRange(ControllerCommands::kMinBrightness - 1, ControllerCommands::kMaxBrightness - 1);
    slider_->setValue(slider_->maximum());
    slider_->setTickPosition(QSlider::TicksBelow);
    level_ = new QLabel(QString::number(slider_->value()) + LocalizeUiText(QStringLiteral("级")), this);
    level_->setObjectName(QStringLiteral("1098"));
    status_ = new QLabel(LocalizeUiText(QStringLiteral("状态:")), this);
    status_->setObjectName(QStringLiteral("1099"));
    send_ = new QPushButton(LocalizeUiText(QStringLiteral("发送")), this);
    auto* back = new QPushButton(LocalizeUiText(QStringLiteral("返回")), this);
    connect(send_, &QPushButton::clicked, this, &CBrightnessDlg::onSend);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(slider_, &QSlider::sliderReleased, this, &CBrightnessDlg::showLevel);
    // Keys, the wheel and page clicks move the slider without a release: the label follows
    // them too, so it never shows a level the slider has left.
    connect(slider_, &QSlider::valueChanged, this, [this] {
        // During a drag the label keeps its old text, and sliderReleased writes the final
        // position.
        if (!slider_->isSliderDown())
            showLevel();
    });

    auto* row = new QHBoxLayout;
    row->addWidget(slider_, 1);
    row->addWidget(level_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(send_);
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    resize(320, 110);
}

void CBrightnessDlg::showLevel()
{
    level_->setText(QString::number(slider_->value()) + LocalizeUiText(QStringLiteral("级")));
}

void CBrightnessDlg::onSend()
{
    // Counting from the slider's minimum maps its lowest position to the lowest level: with
    // positions 0..15 and levels 1..16, position 15 sends 15 - 0 + 1 = 16.
    const int level = slider_->value() - slider_->minimum() + ControllerCommands::kMinBrightness;
    // Blocks further clicks until showOutcome() enables the button again, so a job sender has to
    // call done on failure too.
    send_->setEnabled(false);
    if (jobSender_) {
        // The dialog may be destroyed before the card answers; the guarded pointer is then null
        // and the late answer is dropped.
        QPointer<CBrightnessDlg> self(this);
        jobSender_(level, [self](bool ok) {
            if (self)
                self->showOutcome(ok);
        });
        return;
    }
    // An empty sender counts as a failed send, since calling an empty std::function would throw.
    showOutcome(sender_ && sender_(level));
}

void CBrightnessDlg::showOutcome(bool ok)
{
    send_->setEnabled(true);
    // Both texts are shown as stored.
    status_->setText(ok ? QStringLiteral("状态: 调节亮度成功!") : QStringLiteral("状态: 通讯失败，请检查串口连线!"));
}

// ---- send panel -------------------------------------------------------------------------

CSendPanelDlg::CSendPanelDlg(QWidget* parent) : QWidget(parent)
{
    send_ = new QPushButton(LocalizeUiText(QStringLiteral("发  送")), this);
    send_->setObjectName(QStringLiteral("1140"));
    clock_ = new QPushButton(LocalizeUiText(QStringLiteral("校准时间")), this);
    clock_->setObjectName(QStringLiteral("1148"));
    picture_ = new CPictureWnd(this);
    picture_->setObjectName(QStringLiteral("1116"));
    connect(send_, &QPushButton::clicked, this, &CSendPanelDlg::sendRequested);
    connect(clock_, &QPushButton::clicked, this, &CSendPanelDlg::clockRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(send_);
    buttons->addSpacing(24);
    buttons->addWidget(clock_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->addStretch();

    // The picture is optional: if it fails to load, its widget is hidden and the buttons still
    // work.
    if (picture_->loadFile(QStringLiteral(":/glintboard/send_panel.gif")).ok) {
        picture_->setFixedSize(picture_->pictureSize());
        picture_->draw();
    } else {
        picture_->hide();
    }
}

CSendPanelDlg::~CSendPanelDlg() = default;

// A disabled button emits no click, so the matching request signal stays silent as well.
void CSendPanelDlg::setButtonsEnabled(bool send, bool clock)
{
    send_->setEnabled(send);
    clock_->setEnabled(clock);
}

} // namespace glint
