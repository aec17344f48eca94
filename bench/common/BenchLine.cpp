/*
 * Runs helper processes for the benchmarks: spawn() forks and executes, Glintsim::start() reads
 * the pseudo-terminal path from the child's first output line through a pipe, and reap() ends the
 * child.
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
        // Reached only when execv() fails; _exit() skips the exit handlers and stdio buffers
        // copied from the parent.
        _exit(127);
    }
    return pid;
}

void reap(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Keeps a second call from signalling a pid the system may have reused.
        pid = -1;
    }
}

bool Glintsim::start(const std::vector<std::string>& options)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::vector<std::string> argv{GLINT_BIN_DIR "/glintsim"};
    argv.insert(argv.end(), options.begin(), options.end());
    pid = spawn(argv, fds[1]);
    // With the parent's write end open, fgets() would never see end of file if the child died
    // silently.
    close(fds[1]);
    FILE* f = fdopen(fds[0], "r");
    char line[256] = {};
    const bool ok = pid > 0 && f && fgets(line, sizeof line, f);
    if (f)
        fclose(f);
    if (ok)
        pty = QString::fromLocal8Bit(line).trimmed();
    return ok && !pty.isEmpty();
}

} // namespace glint::bench
