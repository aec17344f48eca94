#pragma once
#include "project/ui/ProgramEditorFactory.h"

#include <QPointer>

namespace glint {

class CScreenPreviewWnd;
class CStripPageDlg;

// The editors of the main window's program tree: the page list of a strip page set, and
// plain panels for the parts of graphic-text screens until their editors exist. A page list
// draws its selected page into the floating preview window and marks the project modified
// when it changes the set.
class AppEditorFactory : public PlaceholderEditorFactory {
public:
    AppEditorFactory(ProgramModel& model, CScreenPreviewWnd* preview);

    QWidget* createPageSetEditor(StripPageSet& set, const ScreenConfig& screen, QWidget* parent) override;
    void refreshEditor(QWidget* editor, ChildKind kind) override;
    void screenChanged(QWidget* editor, ChildKind kind, const ScreenConfig& screen) override;

private:
    ProgramModel& model_;
    QPointer<CScreenPreviewWnd> preview_;
};

} // namespace glint
