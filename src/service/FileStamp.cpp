/*
 * Takes the stamp from a single stat() call, which follows symbolic links; an empty path or a
 * failed call gives the default stamp, so two missing files compare equal.
 */
#include "service/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace glint::service {

FileStamp FileStamp::of(const QString& path)
{
    FileStamp s;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

} // namespace glint::service
