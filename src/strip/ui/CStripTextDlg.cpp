#include "strip/ui/CStripTextDlg.h"

#include "core/Localize.h"
#include "richtext/Render.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "widgets/BackgroundJob.h"
#include "widgets/MessageSink.h"
#include "strip/ui/StripUiCommon.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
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

const int kSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 56, 64, 80, 96, 128};
constexpr int kDefaultPoints = 12;
constexpr int kYellowIndex = 3;
constexpr int kSpacingChoices = 65; // "缺省", "0" … "63"

QColor textColor(int index)
{
    switch (index) {
    case 0:
        return QColor(0, 0, 15);
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 255, 0);
    default:
        return QColor(255, 255, 0);
    }
}

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Small toolbar pictures drawn here rather than shipped as files.
QIcon toolIcon(int command)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    switch (command) {
    case CStripTextDlg::CmdNew:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        break;
    case CStripTextDlg::CmdOpen:
        p.setBrush(QColor(230, 190, 60));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 5, 2);
        break;
    case CStripTextDlg::CmdSave:
        p.setBrush(QColor(40, 60, 160));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 7, 5);
        break;
    case CStripTextDlg::CmdBold:
    case CStripTextDlg::CmdItalic:
    case CStripTextDlg::CmdUnderline: {
        QFont font;
        font.setPixelSize(13);
        font.setBold(command == CStripTextDlg::CmdBold);
        font.setItalic(command == CStripTextDlg::CmdItalic);
        font.setUnderline(command == CStripTextDlg::CmdUnderline);
        p.setFont(font);
        const char* letter = command == CStripTextDlg::CmdBold ? "B" : command == CStripTextDlg::CmdItalic ? "I" : "U";
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(letter));
        break;
    }
    default: {
        const int lengths[4] = {12, 8, 12, 8};
        for (int i = 0; i < 4; ++i) {
            const int len = lengths[i];
            int x = 2;
            if (command == CStripTextDlg::CmdAlignCenter)
                x = 2 + (12 - len) / 2;
            else if (command == CStripTextDlg::CmdAlignRight)
                x = 14 - len;
            p.drawLine(x, 3 + 3 * i, x + len - 1, 3 + 3 * i);
        }
        break;
    }
    }
    return QIcon(pixmap);
}

// Where the system names no default face the list's entry for it stands in, so the text
// is typed in the face its pages are drawn with.
QString defaultFace() { return richtext::defaultFaceLabel(); }

} // namespace

// Shows the text as the card will: in font-library mode every character in the card's
// 16-dot cells (8 dots Latin, 16 Chinese) whatever its face and size, cut anywhere at the
// line width, so an editor line is a card line; in graphics mode each face as the LED
// rendering draws it (Unifont for "宋体"), at its size in dots. Display only: the
// document's own formats, which the project keeps, are not touched.
class LedTextHighlighter : public QSyntaxHighlighter {
public:
    explicit LedTextHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}
    void setFontLibrary(bool on)
    {
        if (on == fontLibrary_ && started_)
            return;
        fontLibrary_ = on;
        started_ = true;
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(on ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDefaultTextOption(option);
        rehighlight();
    }

protected:
    void highlightBlock(const QString& text) override
    {
        if (text.isEmpty())
            return;
        if (fontLibrary_) {
            QTextCharFormat cell;
            cell.setFontFamilies({richtext::ledFamily(QString())});
            cell.setProperty(QTextFormat::FontPixelSize, 16);
            cell.setProperty(QTextFormat::FontPointSize, QVariant());
            cell.setFontWeight(QFont::Normal);
            cell.setFontItalic(false);
            cell.setFontStyleStrategy(QFont::NoAntialias);
            cell.setFontKerning(false);
            setFormat(0, int(text.size()), cell);
            return;
        }
        const int base = currentBlock().position();
        for (QTextBlock::iterator it = currentBlock().begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat f = frag.charFormat();
            const QStringList families = f.fontFamilies().toStringList();
            QTextCharFormat led;
            led.setFontFamilies({richtext::ledFamily(families.isEmpty() ? document()->defaultFont().family() : families.front())});
            const double points = f.fontPointSize() > 0 ? f.fontPointSize() : document()->defaultFont().pointSizeF();
            led.setProperty(QTextFormat::FontPixelSize, richtext::pointsToDots(points > 0 ? points : 12));
            led.setProperty(QTextFormat::FontPointSize, QVariant());
            led.setFontStyleStrategy(QFont::NoAntialias);
            led.setFontKerning(false);
            setFormat(frag.position() - base, frag.length(), led);
        }
    }

private:
    bool fontLibrary_ = false;
    bool started_ = false;
};

