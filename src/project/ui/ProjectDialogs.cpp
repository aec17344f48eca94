#include "project/ui/ProjectDialogs.h"

#include "widgets/MessageSink.h"
#include "core/Localize.h"
#include "project/ProjectFile.h"

#include <QFileDialog>

namespace glint {
namespace {
QString projectFilter() { return LocalizeUiText(QStringLiteral("项目(*.kvl)")); }
} // namespace

QString askOpenProjectPath(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), projectFilter());
}

QString askSaveProjectPath(QWidget* parent)
{
    // No default suffix: the ".kvl" rule of the project file decides.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), projectFilter());
}

bool confirmDiscardOrSave(QWidget* parent, ProjectDocument& doc)
{
    if (!doc.isModified())
        return true;
    switch (askQuestion(parent, ProjectDocument::saveChangesQuestion(), true)) {
    case MessageAnswer::Yes:
        return runSaveProject(parent, doc);
    case MessageAnswer::No:
        return true;
    default:
        return false;
    }
}

bool runNewProject(QWidget* parent, ProjectDocument& doc)
{
    if (!confirmDiscardOrSave(parent, doc))
        return false;
    doc.newProject();
    return true;
}

bool runOpenProject(QWidget* parent, ProjectDocument& doc)
{
    if (!confirmDiscardOrSave(parent, doc))
        return false;
    const QString path = askOpenProjectPath(parent);
    if (path.isEmpty())
        return false;
    const ProjectLoad load = doc.open(path);
    if (!load.ok())
        showMessage(parent, load.message,
                    load.outcome == ProjectLoad::Outcome::ModelMismatch ? MessageKind::Warning : MessageKind::Error);
    return load.ok();
}

bool runSaveProject(QWidget* parent, ProjectDocument& doc)
{
    if (doc.path().isEmpty())
        return runSaveProjectAs(parent, doc);
    const Status s = doc.save();
    if (!s)
        showMessage(parent, s.message, MessageKind::Error);
    return s.ok;
}

bool runSaveProjectAs(QWidget* parent, ProjectDocument& doc)
{
    const QString path = askSaveProjectPath(parent);
    if (path.isEmpty())
        return false;
    const Status s = doc.saveAs(path);
    if (!s)
        showMessage(parent, s.message, MessageKind::Error);
    return s.ok;
}

} // namespace glint
