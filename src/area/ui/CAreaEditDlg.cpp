/*
 * Builds the editor for one screen's graphic-text area and keeps a content tree, a page list and
 * the attribute controls in step with the AreaContent it is given. Choosing a tree item refills
 * the list; choosing a row loads that page's attributes into the controls and paints the page on
 * canvas_. A change in a control goes the other way, through setAttribute() to the selected pages
 * by id. The filling_ flag marks updates made by the code, so they are not taken for user input.
 * The preview player writes its frames to the same canvas_, and previewChanged carries each new
 * picture out.
 */
#include "area/ui/CAreaEditDlg.h"
#include "area/AreaCardLimits.h"

#include "area/AreaEffects.h"
#include "core/Localize.h"
#include "widgets/DialogControls.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace glint {
namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

// The first three roles are stored on tree items and kPageIdRole on cells of the page list.
// kKindRole and kPageIdRole share one number without clashing because they sit in different
// widgets.
constexpr int kKindRole = Qt::UserRole;
constexpr int kCategoryRole = Qt::UserRole + 1;
constexpr int kPositionRole = Qt::UserRole + 2;
constexpr int kPageIdRole = Qt::UserRole;

// The list index is the effect value a page stores, one less than the printed number: effect 13 is
// "(14)向下移动". Reordering entries would change what stored values mean, and a new entry needs the
// clamp in rowClicked() widened.
const char* const kEffectLabels[] = {"(1)随机", "(2)翻页", "(3)从左覆盖", "(4)从右覆盖", "(5)从上覆盖",
                                     "(6)从下覆盖", "(7)左右闭合", "(8)左右对开", "(9)上下闭合", "(10)上下对开",
                                     "(11)向左移动", "(12)向右移动", "(13)向上移动", "(14)向下移动"};

// Set on the editor itself, this sheet reaches its child widgets by cascade; tree_ gets a sheet of
// its own with different colours.
const QString kFieldColours = QStringLiteral(
    "QSpinBox, QComboBox, QComboBox QAbstractItemView, QTableWidget {"
    " color: rgb(255,255,0); background-color: rgb(0,80,0); }");

// Stores the selection in the item's data, so selectionOf() can rebuild it without looking at the
// text, which changes with the language. The two functions must write and read the same three
// roles.
QTreeWidgetItem* treeItem(const QString& text, const AreaSelection& sel)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kKindRole, int(sel.kind));
    item->setData(0, kCategoryRole, int(sel.category));
    item->setData(0, kPositionRole, sel.position);
    return item;
}

AreaSelection selectionOf(const QTreeWidgetItem* item)
{
    // The tree has no current item while it is being rebuilt; a default selection is returned
    // then.
    if (!item)
        return {};
    AreaSelection s;
    s.kind = AreaSelection::Kind(item->data(0, kKindRole).toInt());
    s.category = ContentKind(item->data(0, kCategoryRole).toInt());
    s.position = item->data(0, kPositionRole).toInt();
    return s;
}

} // namespace

