#pragma once
#include "project/ProgramModel.h"

class QMenu;
class QWidget;

namespace glint {

// Makes the editor of each kind of child item. The program tree creates an editor when its
// item appears (as a hidden child of the content area), keeps it while the item lives and
// deletes it with the item. The records outlive their editors; an editor keeps references.
class ProgramEditorFactory {
public:
    virtual ~ProgramEditorFactory() = default;

    // The strip page list (CStripPageDlg) of one page set.
    virtual QWidget* createPageSetEditor(StripPageSet& set, const ScreenConfig& screen, QWidget* parent) = 0;
    // The graphic-text area editor; the mask tells which strips the area leaves room for.
    virtual QWidget* createAreaEditor(AreaContent& content, const ScreenConfig& screen, uint32_t partMask,
                                      QWidget* parent) = 0;
    virtual QWidget* createLineTextEditor(LineTextPart& part, const ScreenConfig& screen, QWidget* parent) = 0;
    virtual QWidget* createTimeTempEditor(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent) = 0;

    // The item was selected: the editor shows its record as it is now. The area editor is
    // given the content, mask and screen again, as they may have changed since.
    virtual void refreshEditor(QWidget* editor, ChildKind kind) {}
    virtual void prepareAreaEditor(QWidget* editor, AreaContent& content, const ScreenConfig& screen,
                                   uint32_t partMask)
    {
    }
    // The screen's settings changed (size, colour) while the item stays.
    virtual void screenChanged(QWidget* editor, ChildKind kind, const ScreenConfig& screen) {}
    // The editor's own commands for the item's context menu, added to menu: the same
    // actions and buttons the editor shows, so they run the same handlers.
    virtual void addEditorCommands(QMenu& menu, QWidget* editor, ChildKind kind) {}
};

// A plain editor for each kind that only shows what it edits; for tests and for kinds
// whose real editor is not there yet.
class PlaceholderEditorFactory : public ProgramEditorFactory {
public:
    QWidget* createPageSetEditor(StripPageSet& set, const ScreenConfig& screen, QWidget* parent) override;
    QWidget* createAreaEditor(AreaContent& content, const ScreenConfig& screen, uint32_t partMask,
                              QWidget* parent) override;
    QWidget* createLineTextEditor(LineTextPart& part, const ScreenConfig& screen, QWidget* parent) override;
    QWidget* createTimeTempEditor(TimeTempPart& part, const ScreenConfig& screen, QWidget* parent) override;
    void refreshEditor(QWidget* editor, ChildKind kind) override { ++refreshCount; }

    int refreshCount = 0;
};

} // namespace glint
