// Child processes for the file tests: a call that might wait for ever runs in one,
// a user without root's rights is played by one, and a writer is stopped in the
// middle of its write and killed there.
#pragma once

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child_process {
inline int gSignalPipe = -1;
// The size limit's signal arrives inside write(): tell the parent, then wait
// there until killed.
inline void StopInsideWrite(int) {
    const char c = 'w';
    (void)!::write(gSignalPipe, &c, 1);
    for (;;) ::pause();
}
}  // namespace child_process

// Runs body in a child and gives its exit status; -1 when it did not end by
// itself: killed, or still waiting when the guard went off ("for ever").
inline int RunInChild(const std::function<int()> &body, unsigned guardSeconds = 20) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(guardSeconds);
        ::_exit(body());
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: gives up root's rights (root writes into read-only files), so
// permission checks hold for root too. False when that failed.
inline bool BecomeOrdinaryUser() {
    return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// Starts write() in a child and returns once that child is stopped inside the
// write, past its first bytes (the file size limit stops it there); -1 when it
// never got there. The caller kills and reaps it with KillChild.
inline pid_t StartStoppedWriter(const std::function<void()> &write) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(60);  // never outlives a test run that went wrong
        child_process::gSignalPipe = fds[1];
        std::signal(SIGXFSZ, child_process::StopInsideWrite);
        struct rlimit limit {4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write();
        ::_exit(0);  // the write ended without being stopped
    }
    ::close(fds[1]);
    char c = 0;
    const bool stopped = child > 0 && ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    if (!stopped && child > 0) ::waitpid(child, nullptr, 0);
    return stopped ? child : -1;
}

inline void KillChild(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}
