// Sockets: the few TCP/IPv4 calls the loopback web server and its proxy client make.
//
// Every descriptor is created close-on-exec, so a program the process starts inherits none. Sends
// never raise SIGPIPE (a peer that went away gives an error instead). Calls interrupted by a
// signal are repeated. Errors are reported as the result plus LastSocketError() (errno) of the
// calling thread. Descriptors are plain ints, -1 for none; every function accepts any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

constexpr int InvalidSocket = -1;

// errno of the last failing call of this thread.
int LastSocketError();

// ---- addresses (IPv4, host byte order) ----
constexpr std::uint32_t LoopbackAddress = 0x7F000001;  // 127.0.0.1
// Dotted decimal to address; false for anything else ("localhost", "1.2.3", "").
bool ParseIPv4(const std::string& text, std::uint32_t& address);
// "a.b.c.d".
std::string FormatIPv4(std::uint32_t address);
// True for 127.0.0.0/8.
bool IsLoopback(std::uint32_t address);

// ---- stream sockets ----
// A new TCP socket, or InvalidSocket.
int CreateTcpSocket();
bool BindIPv4(int socket, std::uint32_t address, std::uint16_t port);
// The address and port the socket is bound to.
bool GetBoundIPv4(int socket, std::uint32_t& address, std::uint16_t& port);
bool ListenOn(int socket, int backlog);
// The accepted connection (TCP_NODELAY set: a reply's last piece never waits for an
// acknowledgement), or InvalidSocket.
int AcceptConnection(int socket);
// A connected TCP socket to host:port, or InvalidSocket. With numericOnly the host must be a
// dotted address (no name resolution); otherwise names are resolved too. Every address found is
// tried in turn.
int ConnectTcp(const std::string& host, std::uint16_t port, bool numericOnly);
// A connected pair of local stream sockets (for tests); false when it cannot be made.
bool CreateSocketPair(int& first, int& second);

// Sends up to length bytes; answers the count sent or -1. With more, the caller promises
// further data at once, so a short piece waits to travel with it.
long SendBytes(int socket, const char* data, std::size_t length, bool more = false);
// Sends all length bytes (in as many sends as needed); false when a send fails.
bool SendAll(int socket, const char* data, std::size_t length, bool more = false);
// Sends all of first and then all of second, in one call where the socket takes both at once;
// false when a send fails. With more, as in SendBytes, for what follows second. sent (when
// given) gets the count of bytes that went, also on a failure.
bool SendAllTwo(int socket, const char* first, std::size_t firstLength, const char* second,
                std::size_t secondLength, bool more = false, std::size_t* sent = nullptr);
// Receives up to length bytes; answers the count, 0 when the peer has closed, -1 on error.
long ReceiveBytes(int socket, char* data, std::size_t length);
// ReceiveBytes without waiting: NothingYet when no byte has arrived.
constexpr long NothingYet = -2;
long ReceiveBytesNow(int socket, char* data, std::size_t length);
// Shuts both directions down: a thread waiting on the socket wakes and finds its end.
void ShutdownSocket(int socket);
void CloseSocket(int socket);

// ---- waiting ----
enum class WaitResult { Ready, Timeout, Woken, Failed };
// Waits up to timeoutMs (negative: no limit) until socket is readable (data, end or error).
// When wakeEvent is given and gets signalled, answers Woken instead.
WaitResult WaitForReadable(int socket, int timeoutMs, int wakeEvent = InvalidSocket);

// ---- wake events ----
// An event that stays signalled once signalled; InvalidSocket when it cannot be made.
int CreateWakeEvent();
void SignalWakeEvent(int event);
// Waits up to timeoutMs for the event; true when it is signalled.
bool WaitForWakeEvent(int event, int timeoutMs);
void CloseWakeEvent(int event);

}  // namespace Platform
