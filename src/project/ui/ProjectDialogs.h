#pragma once
#include <QString>

class QWidget;

namespace glint {

class ProjectDocument;

// The file dialogs of the project commands ("项目(*.kvl)"); an empty text when cancelled.
QString askOpenProjectPath(QWidget* parent);
QString askSaveProjectPath(QWidget* parent);

// New, Open, Save and Save As as the main window runs them, with their questions and
// messages. Each returns true when the command went through (false: cancelled or failed).
bool runNewProject(QWidget* parent, ProjectDocument& doc);
bool runOpenProject(QWidget* parent, ProjectDocument& doc);
bool runSaveProject(QWidget* parent, ProjectDocument& doc);
bool runSaveProjectAs(QWidget* parent, ProjectDocument& doc);
// Before New, Open and closing: when modified, asks "是否保存对项目的修改?" (Yes saves,
// No goes on, Cancel stops). True when the caller may go on.
bool confirmDiscardOrSave(QWidget* parent, ProjectDocument& doc);

} // namespace glint
