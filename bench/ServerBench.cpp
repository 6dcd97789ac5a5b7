// Round trips through the loopback web server: a 4 KB reply per request, over one kept-alive
// connection or a new connection per request. Reports round trips per second (items_per_second)
// and the 99th-percentile round-trip time in microseconds (p99_us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/src/httpcommunicationserver/IPServer.h"
#include "platform/src/Sockets.h"

namespace {

using namespace KVTCLIENT_PRIVATE;

// Sizes the handler's Content-Length and body and the byte count both benchmarks wait for. Their
// expected reply heads spell 4096 out, so a size with another number of digits needs those
// literals changed too.
constexpr std::size_t ReplySize = 4096;

// Answers every request alike, whatever its path. The body is built once with the handler, so no
// round trip pays for filling it.
class FixedReply : public MethodHandler {
public:
    int HandleRequest(HTTPRequest&, HTTPResponse& response) override {
        response.headers.Insert("Content-Length", std::to_string(ReplySize));
        response.body.GetStream().WriteString(body_);
        response.body.Commit();
        return ReplyStatus;
    }

private:
    std::string body_ = std::string(ReplySize, 'b');
};

std::uint16_t StartServer(IPServer& server) {
    server.SetMethodHandler(Common::shared_ptr<MethodHandler>(new FixedReply));
    const std::string address = server.Listen();
    return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

// Reads exactly count bytes; false when the server closed or failed first.
bool ReadExactly(int socket, std::size_t count) {
    char buffer[65536];  // not thread_local: every thread of the bench would carry it
    while (count > 0) {
        // The cap at count keeps a read from running into bytes after this reply. The data itself
        // is dropped.
        const long n = Platform::ReceiveBytes(socket, buffer, std::min(sizeof buffer, count));
        if (n <= 0) return false;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void Report(benchmark::State& state, std::vector<double>& microseconds) {
    state.SetItemsProcessed(static_cast<std::int64_t>(microseconds.size()));
    if (microseconds.empty()) return;
    // Rounds down and stays below the size: 200 samples give index 198, one sample gives 0.
    // nth_element then reorders the caller's vector.
    const std::size_t at = microseconds.size() * 99 / 100;
    std::nth_element(microseconds.begin(), microseconds.begin() + at, microseconds.end());
    state.counters["p99_us"] = microseconds[at];
}

void BM_ServerRoundTripKeepAlive(benchmark::State& state) {
    IPServer server(0, "");
    const std::uint16_t port = StartServer(server);
    const std::string request = "GET /x.json HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n";
    // The head's text is only measured: 65 bytes plus 4096 make 4161. It must be as long as the
    // head the server sends; a larger count would wait for bytes that never come, a smaller one
    // would leave bytes for the next round trip.
    const std::size_t replySize =
        std::string("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nConnection: keep-alive\r\n\r\n")
            .size() +
        ReplySize;
    // Connected before the loop, so no sample includes the connection's setup.
    const int s = Platform::ConnectTcp("127.0.0.1", port, true);
    std::vector<double> microseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Platform::SendAll(s, request.data(), request.size()) || !ReadExactly(s, replySize)) {
            state.SkipWithError("round trip failed");
            break;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    Platform::CloseSocket(s);
    Report(state, microseconds);
}
BENCHMARK(BM_ServerRoundTripKeepAlive)->UseRealTime();

void BM_ServerRoundTripNewConnection(benchmark::State& state) {
    IPServer server(0, "");
    const std::uint16_t port = StartServer(server);
    const std::string request = "GET /x.json HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    const std::size_t replySize =
        std::string("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nConnection: close\r\n\r\n").size() +
        ReplySize;
    std::vector<double> microseconds;
    for (auto _ : state) {
        // The clock starts before the connect and is read after the close, so each sample covers
        // both.
        const auto start = std::chrono::steady_clock::now();
        const int s = Platform::ConnectTcp("127.0.0.1", port, true);
        const bool ok = s != Platform::InvalidSocket &&
                        Platform::SendAll(s, request.data(), request.size()) &&
                        ReadExactly(s, replySize);
        Platform::CloseSocket(s);
        // Checked after the close, so a failed trip also releases its socket; it adds no sample.
        if (!ok) {
            state.SkipWithError("round trip failed");
            break;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    Report(state, microseconds);
}
BENCHMARK(BM_ServerRoundTripNewConnection)->UseRealTime();

}  // namespace
