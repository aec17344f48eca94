#pragma once
#include "core/Status.h"

#include <QString>

namespace glint {

// Which program holds a line. While a port is open its program holds a lock file for the
// line (a device path, or "rfc2217://host:port" for a device server), flock()ed and naming
// the program and its pid, so another of our programs that finds the line busy can say who
// has it. The files live in /run/lock (shared by every user; GLINTBOARD_LOCK_DIR overrides
// it), and go when the port is closed.
class PortLock {
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    PortLock(PortLock&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
    PortLock& operator=(PortLock&& o) noexcept;

    // Takes the line's lock. Busy: the failure is "设备忙（glintctl，进程 1234 正在使用）",
    // naming the holder as far as it is known; busyOut is set then.
    Status acquire(const QString& line, bool* busyOut = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }

    // "glintctl，进程 1234" for the program holding line's lock now; empty when none of ours does.
    static QString holder(const QString& line);
    // "设备忙", and who holds the line when one of our programs does.
    static QString busyText(const QString& line);
    static QString directory();
    static QString fileFor(const QString& line);

private:
    int fd_ = -1;
    QString path_;
};

} // namespace glint
