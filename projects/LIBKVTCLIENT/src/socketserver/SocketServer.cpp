#include "LIBKVTCLIENT/src/socketserver/SocketServer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "COMMON/src/MainLane.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "platform/src/Sockets.h"

namespace KVTCLIENT_PRIVATE {

using Common::Synchronization::ScopedMutexLock;

namespace {

constexpr std::size_t PayloadPiece = 8192;

void AppendHeaders(std::string& head, const HeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
}

// Answers a client no slot is free for with 503 and closes its connection. What it sent already
// is read first (briefly), so that the close does not reset the connection before the client has
// read the reply.
void RefuseClient(int client) {
    static constexpr char reply[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\n";
    Platform::SendAll(client, reply, sizeof reply - 1);
    char sink[4096];
    for (int i = 0; i < 4 && Platform::WaitForReadable(client, 5) == Platform::WaitResult::Ready;
         ++i)
        if (Platform::ReceiveBytes(client, sink, sizeof sink) <= 0) break;
    Platform::CloseSocket(client);
}

}  // namespace

const char* StatusText(int status) {
    switch (status) {
        case 200:
            return " OK";
        case 302:
            return " Redirect";
        case 304:
            return " Not Modified";
        case 400:
            return " Bad Request";
        case 401:
            return " Not Found";
        case 402:
            return " Forbidden";
        case 501:
            return " Not Implemented";
        case 503:
            return " Service Unavailable";
        default:
            return " Other";
    }
}

bool KeepsConnection(double version, const std::string* connection) {
    if (version <= 1.0) return connection != nullptr && *connection == "keep-alive";
    if (connection == nullptr) return true;
    std::string_view rest(*connection);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view token = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!token.empty() && (token.front() == ' ' || token.front() == '\t'))
            token.remove_prefix(1);
        while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
            token.remove_suffix(1);
        if (SameHeaderName(token, "close")) return false;
    }
    return true;
}

std::string StatusLine(int status) {
    return "HTTP/1.1 " + std::to_string(status) + StatusText(status) + "\r\n";
}

// ---- lanes ----

const LaneRow& LaneRowOf(Lane lane) {
    static_assert(std::size(kLaneRows) == 3 && kLaneRows[0].lane == Lane::kAtOnce &&
                      kLaneRows[1].lane == Lane::kMain && kLaneRows[2].lane == Lane::kConsole,
                  "the rows by lane");
    const auto index = static_cast<std::size_t>(lane);
    return kLaneRows[index < std::size(kLaneRows) ? index : 1];
}

RequestLanes::RequestLanes(Common::shared_ptr<MethodHandler> handler, ServerMutex* serverMutex)
    : handler_(std::move(handler)), serverMutex_(serverMutex) {}

void RequestLanes::Enter(Line& line) {
    std::unique_lock<Common::Synchronization::LeafMutex> lock(line.mutex);
    if (!line.busy && line.waiting.empty()) {
        line.busy = true;
        return;
    }
    std::promise<void> turn;
    std::future<void> handed = turn.get_future();
    line.waiting.push_back(&turn);
    lock.unlock();
    // The request ahead hands the turn over once its handling, which may take any lock, ends.
    Common::Synchronization::CheckWaitFor(Common::Synchronization::LockRank::Server,
                                          "waiting for a lane's turn, as if taking");
    handed.wait();  // the lane is this request's now, still marked busy
}

void RequestLanes::Leave(Line& line) {
    std::unique_lock<Common::Synchronization::LeafMutex> lock(line.mutex);
    if (line.waiting.empty()) {
        line.busy = false;
        return;
    }
    std::promise<void> next = std::move(*line.waiting.front());
    line.waiting.pop_front();
    lock.unlock();  // the request woken does not wait for the lock at once
    next.set_value();
}

int RequestLanes::Handle(HTTPRequest& request, HTTPResponse& response) {
    handler_->Classify(request);
    int result = ReplyStatus;
    {
        const Common::BesideMainLane beside;
        if (handler_->HandleAtOnce(request, response, result)) return result;
    }
    if (request.route.lane == Lane::kAtOnce) request.route.lane = Lane::kMain;
    const LaneRow& row = LaneRowOf(request.route.lane);
    Line& line = lines_[static_cast<std::size_t>(row.lane)];
    Enter(line);
    struct Turn {
        RequestLanes& lanes;
        Line& line;
        ~Turn() { lanes.Leave(line); }
    } turn{*this, line};
    std::unique_lock<ServerMutex> server(*serverMutex_, std::defer_lock);
    if (row.serverMutex) server.lock();
    std::optional<Common::MainLaneHeld> held;
    std::optional<Common::BesideMainLane> beside;
    if (row.serverMutex)
        held.emplace();
    else
        beside.emplace();
    return handler_->HandleRequest(request, response);
}

// ---- connection ----

