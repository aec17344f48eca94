/*
 * Shows the pages of a referenced page set as table rows and turns button, combo and typing events
 * into changes of that set. Timing edits write the set first and then one column of the selected
 * rows, which keeps the selection. Edits that add, remove or regenerate pages go through
 * refresh(), which clears the selection, and then showSelectedPage(), which updates the preview.
 * Listeners learn of a change through pageSetChanged(), emitted after the rows are up to date. The
 * set must outlive the pane.
 */
#include "strip/ui/CStripPageDlg.h"

#include "core/TextCodec.h"
#include "screens/ScreenConfig.h"
#include "strip/PagePreview.h"
#include "strip/PicturePages.h"
#include "strip/StripPageSet.h"
#include "strip/TimePages.h"
#include "strip/ui/CAddTempDlg.h"
#include "strip/ui/CAddTimeDlg.h"
#include "strip/ui/CStripTextDlg.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageSink.h"
#include "strip/ui/StripUiCommon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace glint {

using stripui::ui;

namespace {

// Content is read as 16-bit words, two bytes each.
constexpr int kMaxContentWords = kStripContentBytes / 2;

// Limits the stored count to what the content can hold, so a loop over it stays inside the page; a
// negative count gives 0.
int usedWords(const StripPage& page) { return std::clamp<int>(page.count, 0, kMaxContentWords); }

// The low bytes of the first count content words, read as GBK.
QString lowBytesText(const StripPage& page)
{
    // Each word gives one byte, so a two-byte GBK character spans two words: low bytes 0xB0 and
    // 0xA1 in a row decode to one character.
    QByteArray bytes;
    const int n = usedWords(page);
    bytes.reserve(n);
    for (int i = 0; i < n; ++i)
        bytes.append(char(page.word(i) & 0xFF));
    return fromGbk(bytes);
}

} // namespace

