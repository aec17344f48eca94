// The graphic-text area editor's operations on its content: add a picture or a text, edit
// a text, delete, move pages. Each calls the area model and shows its refusal.
#include "area/ui/CAreaEditDlg.h"

#include "area/AreaEditing.h"
#include "area/AreaPictures.h"
#include "area/AreaEffects.h"
#include "area/ui/CAreaTextDlg.h"
#include "core/Localize.h"
#include "richtext/Rtf.h"
#include "widgets/FileDialogs.h"
#include "widgets/MessageSink.h"

#include <QAction>
#include <QTableWidget>
#include <QTextDocument>

namespace glint {
namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

} // namespace

void CAreaEditDlg::addPicture()
{
    const QString path =
        askOpenFileName(this, ui(QStringLiteral("添加图片")), ui(QStringLiteral("位图文件(*.bmp *.jpg *.gif)")));
    if (!path.isEmpty())
        addPictureFile(path);
}

// Does the work of addPicture without the file dialog, so a caller that has a path can use it
// directly. The picture is fitted to the area size that screen_ and mask_ give. A refusal is shown
// and returns false before the tree, the shown page or contentChanged is touched.
bool CAreaEditDlg::addPictureFile(const QString& path)
{
    const Result<AddedPicture> added = addAreaPicture(*content_, path, screen_.width, screen_.height, mask_);
    if (!added) {
        showMessage(this, ui(added.error()), MessageKind::Warning);
        return false;
    }
    // The tree is rebuilt first, so the new picture is selected by its position before its first
    // page is shown. The page is looked up by id and skipped if the content has none with that id.
    rebuildTree(AreaSelection::picture(added->position));
    if (const AreaPage* p = content_->findPage(added->firstPageId))
        showPage(*p);
    Q_EMIT contentChanged();
    return true;
}

// Shared by addText and editText, which differ only in the start document and in what apply does.
// The dialog has no cancel, so apply runs after each closing, and the loop ends only when it
// returns success. One dialog object serves all rounds, which is why the text and style survive a
// refusal.
void CAreaEditDlg::runTextEditor(const QTextDocument* start, const AreaTextStyle& style,
                                 const std::function<Status(const QTextDocument&, const AreaTextStyle&)>& apply)
{
    // The edit width comes from the area's computed geometry, so text wraps in the dialog at the
    // width of the area and not of the whole screen.
    const AreaGeometry g = AreaGeometry::compute(screen_.width, screen_.height, mask_);
    CAreaTextDlg dlg(g.width, screen_.colorMode, style, start, this);
    connect(&dlg, &CAreaTextDlg::areaBlanked, this, &CAreaEditDlg::blankArea);
    while (true) {
        dlg.exec();
        const Status s = apply(*dlg.document(), dlg.style());
        if (s)
            return;
        // Refused: the operator keeps the text and can shorten it (or empty it to give up).
        showMessage(this, ui(s.message), MessageKind::Warning);
    }
}

void CAreaEditDlg::addText()
{
    runTextEditor(nullptr, AreaTextStyle{}, [this](const QTextDocument& doc, const AreaTextStyle& style) {
        const Result<TextOutcome> r = addAreaText(*content_, target(), doc, style);
        // Success with position 0 means that no text was added: the dialog still closes, but the
        // tree stays as it is and no change is announced.
        if (r && r->position > 0) {
            rebuildTree(AreaSelection::text(r->position));
            Q_EMIT contentChanged();
        }
        return r ? Status::success() : r.status();
    });
}

// The same step as in addText for a caller that already holds the document and style. It does not
// loop: a refusal is shown once and returned as false.
bool CAreaEditDlg::applyNewText(const QTextDocument& doc, const AreaTextStyle& style)
{
    const Result<TextOutcome> r = addAreaText(*content_, target(), doc, style);
    if (!r) {
        showMessage(this, ui(r.error()), MessageKind::Warning);
        return false;
    }
    if (r->position > 0) {
        rebuildTree(AreaSelection::text(r->position));
        Q_EMIT contentChanged();
    }
    return true;
}

