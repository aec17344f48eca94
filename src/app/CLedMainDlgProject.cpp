/*
 * Creates, opens and saves the project held in doc_. Anything that replaces the project first
 * passes confirmDiscardOrSave, and every write first passes confirmWriteFromCutTable. Opening and
 * the menu's save finish in a callback, whereas saveProject and saveProjectAs return the outcome
 * directly, because confirmDiscardOrSave must know it before the old project is given up.
 */
#include "app/CLedMainDlg.h"

#include "project/ui/CProgramTreeDlg.h"
#include "project/ui/ProjectDialogs.h"
#include "widgets/MessageSink.h"

namespace glint {

// Callers treat an empty result as a cancelled prompt and stop.
QString CLedMainDlg::askProjectPath(bool save)
{
    if (pathPrompt_)
        return pathPrompt_(this, save);
    return save ? askSaveProjectPath(this) : askOpenProjectPath(this);
}

bool CLedMainDlg::confirmDiscardOrSave()
{
    if (!doc_->isModified())
        return true;
    switch (askQuestion(this, ProjectDocument::saveChangesQuestion(), true)) {
    case MessageAnswer::Yes:
        // A failed or cancelled save returns false, so the unsaved project stays open.
        return saveProject();
    case MessageAnswer::No:
        return true;
    default:
        return false;
    }
}

bool CLedMainDlg::newProject()
{
    if (!confirmDiscardOrSave())
        return false;
    doc_->newProject();
    // An editor left in the pane would still belong to the old project.
    showInRightPane(nullptr);
    treePane_->refresh();
    updateTitle();
    return true;
}

bool CLedMainDlg::openProject()
{
    if (!confirmDiscardOrSave())
        return false;
    const QString path = askProjectPath(false);
    if (path.isEmpty())
        return false;
    loadProjectFile(path);
    return true;
}

bool CLedMainDlg::openProjectFile(const QString& path)
{
    if (!confirmDiscardOrSave())
        return false;
    loadProjectFile(path);
    // True means the load was started; a failure is reported later by the callback in
    // loadProjectFile.
    return true;
}

void CLedMainDlg::loadProjectFile(const QString& path)
{
    // Remembered by value because the callback rebuilds the tree before selecting the screen
    // again; a negative value means there is nothing to restore.
    const int selected = currentScreen();
    // The file is read and decoded on a worker; the window takes no input meanwhile.
    startOpenProject(this, *doc_, path, [this, selected](const ProjectLoad& load) {
        if (!load.message.isEmpty())
            showMessage(this, load.message,
                        load.outcome == ProjectLoad::Outcome::ModelMismatch ? MessageKind::Warning : MessageKind::Error);
        // The loaded page sets keep the size they were stored with until the screen
        // settings are next applied.
        treePane_->refresh();
        if (selected >= 0)
            selectScreen(selected);
        updateTitle();
    });
}

void CLedMainDlg::startSavingProject(bool askForPath)
{
    if (!confirmWriteFromCutTable())
        return;
    QString path;
    // Saving a project that has no path yet also asks for one. Otherwise path stays empty, which
    // tells startSaveProject that no new location was chosen.
    if (askForPath || doc_->path().isEmpty()) {
        path = askProjectPath(true);
        if (path.isEmpty())
            return;
    }
    startSaveProject(this, *doc_, path, [this](const Status& s) {
        if (!s)
            showMessage(this, s.message, MessageKind::Error);
        updateTitle();
    });
}

bool CLedMainDlg::saveProject()
{
    if (!confirmWriteFromCutTable())
        return false;
    if (doc_->path().isEmpty())
        return saveProjectAs();
    const Status s = doc_->save();
    if (!s)
        showMessage(this, s.message, MessageKind::Error);
    updateTitle();
    return s.ok;
}

bool CLedMainDlg::saveProjectAs()
{
    if (!confirmWriteFromCutTable())
        return false;
    const QString path = askProjectPath(true);
    if (path.isEmpty())
        return false;
    const Status s = doc_->saveAs(path);
    if (!s)
        showMessage(this, s.message, MessageKind::Error);
    updateTitle();
    return s.ok;
}

} // namespace glint