CStripPageDlg::CStripPageDlg(StripPageSet& set, QWidget* parent) : QWidget(parent), set_(set)
{
    // Starting with the set's own size makes the setScreen() call at the end see a preview that
    // follows the screen.
    previewSize_ = QSize(set_.width, set_.height);

    list_ = new QTableWidget(0, ColumnCount);
    list_->setHorizontalHeaderLabels({ui(QStringLiteral("页码")), ui(QStringLiteral("显示内容")),
                                      ui(QStringLiteral("动作方式")), ui(QStringLiteral("停留时间")),
                                      ui(QStringLiteral("速度"))});
    const int widths[ColumnCount] = {40, 120, 80, 60, 40};
    for (int c = 0; c < ColumnCount; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are read-only; values change through the controls beside the list, which write the set
    // as well.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* hint1 = new QLabel(ui(QStringLiteral("提示：按住\"Shift\"键，点击起始页和最后页面，可选中多个页面")));
    auto* hint2 = new QLabel(ui(QStringLiteral("按住\"Ctrl\"键，依次点击需要编辑页面，可选中多个页面")));

    addText_ = new QPushButton(ui(QStringLiteral("添加文字")));
    time_ = new QPushButton(ui(QStringLiteral("时间/计时")));
    temperature_ = new QPushButton(ui(QStringLiteral("添加温度")));
    picture_ = new QPushButton(ui(QStringLiteral("增加图片")));
    delete_ = new QPushButton(ui(QStringLiteral("删除页")));
    selectAll_ = new QPushButton(ui(QStringLiteral("全选")));
    for (QPushButton* b : {addText_, time_, temperature_, picture_, delete_, selectAll_})
        b->setAutoDefault(false);

    dwell_ = new QLineEdit(QStringLiteral("0"));
    dwell_->setValidator(new QIntValidator(0, 0xFFFF, dwell_));
    effect_ = new QComboBox;
    for (int i = 0; i < stripui::kEffectChoices; ++i)
        effect_->addItem(stripui::effectName(i));
    effect_->setCurrentIndex(0);
    speed_ = new QComboBox;
    speed_->addItems(stripui::speedNames());
    speed_->setCurrentIndex(0);

    controls_ = {{IdPageList, list_},   {IdAddText, addText_}, {IdTime, time_},         {IdTemperature, temperature_},
                 {IdPicture, picture_}, {IdDelete, delete_},   {IdSelectAll, selectAll_}, {IdDwell, dwell_},
                 {IdEffect, effect_},   {IdSpeed, speed_}};

    auto* attributes = new QGridLayout;
    attributes->addWidget(new QLabel(ui(QStringLiteral("动作方式"))), 0, 0);
    attributes->addWidget(effect_, 0, 1, 1, 2);
    attributes->addWidget(new QLabel(ui(QStringLiteral("停留时间"))), 1, 0);
    attributes->addWidget(dwell_, 1, 1);
    attributes->addWidget(new QLabel(ui(QStringLiteral("0.1秒"))), 1, 2);
    attributes->addWidget(new QLabel(ui(QStringLiteral("速度"))), 2, 0);
    attributes->addWidget(speed_, 2, 1, 1, 2);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {addText_, time_, temperature_, picture_, delete_, selectAll_})
        side->addWidget(b);
    side->addSpacing(8);
    side->addLayout(attributes);
    side->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addWidget(hint1);
    left->addWidget(hint2);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    setStyleSheet(stripui::pageEditorStyleSheet());

    connect(list_, &QTableWidget::itemSelectionChanged, this, &CStripPageDlg::showSelectedPage);
    // activated fires for a choice by the user, not for setCurrentIndex(). showSelectedPage() can
    // therefore load the combos without writing one page's values to the whole selection.
    connect(effect_, &QComboBox::activated, this, &CStripPageDlg::setEffectOfSelection);
    connect(speed_, &QComboBox::activated, this, &CStripPageDlg::setSpeedOfSelection);
    // Only what the user types counts: showing a page writes its dwell here too, and that
    // must not spread the first page's dwell over the whole selection.
    connect(dwell_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // An emptied field fails to convert, so the pages keep their dwell while the user is
        // retyping it.
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value >= 0)
            setDwellOfSelection(value);
    });
    connect(selectAll_, &QPushButton::clicked, this, &CStripPageDlg::selectAll);
    connect(delete_, &QPushButton::clicked, this, &CStripPageDlg::deleteSelectedPage);
    connect(addText_, &QPushButton::clicked, this, &CStripPageDlg::editText);
    connect(time_, &QPushButton::clicked, this, &CStripPageDlg::editTimeWindow);
    connect(temperature_, &QPushButton::clicked, this, &CStripPageDlg::editTemperatureWindow);
    connect(picture_, &QPushButton::clicked, this, &CStripPageDlg::addPicture);

    // Runs last because it enables temperature_ and fills list_, which must both exist by then.
    setScreen(set_.model, set_.width, set_.height, set_.colorMode);
}

QWidget* CStripPageDlg::control(int id) const { return controls_.value(id, nullptr); }

void CStripPageDlg::setScreen(int model, int width, int height, int colorMode)
{
    // Compared before set_.setScreen() overwrites the old size. With a 64x16 set and a 64x16
    // preview, a change to 128x32 takes the preview along; a preview given as 300x80 stays as it
    // is.
    const bool followPreview = previewSize_ == QSize(set_.width, set_.height);
    set_.setScreen(model, width, height, colorMode);
    if (followPreview)
        previewSize_ = QSize(width, height);
    temperature_->setEnabled(set_.isKv1300());
    refresh();
}

void CStripPageDlg::setScreen(const ScreenConfig& screen)
{
    setScreen(screen.model, screen.width, screen.height, screen.colorMode);
}

void CStripPageDlg::setPreviewSize(QSize size) { previewSize_ = size; }

// On a KV1300 set, time, temperature and font text pages get a fixed label instead of their
// content; index 2 of the last kind shows page number 3. An index out of range gives an empty
// string.
QString CStripPageDlg::pageContentText(const StripPageSet& set, int index)
{
    if (index < 0 || index >= int(set.pages().size()))
        return {};
    const StripPage& page = set.pages()[size_t(index)];
    if (set.isKv1300()) {
        switch (page.pageKind()) {
        case StripPageKind::TimePage:
            return ui(QStringLiteral("时间页"));
        case StripPageKind::TemperaturePage:
            return ui(QStringLiteral("温度页"));
        case StripPageKind::FontTextPage:
            return ui(QStringLiteral("第%1页(字库)").arg(index + 1));
        default:
            return lowBytesText(page);
        }
    }
    // Without KV1300 only time pages are special: their content is decoded into readable text, and
    // other kinds are shown from their low bytes.
    if (page.pageKind() == StripPageKind::TimePage)
        return decodeTimeLine(page);
    return lowBytesText(page);
}

