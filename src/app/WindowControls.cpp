/*
 * Walks the widget tree below a window and gathers the screen rectangles of the widgets a user
 * works with, so a caller can place another window clear of them.
 */
#include "app/WindowControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>

namespace glint {

QList<QRect> visibleControls(const QWidget* window)
{
    QList<QRect> out;
    if (!window)
        return out;
    // findChildren descends to every depth, so a control nested in another (the edit inside a spin
    // box) adds its own overlapping rectangle.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // isVisible() also needs visible ancestors. The window() test drops children that are
        // windows themselves, such as dialogs and floating docks.
        if (!w->isVisible() || w->window() != window)
            continue;
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)
            || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)
            || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
            || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w)
            || qobject_cast<const QMenuBar*>(w) || qobject_cast<const QStatusBar*>(w) || qobject_cast<const QDockWidget*>(w)
            || qobject_cast<const QAbstractItemView*>(w))
            out << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return out;
}

} // namespace glint