CAreaEditDlg::CAreaEditDlg(AreaContent& content, const ScreenConfig& screen, uint32_t partMask, QWidget* parent)
    : QWidget(parent), content_(&content), screen_(screen), mask_(partMask)
{
    // The order here matters: the widgets, commands and player are made first, then the signals
    // are connected, and prepare() comes last because it uses all of them.
    setStyleSheet(kFieldColours);
    auto* top = new QVBoxLayout(this);

    auto* tools = new QToolBar(this);
    auto* addMenu = new QMenu(this);
    auto command = [&](int id, const QString& text) {
        auto* a = new QAction(ui(text), this);
        commands_.insert(id, a);
        return a;
    };
    QAction* add = command(CmdAdd, QStringLiteral("添加"));
    add->setMenu(addMenu);
    addMenu->addAction(command(CmdAddPicture, QStringLiteral("添加图片")));
    addMenu->addAction(command(CmdAddText, QStringLiteral("添加文本")));
    QAction* table = command(CmdAddTable, QStringLiteral("添加表格"));
    table->setEnabled(false);
    addMenu->addAction(table);
    tools->addAction(add);
    // "添加" has no handler of its own, so a click on the button must open its menu at once.
    if (auto* b = qobject_cast<QToolButton*>(tools->widgetForAction(add)))
        b->setPopupMode(QToolButton::InstantPopup);
    tools->addAction(command(CmdDelete, QStringLiteral("删除")));
    tools->addAction(command(CmdUp, QStringLiteral("上移")));
    tools->addAction(command(CmdDown, QStringLiteral("下移")));
    top->addWidget(tools);

    auto* body = new QHBoxLayout;
    tree_ = new QTreeWidget;
    tree_->setHeaderHidden(true);
    tree_->setStyleSheet(QStringLiteral("QTreeWidget { background-color: rgb(43,107,123); color: rgb(255,255,0); }"));
    body->addWidget(tree_, 1);

    auto* right = new QVBoxLayout;
    list_ = new QTableWidget(0, ColumnCount);
    list_->setHorizontalHeaderLabels({ui(QStringLiteral("页码")), ui(QStringLiteral("相关内容")), ui(QStringLiteral("动作方式")),
                                      ui(QStringLiteral("时间")), ui(QStringLiteral("速度")), ui(QStringLiteral("清场"))});
    // Widths follow the Column enum, as the header labels above do; a new or moved column needs
    // all three changed together.
    const int widths[] = {40, 120, 80, 40, 40, 40};
    for (int c = 0; c < ColumnCount; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    right->addWidget(list_, 1);
    heightWarning_ = new QLabel;
    heightWarning_->setWordWrap(true);
    heightWarning_->setStyleSheet(QStringLiteral("color: #ffff00; background: #800000"));
    heightWarning_->hide();
    right->addWidget(heightWarning_);

    QStringList effects;
    for (const char* e : kEffectLabels)
        effects << QString::fromUtf8(e);
    effect_ = makeLocalizedList(effects);
    QStringList speeds;
    // Entries 0 to 29 in order make the index equal to the speed, so the index is read and written
    // as the value itself.
    for (int i = 0; i < 30; ++i)
        speeds << QString::number(i);
    speed_ = makeLocalizedList(speeds);
    speed_->setCurrentIndex(4);
    dwell_ = new QSpinBox;
    dwell_->setRange(0, kMaxCardDwell);
    dwell_->setToolTip(dwellRangeText());
    // Ten units of 0.1 s make one second. The value is set before valueChanged is connected, so it
    // does not count as an edit.
    dwell_->setValue(10);
    clear_ = new QCheckBox(ui(QStringLiteral("播放时清场")));
    allPages_ = new QPushButton(ui(QStringLiteral("修改所有页面")));
    edit_ = new QPushButton(ui(QStringLiteral("编辑")));
    edit_->setEnabled(false);
    preview_ = new QPushButton(ui(QStringLiteral("预览")));
    auto* grid = new QGridLayout;
    FieldRows rows(grid);
    rows.add("动作方式", effect_);
    rows.add("停留时间", dwell_, new QLabel(ui(QStringLiteral("0.1秒"))));
    rows.add("速度", speed_);
    right->addLayout(grid);
    right->addWidget(widgetRow({clear_, allPages_, edit_, preview_}));
    body->addLayout(right, 2);
    top->addLayout(body, 1);

    registerControl(controls_, IdTree, tree_);
    registerControl(controls_, IdPageList, list_);
    registerControl(controls_, IdEffect, effect_);
    registerControl(controls_, IdSpeed, speed_);
    registerControl(controls_, IdDwell, dwell_);
    registerControl(controls_, IdClearFirst, clear_);
    registerControl(controls_, IdAllPages, allPages_);
    registerControl(controls_, IdEdit, edit_);
    registerControl(controls_, IdPreview, preview_);

    player_ = new AreaPreviewPlayer(this);
    // Each frame replaces canvas_, so after a stop the last frame stays as the ground on which the
    // next page is painted.
    connect(player_, &AreaPreviewPlayer::frame, this, [this](const QImage& f) {
        canvas_ = f;
        Q_EMIT previewChanged(canvas_);
    });
    connect(player_, &AreaPreviewPlayer::runningChanged, this,
            [this](bool running) { preview_->setText(ui(running ? QStringLiteral("停止") : QStringLiteral("预览"))); });

    connect(commands_[CmdAddPicture], &QAction::triggered, this, &CAreaEditDlg::addPicture);
    connect(commands_[CmdAddText], &QAction::triggered, this, &CAreaEditDlg::addText);
    connect(commands_[CmdDelete], &QAction::triggered, this, &CAreaEditDlg::deleteSelected);
    connect(commands_[CmdUp], &QAction::triggered, this, [this] { moveSelected(true); });
    connect(commands_[CmdDown], &QAction::triggered, this, [this] { moveSelected(false); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!filling_)
            refillList();
    });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            rowClicked();
    });
    // activated fires only when the user picks an entry, not on setCurrentIndex(), so the two
    // lists need no filling_ check. The same holds for clicked on the check box.
    connect(effect_, &QComboBox::activated, this, [this](int i) { setAttribute(AreaAttribute::Effect, i); });
    connect(speed_, &QComboBox::activated, this, [this](int i) { setAttribute(AreaAttribute::Speed, i); });
    // valueChanged also fires when rowClicked() loads a page, hence the check. It fires while
    // typing too: entering 25 in an empty field applies 2 and then 25.
    connect(dwell_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_)
            setAttribute(AreaAttribute::Dwell, v);
    });
    connect(clear_, &QCheckBox::clicked, this, [this](bool on) { setAttribute(AreaAttribute::ClearFirst, on ? 1 : 0); });
    connect(allPages_, &QPushButton::clicked, this, &CAreaEditDlg::selectAllPages);
    connect(edit_, &QPushButton::clicked, this, &CAreaEditDlg::editText);
    connect(preview_, &QPushButton::clicked, this, &CAreaEditDlg::togglePreview);

    prepare(content, screen, partMask);
}

