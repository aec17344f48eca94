#pragma once
#include <QString>

class QWidget;

namespace glint {

class ProjectDocument;

// The file dialogs of the project commands ("项目(*.kvl)"); an empty text when cancelled.
QString askOpenProjectPath(QWidget* parent);
QString askSaveProjectPath(QWidget* parent);

} // namespace glint

#include <functional>

namespace glint {

struct ProjectLoad;
struct Status;

// Open and Save with their slow half on a worker, as the main window runs them: while the
// file is read and decoded (or written), the window takes no input and cannot be closed,
// and a progress dialog ("正在打开项目..."/"正在保存项目...") shows; nothing waits in a
// nested event loop. The result is installed on the UI thread and then done runs there
// with the outcome; the caller shows its messages. A start while another runs on the same
// window is refused: done runs at once with a failure and nothing changes.
// onWorkerProgress, when given, runs on the worker after each progress step (per mille),
// so that a test can hold the worker at a known step and watch the window meanwhile.
void startOpenProject(QWidget* window, ProjectDocument& doc, const QString& path,
                      std::function<void(const ProjectLoad&)> done, std::function<void(int)> onWorkerProgress = {});
// Saves to the document's path (or, when path is not empty, to it as Save As does). The
// editors are flushed and the file encoded on the UI thread (a few milliseconds even for
// large projects); the atomic write with its flushes and fsyncs runs on the worker.
void startSaveProject(QWidget* window, ProjectDocument& doc, const QString& path,
                      std::function<void(const Status&)> done);
// True while an open or save started on this window runs.
bool projectTaskRunning(const QWidget* window);

} // namespace glint
