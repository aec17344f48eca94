/*
 * Shows the screens of a ProgramModel and their children as a two-level tree and keeps one editor
 * widget for a child whose record can be edited. Model signals drive the tree: the slots add and
 * delete items and editors, while user commands change the model and let those signals bring the
 * tree up to date. A change of the current item leads to showSelection, which hides the old
 * editor, shows the new one and tells the host through signals what to display. Items and editors
 * are found by child id, screens by their position among the top-level items, so that position
 * must match the model's index.
 */
#include "project/ui/CProgramTreeDlg.h"

#include "core/Localize.h"
#include "project/PartChanges.h"
#include "project/ui/ProgramEditorFactory.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace glint {
namespace {

// The first role decides how the second is read, so test it before taking the id role for a child
// id.
constexpr int kItemDataRole = Qt::UserRole;    // 0 screen, 1 child
constexpr int kItemIdRole = Qt::UserRole + 1;  // child id or screen index
const QColor kTreeBackground(229, 139, 16);
const QColor kItemText(254, 254, 254);

QString ui(const char* text) { return LocalizeUiText(QString::fromUtf8(text)); }

// Result is an index for programTreeImage: Success gives 4, Error gives 5 and other marks fall
// back to 0.
int markImage(ScreenMark mark) { return mark == ScreenMark::Success ? 4 : mark == ScreenMark::Error ? 5 : 0; }

// A screen whose entry the rules refuse carries the error image and says why.
void showEntryState(QTreeWidgetItem* item, const ScreenNode& node)
{
    // An empty problem text clears an old tooltip and brings back image 0, so a corrected entry
    // loses its error look by the same call that set it.
    const QString problem = node.problem();
    item->setToolTip(0, problem);
    item->setIcon(0, programTreeImage(markImage(problem.isEmpty() ? ScreenMark::None : ScreenMark::Error)));
}

} // namespace

// Without an editorParent the editors become children of this widget.
CProgramTreeDlg::CProgramTreeDlg(ProgramModel& model, ProgramEditorFactory& factory, QWidget* editorParent,
                                 QWidget* parent)
    : QWidget(parent), model_(model), factory_(factory), editorParent_(editorParent ? editorParent : this)
{
    buildUi();
    // Screens and children already in the model go through the same slots as later additions. The
    // tree must exist by now, and a screen goes in before its children because onChildAdded gives
    // up when the screen item is missing.
    for (int i = 0; i < model_.size(); ++i) {
        onNodeAdded(i);
        for (const ChildItem& c : model_.node(i).children)
            onChildAdded(i, c.id);
    }
    connect(&model_, &ProgramModel::nodeAdded, this, &CProgramTreeDlg::onNodeAdded);
    connect(&model_, &ProgramModel::nodeRemoved, this, &CProgramTreeDlg::onNodeRemoved);
    connect(&model_, &ProgramModel::nodeChanged, this, &CProgramTreeDlg::onNodeChanged);
    connect(&model_, &ProgramModel::childAdded, this, &CProgramTreeDlg::onChildAdded);
    connect(&model_, &ProgramModel::childRemoved, this, &CProgramTreeDlg::onChildRemoved);
    // The area editor is handed the entry's content again, with the current settings and part
    // mask. Nothing happens when the screen has no area child or that child has no editor.
    connect(&model_, &ProgramModel::areaContentReset, this, [this](int screen) {
        const ScreenNode& node = model_.node(screen);
        const ChildItem* area = node.childOfKind(ChildKind::Area);
        const ProgramEntry* e = node.graphicEntry();
        if (area && e && e->area)
            if (QWidget* editor = editors_.value(area->id))
                factory_.prepareAreaEditor(editor, *e->area, node.settings, e->partMask.value);
    });
}

CProgramTreeDlg::~CProgramTreeDlg()
{
    // Editors hold references into the model's records; they go before anything else.
    for (QWidget* editor : std::as_const(editors_))
        delete editor;
    editors_.clear();
}