void CStripPageDlg::setRowText(int row, int column, const QString& text)
{
    // The item is created on first use and then reused. The table owns it from setItem() on, so it
    // is not deleted here.
    QTableWidgetItem* item = list_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        list_->setItem(row, column, item);
    }
    item->setText(text);
}

void CStripPageDlg::refresh()
{
    // Clearing the selection and changing the row count would otherwise emit itemSelectionChanged
    // and run showSelectedPage() in the middle of the rebuild. In return, a caller that wants the
    // preview updated must call showSelectedPage() itself.
    const QSignalBlocker block(list_);
    list_->clearSelection();
    list_->setRowCount(int(set_.pages().size()));
    for (int row = 0; row < int(set_.pages().size()); ++row) {
        const StripPage& page = set_.pages()[size_t(row)];
        setRowText(row, ColNumber, QString::number(row + 1));
        setRowText(row, ColContent, pageContentText(set_, row));
        setRowText(row, ColEffect, stripui::effectName(page.effect));
        setRowText(row, ColDwell, QString::number(page.dwell));
        setRowText(row, ColSpeed, QString::number(page.speed));
    }
}

QList<int> CStripPageDlg::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model need not return rows in table order. After Ctrl-clicking row 5 and then
    // row 2, sorting gives 2, 5, so first() means the topmost selected page.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QImage CStripPageDlg::blackPreview() const
{
    // A size with a negative side is invalid and falls back to a single black pixel, so there is
    // still an image to pass on.
    QImage image(previewSize_.isValid() ? previewSize_ : QSize(1, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

void CStripPageDlg::showSelectedPage()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        Q_EMIT statusPictureCleared();
        return;
    }
    const int index = rows.first();
    QImage area = blackPreview();
    // The glint:: prefix picks the free function; the plain name would find this member. If
    // nothing was drawn, the controls keep their values and the area is still sent out.
    if (glint::showSelectedPage(set_, index, area) == PreviewOutcome::Drawn) {
        const StripPage& page = set_.pages()[size_t(index)];
        dwell_->setText(QString::number(page.dwell));
        // A value the combo has no entry for selects -1, which leaves it blank instead of showing
        // a wrong choice. The page itself is not changed.
        speed_->setCurrentIndex(page.speed < stripui::kSpeedCount ? page.speed : -1);
        effect_->setCurrentIndex(page.effect < stripui::kEffectChoices ? page.effect : -1);
    }
    Q_EMIT previewChanged(area);
}

void CStripPageDlg::selectAll()
{
    list_->selectAll();
    list_->setFocus();
}

// Shared path of the three attribute setters. If nothing is selected or the set refuses the
// timing, the rows stay as they were and no signal is sent, so the list does not show a value the
// set lacks.
void CStripPageDlg::setOnSelection(const PageTiming& timing, int column, const QString& text)
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || !set_.setPageTiming(std::vector<int>(rows.begin(), rows.end()), timing))
        return;
    // Only the changed column is rewritten. A full refresh() would clear the selection and stop
    // the user from setting a second attribute on the same pages.
    for (int row : rows)
        setRowText(row, column, text);
    Q_EMIT pageSetChanged();
}

void CStripPageDlg::setEffectOfSelection(int effect)
{
    // The bound is kEffectCount, while the combo is filled up to kEffectChoices, so direct callers
    // are checked against a separate limit.
    if (effect < 0 || effect >= stripui::kEffectCount)
        return;
    // The fields are effect, speed and dwell in that order; the empty ones are the attributes this
    // call does not set.
    setOnSelection(PageTiming{effect, {}, {}}, ColEffect, stripui::effectName(effect));
}

void CStripPageDlg::setSpeedOfSelection(int speed)
{
    if (speed < 0 || speed >= stripui::kSpeedCount)
        return;
    setOnSelection(PageTiming{{}, speed, {}}, ColSpeed, QString::number(speed));
}

void CStripPageDlg::setDwellOfSelection(int dwell)
{
    // The range is checked again because QIntValidator lets a typed 70000 stand as an intermediate
    // value: it has no more digits than 65535.
    if (dwell < 0 || dwell > 0xFFFF)
        return;
    setOnSelection(PageTiming{{}, {}, dwell}, ColDwell, QString::number(dwell));
}

