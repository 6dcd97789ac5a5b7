// Raw-socket helpers and a scripted request handler for the web server's tests.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "LIBKVTCLIENT/src/socketserver/SocketServer.h"
#include "LIBKVTCOMMON/src/SynchronousProcess.h"
#include "platform/src/Sockets.h"

namespace kvt_test {

using KVTCLIENT_PRIVATE::HTTPRequest;
using KVTCLIENT_PRIVATE::HTTPResponse;
using KVTCLIENT_PRIVATE::ServerMutex;

// Answers every request with the scripted reply (or echoes it) and keeps a copy of the last
// request.
class ScriptedHandler : public KVTCLIENT_PRIVATE::MethodHandler {
public:
    int HandleRequest(HTTPRequest& request, HTTPResponse& response) override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++calls_;
        method_ = request.method;
        uri_ = request.uri;
        headers_ = request.headers;
        body_ = request.body.GetBody();
        response.status = status;
        response.headers = headers;
        const std::string reply =
            echo ? request.method + " " + request.uri + " " + request.body.GetBody() : body;
        if (echo) response.headers["Content-Length"] = std::to_string(reply.size());
        response.body.GetStream().WriteString(reply);
        response.body.Commit();
        return result;
    }

    int Calls() {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    std::string Method() {
        std::lock_guard<std::mutex> guard(mutex_);
        return method_;
    }
    std::string Uri() {
        std::lock_guard<std::mutex> guard(mutex_);
        return uri_;
    }
    std::string Body() {
        std::lock_guard<std::mutex> guard(mutex_);
        return body_;
    }
    std::string Header(const std::string& name) {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = headers_.Find(name);
        return it == headers_.End() ? "<none>" : it->second;
    }

    // The reply; set before requests arrive.
    int result = KVTCLIENT_PRIVATE::ReplyStatus;
    int status = 200;
    KVTCLIENT_PRIVATE::HeaderMap headers;
    std::string body;
    bool echo = false;  // the body: "<method> <uri> <request body>", with its length

private:
    std::mutex mutex_;
    int calls_ = 0;
    std::string method_;
    std::string uri_;
    KVTCLIENT_PRIVATE::HeaderMap headers_;
    std::string body_;
};

inline int ConnectLoopback(std::uint16_t port) {
    return Platform::ConnectTcp("127.0.0.1", port, true);
}

inline void SendRaw(int socket, const std::string& bytes) {
    Platform::SendAll(socket, bytes.data(), bytes.size());
}

// What a peer sent until it closed, or until nothing came for quietMs.
struct Received {
    std::string bytes;
    bool closed = false;
};
inline Received ReadUntilClosed(int socket, int quietMs = 3000) {
    Received r;
    char buffer[65536];
    while (Platform::WaitForReadable(socket, quietMs) == Platform::WaitResult::Ready) {
        const long n = Platform::ReceiveBytes(socket, buffer, sizeof buffer);
        if (n <= 0) {
            r.closed = true;
            break;
        }
        r.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return r;
}
// Exactly count bytes (fewer when the peer closes or stays silent for waitMs).
inline std::string ReadCount(int socket, std::size_t count, int waitMs = 3000) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < count &&
           Platform::WaitForReadable(socket, waitMs) == Platform::WaitResult::Ready) {
        const long n =
            Platform::ReceiveBytes(socket, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Entries of a /proc/self folder (open descriptors, threads).
inline int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace kvt_test