void CProgramTreeDlg::buildUi()
{
    setObjectName(QStringLiteral("CProgramTreeDlg"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(0);

    auto* top = new QHBoxLayout;
    label_ = new QLabel(ui("节目管理:"), this);
    top->addWidget(label_);
    toolbar_ = new QToolBar(this);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setFixedSize(80, 26);
    toolbar_->setContentsMargins(0, 0, 0, 6);
    // Keep this the first action on the toolbar: popupPartMenu places its menu by the button of
    // action 0. The context menu reuses the same action.
    addAction_ = toolbar_->addAction(programToolbarImage(kCmdAddPage), ui("增加页面"));
    addAction_->setToolTip(ui("增加页面"));
    addAction_->setData(kCmdAddPage);
    deleteAction_ = toolbar_->addAction(programToolbarImage(kCmdDelete), ui("删除页面"));
    deleteAction_->setToolTip(ui("删除页面"));
    deleteAction_->setData(kCmdDelete);
    connect(addAction_, &QAction::triggered, this, &CProgramTreeDlg::addPage);
    connect(deleteAction_, &QAction::triggered, this, &CProgramTreeDlg::deleteSelected);
    top->addWidget(toolbar_);
    top->addStretch();
    outer->addLayout(top);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("tree%1").arg(kTreeId));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setIconSize(QSize(16, 16));
    tree_->setRootIsDecorated(true);
    QPalette pal = tree_->palette();
    pal.setColor(QPalette::Base, kTreeBackground);
    pal.setColor(QPalette::Window, kTreeBackground);
    pal.setColor(QPalette::Text, kItemText);
    tree_->setPalette(pal);
    tree_->setAutoFillBackground(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    outer->addWidget(tree_);
    // Fires for selections made in code as well as by the user, so selectScreen and selectChild
    // also end in showSelection.
    connect(tree_, &QTreeWidget::currentItemChanged, this, &CProgramTreeDlg::onSelectionChanged);
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, &CProgramTreeDlg::showContextMenu);

    // Owned by this widget because it serves twice, as the toolbar popup and as a submenu of the
    // context menu, and must outlive each context menu.
    partMenu_ = new QMenu(ui("增加页面"), this);
    const struct {
        int command;
        ChildKind kind;
        const char* text;
    } parts[] = {{kCmdTimeTemp, ChildKind::TimeTemp, "时间温度"},
                 {kCmdArea, ChildKind::Area, "图文区"},
                 {kCmdLineText, ChildKind::LineText, "单行文本"}};
    for (const auto& p : parts) {
        QAction* a = partMenu_->addAction(programToolbarImage(p.command), ui(p.text));
        a->setData(p.command);
        // Copied for the lambda: the parts array is gone once buildUi returns, so a captured
        // reference would dangle.
        const ChildKind kind = p.kind;
        connect(a, &QAction::triggered, this, [this, kind] { addPart(kind); });
    }
}

// An index outside the tree gives null, which callers test before use.
QTreeWidgetItem* CProgramTreeDlg::screenItem(int screen) const
{
    return screen >= 0 && screen < tree_->topLevelItemCount() ? tree_->topLevelItem(screen) : nullptr;
}

QTreeWidgetItem* CProgramTreeDlg::childItem(uint64_t id) const { return items_.value(id); }

QWidget* CProgramTreeDlg::editorOf(uint64_t id) const { return editors_.value(id); }

// A child item counts as its screen. With the second page of the third screen selected the result
// is 2; with nothing selected it is -1. The index is the item's row, not the stored id role, so it
// follows screens being inserted or removed.
int CProgramTreeDlg::currentScreen() const
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item)
        return -1;
    if (item->parent())
        item = item->parent();
    return tree_->indexOfTopLevelItem(item);
}

// 0 means that no child is selected: either nothing is current or a screen item is. Callers rely
// on 0 not being a real child id.
uint64_t CProgramTreeDlg::currentChild() const
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || item->data(0, kItemDataRole).toInt() != 1)
        return 0;
    return item->data(0, kItemIdRole).toULongLong();
}

