// What the benchmarks that drive the program `kvt` share: the process itself (started headless,
// its start URL read from a private file, ended with SIGTERM), a client over one kept-alive
// connection as a page holds it, a value encoded for a request body, and /proc figures of a
// process.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/Sockets.h"

// Runs a child program for a benchmark and talks HTTP to it over loopback. KvtProcess::Start has
// to succeed first: it spawns the child, polls the URL file and fills in port, host and token,
// which MixClient reads for each request. The client opens its socket on the first request and
// reuses it until a failure or a closing reply. Encoded prepares text for a request, ResultTexts
// picks strings out of a reply, and StatusKb and Percentile turn measurements into figures.
extern char** environ;

namespace benchkvt {

// A figure of /proc/<pid>/status in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline long StatusKb(pid_t pid, const char* name = "VmRSS:") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The name must start the line; atol then skips the padding and stops at the unit, so "VmRSS:
    // 5120 kB" gives 5120.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
    return -1;
}

inline long ResidentKb(pid_t pid) {
    return StatusKb(pid);
}

inline std::string ProgramFolder() {
    char path[4096];
    // readlink writes no terminating zero, so the returned length alone delimits the path.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// `kvt -ui headless` with its start URL in a private file; stopped with SIGTERM at the end.
// programVariable names an environment variable that may give another build's kvt, to compare
// (else bin/kvt beside the benchmark); platform, when not empty, is its KVT_PLATFORM (else the
// environment's, else "sim").
class KvtProcess {
public:
    bool Start(std::string& error, const char* programVariable = "KVT_MIX_PROGRAM",
               const std::string& platform = std::string()) {
        char folder[] = "/tmp/kvt-mix-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return Fail(error, "no temporary folder");
        folder_ = folder;
        const char* given = std::getenv(programVariable);
        // A variable that is set but empty counts as unset.
        const std::string program =
            given != nullptr && *given != '\0' ? std::string(given) : ProgramFolder() + "/kvt";
        const std::string urlFile = folder_ + "/url";
        // The child inherits this process's environment through environ, so the value is set here
        // and stays set for later starts.
        if (!platform.empty())
            ::setenv("KVT_PLATFORM", platform.c_str(), 1);
        else
            ::setenv("KVT_PLATFORM",
                     std::getenv("KVT_PLATFORM") ? std::getenv("KVT_PLATFORM") : "sim", 1);
        std::vector<std::string> args = {program,    "-ui",   "headless",
                                         "-urlfile", urlFile, "-nosession"};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must stay unchanged until the spawn;
        // the list ends with a null pointer.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return Fail(error, "cannot start " + program);
        std::string url;
        // Polls every 50 ms, at most 600 times, so the child has about 30 seconds to write its
        // URL.
        for (int i = 0; i < 600 && url.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(urlFile);
            std::getline(in, url);
        }
        // http://127.0.0.1:PORT/kvt.htm?WLA=1#t=TOKEN
        const std::size_t colon = url.find(':', 7);
        const std::size_t hash = url.find("#t=");
        if (colon == std::string::npos || hash == std::string::npos)
            return Fail(error, "no start URL from kvt");
        port = static_cast<std::uint16_t>(std::atoi(url.c_str() + colon + 1));
        // The host keeps its port, as the Host header needs it: with port 8080, atoi stops at the
        // slash and gives 8080, while host ends in ":8080".
        host = url.substr(7, url.find('/', 7) - 7);
        token = url.substr(hash + 3);
        return true;
    }
    // Allows about 5 seconds (100 waits of 50 ms) after SIGTERM, then kills the child and reaps
    // it. The folder goes last, once the child that uses it has ended.
    ~KvtProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Zero means the child is still running. If the loop has already reaped it, this call
            // returns -1, so no signal goes to a pid that is no longer ours.
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    pid_t Pid() const { return pid_; }

    std::uint16_t port = 0;
    std::string host;
    std::string token;

private:
    static bool Fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }
    // Stays -1 until a spawn, which keeps the destructor from signalling anything.
    pid_t pid_ = -1;
    std::string folder_;
};

