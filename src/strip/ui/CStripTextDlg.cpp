/*
 * Edits the rich text of a strip page set and turns it into the set's text pages. The constructor
 * builds the widgets, loads the document file and puts the stored settings into the controls
 * before it connects their signals. Converting runs buildTextPages inline for a short text, or on
 * a worker that reads copies for a longer one; both ways end in finishConversion, which changes
 * the set and closes. A non-null watcher_ means a worker conversion is under way; cancelling then
 * just raises the shared flag workCancel_, which the worker polls.
 */
#include "strip/ui/CStripTextDlg.h"

#include "core/Localize.h"
#include "richtext/Render.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "widgets/MessageSink.h"
#include "strip/ui/StripUiCommon.h"
#include "strip/ui/StripTextLook.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QtConcurrent/QtConcurrentRun>
#include <QPushButton>
#include <QRadioButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace glint {

using stripui::ui;

namespace {

// kDefaultPoints has to be in this list: the constructor looks it up with findData, which gives -1
// and leaves the box blank for a size that is not here.
const int kSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 56, 64, 80, 96, 128};
constexpr int kDefaultPoints = 12;
constexpr int kSpacingChoices = 65; // "缺省", "0" … "63"

// Where the system names no default face the list's entry for it stands in, so the text
// is typed in the face its pages are drawn with.
QString defaultFace() { return richtext::defaultFaceLabel(); }

} // namespace
// The set is held by reference and must outlive the dialog. Widgets are created without a parent;
// the layouts installed on the dialog make them its children, so it deletes them.
CStripTextDlg::CStripTextDlg(StripPageSet& set, const QString& documentPath, QWidget* parent)
    : QDialog(parent), set_(set), documentPath_(documentPath)
{
    setWindowTitle(ui(QStringLiteral("文本编辑")));

    edit_ = new QTextEdit;
    edit_->setAcceptRichText(true);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, stripTextColor(stripDefaultColour(set_.colorMode)));
    edit_->setPalette(palette);
    // Lines wrap where the conversion cuts them: at the screen width in dots.
    edit_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    highlighter_ = new LedTextHighlighter(edit_->document());
    highlighter_->setColorMode(set_.colorMode);
    // No document margin: it would be taken off the W dots of every line.
    edit_->document()->setDocumentMargin(0);
    // The wrap width is the true screen width, at least 1, while the widget's own minimum is
    // clamped: a 128-dot screen gives 200 + 40 = 240 pixels, a 2000-dot one 1000 + 40 = 1040, and
    // the rest is reached by scrolling.
    edit_->setLineWrapColumnOrWidth(qMax(1, set_.width));
    edit_->setMinimumWidth(qMin(qMax(set_.width, 200), 1000) + 40);
    edit_->setMinimumHeight(160);

    // Only the colours the screen shows: a mono screen has no green or yellow to offer.
    color_ = new QComboBox;
    fillColourList(color_, stripTextColours(), set_.colorMode);
    // A row's index is not its colour code once colours are left out of the list, so colourCode
    // translates it.
    for (int i = 0; i < color_->count(); ++i)
        color_->setItemIcon(i, swatch(stripTextColor(colourCode(color_, i))));

    face_ = new QComboBox;
    face_->addItems(richtext::faceChoices());

    size_ = new QComboBox;
    for (int points : kSizes)
        size_->addItem(QString::number(points), points);

    lineSpacing_ = new QComboBox;
    lineSpacing_->addItem(ui(QStringLiteral("缺省")));
    // Index 0 is the default entry, so spacing n sits at index n + 1: "5" is index 6 and "63" is
    // index 64. The settings store this index, not the number shown.
    for (int i = 0; i < kSpacingChoices - 1; ++i)
        lineSpacing_->addItem(QString::number(i));

    fontMode_ = new QRadioButton(ui(QStringLiteral("字库方式")));
    graphicsMode_ = new QRadioButton(ui(QStringLiteral("图形方式")));
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(fontMode_);
    modeGroup->addButton(graphicsMode_);
    singleLine_ = new QCheckBox(ui(QStringLiteral("处理为单行(连续左移)")));
    effectKind_ = new QComboBox;
    effectKind_->addItems({ui(QStringLiteral("套色")), ui(QStringLiteral("阴影"))});
    effectColor_ = new QComboBox;
    fillColourList(effectColor_, stripEffectColours(), set_.colorMode);
    status_ = new QLabel(ui(QStringLiteral("状态：编辑")));
    add_ = new QPushButton(ui(QStringLiteral("添 加")));
    cancel_ = new QPushButton(ui(QStringLiteral("取 消")));
    // Without this, Enter pressed in one of the lists could click a button and start a conversion
    // or close the dialog.
    add_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    progress_ = new QProgressBar;
    // Per mille, the unit the worker reports in.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->hide();

    // Lookup by id for control(); setConverting also walks this table to disable and enable the
    // controls, so a new control belongs here too.
    controls_ = {{IdText, edit_},
                 {IdColor, color_},
                 {IdFace, face_},
                 {IdSize, size_},
                 {IdLineSpacing, lineSpacing_},
                 {IdFontMode, fontMode_},
                 {IdGraphicsMode, graphicsMode_},
                 {IdSingleLine, singleLine_},
                 {IdEffectKind, effectKind_},
                 {IdEffectColor, effectColor_},
                 {IdStatus, status_},
                 {IdAdd, add_},
                 {IdCancel, cancel_}};

    auto* layout = new QVBoxLayout(this);
    buildToolBars(layout);

    auto* formats = new QHBoxLayout;
    formats->addWidget(new QLabel(ui(QStringLiteral("颜色"))));
    formats->addWidget(color_);
    formats->addWidget(new QLabel(ui(QStringLiteral("字体"))));
    formats->addWidget(face_, 1);
    formats->addWidget(new QLabel(ui(QStringLiteral("字号"))));
    formats->addWidget(size_);
    formats->addWidget(new QLabel(ui(QStringLiteral("行间距"))));
    formats->addWidget(lineSpacing_);
    layout->addLayout(formats);
    layout->addWidget(edit_, 1);

    auto* options = new QGridLayout;
    options->addWidget(fontMode_, 0, 0);
    options->addWidget(graphicsMode_, 0, 1);
    options->addWidget(singleLine_, 0, 2, 1, 2);
    options->addWidget(new QLabel(ui(QStringLiteral("特殊效果:"))), 1, 0);
    options->addWidget(effectKind_, 1, 1);
    options->addWidget(effectColor_, 1, 2);
    layout->addLayout(options);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(progress_, 1);
    bottom->addWidget(add_);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom);

    // Opening: lists first, then the document, then the insertion format and the settings.
    const int typed = stripDefaultColour(set_.colorMode);
    selectColour(color_, stripTextColours(), typed, set_.colorMode);
    // setCurrentIndex does not emit activated, so filling in the lists does not run applySize or
    // applyFace on the text.
    size_->setCurrentIndex(size_->findData(kDefaultPoints));
    face_->setCurrentIndex(face_->findText(defaultFace()));
    // Set before the load, so that text without a font of its own is laid out in the default face
    // and size.
    edit_->document()->setDefaultFont(QFont(defaultFace(), kDefaultPoints));
    loadDocument();
    QTextCharFormat insertion;
    insertion.setFontWeight(QFont::Normal);
    insertion.setFontFamilies({defaultFace()});
    insertion.setFontPointSize(kDefaultPoints);
    insertion.setForeground(stripTextColor(typed));
    // Done after the load so that new typing starts in this format whatever the loaded text left
    // at the cursor.
    edit_->setCurrentCharFormat(insertion);
    applyStoredSettings();

    // clicked, unlike toggled, is not emitted by setChecked, so the mode functions can set their
    // own button without calling themselves again.
    connect(fontMode_, &QRadioButton::clicked, this, &CStripTextDlg::chooseFontMode);
    connect(graphicsMode_, &QRadioButton::clicked, this, &CStripTextDlg::chooseGraphicsMode);
    // toggled also fires when code changes the box, so chooseFontMode and chooseGraphicsMode
    // trigger this too and have to settle the line spacing list after they touch the box.
    connect(singleLine_, &QCheckBox::toggled, this, [this](bool on) { lineSpacing_->setEnabled(!on); });
    connect(color_, &QComboBox::activated, this, &CStripTextDlg::applyColor);
    connect(face_, &QComboBox::activated, this, [this](int index) { applyFace(face_->itemText(index)); });
    connect(size_, &QComboBox::activated, this, [this](int index) { applySize(size_->itemData(index).toInt()); });
    connect(add_, &QPushButton::clicked, this, &CStripTextDlg::convertAndClose);
    // Calls QDialog::reject directly and so goes past the override below, which would write the
    // text to the document file. During a conversion a click only requests the stop; the dialog
    // stays open and a second click is needed to close it.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (isConverting())
            workCancel_->store(true);
        else
            QDialog::reject();
    });
    progressTimer_.setInterval(50);
    // The worker stores its progress in an atomic and this timer polls it, so no widget is touched
    // from the worker's thread. The pointer is null until the first worker conversion.
    connect(&progressTimer_, &QTimer::timeout, this, [this] {
        if (workProgress_)
            progress_->setValue(workProgress_->load());
    });
}