CAreaEditDlg::~CAreaEditDlg() = default;

void CAreaEditDlg::prepare(AreaContent& content, const ScreenConfig& screen, uint32_t partMask)
{
    // The preview was started with the old content's pointer, so it is stopped before content_
    // changes. The editor keeps only a pointer to the content, which must outlive its use here.
    player_->stop();
    content_ = &content;
    screen_ = screen;
    mask_ = partMask;
    // A width or height of zero would give a null image that cannot be painted on, so each side is
    // at least one dot.
    canvas_ = QImage(std::max(1, screen.width), std::max(1, screen.height), QImage::Format_RGB32);
    canvas_.fill(Qt::black);
    // An area the card cannot show is said here, before anything is added to it.
    const QString warning = areaHeightWarning();
    heightWarning_->setText(warning);
    heightWarning_->setVisible(!warning.isEmpty());
    rebuildTree(AreaSelection::all());
}

// An unknown id gives a null pointer, and so does command().
QWidget* CAreaEditDlg::control(int id) const { return controls_.value(id); }

QString CAreaEditDlg::areaHeightWarning() const
{
    // Works from screen_ and mask_ as they stand, so prepare() sets both before it asks for the
    // text.
    return areaLeftOutText(AreaGeometry::compute(screen_.width, screen_.height, mask_).height, areaExtraRows(mask_));
}
QAction* CAreaEditDlg::command(int id) const { return commands_.value(id); }

AreaSelection CAreaEditDlg::selection() const { return selectionOf(tree_->currentItem()); }

// Without a match the current item stays as it is; rebuildTree() relies on this to fall back to
// the full list when the item to keep is gone.
void CAreaEditDlg::select(const AreaSelection& sel)
{
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (selectionOf(*it) == sel) {
            tree_->setCurrentItem(*it);
            return;
        }
}

