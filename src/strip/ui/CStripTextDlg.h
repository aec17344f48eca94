#pragma once
#include "core/Status.h"
#include "strip/StripPage.h"
#include "richtext/WordImport.h"
#include "strip/TextConversion.h"
#include "widgets/BackgroundJob.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QHash>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;
class QVBoxLayout;

namespace glint {

class StripPageSet;
class LedTextHighlighter;

// "文本编辑": the rich text of a strip page set. "添 加" converts the text into the set's
// text pages, stores the editor settings in the set and writes the text to the set's
// document file; "取 消" leaves everything as it was; closing the window (or Esc) keeps
// the text in the document file without converting.
class CStripTextDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdText = 1057,
        IdColor = 1014,
        IdFace = 1028,
        IdSize = 1030,
        IdLineSpacing = 1110,
        IdFontMode = 1026,
        IdGraphicsMode = 1027,
        IdSingleLine = 1093,
        IdEffectKind = 1090,
        IdEffectColor = 1089,
        IdStatus = 1131,
        IdAdd = 1129,
        IdCancel = 1016,
    };
    enum CommandId {
        CmdNew = 32771,
        CmdOpen = 32772,
        CmdSave = 32773,
        CmdBold = 32798,
        CmdItalic = 32799,
        CmdUnderline = 32800,
        CmdAlignLeft = 32801,
        CmdAlignCenter = 32802,
        CmdAlignRight = 32803,
    };

    CStripTextDlg(StripPageSet& set, const QString& documentPath, QWidget* parent = nullptr);
    ~CStripTextDlg() override;

    QWidget* control(int id) const;
    QAction* command(int id) const;
    QTextEdit* textEdit() const { return edit_; }

    // The settings as the controls show them now.
    StripEditorSettings currentSettings() const;
    // True once the dialog changed the set: pages converted or the document rewritten.
    bool changedSet() const { return changedSet_; }

    // "添 加": converts, stores the settings, writes the document and closes. A conversion
    // that fails is reported and the dialog stays open. A short text is converted at once;
    // a longer one on a worker thread while the dialog, disabled, shows a progress bar;
    // "取 消" then cancels the conversion (the set stays as it was) and the editor returns.
    void convertAndClose();
    bool isConverting() const { return watcher_ != nullptr; }
    // Called on the worker after each progress step (per mille) of the next conversions, so
    // that a test can hold the worker at a known step and watch the window meanwhile.
    void setWorkerProgressObserver(std::function<void(int)> observer) { workObserver_ = std::move(observer); }
    // Texts below this many characters take a few milliseconds and are converted at once.
    static constexpr int kInlineCharacters = 4000;
    // The file bar: replace the text by a file, read by what it holds (RTF as rich text, a
    // Word document through LibreOffice on a worker, anything else as plain text in
    // yellow); write it as RTF. A file that cannot be read is reported; the text stays.
    // False when the file could not be read at once; true when it was, or when a Word
    // document's conversion started (the dialog is disabled until it ends). fileOpened(ok)
    // tells the outcome in every case.
    bool openFile(const QString& path);
    bool isOpening() const { return opening_.isRunning(); }
    // The LibreOffice converter Word documents go through (tests point it elsewhere).
    void setWordConverter(const richtext::WordConverterOptions& options) { wordConverter_ = options; }
    bool saveFile(const QString& path);

    // Mode and option clicks, as the user makes them.
    void chooseFontMode();
    void chooseGraphicsMode();
    // Colour (list index), face and size of the text as the lists apply them.
    void applyColor(int index);
    void applyFace(const QString& face);
    void applySize(int points);
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();

    void reject() override; // the close box and Esc: keep the text, do not convert

Q_SIGNALS:
    void fileOpened(bool ok);

private:
    struct Outcome {
        Status status;
        TextPagesResult built;
    };
    void finishConversion(const StripEditorSettings& settings);
    void setConverting(bool on);
    void buildToolBars(QVBoxLayout* layout);
    void loadDocument();
    void applyStoredSettings();
    void applyToWholeText(const QTextCharFormat& format);
    bool writeDocument();
    bool selectionHas(const std::function<bool(const QTextCharFormat&)>& test) const;
    void openWithDialog();
    bool fileLoaded(const Status& loaded); // the end of openFile: message, fileOpened
    void saveWithDialog();
    void clearText();

    StripPageSet& set_;
    QString documentPath_;
    bool changedSet_ = false;
    QHash<int, QWidget*> controls_;
    QHash<int, QAction*> commands_;
    QTextEdit* edit_ = nullptr;
    LedTextHighlighter* highlighter_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* face_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* lineSpacing_ = nullptr;
    QRadioButton* fontMode_ = nullptr;
    QRadioButton* graphicsMode_ = nullptr;
    QCheckBox* singleLine_ = nullptr;
    QComboBox* effectKind_ = nullptr;
    QComboBox* effectColor_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    // The conversion on its worker: the text copy it reads, its progress (per mille) and
    // the cancel request it polls.
    std::unique_ptr<QTextDocument> workText_;
    QFutureWatcher<Outcome>* watcher_ = nullptr;
    Outcome workResult_;
    std::shared_ptr<std::atomic<int>> workProgress_;
    std::shared_ptr<std::atomic<bool>> workCancel_;
    std::function<void(int)> workObserver_;
    QTimer progressTimer_;
    richtext::WordConverterOptions wordConverter_;
    BackgroundJob opening_; // a Word document's conversion; last, so it ends first
};

} // namespace glint
