#include "Uthreadpriority.h"

#ifdef _WIN32
#include <windows.h>

void LowerCurrentThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }
#else
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void LowerCurrentThreadPriority() {
#ifdef __linux__
    // On Linux a nice value belongs to the thread (its id), not the process.
    const id_t self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < 5) ::setpriority(PRIO_PROCESS, self, 5);
#endif
}
#endif