CStripTextDlg::~CStripTextDlg()
{
    // The worker reads workText_: it must be done before the copy goes.
    if (watcher_) {
        // The flag exists whenever watcher_ does, as convertAndClose creates it first. Raising it
        // before the wait keeps the wait short: the worker sees it at its next progress step.
        workCancel_->store(true);
        // Disconnected first, so that the finished handler cannot run on a dialog that is being
        // destroyed.
        watcher_->disconnect(this);
        watcher_->waitForFinished();
    }
}

void CStripTextDlg::buildToolBars(QVBoxLayout* layout)
{
    auto* bars = new QHBoxLayout;
    auto* fileBar = new QToolBar;
    auto* formatBar = new QToolBar;
    // Registers the action under its id as well, which is how command() finds it and setConverting
    // disables it.
    auto add = [this](QToolBar* bar, int id, const QString& tip, auto slot) {
        QAction* action = bar->addAction(stripTextToolIcon(id), tip);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        commands_.insert(id, action);
    };
    add(fileBar, CmdNew, ui(QStringLiteral("新建")), [this] { clearText(); });
    add(fileBar, CmdOpen, ui(QStringLiteral("打开")), [this] { openWithDialog(); });
    add(fileBar, CmdSave, ui(QStringLiteral("保存")), [this] { saveWithDialog(); });
    add(formatBar, CmdBold, ui(QStringLiteral("粗体")), [this] { toggleBold(); });
    add(formatBar, CmdItalic, ui(QStringLiteral("斜体")), [this] { toggleItalic(); });
    add(formatBar, CmdUnderline, ui(QStringLiteral("下划线")), [this] { toggleUnderline(); });
    add(formatBar, CmdAlignLeft, ui(QStringLiteral("左对齐")), [this] { edit_->setAlignment(Qt::AlignLeft); });
    add(formatBar, CmdAlignCenter, ui(QStringLiteral("居中对齐")), [this] { edit_->setAlignment(Qt::AlignHCenter); });
    add(formatBar, CmdAlignRight, ui(QStringLiteral("右对齐")), [this] { edit_->setAlignment(Qt::AlignRight); });
    bars->addWidget(fileBar);
    bars->addWidget(formatBar);
    bars->addStretch();
    layout->addLayout(bars);
}

