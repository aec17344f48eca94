/*
 * Runs the benchmarks' child processes. Starting one for its first line blocks on a pipe until
 * that line or end of file arrives. The pid is set even when the child printed nothing, so reap()
 * must still follow.
 */
#include "BenchLine.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace glint::bench {

pid_t spawn(const std::vector<std::string>& argv, int stdoutFd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdoutFd >= 0)
            dup2(stdoutFd, STDOUT_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv() fails; _exit() leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    return pid;
}

void reap(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Makes a second reap() on the same pid do nothing.
        pid = -1;
    }
}

std::string startReadingFirstLine(const std::vector<std::string>& argv, pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid = spawn(argv, fds[1]);
    // While the parent held this write end, fgets() would never see end of file from a child that
    // exits silently.
    close(fds[1]);
    FILE* f = fdopen(fds[0], "r");
    char line[256] = {};
    const bool ok = pid > 0 && f && fgets(line, sizeof line, f);
    if (f)
        fclose(f);
    std::string s = ok ? line : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

bool Glintsim::start(const std::vector<std::string>& options)
{
    std::vector<std::string> argv{GLINT_BIN_DIR "/glintsim"};
    argv.insert(argv.end(), options.begin(), options.end());
    pty = QString::fromStdString(startReadingFirstLine(argv, pid)).trimmed();
    return !pty.isEmpty();
}

} // namespace glint::bench
