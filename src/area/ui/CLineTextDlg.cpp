/*
 * Edits a line of text with one font and one colour, and previews it on the area. User input
 * becomes a LineTextEdit that applyLineTextEdit checks and stores in part_; the widgets then
 * follow what was stored. Changes of text, font or colour run through changed(), which stops a
 * running preview, announces the part and renders its pages again. The updating_ flag separates
 * the panel's own writes to the widgets from the user's. Files replace the text through importFile
 * and importDone, with Word documents converted on a worker thread first.
 */
#include "area/ui/CLineTextDlg.h"
#include "area/AreaCardLimits.h"

#include "area/LineTextPages.h"
#include "area/LineTextPlayer.h"
#include "richtext/Render.h"
#include "richtext/TextImport.h"
#include "richtext/WordImport.h"
#include "core/Localize.h"
#include "widgets/FileDialogs.h"
#include "widgets/ColourList.h"
#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace glint {
namespace {

QString ui(const char* text) { return LocalizeUiText(QString::fromUtf8(text)); }

// The editor shows stored line breaks as paragraphs.
QString shownText(const QString& stored) { return QString(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

} // namespace

// The order matters: the player is connected before anything can start it, and build() creates the
// widgets that showPart() fills.
CLineTextDlg::CLineTextDlg(LineTextPart& part, const ScreenConfig& screen, QWidget* parent)
    : QWidget(parent), part_(part), screen_(screen)
{
    player_ = new LineTextPlayer(this);
    connect(player_, &LineTextPlayer::frame, this, [this](const QImage& strip) { Q_EMIT previewChanged(strip); });
    connect(player_, &LineTextPlayer::finished, this, &CLineTextDlg::previewFinished);
    build();
    showPart();
}

CLineTextDlg::~CLineTextDlg() = default;

void CLineTextDlg::build()
{
    auto* layout = new QVBoxLayout(this);

    auto* textLabel = new QLabel(ui("编辑内容："));
    layout->addWidget(textLabel);
    edit_ = new QTextEdit;
    // One font and one colour for the whole line: pasted text comes in plain.
    edit_->setAcceptRichText(false);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, QColor(255, 255, 0));
    edit_->setPalette(pal);
    edit_->setMinimumHeight(60);
    registerControl(controls_, IdText, edit_);
    layout->addWidget(edit_);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    auto* addFile = new QPushButton(ui("添加文件>>"));
    registerControl(controls_, IdAddFile, addFile);
    preview_ = new QPushButton(ui("预览"));
    registerControl(controls_, IdPreview, preview_);
    // No layout takes this button, so the panel is given as its parent to own it. It is registered
    // and can be found by its id although it is never shown.
    auto* toPicture = new QPushButton(ui("转换成图片"), this); // kept hidden, owned by the panel
    toPicture->hide();
    registerControl(controls_, IdToPicture, toPicture);

    face_ = new QComboBox;
    face_->addItems(lineTextFaces());
    registerControl(controls_, IdFace, face_);

    // The colours the screen shows: red alone on a mono screen.
    color_ = new QComboBox;
    fillColourList(color_, partColours(), screen_.colorMode);
    registerControl(controls_, IdColor, color_);

    speed_ = new QComboBox;
    // The index equals the speed, 0 to 29, which lets the handler store the index directly.
    for (int i = 0; i < 30; ++i)
        speed_->addItem(QString::number(i));
    registerControl(controls_, IdSpeed, speed_);

    effect_ = makeLocalizedList({QStringLiteral("左移"), QStringLiteral("翻页")});
    registerControl(controls_, IdEffect, effect_);
    dwell_ = new QSpinBox;
    dwell_->setRange(0, kMaxCardDwell);
    dwell_->setToolTip(dwellRangeText());
    registerControl(controls_, IdDwell, dwell_);

    auto* tools = new QToolBar;
    bold_ = tools->addAction(QStringLiteral("B"));
    italic_ = tools->addAction(QStringLiteral("I"));
    underline_ = tools->addAction(QStringLiteral("U"));
    const struct {
        QAction* action;
        int id;
        const char* tip;
    } flags[] = {{bold_, CmdBold, "粗体"}, {italic_, CmdItalic, "斜体"}, {underline_, CmdUnderline, "下划线"}};
    for (const auto& f : flags) {
        f.action->setCheckable(true);
        f.action->setObjectName(QStringLiteral("cmd%1").arg(f.id));
        f.action->setToolTip(ui(f.tip));
        QFont bf = f.action->font();
        bf.setBold(f.action == bold_);
        bf.setItalic(f.action == italic_);
        bf.setUnderline(f.action == underline_);
        f.action->setFont(bf);
    }

    FieldRows rows(grid);
    rows.add("字体", face_, addFile);
    rows.add("颜色", widgetRow({color_, tools}), preview_);
    rows.add("速度", speed_);
    // Effect and dwell are kept in the part but not offered: the line always scrolls.
    auto* effectLabel = new QLabel(ui("动作方式"));
    auto* dwellLabel = new QLabel(ui("停留时间"));
    auto* dwellUnit = new QLabel(ui("0.1秒"));
    rows.add(effectLabel, effect_);
    rows.add(dwellLabel, dwell_, dwellUnit);
    for (QWidget* w : std::initializer_list<QWidget*>{effectLabel, effect_, dwellLabel, dwell_, dwellUnit})
        w->hide();
    layout->addStretch(1);

    connect(edit_, &QTextEdit::textChanged, this, &CLineTextDlg::textEdited);
    connect(addFile, &QPushButton::clicked, this, &CLineTextDlg::chooseFile);
    connect(preview_, &QPushButton::clicked, this, &CLineTextDlg::togglePreview);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex, so the list
    // handlers need no updating_ check when showPart() fills them.
    connect(face_, &QComboBox::activated, this, [this](int) {
        LineTextEdit e;
        e.face = face_->currentText();
        if (applyLineTextEdit(part_, e).ok()) {
            applyFormatToText();
            changed();
        }
    });
    connect(color_, &QComboBox::activated, this, [this](int i) {
        LineTextEdit e;
        // The colour code is taken from the entry and not from the row, since the list holds only
        // what the screen shows and rows need not match codes.
        e.colorIndex = colourCode(color_, i);
        if (applyLineTextEdit(part_, e).ok()) {
            applyFormatToText();
            changed();
        }
    });
    connect(speed_, &QComboBox::activated, this, [this](int i) {
        LineTextEdit e;
        e.speed = i;
        if (applyLineTextEdit(part_, e).ok())
            Q_EMIT partChanged();
    });
    connect(effect_, &QComboBox::activated, this, [this](int i) {
        LineTextEdit e;
        e.effect = i;
        if (applyLineTextEdit(part_, e).ok())
            Q_EMIT partChanged();
    });
    connect(dwell_, &QSpinBox::valueChanged, this, [this](int v) {
        // Unlike activated, valueChanged also fires when showPart() sets the value, which would
        // otherwise be taken for an edit.
        if (updating_)
            return;
        LineTextEdit e;
        e.dwell = v;
        if (applyLineTextEdit(part_, e).ok())
            Q_EMIT partChanged();
    });
    for (QAction* a : {bold_, italic_, underline_})
        connect(a, &QAction::triggered, this, [this] {
            // Whichever button was clicked, the state of all three is sent, so the part always
            // matches what the buttons show.
            LineTextEdit e;
            e.bold = bold_->isChecked();
            e.italic = italic_->isChecked();
            e.underline = underline_->isChecked();
            if (applyLineTextEdit(part_, e).ok()) {
                applyFormatToText();
                changed();
            }
        });
}

QAction* CLineTextDlg::command(int id) const
{
    switch (id) {
    case CmdBold: return bold_;
    case CmdItalic: return italic_;
    case CmdUnderline: return underline_;
    default: return nullptr;
    }
}

// Both comparisons need the old screen_ and so come before the assignment. A new width ends a
// running preview, whose pages were rendered for the old one. A new colour mode refills the list,
// which loses its selection, so the part's colour is selected again and the text recoloured.
void CLineTextDlg::setScreen(const ScreenConfig& screen)
{
    if (screen.width != screen_.width && player_->isRunning())
        player_->stop();
    const bool colours = screen.colorMode != screen_.colorMode;
    screen_ = screen;
    if (colours) {
        fillColourList(color_, partColours(), screen_.colorMode);
        selectColour(color_, partColours(), part_.colorIndex, screen_.colorMode);
        applyFormatToText();
    }
    emitStrip();
}

void CLineTextDlg::refresh() { showPart(); }

// Brings the widgets in line with the part, under updating_ so that the text and dwell handlers do
// not write the values back.
void CLineTextDlg::showPart()
{
    updating_ = true;
    // A stored face that is not installed is still shown, and written back as it was.
    const QString face = richtext::shownFace(part_.fontFace);
    if (face_->findText(face) < 0)
        face_->addItem(face);
    face_->setCurrentIndex(face_->findText(face));
    // A colour the screen lacks shows as the one it lights (the record keeps its value).
    selectColour(color_, partColours(), part_.colorIndex, screen_.colorMode);
    // A speed without an entry, such as 30 or -1, leaves the list with no selection, and the part
    // keeps its value until the user chooses one.
    speed_->setCurrentIndex(part_.speed >= 0 && part_.speed < 30 ? part_.speed : -1);
    effect_->setCurrentIndex(part_.effect == 1 ? 1 : 0);
    dwell_->setValue(part_.dwell);
    bold_->setChecked(part_.bold != 0);
    italic_->setChecked(part_.italic != 0);
    underline_->setChecked(part_.underline != 0);
    // Text that already matches is left alone, because setPlainText would move the cursor to the
    // start and clear the undo history.
    if (shownText(part_.text) != edit_->toPlainText())
        edit_->setPlainText(shownText(part_.text));
    // Lowered before the next call because applyFormatToText() raises and lowers the same flag
    // itself. The flag does not nest, so a call inside a guarded stretch would end the guard
    // early.
    updating_ = false;
    applyFormatToText();
    emitStrip();
}

// Gives the whole document, the typing format and the default font the same look. Qt reports
// formatting as a text change, so without updating_ this would run textEdited() and, through it,
// the format again.
void CLineTextDlg::applyFormatToText()
{
    updating_ = true;
    QTextCharFormat f;
    QFont font = lineTextFont(part_);
    font.setStyleStrategy(QFont::PreferDefault);
    f.setFont(font);
    // Uses the colour the list shows, which may stand in for one the screen lacks. If the list has
    // no valid entry, the code is negative and the part's own colour is used.
    const int shown = currentColourCode(color_);
    f.setForeground(LineTextPart::colour(shown >= 0 ? shown : part_.colorIndex));
    QTextCursor all(edit_->document());
    all.select(QTextCursor::Document);
    all.setCharFormat(f);
    edit_->setCurrentCharFormat(f);
    edit_->document()->setDefaultFont(font);
    updating_ = false;
}

// Stores the whole text after each change by the user, then compares the editor with what was
// really kept. A refused edit ends here with the part unannounced.
void CLineTextDlg::textEdited()
{
    if (updating_)
        return;
    LineTextEdit e;
    e.text = edit_->toPlainText();
    const auto outcome = applyLineTextEdit(part_, e);
    if (!outcome.ok())
        return;
    if (outcome->textCut)
        showMessage(this, lineTextLimitMessage(), MessageKind::Information);
    // Compared in the editor's form, with stored line breaks turned into single newlines;
    // otherwise any text of two lines would seem altered.
    if (shownText(part_.text) != edit_->toPlainText()) {
        // Cut, or a character GBK cannot hold became "?": show what is kept.
        const int at = edit_->textCursor().position();
        // Replacing the text fires textChanged again, and without the flag this method would call
        // itself. The cursor position was read beforehand because setPlainText resets it.
        updating_ = true;
        edit_->setPlainText(shownText(part_.text));
        QTextCursor c = edit_->textCursor();
        // characterCount() includes the final paragraph mark, so the last valid position is one
        // less: ten characters give a count of 11 and position 10. After a cut the cursor goes to
        // the end; otherwise it returns to its old place, limited to the new length.
        c.setPosition(outcome->textCut ? int(edit_->document()->characterCount()) - 1 : std::min(at, edit_->document()->characterCount() - 1));
        edit_->setTextCursor(c);
        updating_ = false;
        applyFormatToText();
    }
    changed();
}

// Common end of edits that alter the rendered line. Speed, effect and dwell do not come through
// here.
void CLineTextDlg::changed()
{
    // The preview plays the pages of the text it started with; a new text ends it.
    if (player_->isRunning())
        player_->stop();
    Q_EMIT partChanged();
    emitStrip();
}

QImage CLineTextDlg::stripPreview() const { return lineTextStripPreview(part_, screen_.width); }

// Sends the still strip through previewChanged, the signal that also carries the player's frames,
// so a receiver treats both alike.
void CLineTextDlg::emitStrip()
{
    // The pages follow the text, so whoever sends the part finds them current.
    renderLinePages(part_, screen_.width);
    Q_EMIT previewChanged(stripPreview());
}

void CLineTextDlg::chooseFile()
{
    const QString path = askOpenFileName(
        this, QString(),
        ui("RTF文件(*.rtf);;文本文件(*.txt);;WORD文件(*.doc);;所有文件(*.*)"));
    if (!path.isEmpty())
        importFile(path);
    // Runs after a cancelled dialog too, so the format and the focus are back in the editor
    // whichever way the choice ended.
    applyFormatToText();
    edit_->setFocus();
}

// For RTF and plain text the return value is the outcome. For a Word document true means only that
// the conversion started, and importFinished tells how it ended. A call during a conversion
// returns false and changes nothing.
bool CLineTextDlg::importFile(const QString& path)
{
    if (importing_)
        return false;
    const Result<richtext::TextFileKind> kind = richtext::classifyTextFile(path);
    if (!kind) {
        importDone(kind.status());
        return false;
    }
    if (*kind != richtext::TextFileKind::Word) {
        const auto outcome = importLineTextFile(part_, path);
        importDone(outcome);
        return outcome.ok();
    }
    // The converter takes seconds: it runs on a worker, the RTF is read back here.
    importing_ = true;
    controls_.value(IdAddFile)->setEnabled(false);
    // The watcher belongs to the panel, so if the panel is destroyed the callback goes with it.
    // The worker captures only the path and no member, so it can finish without the panel.
    auto* watcher = new QFutureWatcher<Result<QByteArray>>(this);
    connect(watcher, &QFutureWatcher<Result<QByteArray>>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // Cleared before the result is looked at, so each way out of the callback leaves the panel
        // ready for another import.
        importing_ = false;
        controls_.value(IdAddFile)->setEnabled(true);
        const Result<QByteArray> rtf = watcher->result();
        if (!rtf) {
            importDone(rtf.status());
            return;
        }
        // The RTF is loaded into a temporary document first, so a failed load leaves the part and
        // the editor as they were.
        QTextDocument doc;
        const Status loaded = richtext::loadConvertedRtf(*rtf, path, doc);
        if (!loaded) {
            importDone(loaded);
            return;
        }
        importDone(setLineTextFromDocument(part_, doc));
        applyFormatToText();
        edit_->setFocus();
    });
    // Set only after finished is connected, so that a conversion that ends at once is not missed.
    watcher->setFuture(QtConcurrent::run([path] { return richtext::convertWordToRtf(path); }));
    return true;
}

