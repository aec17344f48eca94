#pragma once
#include <QObject>

class QApplication;
class QWidget;

namespace glint {

// Makes disabled controls look disabled in every window. The dialogs draw many controls
// with colours of their own (style sheets, or palettes set for every state), which Qt then
// uses for the disabled state too, so a disabled list looked exactly like an enabled one.
// A disabled control with such colours gets a translucent grey veil over it; controls that
// keep the platform's colours already look disabled and are left alone.
class AppStyle : public QObject {
    Q_OBJECT
public:
    // Installs the look on the application (once; later calls return the same object).
    static AppStyle* apply(QApplication& app);
    static void remove(QApplication& app); // tests

    // Whether a control shows its disabled state with its own colours only.
    static bool needsVeil(const QWidget* w);
    // The veil over a disabled control, or nullptr.
    static QWidget* veilOf(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppStyle(QObject* parent);
    void review(QWidget* w);
    void reviewTree(QWidget* w);
};

} // namespace glint
