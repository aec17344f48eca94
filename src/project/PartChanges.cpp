/*
 * Works out whether adding or deleting a strip part would empty the graphic-text area, and words
 * the question to ask beforehand. It only reads the model; the clearing itself happens in
 * ProgramModel's addPart and deleteChild, whose conditions this must match.
 */
#include "project/PartChanges.h"

#include "area/AreaContent.h"
#include "core/Localize.h"

namespace glint {

QString areaClearQuestion(const ProgramModel& model, int screen, ChildKind part, bool adding)
{
    if (screen < 0 || screen >= model.size() || part == ChildKind::Page || part == ChildKind::Area)
        return {};
    const ScreenNode& node = model.node(screen);
    const ProgramEntry* e = node.graphicEntry();
    if (!node.isGraphicText() || !e || !e->partMask.hasArea() || !e->area || e->area->isEmpty())
        return {};
    // Adding a part the screen has already, or deleting one it lacks, changes nothing.
    if (e->partMask.has(part) == adding)
        return {};
    const AreaContent& a = *e->area;
    const QString what = LocalizeUiText(QStringLiteral("%1幅图片、%2段文本，共%3页"))
                             .arg(a.pictures.size())
                             .arg(a.texts.size())
                             .arg(a.pages.size());
    const QString action = adding ? LocalizeUiText(QStringLiteral("增加“%1”")) : LocalizeUiText(QStringLiteral("删除“%1”"));
    // The two sentences are filled in separately and then joined, so each arg call sees only its
    // own %1.
    return action.arg(childLabel(part))
           + LocalizeUiText(QStringLiteral("将改变图文区的大小，图文区的全部内容（%1）将被删除。是否继续？")).arg(what);
}

} // namespace glint
