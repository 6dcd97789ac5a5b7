// Feeds arbitrary bytes to the request reader, as a client would send them, and to the
// request-line functions. The client's side is closed after the bytes, so no read ever waits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"
#include "platform/src/Sockets.h"

using namespace KVTCLIENT_PRIVATE;

namespace {

// Fits the socket pair's buffer, so the whole input is written before it is read.
constexpr std::size_t MaxInput = 65536;

void Check(bool condition) {
    if (!condition) std::abort();
}

void RequestLineFunctions(const std::string& line) {
    const std::string uri = GetRequestURI(line);
    const std::string version = GetHTTPVersion(line);
    Check(GetRequestMethod(line).size() <= line.size());
    Check(uri.size() <= line.size() && version.size() <= line.size());
    Check(ParseHTTPVersionNumber(version) >= 0);
    HeaderMap headers;
    headers.Insert("Host", "h");
    ApplyAbsoluteURIHost(uri, headers);
    Check(headers["Host"].size() <= uri.size() || headers["Host"] == "h");
}

}  // namespace

// libFuzzer's entry point, which it calls once for each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MaxInput) return -1;
    const std::string input(reinterpret_cast<const char*>(data), size);
    RequestLineFunctions(input.substr(0, input.find('\r')));

    int server = -1;
    int client = -1;
    if (!Platform::CreateSocketPair(server, client)) std::abort();
    Check(Platform::SendAll(client, input.data(), input.size()));
    Platform::CloseSocket(client);

    Common::Synchronization::ReentrantLeafMutex mutex;
    HeaderMap headers;
    std::string line;
    std::string body;
    if (ReceiveRequest(server, headers, line, body, mutex, 1000)) {
        Check(line.find('\r') == std::string::npos && !line.empty());
        Check(body.size() <= input.size() && body.size() <= MaxBodySize);
        RequestLineFunctions(line);
    }
    Platform::CloseSocket(server);
    return 0;
}
