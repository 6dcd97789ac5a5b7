// The web server's threads: the listener accepts clients and runs each connection on a thread of
// its own (at most maxConnections), the connection reads requests, has each handled and replies. A
// slow client cannot hold the server: one deadline per request for head and body; every client is
// accepted at once (a free slot, else an idle kept-alive connection's, else 503 and closed);
// pipelined requests are answered in order. Status lines read "HTTP/1.1 <code> <text>".
// Each request is classified once (MethodHandler::Classify) into its lane and handled there, one at
// a time per lane in arrival order, on its connection's thread; kLaneRows says what each lane holds
// (the main lane the server mutex, the console's only its lane); requests answered at once wait for
// none. A connection fills its own records under its own mutex, never around a socket call. The
// listener alone creates, joins and deletes connections, and joins them all when stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"
#include "LIBKVTCOMMON/src/Threads.h"

namespace KVTCLIENT_PRIVATE {

using Common::Synchronization::ServerMutex;

// How a handler's reply is sent.
enum HandlerResult {
    ReplyStatus = 0,    // status, headers and body of the reply record
    ReplyFile = 1,      // the body text names a file whose content is sent with 200
    ReplyHeadOnly = 2,  // status and headers; no body
};

// What a request of each lane holds for the handler's run, besides its turn in the lane itself,
// which is the lane's one lock (RequestLanes takes it, once), and what it may reach: the one table
// of the server's locks. A plain file, and a kAtOnce request HandleAtOnce answers, run at once
// whatever their lane; any other request runs in the lane Classify gave it (HTTPHandler's: the
// commands outside the main lane are RequestRoute's table), a kAtOnce one in the main lane.
// The browser layer (its device manager, selection and operation pages) and the device trees are
// the main lane's: a request of a lane without the server mutex runs marked beside the main lane
// (Common::BesideMainLane), and reaching them there is a fault the tests see.
struct LaneRow {
    Lane lane;
    bool serverMutex;     // the server mutex (recursive), for the handler's whole run
    bool routerMutex;     // the router mutex, around the application router's call
    const char* reaches;  // what the lane's requests may read and change, and what guards it
};
inline constexpr LaneRow kLaneRows[] = {
    // Beside everything: a plain file, the keep-alive, a console line's echo, while another
    // request waits on a device.
    {Lane::kAtOnce, false, false,
     "the HTML root's files and the names found missing there (LookBeneath's own mutex); the "
     "session record (its own mutex); the text it was sent (a line's echo); never the browser "
     "layer, a tree or the command-line executor"},
    // One at a time, in the order they came.
    {Lane::kMain, true, true,
     "everything: the browser layer, its device manager and the page's tree (the server mutex), "
     "the session record (its mutex), the reply cache (its mutex)"},
    // One line at a time, in the order they came, beside the main lane's requests: a line that
    // waits on a busy device holds up no page, a page's write no line.
    {Lane::kConsole, false, false,
     "the session record (its mutex) and the command-line executor's queue (its own lock); the "
     "executor's thread alone reads and writes the command line's tree"},
};
const LaneRow& LaneRowOf(Lane lane);

class MethodHandler {
public:
    virtual ~MethodHandler() = default;
    // Decides what the request is (request.route), once, as it comes; by default a request of the
    // main lane.
    virtual void Classify(HTTPRequest& request) { request.route.lane = Lane::kMain; }
    // Fills response for a plain file or a request of the lane kAtOnce (the keep-alive, an echo)
    // on the connection's own thread, holding nothing, so that it is answered while the handler
    // waits on a device; false for any other request, which then runs in its lane (the main lane
    // for a kAtOnce it declines). It may refine request.route with what it found at the path.
    virtual bool HandleAtOnce(HTTPRequest& request, HTTPResponse& response, int& result) {
        (void)request;
        (void)response;
        (void)result;
        return false;
    }
    // Fills response for request, called holding its turn in its lane and what the lane's row
    // holds; answers a HandlerResult.
    virtual int HandleRequest(HTTPRequest& request, HTTPResponse& response) = 0;
};

// The waits and the connection limit of the server; tests shorten them.
struct ServerTimeouts {
    int requestWaitMs = 5000;         // one deadline for a request's head and body together
    int idleWakeMs = 1000;            // the listener reaps finished connections at least this often
    int slotWaitMs = 5;               // pause while a reclaimed idle connection ends
    int keepAliveWaitMs = 30000;      // a kept-alive connection's wait for its next request
    std::size_t maxConnections = 64;  // connections served at once (at least 1)
};

// Whether the client asks to keep the connection for its next request: HTTP/1.0 only with the
// Connection value "keep-alive", exactly; from HTTP/1.1 on unless a Connection token is "close"
// (any case), as 1.1 clients need not ask and may pipeline requests behind the first. connection
// is the Connection header's value, null without one. The reply keeps the connection only when
// its length is known besides.
bool KeepsConnection(double version, const std::string* connection);
// The status text behind a status code (" OK", " Not Found" for 401 ...).
const char* StatusText(int status);
// "HTTP/1.1 <status><StatusText>\r\n", the first line of every reply.
std::string StatusLine(int status);

// Runs the handler for every connection's requests: classifies each once, answers it at once
// when the handler can, and otherwise handles it in its lane, one request after the other in each
// lane and in the order they came, on the thread of the connection that asks: a request that finds
// its lane free runs at once, with no thread between it and its reply; one that finds the lane busy
// waits in line, and the request before it hands the lane on as it ends. What a request allocates
// then comes from its connection thread's allocator arena: clients at once keep an arena each at
// its peak (a browser opens a handful of connections), and an ended thread's arena serves the
// next thread.
class RequestLanes {
public:
    RequestLanes(Common::shared_ptr<MethodHandler> handler, ServerMutex* serverMutex);
    RequestLanes(const RequestLanes&) = delete;
    RequestLanes& operator=(const RequestLanes&) = delete;
    // Classifies the request and handles it, holding what its lane's row says; answers the
    // HandlerResult.
    int Handle(HTTPRequest& request, HTTPResponse& response);

private:
    struct Line {
        Common::Synchronization::LeafMutex mutex;
        bool busy = false;  // a request runs in the lane, or the lane is handed to the next
        // The requests in line, first come first; each is woken through its promise, which the
        // request handing the lane on takes over, so that nothing of the waiter's is touched
        // after it may have gone.
        std::deque<std::promise<void>*> waiting;
    };
    void Enter(Line& line);
    void Leave(Line& line);

