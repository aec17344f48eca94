#pragma once
// What a file was when the service last read or wrote it, so a change another program made
// meanwhile (glintctl editing the project or the screen table) is seen. Our atomic saves
// write a new file each time, so its inode changes with its contents.
#include <QString>

#include <cstdint>

namespace glint::service {

struct FileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

} // namespace glint::service
