// The program `kvt` under a browser-like load: it is started headless on the default simulated
// machine (bin/kvt beside this benchmark, or the program KVT_MIX_PROGRAM names), and 64 clients,
// each over its own kept-alive connection, send a mix of the static style sheet, GetVariables,
// EnumerateDevices and GetDeviceDetails for KVT_MIX_SECONDS seconds (default 120). Reports the
// round-trip times (p50_ms, p99_ms, max_ms), the requests served, the failures and the resident
// memory of `kvt` before the load, after the first tenth of it (warm) and at its end (rss_*_kb).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/Sockets.h"

extern char** environ;

namespace {

using MixClock = std::chrono::steady_clock;

constexpr int kMixClients = 64;

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// `kvt -ui headless` with its start URL in a private file; stopped with SIGTERM at the end.
class KvtProcess {
public:
    bool Start(std::string& error) {
        char folder[] = "/tmp/kvt-mix-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return Fail(error, "no temporary folder");
        folder_ = folder;
        const char* given = std::getenv("KVT_MIX_PROGRAM");  // another build's kvt, to compare
        const std::string program =
            given != nullptr && *given != '\0' ? std::string(given) : ProgramFolder() + "/kvt";
        const std::string urlFile = folder_ + "/url";
        ::setenv("KVT_PLATFORM", std::getenv("KVT_PLATFORM") ? std::getenv("KVT_PLATFORM") : "sim",
                 1);
        std::vector<std::string> args = {program,    "-ui",   "headless",
                                         "-urlfile", urlFile, "-nosession"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return Fail(error, "cannot start " + program);
        std::string url;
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
        host = url.substr(7, url.find('/', 7) - 7);
        token = url.substr(hash + 3);
        return true;
    }
    ~KvtProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    pid_t pid_ = -1;
    std::string folder_;
};

// One kept-alive connection as a page holds it.
class MixClient {
public:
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
        if (head.compare(0, 12, "HTTP/1.1 200") != 0) return false;
        std::size_t length = 0;
        const std::size_t at = head.find("Content-Length: ");
        if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
        while (buffer_.size() < headEnd + 4 + length)
            if (!Fill()) return false;
        body = buffer_.substr(headEnd + 4, length);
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
        buffer_.clear();
    }

    const KvtProcess& kvt_;
    int socket_ = Platform::InvalidSocket;
    std::string buffer_;
};

// The quoted texts of the reply's "RequestResult" array.
std::vector<std::string> ResultTexts(const std::string& reply) {
    std::vector<std::string> out;
    std::size_t at = reply.find("\"RequestResult\"");
    if (at == std::string::npos) return out;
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

std::string Encoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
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

double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    const std::size_t at = std::min(
        values.size() - 1, static_cast<std::size_t>(static_cast<double>(values.size()) * fraction));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

void BM_KvtMixedLoad(benchmark::State& state) {
    const char* secondsText = std::getenv("KVT_MIX_SECONDS");
    const int seconds =
        secondsText != nullptr && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : 120;
    KvtProcess kvt;
    std::string error;
    if (!kvt.Start(error)) return state.SkipWithError(error.c_str());

    // What a page would show: every device type and every device of each.
    MixClient probe(kvt);
    std::string reply;
    if (!probe.Request("POST", "/EnumerateAvailableDeviceTypes.json", "", reply) ||
        ResultTexts(reply).empty())
        return state.SkipWithError(("no device types: " + reply).c_str());
    const std::vector<std::string> types = ResultTexts(reply);
    std::vector<std::string> ids;
    for (const std::string& type : types) {
        if (!probe.Request("POST", "/EnumerateDevices.json", "PV0=" + Encoded(type), reply))
            return state.SkipWithError(("no devices: " + reply).c_str());
        for (const std::string& id : ResultTexts(reply)) ids.push_back(id);
    }
    if (ids.empty()) return state.SkipWithError("no devices");
    state.counters["devices"] = static_cast<double>(ids.size());

    const long rssBefore = ResidentKb(kvt.Pid());
    long rssWarm = -1;
    std::vector<std::vector<double>> times(kMixClients);
    std::atomic<long> failures{0};
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        const MixClock::time_point start = MixClock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kMixClients; ++c)
            clients.emplace_back([&, c] {
                MixClient client(kvt);
                std::string body;
                for (std::size_t i = static_cast<std::size_t>(c); !stop; ++i) {
                    const MixClock::time_point sent = MixClock::now();
                    bool ok = false;
                    switch (i % 4) {
                        case 0:
                            ok = client.Request("GET", "/kvt.css", "", body);
                            break;
                        case 1:
                            ok = client.Request("POST", "/GetVariables.json", "", body);
                            break;
                        case 2:
                            ok =
                                client.Request("POST", "/EnumerateDevices.json",
                                               "PV0=" + Encoded(types[i / 4 % types.size()]), body);
                            break;
                        default:
                            ok = client.Request("POST", "/GetDeviceDetails.json",
                                                "PV0=" + Encoded(ids[i / 4 % ids.size()]), body);
                    }
                    if (!ok) ++failures;
                    times[static_cast<std::size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(MixClock::now() - sent).count());
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(seconds) / 10);
        rssWarm = ResidentKb(kvt.Pid());
        while (MixClock::now() - start < std::chrono::seconds(seconds))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
        for (std::thread& t : clients) t.join();
    }
    const long rssAfter = ResidentKb(kvt.Pid());
    std::vector<double> all;
    for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
    state.SetItemsProcessed(static_cast<std::int64_t>(all.size()));
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["failures"] = static_cast<double>(failures.load());
    state.counters["p50_ms"] = Percentile(all, 0.50);
    state.counters["p99_ms"] = Percentile(all, 0.99);
    state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    state.counters["rss_before_kb"] = static_cast<double>(rssBefore);
    state.counters["rss_warm_kb"] = static_cast<double>(rssWarm);
    state.counters["rss_after_kb"] = static_cast<double>(rssAfter);
}
BENCHMARK(BM_KvtMixedLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
