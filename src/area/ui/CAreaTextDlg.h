#pragma once
#include "area/AreaContent.h"
#include "widgets/ColourList.h"

#include "core/Status.h"
#include "widgets/BackgroundJob.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QTextEdit;
class QTextCharFormat;
class QTextDocument;

namespace glint {

// "文本编辑": the rich text of one area text, edited at the area's width so lines wrap as
// on the LEDs, with the style of its pages. The window has no OK button: closing it (or
// Esc) ends the editing; the area editor then renders the document into pages.
class CAreaTextDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdText = 1053,
        IdBackground = 1052,
        IdColor = 1014,
        IdFace = 1015,
        IdSize = 1030,
        IdLineSpacing = 1057,
        IdVerticalCenter = 1087,
        IdSingleLine = 1100,
        IdEffectKind = 1090,
        IdEffectColor = 1029,
    };
    enum CommandId {
        CmdClear = 1173,
        CmdOpen = 1174,
        CmdSave = 1175,
        CmdBold = 1176,
        CmdItalic = 1177,
        CmdUnderline = 1178,
        CmdAlignLeft = 1179,
        CmdAlignCenter = 1180,
        CmdAlignRight = 1181,
        CmdToggleCenter = 32790,
    };

    // areaWidth: the formatting width in dots; colorMode: the screen's (its colour lists offer
    // what it shows). document: the text to edit (null: a new, empty one).
    CAreaTextDlg(int areaWidth, int colorMode, const AreaTextStyle& style, const QTextDocument* document,
                 QWidget* parent = nullptr);

    // The lists' entries: background and text colour ("黑色", "黄色", "红色", "绿色": codes
    // 0..3), effect colour ("无", "红色", "绿色", "黄色").
    static const ColourEntries& colours();
    static const ColourEntries& effectColours();

    QWidget* control(int id) const;
    QAction* command(int id) const;
    QTextEdit* editor() const { return edit_; }
    QTextDocument* document() const;

    // The style the controls show: background, effect colour and kind, line spacing,
    // centring and single line.
    AreaTextStyle style() const;

    // Loads a file into the edit area (RTF, text or Word by content); false, with the user
    // told why and the text unchanged, when it cannot be imported. A Word document is
    // converted on a worker while the window, disabled, keeps painting: true then means the
    // conversion started. fileOpened(ok) tells the outcome in every case.
    bool openFile(const QString& path);
    bool isOpening() const { return opening_.isRunning(); }
    bool saveFile(const QString& path);

    void reject() override; // Esc closes the window like its close box

Q_SIGNALS:
    // The text or its centring changed: the area on the preview goes black.
    void areaBlanked();
    void fileOpened(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyToSelection(const std::function<void(QTextCharFormat&)>& change);
    void applyBackground();
    bool fileLoaded(const Status& loaded); // the end of openFile: message, fileOpened

    QHash<int, QWidget*> controls_;
    QHash<int, QAction*> commands_;
    QTextEdit* edit_ = nullptr;
    QComboBox* background_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* face_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* lineSpacing_ = nullptr;
    QCheckBox* center_ = nullptr;
    QCheckBox* singleLine_ = nullptr;
    QComboBox* effectKind_ = nullptr;
    QComboBox* effectColor_ = nullptr;
    int colorMode_ = 1;
    BackgroundJob opening_; // a Word document's conversion; last, so it ends first
};

} // namespace glint