// An unknown id gives null here and in command().
QWidget* CStripTextDlg::control(int id) const { return controls_.value(id, nullptr); }
QAction* CStripTextDlg::command(int id) const { return commands_.value(id, nullptr); }

void CStripTextDlg::loadDocument()
{
    // No path or no file yet is a normal start with an empty editor, so nothing is reported.
    if (documentPath_.isEmpty() || !QFileInfo::exists(documentPath_))
        return;
    const Status loaded = richtext::loadDocumentFile(documentPath_, *edit_->document());
    if (!loaded)
        showMessage(this, ui(QStringLiteral("文本文件读取失败: ")) + loaded.message);
    edit_->document()->setModified(false);
}

void CStripTextDlg::applyStoredSettings()
{
    const StripEditorSettings& s = set_.editor;
    // Stored indexes are clamped to the list: a line spacing of 70 becomes 64, the last entry, and
    // -3 becomes 0.
    effectKind_->setCurrentIndex(qBound(0, s.effectKind, effectKind_->count() - 1));
    selectColour(effectColor_, stripEffectColours(), s.effectColor, set_.colorMode);
    lineSpacing_->setCurrentIndex(qBound(0, s.lineSpacing, lineSpacing_->count() - 1));
    singleLine_->setChecked(s.singleLine != 0);
    lineSpacing_->setEnabled(s.singleLine == 0);
    // The graphics branch does not call chooseGraphicsMode, because that ticks the single-line box
    // and would override the stored choice. The font branch may call its counterpart, which clears
    // the box and disables the options that do not apply.
    if (s.textMode == 1) {
        graphicsMode_->setChecked(true);
        highlighter_->setFontLibrary(false);
    } else {
        fontMode_->setChecked(true);
        chooseFontMode();
    }
}

