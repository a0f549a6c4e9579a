/*
 * Carries one request and its reply over a fresh non-blocking Unix stream socket. A single
 * deadline, set on entry, bounds the sending and both reads together, since each wait in poll gets
 * only the time still left. A failure at any stage ends the exchange with nullopt, and TSocket
 * closes the descriptor on every way out.
 */
#include "Uwmipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic and two 4-byte numbers: 14 bytes.
constexpr size_t kHeaderSize = sizeof kMagic + 2 * sizeof(uint32_t);
// A whole tree of a busy desktop is some hundred kilobytes; anything near this
// is not a reply.
constexpr uint32_t kMaxReply = 64u << 20;

using TClock = std::chrono::steady_clock;

class TSocket {
public:
    explicit TSocket(int fd) : FFd(fd) {}
    ~TSocket() {
        if (FFd >= 0) ::close(FFd);
    }
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// Waits until fd is ready for events, at the latest until deadline.
bool Ready(int fd, short events, TClock::time_point deadline) {
    for (;;) {
        // Computed anew on each pass, so a wait interrupted by a signal does not get its full time
        // again. The cast drops fractions: with 0.9 ms left the count is 0 and the wait is over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        // A hang-up or an error counts as ready too, so the caller's next send or recv meets it at
        // once instead of waiting out the deadline.
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

bool WriteAll(int fd, const char *data, size_t size, TClock::time_point deadline) {
    while (size > 0) {
        if (!Ready(fd, POLLOUT, deadline)) return false;
        // Without MSG_NOSIGNAL, writing to a manager that has gone would raise SIGPIPE, which by
        // default ends the program.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, char *data, size_t size, TClock::time_point deadline) {
    while (size > 0) {
        if (!Ready(fd, POLLIN, deadline)) return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;  // the manager hung up
        data += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace

std::optional<std::string> WmIpcRequest(const std::string &socketPath, uint32_t type,
                                        const std::string &payload, int timeoutMs) {
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const TSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Fd() < 0) return std::nullopt;
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        !(errno == EINPROGRESS || errno == EAGAIN))
        return std::nullopt;

    std::string message(kMagic, sizeof kMagic);
    const uint32_t header[2] = {uint32_t(payload.size()), type};
    message.append(reinterpret_cast<const char *>(header), sizeof header);
    message += payload;
    if (!WriteAll(socket.Fd(), message.data(), message.size(), deadline)) return std::nullopt;

    char head[kHeaderSize];
    if (!ReadAll(socket.Fd(), head, sizeof head, deadline)) return std::nullopt;
    uint32_t size = 0, replyType = 0;
    // Copied out because the numbers start at offset 6, which is not aligned for a uint32_t.
    std::memcpy(&size, head + sizeof kMagic, sizeof size);
    std::memcpy(&replyType, head + sizeof kMagic + sizeof size, sizeof replyType);
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0 || replyType != type || size > kMaxReply)
        return std::nullopt;
    // The size was checked before this allocation. A size of 0 gives an empty string, which is a
    // valid reply and distinct from nullopt.
    std::string reply(size, '\0');
    if (!ReadAll(socket.Fd(), reply.data(), reply.size(), deadline)) return std::nullopt;
    return reply;
}
