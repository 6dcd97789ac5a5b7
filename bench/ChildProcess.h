// What the benchmarks whose process-wide state (the library root, the browser layer, the web
// server) is made once share: a body run in a child process of its own, the figures it wrote
// handed back by name; and a kept-alive loopback connection to the server that process started.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "platform/src/Sockets.h"

namespace benchchild {

using Figures = std::map<std::string, double>;

// Runs body in a child process and answers the figures it wrote; error says why there are none
// (a figure "error" the body set: the step it failed at). KVT_BENCH_IN_PROCESS=1 runs it in this
// process instead (one size per run), for a heap profiler that follows no child.
inline Figures InChild(const std::function<void(Figures&)>& body, std::string& error) {
    if (const char* inProcess = std::getenv("KVT_BENCH_IN_PROCESS");
        inProcess && *inProcess == '1') {
        Figures figures;
        body(figures);
        if (figures.count("error")) error = "failed at step " + std::to_string(figures["error"]);
        return figures;
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        error = "no pipe";
        return {};
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        Figures figures;
        body(figures);
        std::ostringstream text;
        text.precision(17);
        for (const auto& [name, value] : figures) text << name << ' ' << value << '\n';
        const std::string bytes = text.str();
        const ssize_t written = ::write(pipeEnds[1], bytes.data(), bytes.size());
        ::_exit(written == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Figures figures;
    std::istringstream lines(text);
    std::string name;
    double value = 0;
    while (lines >> name >> value) figures[name] = value;
    if (figures.count("error"))
        error = "the child failed at step " + std::to_string(figures["error"]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) error = "the child process failed";
    return figures;
}

// A kept-alive connection to the server and the token every request carries.
class LoopbackClient {
public:
    LoopbackClient(std::uint16_t port, std::string token) : port_(port), token_(std::move(token)) {
        socket_ = Platform::ConnectTcp("127.0.0.1", port_, true);
    }
    ~LoopbackClient() {
        if (socket_ >= 0) Platform::CloseSocket(socket_);
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Connected() const { return socket_ >= 0; }
    // The body of the reply; empty when the exchange failed.
    std::string Get(const std::string& uri) { return Exchange("GET " + uri, std::string()); }
    std::string Post(const std::string& path, const std::string& body) {
        return Exchange("POST " + path, body);
    }

private:
    std::string Exchange(const std::string& head, const std::string& body) {
        const std::string request =
            head + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\nX-KVT-Token: " + token_ +
            "\r\nContent-Type: text/plain;charset=UTF-8\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
        if (!Platform::SendAll(socket_, request.data(), request.size())) return {};
        std::string bytes;
        std::size_t headerEnd;
        while ((headerEnd = bytes.find("\r\n\r\n")) == std::string::npos)
            if (!Receive(bytes)) return {};
        std::string lower = bytes.substr(0, headerEnd);
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const std::size_t length = lower.find("content-length:");
        if (length == std::string::npos) return {};
        const std::size_t size = std::stoul(lower.substr(length + 15));
        while (bytes.size() < headerEnd + 4 + size)
            if (!Receive(bytes)) return {};
        return bytes.substr(headerEnd + 4, size);
    }
    bool Receive(std::string& bytes) {
        char buffer[65536];
        const long n = Platform::ReceiveBytes(socket_, buffer, sizeof buffer);
        if (n <= 0) return false;
        bytes.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    std::uint16_t port_;
    std::string token_;
    int socket_;
};

}  // namespace benchchild