StripEditorSettings CStripTextDlg::currentSettings() const
{
    StripEditorSettings s;
    s.textMode = graphicsMode_->isChecked() ? 1 : 0;
    s.effectKind = effectKind_->currentIndex();
    // A negative result from the list, meaning no colour, is stored as 0.
    s.effectColor = std::max(0, chosenColour(effectColor_));
    s.lineSpacing = lineSpacing_->currentIndex();
    s.singleLine = singleLine_->isChecked() ? 1 : 0;
    return s;
}

void CStripTextDlg::chooseFontMode()
{
    fontMode_->setChecked(true);
    highlighter_->setFontLibrary(true);
    // The card draws font-library pages with its own 16-dot font: faces, sizes, effects
    // and spacing mean nothing there, and there is no single-line variant.
    singleLine_->setChecked(false);
    // Comes after the box is cleared: if it was ticked, clearing it emits toggled, whose handler
    // enables the line spacing list again.
    for (QWidget* w : {static_cast<QWidget*>(face_), static_cast<QWidget*>(size_), static_cast<QWidget*>(effectKind_),
                       static_cast<QWidget*>(effectColor_), static_cast<QWidget*>(lineSpacing_),
                       static_cast<QWidget*>(singleLine_)})
        w->setEnabled(false);
}

void CStripTextDlg::chooseGraphicsMode()
{
    graphicsMode_->setChecked(true);
    highlighter_->setFontLibrary(false);
    for (QWidget* w : {static_cast<QWidget*>(face_), static_cast<QWidget*>(size_), static_cast<QWidget*>(effectKind_),
                       static_cast<QWidget*>(effectColor_), static_cast<QWidget*>(singleLine_)})
        w->setEnabled(true);
    // Entering graphics mode, or clicking its button again, ticks the single-line box even if the
    // user had cleared it.
    if (!singleLine_->isChecked())
        singleLine_->setChecked(true);
    // Set explicitly because toggled is not emitted when the box was already ticked. Line spacing
    // has no use on a single line.
    lineSpacing_->setEnabled(!singleLine_->isChecked());
}