void CProgramTreeDlg::selectScreen(int screen)
{
    if (QTreeWidgetItem* item = screenItem(screen))
        tree_->setCurrentItem(item);
}

void CProgramTreeDlg::selectChild(uint64_t id)
{
    if (QTreeWidgetItem* item = childItem(id))
        tree_->setCurrentItem(item);
}

// Inserting at the model's index moves later screens down a row, which keeps rows and model
// indexes equal.
void CProgramTreeDlg::onNodeAdded(int screen)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, model_.node(screen).label());
    showEntryState(item, model_.node(screen));
    item->setForeground(0, kItemText);
    item->setData(0, kItemDataRole, 0);
    item->setData(0, kItemIdRole, screen);
    tree_->insertTopLevelItem(screen, item);
}

// takeTopLevelItem only detaches the item and hands it over, so it has to be deleted here.
void CProgramTreeDlg::onNodeRemoved(int screen)
{
    // Its children went first (childRemoved), with their editors.
    delete tree_->takeTopLevelItem(screen);
}

// Updates the label, error state and existing editors, but sends none of the signals about size or
// status; refresh() does that for the selected screen.
void CProgramTreeDlg::onNodeChanged(int screen)
{
    QTreeWidgetItem* item = screenItem(screen);
    if (!item)
        return;
    const ScreenNode& node = model_.node(screen);
    item->setText(0, node.label());
    showEntryState(item, node);
    for (const ChildItem& c : node.children)
        if (QWidget* editor = editors_.value(c.id))
            factory_.screenChanged(editor, c.kind, node.settings);
}

// Returns null when there is no record to edit, and the child then has an item but no editor. The
// editor works on the model's own record, not on a copy.
QWidget* CProgramTreeDlg::createEditor(int screen, const ChildItem& child)
{
    const ScreenNode& node = model_.node(screen);
    QWidget* parent = editorParent_.data();
    QWidget* editor = nullptr;
    if (child.kind == ChildKind::Page) {
        if (auto set = node.pageSetOf(child.id))
            editor = factory_.createPageSetEditor(*set, node.settings, parent);
    } else if (const ProgramEntry* e = node.graphicEntry()) {
        // The part records are dereferenced untested, so the model must have set a part's record
        // before it announces the child.
        switch (child.kind) {
        case ChildKind::Area:
            editor = factory_.createAreaEditor(*e->area, node.settings, e->partMask.value, parent);
            break;
        case ChildKind::LineText:
            editor = factory_.createLineTextEditor(*e->lineText, node.settings, parent);
            break;
        case ChildKind::TimeTemp:
            editor = factory_.createTimeTempEditor(*e->timeTemp, node.settings, parent);
            break;
        default:
            break;
        }
    }
    // Hidden explicitly, since Qt would otherwise show the widget along with its parent when the
    // parent is next shown.
    if (editor)
        editor->hide();
    return editor;
}

// The editor is made at once, not on first selection, so later screen changes reach it even if it
// was never shown.
void CProgramTreeDlg::onChildAdded(int screen, quint64 id)
{
    QTreeWidgetItem* parentItem = screenItem(screen);
    const ChildItem* child = model_.node(screen).child(id);
    if (!parentItem || !child)
        return;
    auto* item = new QTreeWidgetItem;
    item->setText(0, childLabel(child->kind));
    item->setIcon(0, programTreeImage(childImage(child->kind)));
    item->setForeground(0, kItemText);
    item->setData(0, kItemDataRole, 1);
    item->setData(0, kItemIdRole, QVariant::fromValue<quint64>(id));
    parentItem->addChild(item);
    parentItem->setExpanded(true);
    items_.insert(id, item);
    if (QWidget* editor = createEditor(screen, *child))
        editors_.insert(id, editor);
}

