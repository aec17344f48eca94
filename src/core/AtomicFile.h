#pragma once
#include "core/Status.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace glint::AtomicFile {

// Replaces the file at path with bytes so that it is either the old file or the whole new
// one, never a part: the bytes go into a new file beside it, every write and the flush are
// checked, the file is synced, its size on disk compared with what was meant, and only then
// is it renamed over the old one and the directory synced. On any failure the new file is
// removed, the old one stays as it was, and the message says why in the user's words
// ("磁盘空间不足：/home/u/a.kvl"). A symbolic link at path is followed, so the file it
// names is replaced.
//
// mode: the permissions of a file that does not exist yet, less the umask; a replaced file
// keeps its own unless Permissions::Exactly (private files such as glintboard.conf). The
// new file is 0600 while it is written, so no one else can read it half-way.
enum class Permissions { KeepExisting, Exactly };
Status write(const QString& path, const QByteArray& bytes, unsigned mode = 0644,
             Permissions permissions = Permissions::KeepExisting);

// The user's words for an errno value ("磁盘空间不足", "没有写入权限", …).
QString reasonText(int errnoValue);

// A failing step for tests: the hook is asked before each step and returns an errno value
// to fail it with (0: go on). Reset with an empty function.
enum class Step { Create, Write, Sync, Close, Verify, Rename, SyncDirectory };
void setFaultHookForTesting(std::function<int(Step)> hook);

} // namespace glint::AtomicFile