// Merging changes just the properties set in format, so colours and bold survive a change of face.
// It works through a separate cursor and leaves the user's selection alone; the second merge
// covers text typed next, also in an empty document.
void CStripTextDlg::applyToWholeText(const QTextCharFormat& format)
{
    QTextCursor all(edit_->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    edit_->mergeCurrentCharFormat(format);
}

// Applies to the selection, or to what is typed next when there is none, for every kind of set:
// unlike face and size, colour may vary within the text.
void CStripTextDlg::applyColor(int index)
{
    const int code = colourCode(color_, index);
    if (code < 0)
        return;
    QTextCharFormat format;
    format.setForeground(stripTextColor(code));
    edit_->mergeCurrentCharFormat(format);
}

void CStripTextDlg::applyFace(const QString& face)
{
    if (face.isEmpty())
        return;
    QTextCharFormat format;
    format.setFontFamilies({face});
    // KV1200 pages are drawn in one face and size throughout.
    if (set_.isKv1300())
        edit_->mergeCurrentCharFormat(format);
    else
        applyToWholeText(format);
}

void CStripTextDlg::applySize(int points)
{
    // Also covers a list entry without data, whose toInt gives 0.
    if (points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    if (set_.isKv1300())
        edit_->mergeCurrentCharFormat(format);
    else
        applyToWholeText(format);
}

// True when every selected fragment passes the test; without a selection the format for new typing
// is tested. A selection holding no fragments, such as empty paragraphs, counts as passing.
bool CStripTextDlg::selectionHas(const std::function<bool(const QTextCharFormat&)>& test) const
{
    const QTextCursor cursor = edit_->textCursor();
    if (!cursor.hasSelection())
        return test(edit_->currentCharFormat());
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = edit_->document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Ranges are half open. With 5 to 12 selected, a fragment covering 0 to 5 ends at the
            // start and is skipped, as is one that begins at 12; one covering 3 to 8 is tested.
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            if (!test(fragment.charFormat()))
                return false;
        }
    }
    return true;
}

void CStripTextDlg::toggleBold()
{
    // A partly bold selection counts as not bold, so the first press makes it all bold and the
    // second takes bold off. Italic and underline follow the same rule.
    const bool has = selectionHas([](const QTextCharFormat& f) { return f.fontWeight() > QFont::Normal; });
    QTextCharFormat format;
    format.setFontWeight(has ? QFont::Normal : QFont::Bold);
    edit_->mergeCurrentCharFormat(format);
}

void CStripTextDlg::toggleItalic()
{
    const bool has = selectionHas([](const QTextCharFormat& f) { return f.fontItalic(); });
    QTextCharFormat format;
    format.setFontItalic(!has);
    edit_->mergeCurrentCharFormat(format);
}

void CStripTextDlg::toggleUnderline()
{
    const bool has = selectionHas([](const QTextCharFormat& f) { return f.fontUnderline(); });
    QTextCharFormat format;
    format.setFontUnderline(!has);
    edit_->mergeCurrentCharFormat(format);
}

