#include "app/AppEditorFactory.h"

#include "app/CScreenPreviewWnd.h"
#include "strip/StripPageSet.h"
#include "strip/ui/CStripPageDlg.h"

namespace glint {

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
        QImage black(std::max(1, dlg->pageSet().width), std::max(1, dlg->pageSet().height), QImage::Format_RGB32);
        black.fill(Qt::black);
        preview->setPicture(black);
    });
    return dlg;
}

void AppEditorFactory::refreshEditor(QWidget* editor, ChildKind kind)
{
    if (auto* dlg = qobject_cast<CStripPageDlg*>(editor)) {
        dlg->refresh();
        return;
    }
    PlaceholderEditorFactory::refreshEditor(editor, kind);
}

void AppEditorFactory::screenChanged(QWidget* editor, ChildKind kind, const ScreenConfig& screen)
{
    if (auto* dlg = qobject_cast<CStripPageDlg*>(editor)) {
        // The model has given the set its new size already, so the list cannot tell that
        // its preview followed the old one: the preview is the screen's size, always.
        dlg->setPreviewSize(QSize(screen.width, screen.height));
        dlg->setScreen(screen);
    }
}

} // namespace glint
