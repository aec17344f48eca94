// The file bar of the strip text editor: new, open (RTF, Word, plain text) and save.
#include "strip/ui/CStripTextDlg.h"
#include "core/Localize.h"
#include "richtext/Render.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"
#include "widgets/FileDialogs.h"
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

void CStripTextDlg::clearText()
{
    // QTextEdit::clear resets the current format unless the cursor is at the start, so the format
    // is saved and put back: text typed next keeps its face, size and colour. The undo history is
    // cleared too.
    const QTextCharFormat insertion = edit_->currentCharFormat();
    edit_->clear();
    edit_->setCurrentCharFormat(insertion);
}

bool CStripTextDlg::openFile(const QString& path)
{
    if (isOpening())
        return false;
    // What the file holds decides how it is read, not its name: the same import as glintctl's.
    const Result<richtext::TextFileKind> kind = richtext::classifyTextFile(path);
    // If the kind cannot be determined, both branches below are skipped and this error goes
    // straight to fileLoaded.
    Status loaded = kind.status();
    // For a Word file the return value says just that the conversion has started; the outcome
    // comes later through fileOpened.
    if (kind && *kind == richtext::TextFileKind::Word) {
        // LibreOffice takes seconds: it runs on a worker while the window keeps painting.
        const QString before = status_->text();
        status_->setText(ui(QStringLiteral("状态：正在打开文件...")));
        // Disables the whole dialog, the cancel button included, so the text cannot change before
        // the result replaces it.
        setEnabled(false);
        const richtext::WordConverterOptions converter = wordConverter_;
        // The first function works on its own copies of the path and options and returns bytes.
        // The document and widgets are touched in the second, which enables the dialog again
        // before fileLoaded may show a message.
        opening_.start([path, converter] { return richtext::convertWordToRtf(path, converter); },
                       [this, path, before](const Result<QByteArray>& rtf) {
                           setEnabled(true);
                           status_->setText(before);
                           fileLoaded(rtf ? richtext::loadConvertedRtf(*rtf, path, *edit_->document()) : rtf.status());
                       });
        return true;
    }
    if (kind) {
        // Plain text keeps the editor's font and takes the colour typed text does.
        richtext::TextImportOptions opt;
        // No colour is chosen here; the merge below sets it from the set's colour mode.
        opt.plainTextColor = QColor();
        loaded = richtext::importTextFile(path, *edit_->document(), opt);
        // RTF keeps the colours it brings along.
        if (loaded && *kind == richtext::TextFileKind::PlainText) {
            QTextCharFormat typed;
            typed.setForeground(stripTextColor(stripDefaultColour(set_.colorMode)));
            QTextCursor all(edit_->document());
            all.select(QTextCursor::Document);
            all.mergeCharFormat(typed);
            // Makes typing after the import match, also when the file was empty.
            edit_->mergeCurrentCharFormat(typed);
        }
    }
    return fileLoaded(loaded);
}

// Shared end of both ways through openFile: the message comes first, then the signal, and the same
// outcome is returned.
bool CStripTextDlg::fileLoaded(const Status& loaded)
{
    if (!loaded)
        showMessage(this, ui(loaded.message), MessageKind::Warning);
    Q_EMIT fileOpened(loaded.ok);
    return loaded.ok;
}

// Exports a copy: unlike writeDocument it neither marks the set as changed nor alters
// documentPath_. On success the whole text is left selected.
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
    const QString path = askOpenFileName(
        this, ui(QStringLiteral("打开")),
        ui(QStringLiteral("RTF文件(*.rtf);;文本文件(*.txt);;Word文档(*.doc *.docx);;所有文件(*)")));
    // An empty path means the user cancelled. The filter picked in the dialog has no influence on
    // how the file is read.
    if (!path.isEmpty())
        openFile(path);
}

void CStripTextDlg::saveWithDialog()
{
    const QString path =
        askSaveFileName(this, ui(QStringLiteral("保存")), QStringLiteral("rtf files(*.rtf)"), QStringLiteral("rtf"));
    if (!path.isEmpty())
        saveFile(path);
}

// Runs when the dialog closes after a conversion or through reject. Without a document path it
// returns false silently; the set is marked as changed only after a successful write.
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


} // namespace glint
