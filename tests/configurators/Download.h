#pragma once
#include <QPushButton>
#include <QSignalSpy>

namespace glint::test {

// Clicks a configurator's "下载" and waits until its outcome is on the status line (the
// download runs on a worker). False when no outcome came.
template <typename Dlg>
bool downloadAndWait(Dlg& dlg)
{
    QSignalSpy done(&dlg, &Dlg::downloadFinished);
    qobject_cast<QPushButton*>(dlg.control(Dlg::IdDownload))->click();
    return done.count() > 0 || done.wait(60000);
}

} // namespace glint::test
