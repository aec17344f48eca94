/*
 * Small helpers for building dialogs: localised lists and labels, grid rows, menu entries that
 * mirror buttons, and status texts. Widgets are created without a parent here, so a layout or the
 * caller has to take them over.
 */
#include "widgets/DialogControls.h"

#include "core/Localize.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

namespace glint {

QComboBox* makeLocalizedList(const QStringList& items)
{
    auto* c = new QComboBox;
    for (const QString& s : items)
        c->addItem(LocalizeUiText(s));
    return c;
}

QAction* addButtonCommand(QMenu& menu, QAbstractButton* button)
{
    if (!button)
        return nullptr;
    QAction* a = menu.addAction(button->text());
    a->setEnabled(button->isEnabled());
    // Passing button as the context ends the connection when the button is destroyed, so the
    // lambda never holds a dangling pointer.
    QObject::connect(a, &QAction::triggered, button, [button] { button->click(); });
    return a;
}

void registerControl(QHash<int, QWidget*>& controls, int id, QWidget* w)
{
    // A second widget under the same id replaces the first in the hash, yet both keep the same
    // object name.
    controls.insert(id, w);
    w->setObjectName(QStringLiteral("c%1").arg(id));
}

void FieldRows::add(QWidget* label, QWidget* field, QWidget* extra)
{
    grid_->addWidget(label, row_, 0);
    grid_->addWidget(field, row_, 1);
    if (extra)
        grid_->addWidget(extra, row_, 2);
    // Advances even when there is no extra widget, so column 2 may stay empty in a row.
    ++row_;
}

void FieldRows::add(const char* label, QWidget* field, QWidget* extra)
{
    add(new QLabel(LocalizeUiText(QString::fromUtf8(label))), field, extra);
}

QWidget* widgetRow(std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* child : widgets)
        h->addWidget(child);
    return w;
}

std::function<void(const QString&)> queuedLabelSink(QLabel* label)
{
    QPointer<QLabel> target = label;
    return [target](const QString& text) {
        // The text is captured by value because the call runs after the sink has returned. The
        // inner test of target runs on the label's thread, when the event is handled.
        QMetaObject::invokeMethod(
            target, [target, text] { if (target) target->setText(text); }, Qt::QueuedConnection);
    };
}

void setButtonsBusy(bool busy, std::initializer_list<QWidget*> buttons)
{
    // Ending the busy spell enables every listed button, including one that was disabled before it
    // began.
    for (QWidget* b : buttons)
        b->setEnabled(!busy);
}

QString statusWithDetail(const QString& status, const QString& detail)
{
    return detail.isEmpty() ? status : status + QStringLiteral("  ") + detail;
}

} // namespace glint
