#include "project/ui/ProgramEditorFactory.h"

#include "core/Localize.h"

#include <QLabel>

namespace glint {
namespace {

QWidget* placeholder(const QString& kind, const ScreenConfig& screen, QWidget* parent)
{
    // The address counts from 0 and is shown from 1: address 0, name "A", 64 by 16 ends in "1-A
    // (64 × 16)". The text is fixed here and does not follow later changes of the screen.
    auto* w = new QLabel(QStringLiteral("%1 — %2-%3 (%4 × %5)")
                             .arg(kind)
                             .arg(screen.address + 1)
                             .arg(screen.name)
                             .arg(screen.width)
                             .arg(screen.height),
                         parent);
    w->setObjectName(QStringLiteral("placeholderEditor"));
    return w;
}

} // namespace

QWidget* PlaceholderEditorFactory::createPageSetEditor(StripPageSet& set, const ScreenConfig& screen, QWidget* parent)
{
    return placeholder(childLabel(ChildKind::Page), screen, parent);
}

QWidget* PlaceholderEditorFactory::createAreaEditor(AreaContent& content, const ScreenConfig& screen,
                                                    uint32_t partMask, QWidget* parent)
{
    return placeholder(childLabel(ChildKind::Area), screen, parent);
}

QWidget* PlaceholderEditorFactory::createLineTextEditor(LineTextPart& part, const ScreenConfig& screen,
                                                        QWidget* parent)
{
    return placeholder(childLabel(ChildKind::LineText), screen, parent);
}

QWidget* PlaceholderEditorFactory::createTimeTempEditor(TimeTempPart& part, const ScreenConfig& screen,
                                                        QWidget* parent)
{
    return placeholder(childLabel(ChildKind::TimeTemp), screen, parent);
}

} // namespace glint