void CAreaEditDlg::rebuildTree(const AreaSelection& keep)
{
    // Clearing the tree changes its current item; the flag keeps that from refilling the list from
    // a half-built tree.
    filling_ = true;
    tree_->clear();
    QTreeWidgetItem* all = treeItem(ui(QStringLiteral("所有图片列表")), AreaSelection::all());
    QTreeWidgetItem* pictures = treeItem(ui(QStringLiteral("图片")), AreaSelection::ofCategory(ContentKind::Picture));
    QTreeWidgetItem* texts = treeItem(ui(QStringLiteral("文本")), AreaSelection::ofCategory(ContentKind::Text));
    QTreeWidgetItem* tables = treeItem(ui(QStringLiteral("表格")), AreaSelection::ofCategory(ContentKind::Table));
    // Item and page names are made by the program ("图片%d", "%d文本%d-%d页"); they stay so in
    // the project file and are only shown converted.
    for (size_t i = 0; i < content_->pictures.size(); ++i)
        pictures->addChild(treeItem(ui(content_->pictures[i].name), AreaSelection::picture(int(i) + 1)));
    for (size_t i = 0; i < content_->texts.size(); ++i)
        texts->addChild(treeItem(ui(content_->texts[i].name), AreaSelection::text(int(i) + 1)));
    tree_->addTopLevelItems({all, pictures, texts, tables});
    tree_->expandAll();
    filling_ = false;
    select(keep);
    if (!tree_->currentItem())
        tree_->setCurrentItem(all);
    refillList();
}

void CAreaEditDlg::refillList()
{
    const AreaSelection sel = selection();
    // Editing needs one single text, not the "文本" category, and reordering is offered only where
    // the whole page sequence is listed.
    edit_->setEnabled(sel.kind == AreaSelection::Text);
    const bool all = sel.kind == AreaSelection::AllPages;
    commands_[CmdUp]->setEnabled(all);
    commands_[CmdDown]->setEnabled(all);
    filling_ = true;
    list_->clearSelection();
    list_->setRowCount(0);
    // The number shown is the page's place in the whole content, not its row: a text whose first
    // page has index 4 starts at 5. The id kept in that cell, not the number, identifies the page
    // later, and rewriteRow() needs it set first.
    for (int index : listedPages(*content_, sel)) {
        const int row = list_->rowCount();
        list_->insertRow(row);
        for (int c = 0; c < ColumnCount; ++c) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            list_->setItem(row, c, cell);
        }
        list_->item(row, ColNumber)->setText(QString::number(index + 1));
        list_->item(row, ColNumber)->setData(kPageIdRole, QVariant::fromValue<qulonglong>(content_->pages[size_t(index)].pageId));
        rewriteRow(row);
    }
    filling_ = false;
    // A picture item shows its first page as when clicked.
    if (sel.kind == AreaSelection::Picture && list_->rowCount() > 0)
        list_->selectRow(0);
}

void CAreaEditDlg::rewriteRow(int row)
{
    // Looks the page up by id on each call; if the content no longer has it, the cells are left
    // alone.
    const AreaPage* p = content_->findPage(list_->item(row, ColNumber)->data(kPageIdRole).toULongLong());
    if (!p)
        return;
    list_->item(row, ColContent)->setText(ui(p->name));
    list_->item(row, ColEffect)->setText(ui(effectShortName(p->effect)));
    list_->item(row, ColDwell)->setText(QString::number(p->dwell));
    list_->item(row, ColSpeed)->setText(QString::number(p->speed));
    list_->item(row, ColClear)->setText(ui(p->clearFirst == 1 ? QStringLiteral("是") : QStringLiteral("否")));
}

uint64_t CAreaEditDlg::pageIdOfRow(int row) const
{
    return list_->item(row, ColNumber)->data(kPageIdRole).toULongLong();
}

std::vector<uint64_t> CAreaEditDlg::selectedPageIds() const
{
    // Ids come out in list order from top to bottom, whatever order the rows were clicked in.
    std::vector<uint64_t> ids;
    for (int row = 0; row < list_->rowCount(); ++row)
        if (list_->item(row, ColNumber)->isSelected())
            ids.push_back(list_->item(row, ColNumber)->data(kPageIdRole).toULongLong());
    return ids;
}

