/*
 * Builds the editor panels for the parts of a screen's program and ties each one to two shared
 * objects, the program model and a single preview window. An edit reported by a panel marks the
 * model modified, while a new picture goes to the preview only if the window still exists and the
 * panel is not hidden. Page and area panels replace the whole preview picture, whereas line-text
 * and time panels paint their strip into the one already there. After creation, the remaining
 * methods find the concrete panel class by cast and pass on new content, new screen settings or
 * menu requests.
 */
#include "app/AppEditorFactory.h"

#include "app/CScreenPreviewWnd.h"
#include "area/LineTextPages.h"
#include "area/ui/CAreaEditDlg.h"
#include "area/ui/CLineTextDlg.h"
#include "strip/StripPageSet.h"
#include "strip/ui/CStripPageDlg.h"
#include "timetemp/TimeTempSample.h"
#include "timetemp/ui/CTimeTempDlg.h"
#include "widgets/DialogControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include <QPainter>

namespace glint {

namespace {

// A part panel draws only its own 16-dot strip; the rest of the screen picture stays as the
// other parts left it, so the preview shows the whole screen.
template <typename Dlg>
void connectStrip(Dlg* dlg, QPointer<CScreenPreviewWnd> preview)
{
    // The panel is also the connection's context object, so the lambda and the raw pointer it
    // holds go away with the panel. The preview is held weakly and may be destroyed first.
    QObject::connect(dlg, &Dlg::previewChanged, dlg, [dlg, preview](const QImage& strip) {
        if (!preview || dlg->isHidden())
            return;
        // Kept to at least 1 × 1, since an image with a zero side is null and cannot be painted
        // on.
        const QSize size = dlg->screenSize().expandedTo(QSize(1, 1));
        QImage picture = preview->picture();
        // A picture of another size belongs to a different screen layout, so nothing of it is
        // kept. With a 128 × 32 picture on show and a 64 × 32 screen here, painting starts from a
        // black 64 × 32 image; with equal sizes the other strips survive.
        if (picture.size() != size) {
            picture = QImage(size, QImage::Format_RGB32);
            picture.fill(Qt::black);
        }
        // The painter is a temporary that ends with this statement, so the picture is no longer
        // being painted on when it is handed to the preview.
        QPainter(&picture).drawImage(dlg->previewOrigin(), strip);
        preview->setScreenSize(size.width(), size.height());
        preview->setPicture(picture);
    });
}

} // namespace

// Composes the picture from the stored parts alone, without any panel. A screen with no graphic
// entry gives a plain black picture of its size, never a null one.
QImage graphicTextPicture(const ScreenNode& node, const QDateTime& utc)
{
    const int w = std::max(1, node.settings.width), h = std::max(1, node.settings.height);
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const ProgramEntry* e = node.graphicEntry();
    if (!e)
        return picture;
    QPainter p(&picture);
    if (e->partMask.hasTimeTemp() && e->timeTemp)
        p.drawImage(0, 0, renderTimeTempSample(*e->timeTemp, w, utc));
    // Aligned to the bottom edge and drawn second, so it covers the time strip where the two
    // overlap. On a screen lower than the strip the offset is negative and the strip's top rows
    // are cut off.
    if (e->partMask.hasLineText() && e->lineText)
        p.drawImage(0, h - kLineTextPageHeight, lineTextStripPreview(*e->lineText, w));
    return picture;
}

AppEditorFactory::AppEditorFactory(ProgramModel& model, CScreenPreviewWnd* preview)
    : model_(model), preview_(preview)
{
}

QWidget* AppEditorFactory::createPageSetEditor(StripPageSet& set, const ScreenConfig& screen, QWidget* parent)
{
    auto* dlg = new CStripPageDlg(set, parent);
    // A new set carries the screen's settings already; one read from a project keeps the
    // size it was stored with until the screen settings are next applied.
    dlg->setPreviewSize(QSize(set.width, set.height));
    dlg->setScreen(set.model, set.width, set.height, set.colorMode);
    ProgramModel* model = &model_;
    // With the model as context object the connection ends when either the model or the panel is
    // destroyed, so the captured raw pointer is not used after the model is gone. The other panels
    // are wired the same way.
    QObject::connect(dlg, &CStripPageDlg::pageSetChanged, &model_, [model] { model->markModified(); });
    QPointer<CScreenPreviewWnd> preview = preview_;
    QObject::connect(dlg, &CStripPageDlg::previewChanged, dlg, [dlg, preview](const QImage& image) {
        // Only the page list on show owns the preview; a hidden one refreshing must not
        // paint over another screen's picture.
        if (!preview || dlg->isHidden())
            return;
        const StripPageSet& s = dlg->pageSet();
        preview->setScreenSize(s.width, s.height);
        preview->setPicture(image);
    });
    QObject::connect(dlg, &CStripPageDlg::statusPictureCleared, dlg, [dlg, preview] {
        if (!preview || dlg->isHidden())
            return;
        // Both sides are raised to at least 1 so that a set without a size still gives a valid
        // image to fill.
        QImage black(std::max(1, dlg->pageSet().width), std::max(1, dlg->pageSet().height), QImage::Format_RGB32);
        black.fill(Qt::black);
        preview->setPicture(black);
    });
    return dlg;
}

QWidget* AppEditorFactory::createAreaEditor(AreaContent& content, const ScreenConfig& screen, uint32_t partMask,
                                            QWidget* parent)
{
    auto* dlg = new CAreaEditDlg(content, screen, partMask, parent);
    ProgramModel* model = &model_;
    QObject::connect(dlg, &CAreaEditDlg::contentChanged, &model_, [model] { model->markModified(); });
    QPointer<CScreenPreviewWnd> preview = preview_;
    // The panel hands over whole screen pictures, effect frames of its preview included.
    QObject::connect(dlg, &CAreaEditDlg::previewChanged, dlg, [dlg, preview](const QImage& image) {
        if (!preview || dlg->isHidden())
            return;
        // The size comes from the picture itself, as it already covers the whole screen.
        preview->setScreenSize(image.width(), image.height());
        preview->setPicture(image);
    });
    return dlg;
}

QWidget* AppEditorFactory::createLineTextEditor(LineTextPart& part, const ScreenConfig& screen, QWidget* parent)
{
    auto* dlg = new CLineTextDlg(part, screen, parent);
    ProgramModel* model = &model_;
    QObject::connect(dlg, &CLineTextDlg::partChanged, &model_, [model] { model->markModified(); });
    connectStrip(dlg, preview_);
    return dlg;
}

QWidget* AppEditorFactory::createTimeTempEditor(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent)
{
    auto* dlg = new CTimeTempDlg(part, screen, parent);
    ProgramModel* model = &model_;
    QObject::connect(dlg, &CTimeTempDlg::partChanged, &model_, [model] { model->markModified(); });
    connectStrip(dlg, preview_);
    return dlg;
}

void AppEditorFactory::prepareAreaEditor(QWidget* editor, AreaContent& content, const ScreenConfig& screen,
                                         uint32_t partMask)
{
    // An editor of another class makes the cast null, and the call then does nothing.
    if (auto* dlg = qobject_cast<CAreaEditDlg*>(editor))
        dlg->prepare(content, screen, partMask);
}

// The panel's real class decides, not the kind, which is only passed on. Editors matched by none
// of the casts, area panels among them, go to the base class.
void AppEditorFactory::refreshEditor(QWidget* editor, ChildKind kind)
{
    if (auto* dlg = qobject_cast<CStripPageDlg*>(editor)) {
        dlg->refresh();
        return;
    }
    if (auto* dlg = qobject_cast<CLineTextDlg*>(editor)) {
        dlg->refresh();
        return;
    }
    if (auto* dlg = qobject_cast<CTimeTempDlg*>(editor)) {
        dlg->refresh();
        return;
    }
    PlaceholderEditorFactory::refreshEditor(editor, kind);
}

// Area panels have no branch here and are left as they are; they take their screen settings
// through prepareAreaEditor.
void AppEditorFactory::screenChanged(QWidget* editor, ChildKind kind, const ScreenConfig& screen)
{
    if (auto* dlg = qobject_cast<CStripPageDlg*>(editor)) {
        // The model has given the set its new size already, so the list cannot tell that
        // its preview followed the old one: the preview is the screen's size, always.
        dlg->setPreviewSize(QSize(screen.width, screen.height));
        dlg->setScreen(screen);
    } else if (auto* dlg = qobject_cast<CLineTextDlg*>(editor)) {
        dlg->setScreen(screen);
    } else if (auto* dlg = qobject_cast<CTimeTempDlg*>(editor)) {
        dlg->setScreen(screen);
    }
}

void AppEditorFactory::addEditorCommands(QMenu& menu, QWidget* editor, ChildKind kind)
{
    auto button = [](QWidget* w) { return qobject_cast<QAbstractButton*>(w); };
    // The kind picks the case and the cast then confirms the panel class, so an editor of a
    // different class adds nothing to the menu.
    switch (kind) {
    case ChildKind::Page:
        if (auto* dlg = qobject_cast<CStripPageDlg*>(editor))
            for (int id : {CStripPageDlg::IdAddText, CStripPageDlg::IdTime, CStripPageDlg::IdTemperature,
                           CStripPageDlg::IdPicture, CStripPageDlg::IdDelete})
                addButtonCommand(menu, button(dlg->control(id)));
        break;
    case ChildKind::Area:
        if (auto* dlg = qobject_cast<CAreaEditDlg*>(editor)) {
            // These commands are the panel's own actions. The menu shows them without taking
            // ownership, so their text and enabled state follow the panel; an id without an action
            // is skipped.
            for (int id : {CAreaEditDlg::CmdAddPicture, CAreaEditDlg::CmdAddText})
                if (QAction* a = dlg->command(id))
                    menu.addAction(a);
            for (int id : {CAreaEditDlg::IdEdit, CAreaEditDlg::IdPreview})
                addButtonCommand(menu, button(dlg->control(id)));
        }
        break;
    case ChildKind::LineText:
        if (auto* dlg = qobject_cast<CLineTextDlg*>(editor))
            for (int id : {CLineTextDlg::IdAddFile, CLineTextDlg::IdPreview})
                addButtonCommand(menu, button(dlg->control(id)));
        break;
    // Other kinds add no entries, and the menu stays as the caller passed it.
    default:
        break;
    }
}

} // namespace glint