void CAreaEditDlg::editText()
{
    const AreaSelection sel = selection();
    if (sel.kind != AreaSelection::Text || sel.position < 1 || sel.position > int(content_->texts.size()))
        return;
    // Positions count from 1, so position 3 reads texts[2]; the check above keeps the index in
    // range. The item is copied because its style is still in use while the apply step changes
    // content_.
    const TextItem item = content_->texts[size_t(sel.position - 1)];
    QTextDocument doc;
    // A document file that cannot be read leaves the edit area empty.
    richtext::loadDocumentFile(textDocumentPath(screen_.address, trailingNumber(item.name)), doc);
    runTextEditor(&doc, item.style, [this, sel](const QTextDocument& d, const AreaTextStyle& style) {
        const Result<TextOutcome> r = editAreaText(*content_, sel.position, target(), d, style);
        if (r) {
            // A position above 0 means the text still exists and stays selected. Otherwise the
            // selection falls back to the text category, as the old position no longer names this
            // text.
            rebuildTree(r->position > 0 ? sel : AreaSelection::ofCategory(ContentKind::Text));
            Q_EMIT contentChanged();
        }
        return r ? Status::success() : r.status();
    });
}

bool CAreaEditDlg::applyEditedText(int position, const QTextDocument& doc, const AreaTextStyle& style)
{
    const Result<TextOutcome> r = editAreaText(*content_, position, target(), doc, style);
    if (!r) {
        showMessage(this, ui(r.error()), MessageKind::Warning);
        return false;
    }
    rebuildTree(r->position > 0 ? AreaSelection::text(position) : AreaSelection::ofCategory(ContentKind::Text));
    Q_EMIT contentChanged();
    return true;
}

// Picks the selection to show afterwards before deleting: a single picture or text gives way to
// its category, while a category or the page list stays selected. Only deleting all pages asks
// first, and any answer but Yes leaves everything alone.
void CAreaEditDlg::deleteSelected()
{
    const AreaSelection sel = selection();
    AreaSelection next = sel;
    switch (sel.kind) {
    case AreaSelection::None: return;
    case AreaSelection::AllPages:
        if (askQuestion(this, ui(QStringLiteral("确认要删除所有图片数据？")), true) != MessageAnswer::Yes)
            return;
        break;
    case AreaSelection::Category: break;
    case AreaSelection::Picture: next = AreaSelection::ofCategory(ContentKind::Picture); break;
    case AreaSelection::Text: next = AreaSelection::ofCategory(ContentKind::Text); break;
    }
    // The player is stopped before the content changes, so it is not playing pages while they are
    // being removed.
    player_->stop();
    deleteSelection(*content_, sel);
    rebuildTree(next);
    // After a delete the list stays empty until the operator chooses again.
    filling_ = true;
    list_->setRowCount(0);
    filling_ = false;
    Q_EMIT contentChanged();
}

// Moves one page, and only while the list shows all pages, where a list row and an index in
// content_->pages mean the same place.
void CAreaEditDlg::moveSelected(bool up)
{
    if (selection().kind != AreaSelection::AllPages)
        return;
    const std::vector<uint64_t> ids = selectedPageIds();
    const QModelIndex current = list_->currentIndex();
    if (ids.empty())
        return;
    // With several rows selected, the current row decides which page moves; without a current row
    // it is the last selected one.
    const uint64_t id = current.isValid() ? pageIdOfRow(current.row()) : ids.back();
    // movePage wants an index, so the id is searched for in the pages. An id that is not found
    // leaves -1 and nothing moves.
    int index = -1;
    for (int i = 0; i < int(content_->pages.size()); ++i)
        if (content_->pages[size_t(i)].pageId == id)
            index = i;
    if (index < 0)
        return;
    const int moved = movePage(*content_, index, up);
    refillList();
    list_->selectRow(moved);
    list_->setFocus();
    // An unchanged index means the page had no room to move, for example the first page moved up,
    // so no change is announced.
    if (moved != index)
        Q_EMIT contentChanged();
}

} // namespace glint