CStripTextDlg::CStripTextDlg(StripPageSet& set, const QString& documentPath, QWidget* parent)
    : QDialog(parent), set_(set), documentPath_(documentPath)
{
    setWindowTitle(ui(QStringLiteral("文本编辑")));

    edit_ = new QTextEdit;
    edit_->setAcceptRichText(true);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(255, 255, 0));
    edit_->setPalette(palette);
    // Lines wrap where the conversion cuts them: at the screen width in dots.
    edit_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    highlighter_ = new LedTextHighlighter(edit_->document());
    // No document margin: it would be taken off the W dots of every line.
    edit_->document()->setDocumentMargin(0);
    edit_->setLineWrapColumnOrWidth(qMax(1, set_.width));
    edit_->setMinimumWidth(qMin(qMax(set_.width, 200), 1000) + 40);
    edit_->setMinimumHeight(160);

    color_ = new QComboBox;
    const QString colorNames[4] = {ui(QStringLiteral("黑色")), ui(QStringLiteral("红色")), ui(QStringLiteral("绿色")),
                                   ui(QStringLiteral("黄色"))};
    for (int i = 0; i < 4; ++i)
        color_->addItem(swatch(textColor(i)), colorNames[i]);

    face_ = new QComboBox;
    face_->addItems(richtext::faceChoices());

    size_ = new QComboBox;
    for (int points : kSizes)
        size_->addItem(QString::number(points), points);

    lineSpacing_ = new QComboBox;
    lineSpacing_->addItem(ui(QStringLiteral("缺省")));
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
    effectColor_->addItems({ui(QStringLiteral("无")), ui(QStringLiteral("红色")), ui(QStringLiteral("绿色")),
                            ui(QStringLiteral("黄色"))});
    status_ = new QLabel(ui(QStringLiteral("状态：编辑")));
    add_ = new QPushButton(ui(QStringLiteral("添 加")));
    cancel_ = new QPushButton(ui(QStringLiteral("取 消")));
    add_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->hide();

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
    color_->setCurrentIndex(kYellowIndex);
    size_->setCurrentIndex(size_->findData(kDefaultPoints));
    face_->setCurrentIndex(face_->findText(defaultFace()));
    edit_->document()->setDefaultFont(QFont(defaultFace(), kDefaultPoints));
    loadDocument();
    QTextCharFormat insertion;
    insertion.setFontWeight(QFont::Normal);
    insertion.setFontFamilies({defaultFace()});
    insertion.setFontPointSize(kDefaultPoints);
    insertion.setForeground(textColor(kYellowIndex));
    edit_->setCurrentCharFormat(insertion);
    applyStoredSettings();

    connect(fontMode_, &QRadioButton::clicked, this, &CStripTextDlg::chooseFontMode);
    connect(graphicsMode_, &QRadioButton::clicked, this, &CStripTextDlg::chooseGraphicsMode);
    connect(singleLine_, &QCheckBox::toggled, this, [this](bool on) { lineSpacing_->setEnabled(!on); });
    connect(color_, &QComboBox::activated, this, &CStripTextDlg::applyColor);
    connect(face_, &QComboBox::activated, this, [this](int index) { applyFace(face_->itemText(index)); });
    connect(size_, &QComboBox::activated, this, [this](int index) { applySize(size_->itemData(index).toInt()); });
    connect(add_, &QPushButton::clicked, this, &CStripTextDlg::convertAndClose);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (isConverting())
            workCancel_->store(true);
        else
            QDialog::reject();
    });
    progressTimer_.setInterval(50);
    connect(&progressTimer_, &QTimer::timeout, this, [this] {
        if (workProgress_)
            progress_->setValue(workProgress_->load());
    });
}