IPMessageThread::IPMessageThread(Common::shared_ptr<MethodHandler> handler, int socket,
                                 ServerMutex* serverMutex, const ServerTimeouts& timeouts,
                                 RequestLanes* lanes)
    : SocketServer(std::move(handler), socket),
      serverMutex_(serverMutex),
      timeouts_(timeouts),
      lanes_(lanes) {
    running_ = true;
}

IPMessageThread::~IPMessageThread() {
    CloseSocket();  // a connection whose thread never started
}

void IPMessageThread::ShutdownSocket() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(socketMutex_);
    Platform::ShutdownSocket(socket_);
}

bool IPMessageThread::Reclaim() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(socketMutex_);
    if (phase_.load() != Idle) return false;
    // A connection whose next request is here already is about to be busy: its slot is not
    // taken. Asked here, when a slot is needed, rather than by the connection before every wait.
    if (socket_ != Platform::InvalidSocket &&
        Platform::WaitForReadable(socket_, 0) == Platform::WaitResult::Ready)
        return false;
    int idle = Idle;
    if (!phase_.compare_exchange_strong(idle, Reclaimed)) return false;
    Platform::ShutdownSocket(socket_);
    return true;
}

bool IPMessageThread::WaitForNextRequest() {
    phase_ = Idle;  // the listener may reclaim the connection from here on
    const bool ready = Platform::WaitForReadable(socket_, timeouts_.keepAliveWaitMs) ==
                       Platform::WaitResult::Ready;
    int idle = Idle;
    return phase_.compare_exchange_strong(idle, Busy) && ready;
}

void IPMessageThread::CloseSocket() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(socketMutex_);
    if (socket_ == Platform::InvalidSocket) return;
    Platform::ShutdownSocket(socket_);
    Platform::CloseSocket(socket_);
    socket_ = Platform::InvalidSocket;
}

bool IPMessageThread::SendText(const std::string& text) {
    return Platform::SendAll(socket_, text.data(), text.size());
}

void IPMessageThread::SendReply(const std::string& head, const std::string& payload) {
    // The head travels with the first piece in one call.
    const std::size_t first = std::min(PayloadPiece, payload.size());
    std::size_t went = 0;
    if (!Platform::SendAllTwo(socket_, head.data(), head.size(), payload.data(), first,
                              first < payload.size(), &went)) {
        KVTCOMMON::Logger::PrintLevel(0,
                                      went < head.size()
                                          ? "Error Sending Response to Client. Code: %d"
                                          : "Error Sending Payload to Client. Code: %d",
                                      Platform::LastSocketError());
        return;
    }
    for (std::size_t sent = first; sent < payload.size();) {
        const std::size_t piece = std::min(PayloadPiece, payload.size() - sent);
        const bool more = sent + piece < payload.size();
        if (!Platform::SendAll(socket_, payload.data() + sent, piece, more)) {
            KVTCOMMON::Logger::PrintLevel(0, "Error Sending Payload to Client. Code: %d",
                                          Platform::LastSocketError());
            return;
        }
        sent += piece;
    }
}

void IPMessageThread::Run() {
    std::string pending;  // bytes behind the last request: the start of the next one
    // The port the client reached does not change while the connection lasts.
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = 0;
    if (!Platform::GetBoundIPv4(socket_, localAddress, localPort)) localPort = 0;
    for (bool keepOpen = true, first = true; keepOpen; first = false) {
        keepOpen = false;
        if (!first && pending.empty() && !WaitForNextRequest()) break;
        HTTPRequest request;
        std::string requestLine;
        std::string body;
        if (!ReceiveRequest(socket_, request.headers, requestLine, body, recordMutex_,
                            timeouts_.requestWaitMs, &pending))
            break;

        double versionNumber = 0;
        bool keepAliveAsked = false;
        bool expect = false;
        bool chunked = false;
        {
            ScopedMutexLock<Common::Synchronization::ReentrantLeafMutex> lock(recordMutex_);
            request.method = GetRequestMethod(requestLine);
            request.uri = GetRequestURI(requestLine);
            const auto connection = request.headers.Find("Connection");
            versionNumber = ParseHTTPVersionNumber(GetHTTPVersion(requestLine));
            keepAliveAsked = KeepsConnection(
                versionNumber, connection == request.headers.End() ? nullptr : &connection->second);
            expect = request.headers.Contains("Expect");
            chunked = request.headers.Contains("Transfer-Encoding");
        }
        if (versionNumber < 1.0) {
            SendText("HTTP/1.1 400 Not Supported\r\n\r\n");
            break;
        }
        if (chunked) {
            // Its body's end is unknown, so nothing after the head can be trusted.
            SendText(StatusLine(501) + "Connection: close\r\n\r\n");
            break;
        }
        // The body has been read already; the client may still wait for this.
        bool sendOk = true;
        if (versionNumber > 1.0 && expect) sendOk = SendText("HTTP/1.1 100 Continue\r\n\r\n");
        bool hasHost;
        {
            ScopedMutexLock<Common::Synchronization::ReentrantLeafMutex> lock(recordMutex_);
            ApplyAbsoluteURIHost(request.uri, request.headers);
            hasHost = request.headers.Contains("Host");
        }
        if (versionNumber > 1.0 && !hasHost) {
            SendText("HTTP/1.1 400 Host: header missing\r\nConnection: close\r\n\r\n");
            break;
        }

        request.localPort = localPort;
        HTTPResponse response;
        if (!body.empty()) {
            ScopedMutexLock<Common::Synchronization::ReentrantLeafMutex> lock(recordMutex_);
            request.body.GetStream().Write(body.data(), body.size());
            request.body.Commit();
        }
        const int result = lanes_->Handle(request, response);

        std::string head;
        head.reserve(512);  // a command reply's head, built in place
        std::string fileContent;
        const std::string* payload = &fileContent;  // the reply body is sent without a copy
        if (result == ReplyFile) {
            Common::InputStreamFromFile file(response.body.GetBody());
            if (file.IsOpen()) {
                file.ReadAll(fileContent);
                head = StatusLine(200) + "Content-Length: " + std::to_string(fileContent.size()) +
                       "\r\n";
                AppendHeaders(head, response.headers);
                keepOpen = keepAliveAsked;
            } else {
                // The path stays on this side.
                head = StatusLine(401);
            }
        } else {
            head += StatusLine(response.status);
            AppendHeaders(head, response.headers);
            keepOpen = keepAliveAsked && response.headers.Contains("Content-Length");
            if (result != ReplyHeadOnly) payload = &response.body.GetBody();
        }
        head += keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (sendOk) SendReply(head, *payload);
    }
    CloseSocket();
    running_ = false;
}

