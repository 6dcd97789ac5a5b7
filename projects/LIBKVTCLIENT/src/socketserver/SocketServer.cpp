#include "LIBKVTCLIENT/src/socketserver/SocketServer.h"

#include <algorithm>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "platform/src/Sockets.h"

namespace KVTCLIENT_PRIVATE {

using Common::Synchronization::ScopedMutexLock;

namespace {

constexpr std::size_t PayloadPiece = 8192;

void AppendHeaders(std::string& head, const HeaderMap& headers) {
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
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
        case 401:
            return " Not Found";
        case 402:
            return " Forbidden";
        case 501:
            return " Not Implemented";
        default:
            return " Other";
    }
}

// ---- connection ----

IPMessageThread::IPMessageThread(Common::shared_ptr<MethodHandler> handler, int socket,
                                 RecursiveProcessMutex* serverMutex, const ServerTimeouts& timeouts)
    : SocketServer(std::move(handler), socket), serverMutex_(serverMutex), timeouts_(timeouts) {
    running_ = true;
}

IPMessageThread::~IPMessageThread() {
    CloseSocket();  // a connection whose thread never started
}

void IPMessageThread::ShutdownSocket() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    Platform::ShutdownSocket(socket_);
}

void IPMessageThread::CloseSocket() {
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (socket_ == Platform::InvalidSocket) return;
    Platform::ShutdownSocket(socket_);
    Platform::CloseSocket(socket_);
    socket_ = Platform::InvalidSocket;
}

bool IPMessageThread::SendText(const std::string& text) {
    return Platform::SendAll(socket_, text.data(), text.size());
}

void IPMessageThread::SendReply(const std::string& head, const std::string& payload) {
    if (!Platform::SendAll(socket_, head.data(), head.size(), !payload.empty())) {
        KVTCOMMON::Logger::PrintLevel(0, "Error Sending Response to Client. Code: %d",
                                      Platform::LastSocketError());
        return;
    }
    for (std::size_t sent = 0; sent < payload.size();) {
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
    for (bool keepOpen = true; keepOpen;) {
        keepOpen = false;
        HTTPRequest request;
        std::string requestLine;
        std::string body;
        if (!ReceiveRequest(socket_, request.headers, requestLine, body, *serverMutex_,
                            timeouts_.requestWaitMs))
            break;

        std::string version;
        double versionNumber = 0;
        bool keepAliveAsked = false;
        bool expect = false;
        {
            ScopedMutexLock<RecursiveProcessMutex> lock(*serverMutex_);
            version = GetHTTPVersion(requestLine);
            request.method = GetRequestMethod(requestLine);
            request.uri = GetRequestURI(requestLine);
            const auto connection = request.headers.Find("Connection");
            keepAliveAsked =
                connection != request.headers.End() && connection->second == "keep-alive";
            expect = request.headers.Contains("Expect");
            versionNumber = ParseHTTPVersionNumber(version);
        }
        // The body has been read already; the client may still wait for this.
        bool sendOk = true;
        if (versionNumber > 1.0 && expect)
            sendOk = SendText("HTTP/" + version + " 100 Continue\r\n\r\n");
        if (versionNumber < 1.0) {
            SendText("HTTP/" + version + " 400 Not Supported\r\n\r\n");
            break;
        }
        bool hasHost;
        {
            ScopedMutexLock<RecursiveProcessMutex> lock(*serverMutex_);
            ApplyAbsoluteURIHost(request.uri, request.headers);
            hasHost = request.headers.Contains("Host");
        }
        if (versionNumber > 1.0 && !hasHost) {
            SendText("HTTP/" + version + " 400 Host: header missing\r\nConnection: close\r\n\r\n");
            break;
        }

        std::uint32_t localAddress = 0;
        if (!Platform::GetBoundIPv4(socket_, localAddress, request.localPort))
            request.localPort = 0;
        HTTPResponse response;
        if (!body.empty()) {
            ScopedMutexLock<RecursiveProcessMutex> lock(*serverMutex_);
            request.body.GetStream().Write(body.data(), body.size());
            request.body.Commit();
        }
        const int result = handler_->HandleRequest(request, response, *serverMutex_);

        std::string head = "HTTP/" + version + " ";
        std::string payload;
        if (result == ReplyFile) {
            Common::InputStreamFromFile file(response.body.GetBody());
            if (file.IsOpen()) {
                file.ReadAll(payload);
                head += "200 OK\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n";
                AppendHeaders(head, response.headers);
                keepOpen = keepAliveAsked;
            } else {
                // The path stays on this side.
                head += "401 Not Found\r\n";
            }
        } else {
            head += std::to_string(response.status) + StatusText(response.status) + "\r\n";
            AppendHeaders(head, response.headers);
            keepOpen = keepAliveAsked && response.headers.Contains("Content-Length");
            if (result != ReplyHeadOnly) payload = response.body.GetBody();
        }
        head += keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (sendOk) SendReply(head, payload);
    }
    CloseSocket();
    running_ = false;
}

// ---- listener ----

IPListenThread::IPListenThread(Common::shared_ptr<MethodHandler> handler, int listenSocket,
                               int wakeEvent, RecursiveProcessMutex* serverMutex,
                               const ServerTimeouts& timeouts)
    : SocketServer(std::move(handler), listenSocket),
      wakeEvent_(wakeEvent),
      serverMutex_(serverMutex),
      timeouts_(timeouts) {}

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
    Slot* slot = std::find_if(std::begin(slots_), std::end(slots_),
                              [](const Slot& s) { return s.connection == nullptr; });
    slot->connection = new IPMessageThread(handler_, socket, serverMutex_, timeouts_);
    ++live_;  // before the thread starts: it may answer its client before this thread runs on
    slot->thread = KVTCOMMON::StartThread(slot->connection);
    if (!slot->thread->IsJoinable()) FreeSlot(*slot);  // no thread: the connection closes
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
        if (wait == Platform::WaitResult::Timeout) {
            Reap();
            continue;
        }
        // A client waits; it stays in the backlog until a slot is free.
        bool woken = false;
        for (Reap(); live_ >= MaxConnections && !woken; Reap())
            woken = Platform::WaitForWakeEvent(wakeEvent_, timeouts_.slotWaitMs);
        if (woken) {
            CloseAll();
            break;
        }
        const int client = Platform::AcceptConnection(socket_);
        if (client == Platform::InvalidSocket) break;  // running connections end by themselves
        StartConnection(client);
    }
    running_ = false;
}

}  // namespace KVTCLIENT_PRIVATE