// Common end of the imports, taking either a failure status or the edit outcome. On failure the
// editor is left alone; on success it shows the text as stored, which may have been cut.
// importFinished comes last, when the editor and strip are up to date.
void CLineTextDlg::importDone(const Result<LineTextEditOutcome>& outcome)
{
    if (!outcome.ok()) {
        showMessage(this, LocalizeUiText(outcome.error()), MessageKind::Warning);
        Q_EMIT importFinished(false);
        return;
    }
    if (outcome->textCut)
        showMessage(this, lineTextLimitMessage(), MessageKind::Information);
    updating_ = true;
    edit_->setPlainText(shownText(part_.text));
    updating_ = false;
    applyFormatToText();
    changed();
    Q_EMIT importFinished(true);
}

// One button starts and stops. When the player reports that it has finished, previewFinished()
// puts the button's first label back.
void CLineTextDlg::togglePreview()
{
    if (player_->isRunning()) {
        player_->stop();
        return;
    }
    preview_->setText(ui("停止"));
    // The player gets the part's pages, so they are rendered for the present text and width just
    // before the start.
    renderLinePages(part_, screen_.width);
    player_->start(part_.pages, screen_.width, part_.effect, part_.speed, part_.dwell);
}

bool CLineTextDlg::isPreviewing() const { return player_->isRunning(); }

void CLineTextDlg::previewFinished() { preview_->setText(ui("预览")); }

void CLineTextDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown in the content area: the strip is this panel's again.
    emitStrip();
}

// Stops the player so that a hidden panel does not go on sending frames to a preview that another
// panel may be using.
void CLineTextDlg::hideEvent(QHideEvent* event)
{
    if (player_->isRunning())
        player_->stop();
    QWidget::hideEvent(event);
}

} // namespace glint
