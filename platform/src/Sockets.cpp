#include "platform/src/Sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace Platform {

namespace {

thread_local int lastError = 0;

template <class T>
T Failed(T result) {
    lastError = errno;
    return result;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

int LastSocketError() {
    return lastError;
}

bool ParseIPv4(const std::string& text, std::uint32_t& address) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

std::string FormatIPv4(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = htonl(address);
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool IsLoopback(std::uint32_t address) {
    return (address >> 24) == 127;
}

int CreateTcpSocket() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? Failed(InvalidSocket) : s;
}

bool BindIPv4(int socket, std::uint32_t address, std::uint16_t port) {
    const sockaddr_in a = MakeAddress(address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return Failed(false);
    return true;
}

bool GetBoundIPv4(int socket, std::uint32_t& address, std::uint16_t& port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) return Failed(false);
    if (a.sin_family != AF_INET) {
        lastError = EAFNOSUPPORT;
        return false;
    }
    address = ntohl(a.sin_addr.s_addr);
    port = ntohs(a.sin_port);
    return true;
}

bool ListenOn(int socket, int backlog) {
    if (listen(socket, backlog) != 0) return Failed(false);
    return true;
}

int AcceptConnection(int socket) {
    for (;;) {
        const int s = accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) {
            // A reply goes out in pieces corked with MSG_MORE and ends with a send without it;
            // with Nagle's rule that last short piece waits for the peer's delayed
            // acknowledgement (40 ms on Linux). Not a TCP socket: the option is refused, harmless.
            const int on = 1;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return s;
        }
        if (errno != EINTR) return Failed(InvalidSocket);
    }
}

int ConnectTcp(const std::string& host, std::uint16_t port, bool numericOnly) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        lastError = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
        return InvalidSocket;
    }
    int connected = InvalidSocket;
    for (addrinfo* a = found; a != nullptr && connected < 0; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            lastError = errno;
            continue;
        }
        int rc;
        do rc = connect(s, a->ai_addr, a->ai_addrlen);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            connected = s;
        } else {
            lastError = errno;
            close(s);
        }
    }
    freeaddrinfo(found);
    return connected;
}

bool CreateSocketPair(int& first, int& second) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Failed(false);
    first = fds[0];
    second = fds[1];
    return true;
}

long SendBytes(int socket, const char* data, std::size_t length, bool more) {
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    for (;;) {
        const ssize_t n = send(socket, data, length, flags);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return Failed(-1L);
    }
}

bool SendAll(int socket, const char* data, std::size_t length, bool more) {
    while (length > 0) {
        const long n = SendBytes(socket, data, length, more);
        if (n <= 0) {
            if (n == 0) lastError = EPIPE;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAllTwo(int socket, const char* first, std::size_t firstLength, const char* second,
                std::size_t secondLength, bool more, std::size_t* sent) {
    if (sent != nullptr) *sent = 0;
    const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
    iovec parts[2] = {{const_cast<char*>(first), firstLength},
                      {const_cast<char*>(second), secondLength}};
    iovec* part = parts;
    std::size_t count = 2;
    for (;;) {
        while (count > 0 && part->iov_len == 0) {
            ++part;
            --count;
        }
        if (count == 0) return true;
        msghdr message{};
        message.msg_iov = part;
        message.msg_iovlen = count;
        const ssize_t n = sendmsg(socket, &message, flags);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(false);
        if (n == 0) {
            lastError = EPIPE;
            return false;
        }
        if (sent != nullptr) *sent += static_cast<std::size_t>(n);
        // What went: whole parts, then the start of the next.
        for (auto left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t taken = std::min(left, part->iov_len);
            part->iov_base = static_cast<char*>(part->iov_base) + taken;
            part->iov_len -= taken;
            left -= taken;
            if (part->iov_len == 0) {
                ++part;
                --count;
            }
        }
    }
}

long ReceiveBytes(int socket, char* data, std::size_t length) {
    for (;;) {
        const ssize_t n = recv(socket, data, length, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return Failed(-1L);
    }
}

long ReceiveBytesNow(int socket, char* data, std::size_t length) {
    for (;;) {
        const ssize_t n = recv(socket, data, length, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NothingYet;
        if (errno != EINTR) return Failed(-1L);
    }
}

void ShutdownSocket(int socket) {
    if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

void CloseSocket(int socket) {
    if (socket >= 0) close(socket);
}

WaitResult WaitForReadable(int socket, int timeoutMs, int wakeEvent) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    pollfd fds[2] = {{socket, POLLIN, 0}, {wakeEvent, POLLIN, 0}};
    const nfds_t count = wakeEvent >= 0 ? 2 : 1;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int rc = poll(fds, count, wait);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return Failed(WaitResult::Failed);
        }
        if (rc == 0) return WaitResult::Timeout;
        if (count == 2 && fds[1].revents != 0) return WaitResult::Woken;
        if (fds[0].revents & POLLNVAL) {
            lastError = EBADF;
            return WaitResult::Failed;
        }
        return WaitResult::Ready;  // data, end of stream or an error the next recv reports
    }
}

int CreateWakeEvent() {
    const int e = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return e < 0 ? Failed(InvalidSocket) : e;
}

void SignalWakeEvent(int event) {
    const std::uint64_t one = 1;
    // The counter only grows; never read, so the event stays signalled.
    [[maybe_unused]] const ssize_t n = write(event, &one, sizeof one);
}

bool WaitForWakeEvent(int event, int timeoutMs) {
    pollfd fd{event, POLLIN, 0};
    for (;;) {
        const int rc = poll(&fd, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0;
    }
}

void CloseWakeEvent(int event) {
    if (event >= 0) close(event);
}

}  // namespace Platform
