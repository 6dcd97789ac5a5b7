// The web server's threads: the listener, which accepts clients and runs each connection on a
// thread of its own (at most MaxConnections at once), and the connection, which reads requests,
// hands each to the request handler and sends the reply.
//
// Requests are handled one at a time: the handler holds the server mutex for its whole run; a
// connection holds it only while it fills or reads the shared records, never around a socket
// call. The listener alone creates, joins and deletes connections. Its owner stops it by
// signalling its wake event and joining its thread; the listener then shuts down and joins
// every connection. Each connection closes its own socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"
#include "LIBKVTCOMMON/src/Threads.h"

namespace KVTCLIENT_PRIVATE {

using Common::Synchronization::RecursiveProcessMutex;

// How a handler's reply is sent.
enum HandlerResult {
    ReplyStatus = 0,    // status, headers and body of the reply record
    ReplyFile = 1,      // the body text names a file whose content is sent with 200
    ReplyHeadOnly = 2,  // status and headers; no body
};

class MethodHandler {
public:
    virtual ~MethodHandler() = default;
    // Fills response for request, holding serverMutex for the whole run; answers a
    // HandlerResult.
    virtual int HandleRequest(HTTPRequest& request, HTTPResponse& response,
                              RecursiveProcessMutex& serverMutex) = 0;
};

// The waits of the server; tests shorten them.
struct ServerTimeouts {
    int requestWaitMs = 30000;  // a request's head, each body read, and a kept-alive idle client
    int idleWakeMs = 1000;      // the listener reaps finished connections at least this often
    int slotWaitMs = 5;         // pause between reaping passes while every slot is taken
};

// The status text behind a status code (" OK", " Not Found" for 401 ...).
const char* StatusText(int status);

// What a listener and a connection share: the handler, a socket and the running flag.
class SocketServer {
public:
    SocketServer(Common::shared_ptr<MethodHandler> handler, int socket)
        : handler_(std::move(handler)), socket_(socket) {}
    bool IsRunning() const { return running_.load(); }

protected:
    Common::shared_ptr<MethodHandler> handler_;
    int socket_;
    std::atomic<bool> running_{false};
};

class IPMessageThread : public KVTCOMMON::Threadable, public SocketServer {
public:
    // Counts as running from here until its loop has ended.
    IPMessageThread(Common::shared_ptr<MethodHandler> handler, int socket,
                    RecursiveProcessMutex* serverMutex, const ServerTimeouts& timeouts);
    ~IPMessageThread() override;
    // The connection loop; closes the socket at its end.
    void Run() override;
    // Ends any wait of the connection on its socket (nothing once it is closed).
    void ShutdownSocket();

private:
    // Sends the head and then the payload in pieces of at most 8192 bytes.
    void SendReply(const std::string& head, const std::string& payload);
    bool SendText(const std::string& text);
    void CloseSocket();

    RecursiveProcessMutex* serverMutex_;
    ServerTimeouts timeouts_;
    std::mutex socketMutex_;  // orders ShutdownSocket against the close
};

class IPListenThread : public KVTCOMMON::Threadable, public SocketServer {
public:
    static constexpr std::size_t MaxConnections = 8;

    // listenSocket and wakeEvent stay the owner's.
    IPListenThread(Common::shared_ptr<MethodHandler> handler, int listenSocket, int wakeEvent,
                   RecursiveProcessMutex* serverMutex, const ServerTimeouts& timeouts);
    // Shuts down and joins every connection still held.
    ~IPListenThread() override;
    // The accept loop, until the wake event is signalled or accept fails.
    void Run() override;
    std::size_t GetLiveCount() const { return live_.load(); }

private:
    struct Slot {
        IPMessageThread* connection = nullptr;
        KVTCOMMON::ThreadRecord* thread = nullptr;
    };
    // Joins and deletes the connections that have ended.
    void Reap();
    // Shuts down, joins and deletes every connection.
    void CloseAll();
    void FreeSlot(Slot& slot);
    // Starts a connection for an accepted socket in the first free slot.
    void StartConnection(int socket);

    int wakeEvent_;
    RecursiveProcessMutex* serverMutex_;
    ServerTimeouts timeouts_;
    Slot slots_[MaxConnections];
    std::atomic<std::size_t> live_{0};
};

}  // namespace KVTCLIENT_PRIVATE