void CStripPageDlg::deleteSelectedPage()
{
    const QList<int> rows = selectedRows();
    // Removes one page per call, the topmost of the selection: with rows 2, 3 and 4 selected, row
    // 2 goes. The refresh then clears the selection, so the rest must be selected again.
    if (rows.isEmpty() || !set_.deletePage(rows.first()))
        return;
    refresh();
    showSelectedPage();
    Q_EMIT pageSetChanged();
}

void CStripPageDlg::regenerateAndShow()
{
    // Must come before refresh(), which builds the rows from the pages in the set.
    set_.regeneratePages();
    refresh();
    showSelectedPage();
}

void CStripPageDlg::editText()
{
    CStripTextDlg dialog(set_, set_.documentPath(), this);
    // The dialog's return code is not used; changedSet() decides whether the change is announced.
    dialog.exec();
    applyTextEditorResult(dialog.changedSet());
}

void CStripPageDlg::applyTextEditorResult(bool changed)
{
    // Pages and rows are rebuilt even when nothing changed; only the signal depends on the flag.
    regenerateAndShow();
    if (changed)
        Q_EMIT pageSetChanged();
}

// Common end of both window edits. The list is rebuilt before the outcome is looked at, so it
// matches the set on refusal as well, and pageSetChanged() is left for success.
bool CStripPageDlg::showWindowApplied(const Status& applied)
{
    refresh();
    showSelectedPage();
    if (!applied) {
        showMessage(this, applied.message, MessageKind::Warning);
        return false;
    }
    Q_EMIT pageSetChanged();
    return true;
}

void CStripPageDlg::editTimeWindow()
{
    CAddTimeDlg dialog(set_, this);
    // The dialog object outlives exec(), so its controls can still be read here. Cancelling leaves
    // the set alone.
    if (dialog.exec() == QDialog::Accepted)
        applyTimeWindow(dialog.settings());
}

bool CStripPageDlg::applyTimeWindow(const TimeWindowSettings& settings)
{
    // Without glint:: the name would resolve to this member instead of the function that changes
    // the set.
    return showWindowApplied(glint::applyTimeWindow(set_, settings));
}

void CStripPageDlg::editTemperatureWindow()
{
    // The button is already disabled in this case, but the method is public and can be called
    // without it.
    if (!set_.isKv1300())
        return;
    CAddTempDlg dialog(set_, this);
    if (dialog.exec() == QDialog::Accepted)
        applyTemperatureWindow(dialog.settings());
}

bool CStripPageDlg::applyTemperatureWindow(const TemperatureWindowSettings& settings)
{
    return showWindowApplied(glint::applyTemperatureWindow(set_, settings));
}

void CStripPageDlg::addPicture()
{
    const QString path = askOpenFileName(
        this, ui(QStringLiteral("增加图片")),
        ui(QStringLiteral("位图文件(*.bmp *.jpg *.gif)")));
    // An empty path means the user cancelled the file dialog.
    if (!path.isEmpty())
        addPictureFile(path);
}

bool CStripPageDlg::addPictureFile(const QString& path)
{
    // A file that cannot be read as a picture adds nothing and says nothing; one too large
    // for the card's program says why.
    PictureRefusal why = PictureRefusal::None;
    const Result<int> added = glint::addPictureFile(set_, path, &why);
    if (!added) {
        if (why == PictureRefusal::TooLarge)
            showMessage(this, added.error(), MessageKind::Warning);
        return false;
    }
    // A call that succeeds but adds no pages counts as no change: no refresh, so the selection
    // stays, and no signal.
    if (added.value() == 0)
        return false;
    refresh();
    showSelectedPage();
    Q_EMIT pageSetChanged();
    return true;
}

void CStripPageDlg::keyPressEvent(QKeyEvent* event)
{
    // The pane sits inside the main window: Enter and Esc must not close anything.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // An accepted key event is not passed on to the parent widget, which is what keeps these
        // keys from reaching the window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CStripPageDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sends the picture again whenever the pane is shown, or statusPictureCleared() if no row is
    // selected, so listeners follow the pane now in view.
    showSelectedPage();
}

} // namespace glint