void CStripTextDlg::convertAndClose()
{
    if (isConverting())
        return;
    status_->setText(ui(QStringLiteral("状态：正在进行转换...")));
    const StripEditorSettings settings = currentSettings();
    // Drops the flag of an earlier cancelled conversion, which would otherwise make
    // finishConversion hide the message of a failure in the inline path.
    workCancel_.reset();
    // The count includes the closing paragraph mark, so one paragraph of 3998 characters counts
    // 3999 and is converted here, while 3999 characters count 4000 and go to the worker.
    if (edit_->document()->characterCount() < kInlineCharacters) {
        // The inline conversion blocks the event loop, so the new status has to be painted now to
        // be seen.
        status_->repaint();
        Result<TextPagesResult> built = buildTextPages(set_, *edit_->document(), settings);
        if (built)
            workResult_.built = std::move(built).value();
        else
            workResult_.status = built.status();
        finishConversion(settings);
        return;
    }
    // The worker gets its own copy of the text and of the set's pages, and touches no widget.
    workText_.reset(edit_->document()->clone());
    workProgress_ = std::make_shared<std::atomic<int>>(0);
    workCancel_ = std::make_shared<std::atomic<bool>>(false);
    const QTextDocument* text = workText_.get();
    // The worker uses this copy, so set_ stays unchanged until finishConversion, which a cancelled
    // or failed run leaves before touching it.
    StripPageSet snapshot = set_;
    auto progress = workProgress_;
    auto cancel = workCancel_;
    watcher_ = new QFutureWatcher<Outcome>(this);
    // The result is fetched before the watcher is given up. watcher_ is cleared before
    // finishConversion, so isConverting is already false when the dialog closes or the editor
    // returns. The text copy can go now that the worker has ended.
    connect(watcher_, &QFutureWatcherBase::finished, this, [this, settings] {
        workResult_ = watcher_->result();
        watcher_->deleteLater();
        watcher_ = nullptr;
        workText_.reset();
        setConverting(false);
        finishConversion(settings);
    });
    // Follows the creation of workProgress_, which the timer started here reads, and precedes the
    // start of the worker.
    setConverting(true);
    // The shared pointers are captured by value, so the worker holds the progress and the flag
    // itself. The text is a bare pointer into workText_, which is why the destructor waits.
    watcher_->setFuture(QtConcurrent::run([text, snapshot = std::move(snapshot), settings, progress, cancel,
                                           observer = workObserver_] {
        Outcome outcome;
        Result<TextPagesResult> built =
            buildTextPages(snapshot, *text, settings, [&](qint64 done, qint64 total) {
                // Computed in 64 bits and capped: 1500 of 4000 gives 375, and a total of 0 gives 0
                // instead of a division by zero.
                const int permille = total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0;
                progress->store(permille);
                if (observer)
                    observer(permille);
                // Returning false asks buildTextPages to stop.
                return !cancel->load();
            });
        if (built)
            outcome.built = std::move(built).value();
        else
            outcome.status = built.status();
        return outcome;
    }));
}

// Disabling keeps the live text equal to the worker's copy, which matters because finishConversion
// applies the pages together with the live document.
void CStripTextDlg::setConverting(bool on)
{
    // Everything but "取 消" (which cancels the conversion) waits for the conversion.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != cancel_ && w != progress_ && w != status_)
            w->setEnabled(!on);
    for (QWidget* w : controls_)
        if (w != cancel_ && w != status_)
            w->setEnabled(!on);
    for (QAction* a : commands_)
        a->setEnabled(!on);
    progress_->setValue(0);
    progress_->setVisible(on);
    if (on) {
        progressTimer_.start();
    } else {
        progressTimer_.stop();
        // Back to the editing state of the chosen mode.
        if (fontMode_->isChecked())
            chooseFontMode();
        else
            lineSpacing_->setEnabled(!singleLine_->isChecked());
    }
}

void CStripTextDlg::finishConversion(const StripEditorSettings& settings)
{
    Outcome outcome = std::move(workResult_);
    // Reset because the inline path fills in only the status or the pages: an error left from an
    // earlier attempt would make a later success look like a failure.
    workResult_ = Outcome{};
    if (!outcome.status) {
        status_->setText(ui(QStringLiteral("状态：编辑")));
        // A cancelled conversion ends without a message. The flag is null after an inline
        // conversion.
        if (!(workCancel_ && workCancel_->load()))
            showMessage(this, outcome.status.message, MessageKind::Warning);
        return;
    }
    {
        // Keeps the editor from emitting signals while the pages are applied.
        const QSignalBlocker quiet(edit_);
        applyTextPages(set_, *edit_->document(), settings, std::move(outcome.built));
    }
    set_.editor = settings;
    // Set here because the pages have changed the set even if writing the document then fails.
    changedSet_ = true;
    writeDocument();
    accept();
}

// QDialog sends Esc and the close box here; returning without calling the base keeps the window
// open.
void CStripTextDlg::reject()
{
    // A file still being converted comes first: the dialog is disabled until it is in.
    if (isOpening())
        return;
    // The close box and Esc while converting: the conversion is cancelled first.
    if (isConverting()) {
        workCancel_->store(true);
        return;
    }
    // Writes the text before closing, and marks the set as changed if that succeeds.
    writeDocument();
    QDialog::reject();
}

} // namespace glint