// The editor leaves the map and shown_ is cleared before the item goes, because deleting the
// current item can change the selection and run showSelection, which would otherwise touch a
// deleted widget.
void CProgramTreeDlg::onChildRemoved(int screen, quint64 id)
{
    QWidget* editor = editors_.take(id);
    if (editor && shown_ == editor)
        shown_ = nullptr;
    // At once, not later: the record it edits may go as soon as this returns.
    delete editor;
    if (QTreeWidgetItem* item = items_.take(id)) {
        // Read before the delete, as the tree then picks a new current item by itself. Selecting
        // the parent afterwards makes the result predictable: the screen the child belonged to.
        const bool wasCurrent = tree_->currentItem() == item;
        QTreeWidgetItem* parentItem = item->parent();
        delete item;
        if (wasCurrent && parentItem)
            tree_->setCurrentItem(parentItem);
    }
}

void CProgramTreeDlg::onSelectionChanged() { showSelection(); }

// With colorMode 1, width 64 and height 32 the text is "显示信息:双色,横向64点-纵向32点" before translation;
// other colour modes read as 单色. The numbers are filled in first, so LocalizeUiText gets the
// finished string.
QString CProgramTreeDlg::displayInfoText(const ScreenConfig& screen)
{
    return ui("显示信息:") + (screen.colorMode == 1 ? ui("双色,") : ui("单色,")) +
           LocalizeUiText(QStringLiteral("横向%1点-纵向%2点").arg(screen.width).arg(screen.height));
}

QString CProgramTreeDlg::statusIdleText() { return ui("状态:"); }

// Does nothing when the row has no matching screen in the model.
void CProgramTreeDlg::showSelection()
{
    const int screen = currentScreen();
    if (screen < 0 || screen >= model_.size())
        return;
    const ScreenNode& node = model_.node(screen);
    // Hidden even if the same editor comes back below, so a selected screen, or a child without an
    // editor, leaves no old editor on show.
    if (shown_) {
        shown_->hide();
        shown_ = nullptr;
    }
    const uint64_t id = currentChild();
    if (id == 0) {
        Q_EMIT sendPanelRequested(screen);
    } else if (const ChildItem* child = node.child(id)) {
        if (QWidget* editor = editors_.value(id)) {
            // The part mask and settings may have changed since the editor was last shown, so the
            // area editor gets them before it is refreshed.
            if (child->kind == ChildKind::Area)
                if (const ProgramEntry* e = node.graphicEntry())
                    factory_.prepareAreaEditor(editor, *e->area, node.settings, e->partMask.value);
            factory_.refreshEditor(editor, child->kind);
            shown_ = editor;
            editor->show();
            Q_EMIT editorRequested(screen, editor, child->kind);
        }
    }
    // Sent for screens and children alike, after the panel or editor request.
    Q_EMIT currentScreenChanged(screen);
    Q_EMIT previewSizeRequested(node.settings.width, node.settings.height);
    Q_EMIT statusFieldsChanged(displayInfoText(node.settings), statusIdleText());
}

// Selecting the current item again emits no signal, so a redisplay has to be asked for directly.
void CProgramTreeDlg::refresh() { showSelection(); }

void CProgramTreeDlg::addPage()
{
    const int screen = currentScreen();
    if (screen < 0)
        return;
    // A non-empty text is the reason the screen may not be edited; it is shown and nothing is
    // added.
    if (const QString refusal = model_.editRefusal(screen); !refusal.isEmpty()) {
        showMessage(this, refusal, MessageKind::Warning);
        return;
    }
    if (model_.node(screen).isGraphicText()) {
        popupPartMenu();
        return;
    }
    // selectChild needs the item made by onChildAdded, so childAdded must arrive before addPageSet
    // returns. No id means nothing was added.
    if (auto id = model_.addPageSet(screen))
        selectChild(*id);
}

// Opens 68 to the right of the button's centre and 3 below it: a centre at (100, 50) gives (168,
// 53). Without a button the widget's top left corner is used. popup() returns at once; the choice
// arrives later in addPart.
void CProgramTreeDlg::popupPartMenu()
{
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (QWidget* button = toolbar_->widgetForAction(toolbar_->actions().value(0)))
        at = button->mapToGlobal(button->rect().center() + QPoint(64 + 4, 3));
    partMenu_->popup(at);
}

