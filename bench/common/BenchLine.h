// What the line benchmarks share: a port that counts the bytes crossing it, and glintsim
// started on a pseudo-terminal for the length of one benchmark.
#pragma once
#include "link/SerialPort.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace glint::bench {

// Counts what crosses the line in both directions; everything else is the inner port's,
// so the link times and purges exactly as it would without the count.
class CountingPort final : public SerialPort {
public:
    CountingPort(std::unique_ptr<SerialPort> inner, uint64_t& out, uint64_t& in) : p_(std::move(inner)), out_(out), in_(in) {}
    void setPort(int n) override { p_->setPort(n); }
    int port() const override { return p_->port(); }
    Status open() override { return p_->open(); }
    LinkError lastErrorKind() const override { return p_->lastErrorKind(); }
    void close() override { p_->close(); }
    bool isOpen() const override { return p_->isOpen(); }
    Status applySettings(const QString& s) override { return p_->applySettings(s); }
    int pending() override { return p_->pending(); }
    QByteArray read() override
    {
        QByteArray b = p_->read();
        in_ += uint64_t(b.size());
        return b;
    }
    Status write(const QByteArray& b) override
    {
        out_ += uint64_t(b.size());
        return p_->write(b);
    }
    void waitSent() override { p_->waitSent(); }
    int64_t lineTimeUs(qsizetype n) const override { return p_->lineTimeUs(n); }
    void setRts(bool on) override { p_->setRts(on); }
    bool waitReadable(int64_t ms) override { return p_->waitReadable(ms); }
    void flushInput() override { p_->flushInput(); }
    QString failure() const override { return p_->failure(); }

private:
    std::unique_ptr<SerialPort> p_;
    uint64_t& out_;
    uint64_t& in_;
};

// Starts argv[0] with its standard output on stdoutFd (when ≥ 0) and standard error on
// /dev/null; -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& argv, int stdoutFd = -1);
// Starts argv[0] as spawn() does and reads the first line it prints (without the newline);
// empty when it could not be started or printed nothing.
std::string startReadingFirstLine(const std::vector<std::string>& argv, pid_t& pid);
// Ends a process started by spawn() and waits for it.
void reap(pid_t& pid);

// glintsim with the given options; pty is the path it prints on its first line.
struct Glintsim {
    pid_t pid = -1;
    QString pty;
    bool start(const std::vector<std::string>& options);
    ~Glintsim() { reap(pid); }
};

} // namespace glint::bench