CStripTextDlg::~CStripTextDlg()
{
    // The worker reads workText_: it must be done before the copy goes.
    if (watcher_) {
        workCancel_->store(true);
        watcher_->disconnect(this);
        watcher_->waitForFinished();
    }
}

void CStripTextDlg::buildToolBars(QVBoxLayout* layout)
{
    auto* bars = new QHBoxLayout;
    auto* fileBar = new QToolBar;
    auto* formatBar = new QToolBar;
    auto add = [this](QToolBar* bar, int id, const QString& tip, auto slot) {
        QAction* action = bar->addAction(toolIcon(id), tip);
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

QWidget* CStripTextDlg::control(int id) const { return controls_.value(id, nullptr); }
QAction* CStripTextDlg::command(int id) const { return commands_.value(id, nullptr); }

void CStripTextDlg::loadDocument()
{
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
    effectKind_->setCurrentIndex(qBound(0, s.effectKind, effectKind_->count() - 1));
    effectColor_->setCurrentIndex(qBound(0, s.effectColor, effectColor_->count() - 1));
    lineSpacing_->setCurrentIndex(qBound(0, s.lineSpacing, lineSpacing_->count() - 1));
    singleLine_->setChecked(s.singleLine != 0);
    lineSpacing_->setEnabled(s.singleLine == 0);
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
    s.effectColor = effectColor_->currentIndex();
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
    if (!singleLine_->isChecked())
        singleLine_->setChecked(true);
    lineSpacing_->setEnabled(!singleLine_->isChecked());
}

void CStripTextDlg::setSingleLine(bool on)
{
    if (singleLine_->isEnabled())
        singleLine_->setChecked(on);
}

void CStripTextDlg::applyToWholeText(const QTextCharFormat& format)
{
    QTextCursor all(edit_->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    edit_->mergeCurrentCharFormat(format);
}

void CStripTextDlg::applyColor(int index)
{
    if (index < 0 || index > 3)
        return;
    QTextCharFormat format;
    format.setForeground(textColor(index));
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
    if (points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    if (set_.isKv1300())
        edit_->mergeCurrentCharFormat(format);
    else
        applyToWholeText(format);
}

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

void CStripTextDlg::clearText()
{
    const QTextCharFormat insertion = edit_->currentCharFormat();
    edit_->clear();
    edit_->setCurrentCharFormat(insertion);
}

bool CStripTextDlg::openFile(const QString& path)
{
    // What the file holds decides how it is read, not its name: the same import as glintctl's.
    const Result<richtext::TextFileKind> kind = richtext::classifyTextFile(path);
    Status loaded = kind.status();
    if (kind && *kind == richtext::TextFileKind::Word) {
        // LibreOffice takes seconds: it runs on a worker while the window keeps painting.
        const QString before = status_->text();
        status_->setText(ui(QStringLiteral("状态：正在打开文件...")));
        setEnabled(false);
        const richtext::WordConverterOptions converter = wordConverter_;
        const Result<QByteArray> rtf =
            runInBackground([path, converter] { return richtext::convertWordToRtf(path, converter); });
        setEnabled(true);
        status_->setText(before);
        loaded = rtf ? richtext::loadConvertedRtf(*rtf, path, *edit_->document()) : rtf.status();
    } else if (kind) {
        // Plain text keeps the editor's font and takes yellow, as typed text does.
        richtext::TextImportOptions opt;
        opt.plainTextColor = QColor();
        loaded = richtext::importTextFile(path, *edit_->document(), opt);
        if (loaded && *kind == richtext::TextFileKind::PlainText) {
            QTextCharFormat yellow;
            yellow.setForeground(textColor(kYellowIndex));
            QTextCursor all(edit_->document());
            all.select(QTextCursor::Document);
            all.mergeCharFormat(yellow);
            edit_->mergeCurrentCharFormat(yellow);
        }
    }
    if (!loaded) {
        showMessage(this, ui(loaded.message), MessageKind::Warning);
        return false;
    }
    return true;
}

bool CStripTextDlg::saveFile(const QString& path)
{
    const Status saved = richtext::saveRtfFile(path, *edit_->document());
    if (!saved) {
        showMessage(this, ui(QStringLiteral("无法保存文件: ")) + saved.message);
        return false;
    }
    edit_->document()->setModified(false);
    edit_->selectAll();
    return true;
}

void CStripTextDlg::openWithDialog()
{
    const QString path = QFileDialog::getOpenFileName(
        this, ui(QStringLiteral("打开")), QString(),
        ui(QStringLiteral("RTF文件(*.rtf);;文本文件(*.txt);;Word文档(*.doc *.docx);;所有文件(*)")));
    if (!path.isEmpty())
        openFile(path);
}

void CStripTextDlg::saveWithDialog()
{
    QFileDialog dialog(this, ui(QStringLiteral("保存")), QString(), QStringLiteral("rtf files(*.rtf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("rtf"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        saveFile(dialog.selectedFiles().first());
}

bool CStripTextDlg::writeDocument()
{
    if (documentPath_.isEmpty())
        return false;
    const Status saved = richtext::saveRtfFile(documentPath_, *edit_->document());
    if (!saved) {
        showMessage(this, ui(QStringLiteral("文本保存失败: ")) + saved.message);
        return false;
    }
    changedSet_ = true;
    return true;
}

void CStripTextDlg::convertAndClose()
{
    if (isConverting())
        return;
    status_->setText(ui(QStringLiteral("状态：正在进行转换...")));
    const StripEditorSettings settings = currentSettings();
    workCancel_.reset();
    if (edit_->document()->characterCount() < kInlineCharacters) {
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
    StripPageSet snapshot = set_;
    auto progress = workProgress_;
    auto cancel = workCancel_;
    watcher_ = new QFutureWatcher<Outcome>(this);
    connect(watcher_, &QFutureWatcherBase::finished, this, [this, settings] {
        workResult_ = watcher_->result();
        watcher_->deleteLater();
        watcher_ = nullptr;
        workText_.reset();
        setConverting(false);
        finishConversion(settings);
    });
    setConverting(true);
    watcher_->setFuture(QtConcurrent::run([text, snapshot = std::move(snapshot), settings, progress, cancel] {
        Outcome outcome;
        Result<TextPagesResult> built =
            buildTextPages(snapshot, *text, settings, [&](qint64 done, qint64 total) {
                progress->store(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
                return !cancel->load();
            });
        if (built)
            outcome.built = std::move(built).value();
        else
            outcome.status = built.status();
        return outcome;
    }));
}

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
    workResult_ = Outcome{};
    if (!outcome.status) {
        status_->setText(ui(QStringLiteral("状态：编辑")));
        if (!(workCancel_ && workCancel_->load()))
            showMessage(this, outcome.status.message, MessageKind::Warning);
        return;
    }
    {
        const QSignalBlocker quiet(edit_);
        applyTextPages(set_, *edit_->document(), settings, std::move(outcome.built));
    }
    set_.editor = settings;
    changedSet_ = true;
    writeDocument();
    accept();
}

void CStripTextDlg::reject()
{
    // The close box and Esc while converting: the conversion is cancelled first.
    if (isConverting()) {
        workCancel_->store(true);
        return;
    }
    writeDocument();
    QDialog::reject();
}

} // namespace glint