    Common::shared_ptr<MethodHandler> handler_;
    ServerMutex* serverMutex_;
    std::array<Line, std::size(kLaneRows)> lines_;  // by lane (kAtOnce's unused)
};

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
    IPMessageThread(Common::shared_ptr<MethodHandler> handler, int socket, ServerMutex* serverMutex,
                    const ServerTimeouts& timeouts, RequestLanes* lanes);
    ~IPMessageThread() override;
    // The connection loop; closes the socket at its end.
    void Run() override;
    // Ends any wait of the connection on its socket (nothing once it is closed).
    void ShutdownSocket();
    // Ends the connection when it waits idle for a kept-alive client's next request (its socket
    // is shut down and the thread ends by itself); false when it is busy with a request or its
    // client's next request has arrived.
    bool Reclaim();

private:
    enum Phase { Busy, Idle, Reclaimed };
    // Waits for the first byte of a kept-alive client's next request; false when none came or
    // the listener reclaimed the connection meanwhile.
    bool WaitForNextRequest();
    // Sends the head and then the payload in pieces of at most 8192 bytes, the head and the first
    // piece in one call.
    void SendReply(const std::string& head, const std::string& payload);
    bool SendText(const std::string& text);
    void CloseSocket();

    ServerMutex* serverMutex_;
    // Held while the connection fills its request record: a handler that holds the server mutex
    // for long does not hold up the reading of other requests.
    Common::Synchronization::ReentrantLeafMutex recordMutex_;
    ServerTimeouts timeouts_;
    RequestLanes* lanes_;
    Common::Synchronization::LeafMutex socketMutex_;  // orders ShutdownSocket against the close
    std::atomic<int> phase_{Busy};
};

class IPListenThread : public KVTCOMMON::Threadable, public SocketServer {
public:
    // listenSocket and wakeEvent stay the owner's.
    IPListenThread(Common::shared_ptr<MethodHandler> handler, int listenSocket, int wakeEvent,
                   ServerMutex* serverMutex, const ServerTimeouts& timeouts);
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
    // Frees a slot by reclaiming an idle kept-alive connection and waiting for its end; false
    // when every connection is busy, or when the wake event came meanwhile (woken then set).
    bool MakeRoom(bool& woken);

    int wakeEvent_;
    ServerMutex* serverMutex_;
    ServerTimeouts timeouts_;
    std::vector<Slot> slots_;
    RequestLanes lanes_;
    std::atomic<std::size_t> live_{0};
};

}  // namespace KVTCLIENT_PRIVATE
