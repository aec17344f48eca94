/*
 * Edits the rich text of one area together with the style of its pages, and hands both back
 * through document() and style() once the dialog is closed. The constructor builds the controls,
 * loads the given text and style, and connects the signals last, so that the initial values do not
 * count as edits. Character commands and lists go through applyToSelection, while background,
 * centring, spacing and effect live in their controls until style() reads them. Files come in
 * through openFile and end in fileLoaded, either at once or after a background conversion. While
 * that conversion runs, the dialog cannot be closed.
 */
#include "area/ui/CAreaTextDlg.h"

#include "area/AreaTextImport.h"

#include "area/AreaTextRender.h"
#include "core/Localize.h"
#include "richtext/Render.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"
#include "widgets/FileDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace glint {
namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

// Point sizes offered in the size list. Each is stored as item data as well as text, and 12 has to
// stay among them because the constructor selects it as the default.
const int kSizes[] = {9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 56, 64, 80, 96, 128};

} // namespace

// Codes for the background and text lists. They are not interchangeable with effectColours(): code
// 1 is yellow here but red there, so a code must be read with the table it came from.
const ColourEntries& CAreaTextDlg::colours()
{
    using LedColour::Led;
    static const ColourEntries entries{
        {0, "黑色", Led::Dark}, {1, "黄色", Led::Yellow}, {2, "红色", Led::Red}, {3, "绿色", Led::Green}};
    return entries;
}

// Here code 0 means no effect colour, though it is drawn with the dark LED like black in the other
// table.
const ColourEntries& CAreaTextDlg::effectColours()
{
    using LedColour::Led;
    static const ColourEntries entries{
        {0, "无", Led::Dark}, {1, "红色", Led::Red}, {2, "绿色", Led::Green}, {3, "黄色", Led::Yellow}};
    return entries;
}

