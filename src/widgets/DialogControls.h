#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

class QAbstractButton;
class QAction;
class QComboBox;
class QMenu;
class QGridLayout;
class QLabel;
class QWidget;

namespace glint {

// A drop-down list whose items pass through LocalizeUiText.
QComboBox* makeLocalizedList(const QStringList& items);

// Keeps w under its control number and names it "c<id>", the name tests and the window's
// own code look it up by.
void registerControl(QHash<int, QWidget*>& controls, int id, QWidget* w);

// Rows of "label  field  [extra]" in a grid, one row a call.
class FieldRows {
public:
    explicit FieldRows(QGridLayout* grid) : grid_(grid) {}
    void add(QWidget* label, QWidget* field, QWidget* extra = nullptr);
    // label is UTF-8 source text; it is localised here.
    void add(const char* label, QWidget* field, QWidget* extra = nullptr);

private:
    QGridLayout* grid_;
    int row_ = 0;
};

// A menu entry that presses button: its text, enabled as the button is now, and the
// button's own handler behind it (a disabled button does nothing). Owned by the menu.
QAction* addButtonCommand(QMenu& menu, QAbstractButton* button);

// Widgets side by side in one borderless widget, to stand in one grid cell.
QWidget* widgetRow(std::initializer_list<QWidget*> widgets);

// A link status sink for a window: texts come from the worker thread and are handed to
// label on its own thread; a label gone meanwhile is skipped.
std::function<void(const QString&)> queuedLabelSink(QLabel* label);

// Starts or ends a busy spell of a window's buttons: disabled while its job runs, so
// clicks meanwhile find them disabled and do nothing.
void setButtonsBusy(bool busy, std::initializer_list<QWidget*> buttons);

// A configurator's outcome as its status line shows it: the status, then the port's
// reason after two spaces when there is one.
QString statusWithDetail(const QString& status, const QString& detail);

} // namespace glint
