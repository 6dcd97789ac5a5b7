// HTTP messages as the web server and the proxy client read them: request and reply records,
// request-line parts, and reading one message from a socket. A head must end within MaxHeadSize
// bytes; head and body must arrive within one deadline; a NUL in the head makes it unusable. Header
// names compare without case, a repeated name keeps its last value. The body length comes only from
// one "Content-Length" of decimal digits, at most MaxBodySize, the body growing with the bytes that
// arrive. A message with "Transfer-Encoding" is refused and the connection closed. Bytes after the
// body are kept for the next pipelined message. A message breaking any of this is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/AppDataResponseAcceptor.h"

namespace KVTCLIENT_PRIVATE {

// Orders header names without regard to ASCII case ("content-length" is "Content-Length").
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
// Header name -> value, in the order of the names ignoring case (the order reply headers are
// written in). A name keeps the spelling it was first inserted with.
using HeaderMap = Common::map<std::string, std::string, HeaderNameLess>;
// True when two header names differ at most in ASCII case.
bool SameHeaderName(std::string_view a, std::string_view b);

constexpr std::size_t MaxHeadSize = 8192;
constexpr std::uint64_t MaxBodySize = 64ull * 1024 * 1024;

namespace detail {
// Built before the acceptor that writes into it.
struct BodyBuffer {
    Common::OutputStreamToBuffer buffer;
};
}  // namespace detail

// A body: producers write into GetStream(); Commit appends it to the body text.
class HTTPOutputAcceptor : private detail::BodyBuffer, public KVTCOMMON::AppDataResponseAcceptor {
public:
    HTTPOutputAcceptor() : AppDataResponseAcceptor(buffer) {}
    void Reset() override;
    void Commit() override;
    const std::string& GetBody() const { return body_; }

private:
    std::string body_;
};

// The lanes requests are handled in (RequestLanes, SocketServer.h); kLaneRows there says what a
// request of each lane holds.
enum class Lane : std::uint8_t {
    kAtOnce,   // answered on its connection's thread as it comes: a file, the keep-alive, an echo
    kMain,     // the pages' requests and every other one
    kConsole,  // the console's lines, which wait on the command-line executor
};

// What a request is, decided once as it comes (MethodHandler::Classify) and read by every step
// after it instead of the request's URI: the lane it runs in, the handler's road, the router's
// road, and the parts of its URI.
struct RequestRoute {
    enum class Road : std::uint8_t {
        kNotAllowed,  // a method other than GET, HEAD and POST: 501
        kRefused,     // the host check, the path, the file's place or the application gate: 402
        kFile,        // a file of the HTML root (until the look finds none there: kRouter)
        kUnreadable,  // a file that is there but cannot be read: 401
        kRouter,      // the application router
    };
    // The router's road.
    enum class Target : std::uint8_t {
        kStartPage,  // "/", "" and paths holding "strings/": the start page or the string maps
        kNotFound,   // an extension other than .htm, .json and .zip: 401
        kProxy,      // proxy mode: to the remote instance
        kCommand,    // .json and .zip: the command name names
        kPage,       // .htm: a page with tags
    };
    Lane lane = Lane::kMain;
    Road road = Road::kRouter;
    Target target = Target::kNotFound;
    bool passesGate = false;  // the application gate, which the router's road needs
    std::string path;         // the URI before any "?"
    std::string text;         // the body, then the URI's query
    std::string relative;     // the path below the HTML root
    std::string contentType;  // of the relative path's extension
    std::string name;         // the file name without its extension (a command's name)
    std::string extension;    // from the file name's last "." on
};

struct HTTPRequest {
    std::string method;
    std::string uri;
    HeaderMap headers;
    HTTPOutputAcceptor body;      // the raw request body
    std::uint16_t localPort = 0;  // the server port the client reached (0: unknown)
    RequestRoute route;           // filled by the handler's Classify
};

struct HTTPResponse {
    HeaderMap headers;
    HTTPOutputAcceptor body;
    int status = 200;
};

// ---- request line ----
// The text before the first blank; empty without a blank.
std::string GetRequestMethod(const std::string& requestLine);
// From the first non-blank after the first blank to the last "HTTP/" (blanks before it removed),
// or to the end without "HTTP/"; empty without a blank or when that "HTTP/" is not behind the
// start.
std::string GetRequestURI(const std::string& requestLine);
// The text after the last "HTTP/" ("1.1"); empty without one.
std::string GetHTTPVersion(const std::string& requestLine);
// The leading number of a version text ("1.1" gives 1.1, "x" and "" give 0).
double ParseHTTPVersionNumber(const std::string& version);
// With a "Host" header and an absolute URI (with "://"): Host becomes the URI's host part.
void ApplyAbsoluteURIHost(const std::string& uri, HeaderMap& headers);

// ---- header lines ----
// Splits "name: value" at the first colon, skipping blanks after it (a value of blanks only
// keeps its last blank). False for a line without a colon or ending with it (to be ignored).
bool SplitHeaderLine(const std::string& line, std::string& name, std::string& value);
// A Content-Length value: decimal digits only, at most MaxBodySize.
bool ParseContentLength(const std::string& text, std::uint64_t& length);

// ---- reading ----
// Waits up to timeoutMs for the socket to become readable. ok turns false only when the wait
// itself failed.
bool WaitForReadable(int socket, int timeoutMs, bool& ok);

struct ReceiveOptions {
    int waitMs = 30000;                 // the one deadline for head and body together
    const char* receiveErrorText = "";  // logged at level 0 with the error code
    Common::Synchronization::ReentrantLeafMutex* mutex = nullptr;  // held to fill headers
    // Bytes of the connection received before and not yet used: read first, and afterwards
    // holding what arrived behind this message. Null: such bytes are dropped.
    std::string* pending = nullptr;
};
// Reads one message: its first line, its headers (the map is emptied first) and its body (empty
// without one, and with a "Transfer-Encoding"). False when no usable message arrived; the
// connection is then to be closed.
bool ReceiveMessage(int socket, HeaderMap& headers, std::string& firstLine, std::string& body,
                    const ReceiveOptions& options);

// One request of a client, its headers filled under recordMutex (the connection's own, never the
// server's); pending as in ReceiveOptions.
bool ReceiveRequest(int socket, HeaderMap& headers, std::string& requestLine, std::string& body,
                    Common::Synchronization::ReentrantLeafMutex& recordMutex, int waitMs = 5000,
                    std::string* pending = nullptr);

}  // namespace KVTCLIENT_PRIVATE
