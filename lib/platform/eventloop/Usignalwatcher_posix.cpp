#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

#include "Usignalwatcher.h"

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler may only touch these: the pipe's ends are set before the handlers
// are installed and reset after they are removed.
volatile sig_atomic_t gWriteFd = -1;
int gReadFd = -1;
struct sigaction gPrevious[std::size(kSignals)];

void OnSignal(int number) {
    const int savedErrno = errno;  // the interrupted code may be looking at it
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request, so a lost byte loses nothing.
    if (gWriteFd >= 0) (void)!::write(gWriteFd, &byte, 1);
    errno = savedErrno;
}

bool MakePipe() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    gReadFd = fds[0];
    gWriteFd = fds[1];
    return true;
}
}  // namespace

TSignalWatcher::TSignalWatcher(QObject *parent) : QObject(parent) {
    if (gReadFd >= 0 || !MakePipe()) return;  // another watcher has the signals
    FNotifier = std::make_unique<QSocketNotifier>(gReadFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TSignalWatcher::ReadPipe);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the program's reads and writes go on undisturbed
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

TSignalWatcher::~TSignalWatcher() {
    if (!FNotifier) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    FNotifier.reset();
    const int writeFd = gWriteFd;
    gWriteFd = -1;
    ::close(writeFd);
    ::close(gReadFd);
    gReadFd = -1;
}

void TSignalWatcher::ReadPipe() {
    unsigned char bytes[64];
    const ssize_t n = ::read(gReadFd, bytes, sizeof bytes);
    // The last request stands for all that came together.
    if (n > 0) emit endRequested(bytes[n - 1]);
}