// The item is made current first because the commands in the menu act on the current selection.
// Returns null when there is no item or no matching screen. Adding addAction_, deleteAction_ or
// partMenu_ does not give them to the menu, so they survive its deletion.
QMenu* CProgramTreeDlg::buildContextMenu(QTreeWidgetItem* item, QWidget* parent)
{
    if (!item)
        return nullptr;
    tree_->setCurrentItem(item);
    const int screen = currentScreen();
    if (screen < 0 || screen >= model_.size())
        return nullptr;
    const uint64_t id = currentChild();
    auto* menu = new QMenu(parent);
    if (id == 0) {
        if (model_.node(screen).isGraphicText())
            menu->addMenu(partMenu_);
        else
            menu->addAction(addAction_);
    } else if (const ChildItem* child = model_.node(screen).child(id)) {
        if (QWidget* editor = editors_.value(id))
            factory_.addEditorCommands(*menu, editor, child->kind);
        // The editor may add no commands, and a separator would then stand at the top.
        if (!menu->isEmpty())
            menu->addSeparator();
        menu->addAction(deleteAction_);
    }
    // The host's commands are optional; the flag tells it whether a child is selected, and a null
    // entry in its list stands for a separator.
    if (hostCommands_) {
        const QList<QAction*> host = hostCommands_(screen, id != 0);
        if (!host.isEmpty())
            menu->addSeparator();
        for (QAction* a : host) {
            if (a)
                menu->addAction(a);
            else
                menu->addSeparator();
        }
    }
    return menu;
}

void CProgramTreeDlg::showContextMenu(const QPoint& at)
{
    // A click below the last item finds no item, so no menu appears.
    QMenu* menu = buildContextMenu(tree_->itemAt(at), this);
    if (!menu)
        return;
    // Deleted once back in the event loop, after the command it runs.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(tree_->viewport()->mapToGlobal(at));
}

void CProgramTreeDlg::addPart(ChildKind part)
{
    const int screen = currentScreen();
    if (screen < 0)
        return;
    // The area's pages go with the size they were made for: the user says so first.
    if (const QString q = areaClearQuestion(model_, screen, part, true);
        !q.isEmpty() && askQuestion(this, q) != MessageAnswer::Yes)
        return;
    // The clear signal precedes the selection, so the new part's editor is shown after the
    // clearing and not wiped by it.
    if (auto id = model_.addPart(screen, part)) {
        Q_EMIT contentAreaCleared();
        selectChild(*id);
    }
}

// Parts of a graphic-text screen may need a confirmation first; pages of other screens go without
// a question. The item and editor are removed by onChildRemoved, not here.
void CProgramTreeDlg::deleteSelected()
{
    const uint64_t id = currentChild();
    if (id == 0)
        return;
    const int screen = model_.screenOfChild(id);
    const bool part = screen >= 0 && model_.node(screen).isGraphicText();
    if (part) {
        const ChildItem* child = model_.node(screen).child(id);
        if (const QString q = child ? areaClearQuestion(model_, screen, child->kind, false) : QString();
            !q.isEmpty() && askQuestion(this, q) != MessageAnswer::Yes)
            return;
    }
    // Black first: the delete selects the screen item, whose panel must then stay on show
    // (clicking an item that is selected already shows nothing new).
    if (part)
        Q_EMIT contentAreaCleared();
    model_.deleteChild(id);
}

// Changes the icon only and stores nothing: the next onNodeChanged sets it again from the entry's
// state.
void CProgramTreeDlg::setScreenMark(int screen, ScreenMark mark)
{
    QTreeWidgetItem* item = screenItem(screen);
    if (!item)
        return;
    // An invalid entry keeps its error image until it is corrected.
    if (mark == ScreenMark::None && !model_.node(screen).problem().isEmpty())
        mark = ScreenMark::Error;
    item->setIcon(0, programTreeImage(markImage(mark)));
}

// Accepted without action so that these keys do not travel on to a parent, where a dialog would
// take Escape as close and Enter as its default button.
void CProgramTreeDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace glint
