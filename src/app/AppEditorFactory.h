#pragma once
#include "project/ui/ProgramEditorFactory.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>

namespace glint {

class CScreenPreviewWnd;
class CStripPageDlg;

// A graphic-text screen's picture from its records alone: the time line's sample at utc, a
// dark area and the single line's first page. What the preview starts from after a part
// was added or deleted, so nothing of deleted content stays on show.
QImage graphicTextPicture(const ScreenNode& node, const QDateTime& utc);

// The editors of the main window's program tree: the page list of a strip page set and the
// three part panels of a graphic-text screen. Each draws into the floating preview window
// while it is on show and marks the project modified when it changes its record.
class AppEditorFactory : public PlaceholderEditorFactory {
public:
    AppEditorFactory(ProgramModel& model, CScreenPreviewWnd* preview);

    QWidget* createPageSetEditor(StripPageSet& set, const ScreenConfig& screen, QWidget* parent) override;
    QWidget* createAreaEditor(AreaContent& content, const ScreenConfig& screen, uint32_t partMask,
                              QWidget* parent) override;
    QWidget* createLineTextEditor(LineTextPart& part, const ScreenConfig& screen, QWidget* parent) override;
    QWidget* createTimeTempEditor(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent) override;
    void refreshEditor(QWidget* editor, ChildKind kind) override;
    void prepareAreaEditor(QWidget* editor, AreaContent& content, const ScreenConfig& screen,
                           uint32_t partMask) override;
    void screenChanged(QWidget* editor, ChildKind kind, const ScreenConfig& screen) override;
    void addEditorCommands(QMenu& menu, QWidget* editor, ChildKind kind) override;

private:
    ProgramModel& model_;
    QPointer<CScreenPreviewWnd> preview_;
};

} // namespace glint
