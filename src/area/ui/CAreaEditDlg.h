#pragma once
#include "area/AreaContent.h"
#include "area/AreaEditing.h"
#include "screens/ScreenConfig.h"

#include <QHash>
#include <QImage>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QTextDocument;

namespace glint {

class AreaPreviewPlayer;
class CAreaTextDlg;

// The graphic-text area of one screen: its content tree ("所有图片列表", "图片", "文本",
// "表格"), its pages as a list, the attributes of the selected pages and the commands that
// add, delete, reorder, edit and preview. Every change goes through the area's model
// operations; the content belongs to the project model and is only edited here.
class CAreaEditDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        IdTree = 1054,
        IdPageList = 1044,
        IdEffect = 1045,
        IdSpeed = 1046,
        IdDwell = 1047,
        IdClearFirst = 1050,
        IdAllPages = 1101,
        IdEdit = 1086,
        IdPreview = 1000,
    };
    enum CommandId {
        CmdAdd = 32777,
        CmdDelete = 32778,
        CmdUp = 32779,
        CmdDown = 32780,
        CmdAddPicture = 32781,
        CmdAddText = 32782,
        CmdAddTable = 32786,
    };
    enum Column { ColNumber, ColContent, ColEffect, ColDwell, ColSpeed, ColClear, ColumnCount };

    CAreaEditDlg(AreaContent& content, const ScreenConfig& screen, uint32_t partMask, QWidget* parent = nullptr);
    ~CAreaEditDlg() override;

    // A new content, screen size or part mask (the area's geometry follows): tree and list
    // are rebuilt, a running preview stops.
    void prepare(AreaContent& content, const ScreenConfig& screen, uint32_t partMask);

    AreaContent& content() { return *content_; }
    QWidget* control(int id) const;
    QAction* command(int id) const;
    QTreeWidget* tree() const { return tree_; }
    QTableWidget* pageList() const { return list_; }
    AreaPreviewPlayer* player() const { return player_; }
    // Why the card cannot show this area (its height), shown above the attributes; empty
    // when it can.
    QString areaHeightWarning() const;

    // What the tree has selected, and selecting in it (the list follows).
    AreaSelection selection() const;
    void select(const AreaSelection& sel);
    // Rows of the list, each with its page's id.
    std::vector<uint64_t> selectedPageIds() const;

    // The commands. The file and text dialogs are separate steps, so each can be driven on
    // its own: addPicture() asks for a file and calls addPictureFile().
    void addPicture();
    bool addPictureFile(const QString& path);
    void addText();
    void editText();
    // What closing the text editor does, for a new text or the text at `position`.
    bool applyNewText(const QTextDocument& doc, const AreaTextStyle& style);
    bool applyEditedText(int position, const QTextDocument& doc, const AreaTextStyle& style);
    void deleteSelected();
    void moveSelected(bool up);
    void selectAllPages();
    void togglePreview();

    // The area editor's current attributes for new text pages.
    AreaPageAttributes currentAttributes() const;

Q_SIGNALS:
    void contentChanged();
    // The screen-size picture for the preview window: the selected page at its rectangle,
    // or the frames of the running preview.
    void previewChanged(const QImage& image);

protected:
    // A preview does not go on playing behind another editor.
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildTree(const AreaSelection& keep);
    void refillList();
    void rowClicked();
    void setAttribute(AreaAttribute attr, int value);
    void rewriteRow(int row);
    uint64_t pageIdOfRow(int row) const; // the page a row of the list shows
    void showPage(const AreaPage& page);
    void blankArea();
    AreaTextTarget target() const;
    // Opens the text editor until its text is taken (or emptied); apply returns the refusal.
    void runTextEditor(const QTextDocument* start, const AreaTextStyle& style,
                       const std::function<Status(const QTextDocument&, const AreaTextStyle&)>& apply);

    AreaContent* content_;
    ScreenConfig screen_;
    uint32_t mask_;
    QImage canvas_;
    bool filling_ = false;
    QHash<int, QWidget*> controls_;
    QHash<int, QAction*> commands_;
    QTreeWidget* tree_ = nullptr;
    QTableWidget* list_ = nullptr;
    QComboBox* effect_ = nullptr;
    QComboBox* speed_ = nullptr;
    QSpinBox* dwell_ = nullptr;
    QCheckBox* clear_ = nullptr;
    QPushButton* allPages_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* preview_ = nullptr;
    QLabel* heightWarning_ = nullptr;
    AreaPreviewPlayer* player_ = nullptr;
};

} // namespace glint
