#include "widgets/AppStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace glint {
namespace {

constexpr const char* kStyleName = "glint_app_style";
constexpr const char* kVeilName = "glint_disabled_veil";

// Painted over a disabled control: the window grey at half strength dims whatever colours
// the control chose, light or dark. It takes no mouse and no focus.
class DisabledVeil : public QWidget {
public:
    explicit DisabledVeil(QWidget* control) : QWidget(control)
    {
        setObjectName(QString::fromLatin1(kVeilName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128, 150));
    }
};

bool isVeil(const QObject* o) { return o->objectName() == QLatin1String(kVeilName); }

// A text colour set for every state (QPalette::setColor(role, colour)) shows no disabled
// state; the platform's palettes always grey their disabled texts.
bool paletteHidesDisabled(const QPalette& p)
{
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        if (p.color(QPalette::Disabled, role) == p.color(QPalette::Active, role))
            return true;
    return false;
}

} // namespace

AppStyle::AppStyle(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kStyleName)); }

AppStyle* AppStyle::apply(QApplication& app)
{
    if (auto* existing = app.findChild<AppStyle*>(QString::fromLatin1(kStyleName), Qt::FindDirectChildrenOnly))
        return existing;
    auto* style = new AppStyle(&app);
    app.installEventFilter(style);
    for (QWidget* w : QApplication::allWidgets())
        style->review(w);
    return style;
}

void AppStyle::remove(QApplication& app)
{
    auto* style = app.findChild<AppStyle*>(QString::fromLatin1(kStyleName), Qt::FindDirectChildrenOnly);
    if (!style)
        return;
    app.removeEventFilter(style);
    for (QWidget* w : QApplication::allWidgets())
        if (isVeil(w))
            w->deleteLater();
    delete style;
}

bool AppStyle::needsVeil(const QWidget* w)
{
    if (!w || w->isWindow() || isVeil(w) || w->isEnabled())
        return false;
    // The disabled parent's veil covers this one already.
    if (const QWidget* parent = w->parentWidget(); parent && !parent->isWindow() && !parent->isEnabled())
        return false;
    return w->testAttribute(Qt::WA_StyleSheetTarget) || paletteHidesDisabled(w->palette());
}

QWidget* AppStyle::veilOf(const QWidget* w)
{
    if (!w)
        return nullptr;
    return w->findChild<QWidget*>(QString::fromLatin1(kVeilName), Qt::FindDirectChildrenOnly);
}

void AppStyle::review(QWidget* w)
{
    if (!w || isVeil(w))
        return;
    QWidget* veil = veilOf(w);
    if (needsVeil(w)) {
        if (!veil)
            new DisabledVeil(w);
        else {
            veil->setGeometry(w->rect());
            veil->raise();
        }
    } else if (veil) {
        delete veil;
    }
}

void AppStyle::reviewTree(QWidget* w)
{
    review(w);
    const auto children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* c : children)
        if (!c->isWindow() && !isVeil(c))
            reviewTree(c);
}

bool AppStyle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::Polish:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        if (watched->isWidgetType() && !isVeil(watched))
            // A parent's change decides its children's veils too; the events reach the
            // children in an order of Qt's choosing, so the whole branch is looked at again.
            reviewTree(static_cast<QWidget*>(watched));
        break;
    case QEvent::Resize:
        if (watched->isWidgetType() && !isVeil(watched))
            if (QWidget* veil = veilOf(static_cast<QWidget*>(watched)))
                veil->setGeometry(static_cast<QWidget*>(watched)->rect());
        break;
    case QEvent::ChildAdded:
        // A control added later must not show above the veil.
        if (watched->isWidgetType() && !isVeil(watched))
            if (QWidget* veil = veilOf(static_cast<QWidget*>(watched)))
                veil->raise();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace glint
