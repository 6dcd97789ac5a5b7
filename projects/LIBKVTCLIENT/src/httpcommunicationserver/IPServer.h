// The server behind KVTCLIENT::Server: binds a TCP socket on the loopback address, runs the
// listener thread over it and stops it again.
//
// Only loopback addresses are served: the host text must be empty (127.0.0.1) or a 127.x.x.x
// address, and a given socket must be unbound or bound to one; anything else (such as
// "0.0.0.0") is refused, and Listen then answers the empty text without starting anything.
// Calling order: Listen once (a second call answers the same text), Shutdown, destroy; all on one
// thread. Shutdown returns when no thread of the server runs any more.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCLIENT/src/socketserver/SocketServer.h"

namespace KVTCLIENT_PRIVATE {

class ServerImpl {
public:
    virtual ~ServerImpl() = default;
    // "address:port" of the bound socket; empty when none could be bound.
    virtual std::string Listen() = 0;
    virtual void Shutdown() = 0;
    // Replaces the request handler (before Listen).
    void SetMethodHandler(Common::shared_ptr<MethodHandler> handler) { handler_ = handler; }

protected:
    Common::shared_ptr<MethodHandler> handler_;
};

class IPServer : public ServerImpl {
public:
    // Binds port (0: any free port) on host (empty: 127.0.0.1).
    IPServer(int port, const std::string& host);
    // Listens on an open socket (bound to a loopback address, or unbound: then bound to
    // 127.0.0.1 on any free port); the server closes it at Shutdown.
    explicit IPServer(std::uint64_t socket);
    IPServer(const IPServer&) = delete;
    IPServer& operator=(const IPServer&) = delete;
    // Shuts down first when still listening.
    ~IPServer() override;

    std::string Listen() override;
    void Shutdown() override;

    // Before Listen: the server's waits.
    void SetTimeouts(const ServerTimeouts& timeouts) { timeouts_ = timeouts; }
    // Number of connections the listener holds (0 without a listener).
    std::size_t GetConnectionCount() const;

private:
    // The bound, not yet listening socket, or InvalidSocket.
    int OpenSocket();

    bool usesGivenSocket_;
    int port_;
    std::string host_;
    int givenSocket_;
    IPListenThread* listener_ = nullptr;
    KVTCOMMON::ThreadRecord* listenerThread_ = nullptr;
    std::string portText_;
    std::string addressText_;
    ServerMutex mutex_;
    int listenSocket_ = -1;
    int wakeEvent_ = -1;
    ServerTimeouts timeouts_;
};

}  // namespace KVTCLIENT_PRIVATE