CAreaTextDlg::CAreaTextDlg(int areaWidth, int colorMode, const AreaTextStyle& style, const QTextDocument* document,
                           QWidget* parent)
    : QDialog(parent), colorMode_(colorMode)
{
    setWindowTitle(ui(QStringLiteral("文本编辑")));
    auto* top = new QVBoxLayout(this);

    auto* tools = new QToolBar(this);
    // Creates the toolbar action and files it under its id for command(). The slots use edit_ and
    // center_, which are created further down; that works because they are read only when an
    // action is triggered.
    auto addCommand = [&](int id, const QString& text, auto slot, bool checkable = false) {
        QAction* a = tools->addAction(ui(text));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, slot);
        commands_.insert(id, a);
        return a;
    };
    addCommand(CmdClear, QStringLiteral("删除"), [this] { edit_->clear(); });
    addCommand(CmdOpen, QStringLiteral("打开"), [this] {
        const QString path = askOpenFileName(
            this, ui(QStringLiteral("打开")),
            ui(QStringLiteral("RTF文件(*.rtf);;文本文件(*.txt);;WORD文件(*.doc *.docx);;所有文件(*)")));
        if (!path.isEmpty())
            openFile(path);
    });
    addCommand(CmdSave, QStringLiteral("保存"), [this] {
        const QString path =
            askSaveFileName(this, ui(QStringLiteral("保存")), QStringLiteral("rtf files(*.rtf)"), QStringLiteral("rtf"));
        if (!path.isEmpty())
            saveFile(path);
    });
    // The format at the cursor decides the direction for the whole selection: any weight above
    // Normal counts as bold and turns it off. A selection of mixed weights therefore ends up
    // uniform.
    addCommand(CmdBold, QStringLiteral("粗体"), [this] {
        const bool bold = edit_->currentCharFormat().fontWeight() > QFont::Normal;
        applyToSelection([&](QTextCharFormat& f) { f.setFontWeight(bold ? QFont::Normal : QFont::Bold); });
    });
    addCommand(CmdItalic, QStringLiteral("斜体"), [this] {
        const bool on = edit_->currentCharFormat().fontItalic();
        applyToSelection([&](QTextCharFormat& f) { f.setFontItalic(!on); });
    });
    addCommand(CmdUnderline, QStringLiteral("下划线"), [this] {
        const bool on = edit_->currentCharFormat().fontUnderline();
        applyToSelection([&](QTextCharFormat& f) { f.setFontUnderline(!on); });
    });
    addCommand(CmdAlignLeft, QStringLiteral("左对齐"), [this] { edit_->setAlignment(Qt::AlignLeft); });
    addCommand(CmdAlignCenter, QStringLiteral("居中"), [this] { edit_->setAlignment(Qt::AlignHCenter); });
    addCommand(CmdAlignRight, QStringLiteral("右对齐"), [this] { edit_->setAlignment(Qt::AlignRight); });
    // Works through the check box, so style() and the areaBlanked connection see the change just
    // as if the box itself had been clicked.
    addCommand(CmdToggleCenter, QStringLiteral("上下居中"), [this] { center_->toggle(); });
    top->addWidget(tools);

    auto* grid = new QGridLayout;
    // Only what the screen shows: a mono screen has red LEDs alone.
    background_ = new QComboBox;
    fillColourList(background_, colours(), colorMode_);
    color_ = new QComboBox;
    fillColourList(color_, colours(), colorMode_);
    face_ = new QComboBox;
    face_->addItems(richtext::faceChoices());
    size_ = new QComboBox;
    for (int s : kSizes)
        size_->addItem(QString::number(s), s);
    // The list index is what the style stores, and it is one more than the number shown: index 0
    // is the default, index 1 shows 0 and index 80 shows 79. Adding an entry at the front would
    // shift the meaning of stored values.
    QStringList spacings{QStringLiteral("缺省")};
    for (int i = 0; i <= 79; ++i)
        spacings << QString::number(i);
    lineSpacing_ = makeLocalizedList(spacings);
    center_ = new QCheckBox(ui(QStringLiteral("上下居中")));
    singleLine_ = new QCheckBox(ui(QStringLiteral("处理单行(左移)")));
    effectKind_ = makeLocalizedList({QStringLiteral("套色"), QStringLiteral("阴影")});
    effectColor_ = new QComboBox;
    fillColourList(effectColor_, effectColours(), colorMode_);
    int col = 0;
    // Fills the grid cell by cell, eight to a row, with a label taking a cell of its own. The four
    // labelled controls before line spacing use cells 0 to 7, so its label is cell 8, which is row
    // 1, column 0.
    auto place = [&](const QString& label, QWidget* w) {
        if (!label.isEmpty())
            grid->addWidget(new QLabel(ui(label)), col / 8, col % 8), ++col;
        grid->addWidget(w, col / 8, col % 8);
        ++col;
    };
    place(QStringLiteral("背景"), background_);
    place(QStringLiteral("颜色"), color_);
    place(QStringLiteral("字体"), face_);
    place(QStringLiteral("大小"), size_);
    place(QStringLiteral("行间距"), widgetRow({lineSpacing_, new QLabel(ui(QStringLiteral("点")))}));
    place(QString(), center_);
    place(QString(), singleLine_);
    place(QStringLiteral("效果"), effectKind_);
    place(QString(), effectColor_);
    top->addLayout(grid);

    edit_ = new QTextEdit(this);
    edit_->setAcceptRichText(true);
    edit_->setLineWrapMode(QTextEdit::FixedPixelWidth);
    edit_->setLineWrapColumnOrWidth(std::max(1, areaWidth));
    // Leaves 20 pixels beyond the text width, with a floor of 615: an area 800 dots wide gives
    // 820, one of 64 dots gives 615.
    edit_->setMinimumSize(std::max(615, areaWidth + 20), 290);
    top->addWidget(edit_, 1);

    registerControl(controls_, IdText, edit_);
    registerControl(controls_, IdBackground, background_);
    registerControl(controls_, IdColor, color_);
    registerControl(controls_, IdFace, face_);
    registerControl(controls_, IdSize, size_);
    registerControl(controls_, IdLineSpacing, lineSpacing_);
    registerControl(controls_, IdVerticalCenter, center_);
    registerControl(controls_, IdSingleLine, singleLine_);
    registerControl(controls_, IdEffectKind, effectKind_);
    registerControl(controls_, IdEffectColor, effectColor_);

    if (document) {
        // The caller's document is const and stays untouched: a clone is selected as a whole and
        // its fragment inserted into the editor's own document. The fragment brings the character
        // formats along.
        std::unique_ptr<QTextDocument> copy(document->clone());
        QTextCursor all(copy.get());
        all.select(QTextCursor::Document);
        edit_->document()->clear();
        QTextCursor(edit_->document()).insertFragment(all.selection());
    }
    // Typing format: the default face, 12 points, yellow (red on a mono screen), not bold.
    const int typed = codeOf(colours(), LedColour::defaultTextColour(colorMode_));
    QTextCharFormat typing;
    typing.setFontFamilies(QStringList{richtext::defaultFaceLabel()});
    typing.setFontPointSize(12);
    typing.setFontWeight(QFont::Normal);
    typing.setForeground(areaFontColor(typed));
    // Only an empty start takes the typing format. An existing text keeps its own formats,
    // although the face, size and colour lists below show the defaults in both cases.
    if (!document)
        edit_->setCurrentCharFormat(typing);
    face_->setCurrentText(richtext::defaultFaceLabel());
    size_->setCurrentText(QStringLiteral("12"));
    selectColour(color_, colours(), typed, colorMode_);

    // Values of no entry show the first one; colours the screen lacks, what it shows instead.
    selectColour(background_, colours(), style.background, colorMode_);
    selectColour(effectColor_, effectColours(), style.effectColor, colorMode_);
    effectKind_->setCurrentIndex(style.effectKind == 1 ? 1 : 0);
    // A stored spacing outside 0 to 80 has no entry and shows as the default, so 81 is read back
    // by style() as 0.
    lineSpacing_->setCurrentIndex(style.lineSpacing >= 0 && style.lineSpacing <= 80 ? style.lineSpacing : 0);
    center_->setChecked(style.verticalCenter != 0);
    singleLine_->setChecked(style.singleLine != 0);
    applyBackground();

    // Connected only after the values above are set. Earlier, setting the colour, face and size
    // lists would have reformatted the loaded text, and the preview would have been blanked before
    // any edit.
    connect(background_, &QComboBox::currentIndexChanged, this, [this] { applyBackground(); });
    connect(color_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const QColor c = areaFontColor(colourCode(color_, i));
        applyToSelection([&](QTextCharFormat& f) { f.setForeground(c); });
    });
    connect(face_, &QComboBox::currentTextChanged, this, [this](const QString& face) {
        applyToSelection([&](QTextCharFormat& f) { f.setFontFamilies(QStringList{face}); });
    });
    connect(size_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const double pt = size_->itemData(i).toInt();
        applyToSelection([&](QTextCharFormat& f) { f.setFontPointSize(pt); });
    });
    // Qt sends textChanged for format changes too, so recolouring or resizing text blanks the
    // preview just as typing does.
    connect(edit_, &QTextEdit::textChanged, this, &CAreaTextDlg::areaBlanked);
    connect(center_, &QCheckBox::toggled, this, &CAreaTextDlg::areaBlanked);
}

