#pragma once
#include "app/CLedMainDlg.h"
#include "project/ui/CProgramTreeDlg.h"

#include <QTreeWidget>

namespace glint::test {

// The screen node's picture is tree image `image` (4 sent, 5 error).
inline bool showsTreeImage(const CLedMainDlg& w, int screen, int image)
{
    const QTreeWidgetItem* item = w.tree()->topLevelItem(screen);
    return item && item->icon(0).pixmap(16, 16).toImage() == programTreeImage(image).pixmap(16, 16).toImage();
}

} // namespace glint::test