// ---- listener ----

IPListenThread::IPListenThread(Common::shared_ptr<MethodHandler> handler, int listenSocket,
                               int wakeEvent, ServerMutex* serverMutex,
                               const ServerTimeouts& timeouts)
    : SocketServer(std::move(handler), listenSocket),
      wakeEvent_(wakeEvent),
      serverMutex_(serverMutex),
      timeouts_(timeouts),
      slots_(std::max<std::size_t>(timeouts.maxConnections, 1)),
      lanes_(handler_, serverMutex) {}

IPListenThread::~IPListenThread() {
    CloseAll();
}

void IPListenThread::FreeSlot(Slot& slot) {
    KVTCOMMON::ReleaseThreadRecord(slot.thread);
    delete slot.connection;
    slot.connection = nullptr;
    --live_;
}

void IPListenThread::Reap() {
    for (Slot& slot : slots_)
        if (slot.connection != nullptr && !slot.connection->IsRunning()) FreeSlot(slot);
}

void IPListenThread::CloseAll() {
    for (Slot& slot : slots_) {
        if (slot.connection == nullptr) continue;
        if (slot.connection->IsRunning()) slot.connection->ShutdownSocket();
        FreeSlot(slot);
    }
}

void IPListenThread::StartConnection(int socket) {
    Slot* slot = &*std::find_if(slots_.begin(), slots_.end(),
                                [](const Slot& s) { return s.connection == nullptr; });
    slot->connection = new IPMessageThread(handler_, socket, serverMutex_, timeouts_, &lanes_);
    ++live_;  // before the thread starts: it may answer its client before this thread runs on
    slot->thread = KVTCOMMON::StartThread(slot->connection);
    if (!slot->thread->IsJoinable()) FreeSlot(*slot);  // no thread: the connection closes
}

bool IPListenThread::MakeRoom(bool& woken) {
    const auto idle = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) {
        return s.connection != nullptr && s.connection->Reclaim();
    });
    if (idle == slots_.end()) return false;
    // Its socket is shut down: the thread ends at once.
    while (idle->connection->IsRunning())
        if (Platform::WaitForWakeEvent(wakeEvent_, timeouts_.slotWaitMs)) {
            woken = true;
            return false;
        }
    FreeSlot(*idle);
    return true;
}

void IPListenThread::Run() {
    running_ = true;
    for (;;) {
        const Platform::WaitResult wait =
            Platform::WaitForReadable(socket_, timeouts_.idleWakeMs, wakeEvent_);
        if (wait == Platform::WaitResult::Woken || wait == Platform::WaitResult::Failed) {
            CloseAll();
            break;
        }
        Reap();
        if (wait == Platform::WaitResult::Timeout) continue;
        // Every client is taken from the backlog at once: served, or told to come back later.
        const int client = Platform::AcceptConnection(socket_);
        if (client == Platform::InvalidSocket) break;  // running connections end by themselves
        bool woken = false;
        if (live_ < slots_.size() || MakeRoom(woken))
            StartConnection(client);
        else
            RefuseClient(client);
        if (woken) {
            CloseAll();
            break;
        }
    }
    running_ = false;
}

}  // namespace KVTCLIENT_PRIVATE