void CAreaEditDlg::rowClicked()
{
    const QModelIndex current = list_->currentIndex();
    // With several rows selected, the current one supplies the attributes. A Ctrl+click that
    // deselects a row leaves it current, so a row that is still selected is taken instead.
    int row = current.isValid() && list_->item(current.row(), 0)->isSelected() ? current.row() : -1;
    if (row < 0) {
        const auto sel = list_->selectionModel()->selectedRows();
        if (sel.isEmpty())
            return;
        row = sel.back().row();
    }
    const AreaPage* p = content_->findPage(list_->item(row, ColNumber)->data(kPageIdRole).toULongLong());
    if (!p)
        return;
    // Without the flag, setting the dwell would write this page's value to every selected page.
    // Out-of-range values are only shown clamped, for example effect 20 as the last entry, and the
    // page keeps its own.
    filling_ = true;
    effect_->setCurrentIndex(std::clamp(p->effect, 0, 13));
    speed_->setCurrentIndex(std::clamp(p->speed, 0, 29));
    dwell_->setValue(p->dwell);
    clear_->setChecked(p->clearFirst == 1);
    filling_ = false;
    showPage(*p);
}

void CAreaEditDlg::showPage(const AreaPage& page)
{
    // Only the page's rectangle is painted and the rest of canvas_ stays. The painter is ended
    // before the signal, so receivers get an image that no painter is still working on.
    QPainter painter(&canvas_);
    painter.drawImage(QPoint(page.x, page.y), page.image);
    painter.end();
    Q_EMIT previewChanged(canvas_);
}

void CAreaEditDlg::blankArea()
{
    // Blanks the area's own rectangle, worked out from the screen size and part mask, and leaves
    // the rest of the screen picture alone.
    const AreaGeometry g = AreaGeometry::compute(screen_.width, screen_.height, mask_);
    QPainter painter(&canvas_);
    painter.fillRect(QRect(g.x, g.y, g.width, g.height), Qt::black);
    painter.end();
    Q_EMIT previewChanged(canvas_);
}

void CAreaEditDlg::setAttribute(AreaAttribute attr, int value)
{
    const std::vector<uint64_t> ids = selectedPageIds();
    // With no row selected the control just keeps its value, which currentAttributes() then hands
    // to new text pages.
    if (ids.empty())
        return;
    const Status s = setPageAttribute(*content_, ids, attr, value);
    if (!s) {
        showMessage(this, ui(s.message), MessageKind::Warning);
        return;
    }
    // Rows are rewritten in place because refillList() would drop the selection, and the next
    // change would then reach no page.
    for (int row = 0; row < list_->rowCount(); ++row)
        if (list_->item(row, ColNumber)->isSelected())
            rewriteRow(row);
    Q_EMIT contentChanged();
}

void CAreaEditDlg::selectAllPages()
{
    // Selects the listed pages only: with one text chosen in the tree, a following change reaches
    // that text's pages and no others.
    list_->selectAll();
    list_->setFocus();
}

AreaPageAttributes CAreaEditDlg::currentAttributes() const
{
    // The values are matched by position, so their order must follow the members of
    // AreaPageAttributes: effect, speed, clear, dwell.
    return {effect_->currentIndex(), speed_->currentIndex(), clear_->isChecked() ? 1 : 0, dwell_->value()};
}

AreaTextTarget CAreaEditDlg::target() const
{
    AreaTextTarget t;
    t.screenIndex = screen_.address;
    t.screenWidth = screen_.width;
    t.screenHeight = screen_.height;
    t.partMask = mask_;
    t.attributes = currentAttributes();
    return t;
}

void CAreaEditDlg::hideEvent(QHideEvent* event)
{
    player_->stop();
    QWidget::hideEvent(event);
}

void CAreaEditDlg::togglePreview()
{
    if (player_->isRunning()) {
        player_->stop();
        return;
    }
    // The preview starts from the picture now on canvas_. The button's text is not set here but
    // follows runningChanged, so it also changes when the player stops by itself.
    player_->start(content_, canvas_);
}

} // namespace glint