QWidget* CAreaTextDlg::control(int id) const { return controls_.value(id); }
QAction* CAreaTextDlg::command(int id) const { return commands_.value(id); }
QTextDocument* CAreaTextDlg::document() const { return edit_->document(); }

// Reads the style from the controls at the time of the call. A negative colour choice becomes 0,
// which is black for the background and none for the effect.
AreaTextStyle CAreaTextDlg::style() const
{
    AreaTextStyle s;
    s.background = std::max(0, chosenColour(background_));
    s.effectColor = std::max(0, chosenColour(effectColor_));
    s.effectKind = effectKind_->currentIndex();
    s.lineSpacing = lineSpacing_->currentIndex();
    s.verticalCenter = center_->isChecked() ? 1 : 0;
    s.singleLine = singleLine_->isChecked() ? 1 : 0;
    return s;
}

// The change is made on an empty format and merged, so only the properties it sets are altered:
// making red 16 point text bold leaves it red and 16 point. The current format is merged as well,
// so that typing continues with the new setting when nothing is selected.
void CAreaTextDlg::applyToSelection(const std::function<void(QTextCharFormat&)>& change)
{
    QTextCharFormat f;
    change(f);
    QTextCursor c = edit_->textCursor();
    if (c.hasSelection())
        c.mergeCharFormat(f);
    edit_->mergeCurrentCharFormat(f);
}