// One kept-alive connection as a page holds it.
class MixClient {
public:
    // Only a reference is kept, so the process object must outlive the client.
    explicit MixClient(const KvtProcess& kvt) : kvt_(kvt) {}
    ~MixClient() { Close(); }

    // The reply body of one request; false when none came.
    bool Request(const std::string& method, const std::string& path, const std::string& body,
                 std::string& reply) {
        if (socket_ == Platform::InvalidSocket)
            socket_ = Platform::ConnectTcp("127.0.0.1", kvt_.port, true);
        if (socket_ == Platform::InvalidSocket) return false;
        std::string request =
            method + " " + path + " HTTP/1.1\r\nHost: " + kvt_.host +
            "\r\nX-KVT-Token: " + kvt_.token +
            "\r\nConnection: keep-alive\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        // After any failure the connection is dropped, so the next request starts on a new one;
        // the failed request is not repeated.
        if (!Platform::SendAll(socket_, request.data(), request.size()) || !ReadReply(reply)) {
            Close();
            return false;
        }
        return true;
    }

private:
    bool ReadReply(std::string& body) {
        std::size_t headEnd;
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return false;
        const std::string head = buffer_.substr(0, headEnd + 4);
        // Any status but 200 counts as a failure, and body is left untouched.
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) return false;
        std::size_t length = 0;
        const std::size_t at = head.find("Content-Length: ");
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
        // The 4 is the blank line after the head: with headEnd 100 and length 20, it reads until
        // 124 bytes are buffered. Without a Content-Length the body is empty.
        while (buffer_.size() < headEnd + 4 + length)
            if (!Fill()) return false;
        body = buffer_.substr(headEnd + 4, length);
        // Removes just this reply; bytes received beyond it stay for the next one.
        buffer_.erase(0, headEnd + 4 + length);
        if (head.find("Connection: close") != std::string::npos) Close();
        return true;
    }
    bool Fill() {
        char chunk[65536];
        if (Platform::WaitForReadable(socket_, 30000) != Platform::WaitResult::Ready) return false;
        const long n = Platform::ReceiveBytes(socket_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    void Close() {
        if (socket_ != Platform::InvalidSocket) Platform::CloseSocket(socket_);
        socket_ = Platform::InvalidSocket;
        // Leftover bytes of the old connection must not be taken for the start of a reply on the
        // next one.
        buffer_.clear();
    }

    const KvtProcess& kvt_;
    int socket_ = Platform::InvalidSocket;
    std::string buffer_;
};

inline std::string Encoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 valid for isalnum and as indexes into hex. A slash
    // (0x2F) becomes "%2F", and a multi-byte character gives one escape per byte.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The quoted texts of the reply's "RequestResult" array.
inline std::vector<std::string> ResultTexts(const std::string& reply) {
    std::vector<std::string> out;
    std::size_t at = reply.find("\"RequestResult\"");
    if (at == std::string::npos) return out;
    // The first closing bracket after the key ends the array, and texts are copied without
    // unescaping, so this suits a flat list of plain strings: ["a","b"] gives a and b.
    const std::size_t end = reply.find(']', at);
    at = reply.find('[', at);
    while (at != std::string::npos && at < end) {
        const std::size_t open = reply.find('"', at);
        if (open == std::string::npos || open > end) break;
        const std::size_t close = reply.find('"', open + 1);
        out.push_back(reply.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return out;
}

// Reorders the caller's values, since nth_element only partly sorts them in place. An empty list
// gives 0.
inline double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    // Four values at 0.5 give index 2, the third smallest; at 1.0 the index 4 is clamped to 3, the
    // largest.
    const std::size_t at = std::min(
        values.size() - 1, static_cast<std::size_t>(static_cast<double>(values.size()) * fraction));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

}  // namespace benchkvt
