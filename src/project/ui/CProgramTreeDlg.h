#pragma once
#include "core/Status.h"
#include "project/ProgramModel.h"

#include <QHash>
#include <QList>
#include <functional>
#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace glint {

class ProgramEditorFactory;

// The "节目管理:" pane: one item per screen, its page sets or parts below it, and the
// two-button toolbar. It mirrors a ProgramModel and asks the host (the main window) to show
// panels through signals; editors come from the factory and live in editorParent.
class CProgramTreeDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 138;
    static constexpr int kTreeId = 1007;
    static constexpr int kCmdAddPage = 32852;     // "增加页面"
    static constexpr int kCmdDelete = 32821;      // "删除页面"
    static constexpr int kCmdTimeTemp = 32787;    // "时间温度"
    static constexpr int kCmdArea = 32788;        // "图文区"
    static constexpr int kCmdLineText = 32789;    // "单行文本"

    CProgramTreeDlg(ProgramModel& model, ProgramEditorFactory& factory, QWidget* editorParent,
                    QWidget* parent = nullptr);
    ~CProgramTreeDlg() override;

    QTreeWidget* tree() const { return tree_; }
    QMenu* partMenu() const { return partMenu_; }

    // The screen of the selected item (its parent for a child); -1 without a selection.
    int currentScreen() const;
    // The selected child's id, or 0 when a screen item (or nothing) is selected.
    uint64_t currentChild() const;
    QWidget* editorOf(uint64_t id) const;
    QWidget* shownEditor() const { return shown_; }
    QTreeWidgetItem* screenItem(int screen) const;
    QTreeWidgetItem* childItem(uint64_t id) const;

    void selectScreen(int screen);
    void selectChild(uint64_t id);

    // "增加页面": a page set on a strip screen (selected at once); on a graphic-text screen
    // the part menu pops up next to the button. Nothing without a selection.
    void addPage();
    // A part on the current (graphic-text) screen; selected at once.
    void addPart(ChildKind part);
    // "删除页面": only a child item is deleted.
    void deleteSelected();

    // The send and error marks of a screen item (None: the screen picture again).
    void setScreenMark(int screen, ScreenMark mark);

    // End of a sync: shows the selection again (panel or editor) so it matches the table.
    void refresh();

    // The context menu of an item: the tree's own commands for it ("增加页面" or the part
    // menu on a screen, "删除页面" on a page set or part), the editor's commands for a
    // child, then the host's commands (sending, the clock …). The item is selected first,
    // so every command acts on it. The menu belongs to parent.
    QMenu* buildContextMenu(QTreeWidgetItem* item, QWidget* parent);
    // The host's commands for a screen item (child false) or a child of it; a null entry is
    // a separator. Called each time a menu is built, so their states are current.
    using HostCommands = std::function<QList<QAction*>(int screen, bool child)>;
    void setHostCommands(HostCommands commands) { hostCommands_ = std::move(commands); }
    QAction* addPageAction() const { return addAction_; }
    QAction* deleteAction() const { return deleteAction_; }

    // Status bar texts for a screen: "显示信息:单色,横向128点-纵向16点" and "状态:".
    static QString displayInfoText(const ScreenConfig& screen);
    static QString statusIdleText();

Q_SIGNALS:
    // The screen item is selected: show the shared send panel for this screen.
    void sendPanelRequested(int screen);
    // A child is selected: show this editor in the content area (hide the one shown before).
    void editorRequested(int screen, QWidget* editor, glint::ChildKind kind);
    // Both on every selection: the current screen, the preview window's size, the two
    // status bar fields.
    void currentScreenChanged(int screen);
    void previewSizeRequested(int width, int height);
    void statusFieldsChanged(const QString& displayInfo, const QString& status);
    // A part was added or deleted: the content area is painted black first.
    void contentAreaCleared();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUi();
    void onNodeAdded(int screen);
    void onNodeRemoved(int screen);
    void onNodeChanged(int screen);
    void onChildAdded(int screen, quint64 id);
    void onChildRemoved(int screen, quint64 id);
    void onSelectionChanged();
    void showSelection();
    QWidget* createEditor(int screen, const ChildItem& child);
    void popupPartMenu();
    void showContextMenu(const QPoint& at);

    ProgramModel& model_;
    ProgramEditorFactory& factory_;
    QPointer<QWidget> editorParent_;
    QTreeWidget* tree_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* label_ = nullptr;
    QMenu* partMenu_ = nullptr;
    QAction* addAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    HostCommands hostCommands_;
    QHash<quint64, QTreeWidgetItem*> items_;
    QHash<quint64, QWidget*> editors_;
    QPointer<QWidget> shown_;
};

// Tree, toolbar and menu pictures (16 × 16, drawn here).
// 0 screen, 1 page/area, 2 single-line text, 3 time-temperature, 4 sent, 5 error.
QIcon programTreeImage(int index);
QIcon programToolbarImage(int command);

} // namespace glint
