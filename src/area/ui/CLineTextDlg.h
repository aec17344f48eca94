#pragma once
#include "area/LineTextPages.h"
#include "area/LineTextPart.h"
#include "screens/ScreenConfig.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

class QAction;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace glint {

class LineTextPlayer;

// "单行文本": the panel of a graphic-text screen's single line. Every change goes into the
// part at once (so a save writes what is shown) and redraws the strip; "预览" plays the
// part's pages on the strip. The strip pictures are width × 16; previewOrigin() tells where
// they belong on the screen preview.
class CLineTextDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        IdText = 1053,
        IdAddFile = 1070,
        IdPreview = 1078,
        IdFace = 1015,
        IdColor = 1014,
        IdSpeed = 1076,
        IdEffect = 1075,
        IdDwell = 1008,
        IdToPicture = 1000,
    };
    enum CommandId { CmdBold = 32791, CmdItalic = 32792, CmdUnderline = 32793 };

    CLineTextDlg(LineTextPart& part, const ScreenConfig& screen, QWidget* parent = nullptr);
    ~CLineTextDlg() override;

    QWidget* control(int id) const { return controls_.value(id); }
    QAction* command(int id) const;
    QTextEdit* textEdit() const { return edit_; }
    const LineTextPart& part() const { return part_; }

    // The screen's size changed.
    void setScreen(const ScreenConfig& screen);
    // Shows the part as it is now (after a project was read) and redraws the strip.
    void refresh();
    // "添加文件>>" once a file is chosen: replaces the text by the file's (RTF, plain text or
    // Word, told by the content). False, with the reason told, when the file cannot be
    // read. A Word document is converted on a worker thread: the panel stays live, the
    // button is disabled meanwhile and importFinished() tells the end.
    bool importFile(const QString& path);
    bool isImporting() const { return importing_; }
    // "预览" / "停止".
    void togglePreview();
    bool isPreviewing() const;

    QPoint previewOrigin() const { return QPoint(0, std::max(0, screen_.height - 16)); }
    QSize screenSize() const { return QSize(screen_.width, screen_.height); }
    // The strip as it stands after the last change.
    QImage stripPreview() const;

Q_SIGNALS:
    void partChanged();
    void previewChanged(const QImage& strip);
    void importFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void chooseFile();
    void textEdited();
    void applyFormatToText();
    void showPart();
    void emitStrip();
    void changed();
    void previewFinished();
    void importDone(const Result<LineTextEditOutcome>& outcome);

    LineTextPart& part_;
    ScreenConfig screen_;
    QHash<int, QWidget*> controls_;
    QTextEdit* edit_ = nullptr;
    QComboBox* face_ = nullptr;
    QComboBox* color_ = nullptr;
    QComboBox* speed_ = nullptr;
    QComboBox* effect_ = nullptr;
    QSpinBox* dwell_ = nullptr;
    QPushButton* preview_ = nullptr;
    QAction* bold_ = nullptr;
    QAction* italic_ = nullptr;
    QAction* underline_ = nullptr;
    LineTextPlayer* player_ = nullptr;
    bool updating_ = false; // the panel itself is changing the edit area
    bool importing_ = false;
};

} // namespace glint