// Colours the edit widget only. The document gets no background format, so the choice reaches the
// caller through style() and not through the text.
void CAreaTextDlg::applyBackground()
{
    const QColor bg = areaBackgroundColor(currentColourCode(background_));
    QPalette p = edit_->palette();
    p.setColor(QPalette::Base, bg);
    edit_->setPalette(p);
    edit_->setStyleSheet(QStringLiteral("QTextEdit { background-color: %1; }").arg(bg.name()));
}

bool CAreaTextDlg::openFile(const QString& path)
{
    if (isOpening())
        return false;
    const Result<richtext::TextFileKind> kind = richtext::classifyTextFile(path);
    if (kind && *kind == richtext::TextFileKind::Word) {
        // LibreOffice takes seconds: the window keeps painting meanwhile.
        setEnabled(false);
        opening_.start([path] { return richtext::convertWordToRtf(path); }, [this, path](const Result<QByteArray>& rtf) {
            setEnabled(true);
            // A failed conversion skips the loading and passes its own status on, so both kinds of
            // failure reach fileLoaded the same way. Colours are adapted only in a text that did
            // load.
            Status loaded = rtf ? richtext::loadConvertedRtf(*rtf, path, *edit_->document()) : rtf.status();
            if (loaded)
                colourUnlitWordText(*edit_->document(), colorMode_);
            fileLoaded(loaded);
        });
        return true;
    }
    // A file that could not be classified also ends here, and its error is reported by fileLoaded
    // like a failed import.
    return fileLoaded(kind ? importAreaTextFile(path, *edit_->document(), colorMode_) : kind.status());
}

// Returns the outcome so that openFile can pass it on for files read at once. After a Word
// conversion openFile has long returned, and fileOpened carries the result instead.
bool CAreaTextDlg::fileLoaded(const Status& loaded)
{
    if (!loaded)
        showMessage(this, ui(loaded.message), MessageKind::Warning);
    else
        applyBackground();
    Q_EMIT fileOpened(loaded.ok);
    return loaded.ok;
}

bool CAreaTextDlg::saveFile(const QString& path)
{
    const Status saved = richtext::saveRtfFile(path, *edit_->document());
    if (!saved) {
        showMessage(this, ui(QStringLiteral("无法保存文件: ")) + saved.message, MessageKind::Warning);
        return false;
    }
    // The text now matches the file, so the modified mark is cleared; a failed save leaves it set.
    edit_->document()->setModified(false);
    return true;
}

// Ends with Accepted, like the close box, so Esc does not discard the text.
void CAreaTextDlg::reject()
{
    // A file still being converted comes first: the window is disabled until it is in.
    if (!isOpening())
        done(QDialog::Accepted);
}

// During a conversion the event is ignored and the window stays open, because the finished job
// still writes into this dialog's document. Otherwise done() ends the exec() call the area editor
// is waiting in.
void CAreaTextDlg::closeEvent(QCloseEvent* event)
{
    if (isOpening()) {
        event->ignore();
        return;
    }
    event->accept();
    done(QDialog::Accepted);
}

} // namespace glint
