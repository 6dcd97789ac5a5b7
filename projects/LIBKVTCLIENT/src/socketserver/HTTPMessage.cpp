#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

#include "LIBKVTCOMMON/src/Logger.h"
#include "platform/src/Sockets.h"

namespace KVTCLIENT_PRIVATE {

using Common::Synchronization::ServerMutex;

void HTTPOutputAcceptor::Reset() {
    body_.clear();
    buffer.Clear();
}

void HTTPOutputAcceptor::Commit() {
    if (buffer.GetSize() == 0) return;
    if (body_.empty())
        body_ = buffer.TakeString();  // the reply's one body: taken, not copied
    else
        body_ += buffer.TakeString();
}

namespace {
unsigned char LowerHeaderChar(char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}
}  // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return LowerHeaderChar(x) < LowerHeaderChar(y);
    });
}

bool SameHeaderName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerHeaderChar(x) == LowerHeaderChar(y);
           });
}

std::string GetRequestMethod(const std::string& requestLine) {
    const std::size_t blank = requestLine.find(' ');
    return blank == std::string::npos ? std::string() : requestLine.substr(0, blank);
}

std::string GetRequestURI(const std::string& requestLine) {
    const std::size_t blank = requestLine.find(' ');
    if (blank == std::string::npos) return std::string();
    std::size_t start = requestLine.find_first_not_of(' ', blank);
    if (start == std::string::npos) start = requestLine.size();
    const std::size_t version = requestLine.rfind("HTTP/");
    if (version == std::string::npos) return requestLine.substr(start);
    if (version <= start) return std::string();
    std::size_t end = version;
    while (end > start && requestLine[end - 1] == ' ') --end;
    return requestLine.substr(start, end - start);
}

std::string GetHTTPVersion(const std::string& requestLine) {
    const std::size_t version = requestLine.rfind("HTTP/");
    return version == std::string::npos ? std::string() : requestLine.substr(version + 5);
}

double ParseHTTPVersionNumber(const std::string& version) {
    double value = 0;
    std::size_t i = 0;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i)
        value = value * 10 + (version[i] - '0');
    if (i < version.size() && version[i] == '.') {
        double scale = 0.1;
        for (++i; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
            value += (version[i] - '0') * scale;
            scale /= 10;
        }
    }
    return value;
}

void ApplyAbsoluteURIHost(const std::string& uri, HeaderMap& headers) {
    const auto host = headers.Find("Host");
    if (host == headers.End()) return;
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos) return;
    const std::size_t start = scheme + 3;
    const std::size_t end = uri.find('/', start);
    host->second = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool SplitHeaderLine(const std::string& line, std::string& name, std::string& value) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 1 == line.size()) return false;
    std::size_t start = colon + 1;
    while (start + 1 < line.size() && line[start] == ' ') ++start;
    name = line.substr(0, colon);
    value = line.substr(start);
    return true;
}

bool ParseContentLength(const std::string& text, std::uint64_t& length) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > MaxBodySize) return false;  // also keeps the next step from overflowing
    }
    length = value;
    return true;
}

bool WaitForReadable(int socket, int timeoutMs, bool& ok) {
    const Platform::WaitResult result = Platform::WaitForReadable(socket, timeoutMs);
    ok = result != Platform::WaitResult::Failed;
    return result == Platform::WaitResult::Ready;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

int MillisecondsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void LogReceiveError(const ReceiveOptions& options) {
    if (options.receiveErrorText != nullptr && *options.receiveErrorText != '\0')
        KVTCOMMON::Logger::PrintLevel(0, "%s. Code: %d", options.receiveErrorText,
                                      Platform::LastSocketError());
}

// Reads until the empty line that ends the head, starting with the bytes already received;
// head gets everything received (the head and perhaps the start of the body or of the next
// message) and headEnd the position behind the empty line.
bool ReadHead(int socket, const ReceiveOptions& options, SteadyClock::time_point deadline,
              std::string& head, std::size_t& headEnd) {
    char buffer[MaxHeadSize];
    std::size_t received = 0;
    if (options.pending != nullptr) {
        // Only ever what one read behind a message left over: never more than a head's room.
        received = std::min(options.pending->size(), sizeof buffer);
        std::memcpy(buffer, options.pending->data(), received);
        options.pending->clear();
    }
    std::size_t from = 0;
    for (bool fresh = received == 0;; fresh = true) {
        if (fresh) {
            if (received == sizeof buffer) return false;  // no empty line within MaxHeadSize
            // What has arrived already is taken without a wait first.
            long n = Platform::ReceiveBytesNow(socket, buffer + received, sizeof buffer - received);
            if (n == Platform::NothingYet) {
                bool ok = true;
                if (!WaitForReadable(socket, MillisecondsLeft(deadline), ok)) return false;
                n = Platform::ReceiveBytes(socket, buffer + received, sizeof buffer - received);
            }
            if (n < 0) LogReceiveError(options);
            if (n <= 0) return false;
            received += static_cast<std::size_t>(n);
        }
        const std::string_view seen(buffer, received);
        const std::size_t end = seen.find("\r\n\r\n", from);
        if (end != std::string_view::npos) {
            if (seen.substr(0, end).find('\0') != std::string_view::npos) return false;
            head.assign(buffer, received);
            headEnd = end + 4;
            return true;
        }
        // The empty line may straddle two reads: look again from three bytes back.
        from = received >= 3 ? received - 3 : 0;
    }
}

}  // namespace

bool ReceiveMessage(int socket, HeaderMap& headers, std::string& firstLine, std::string& body,
                    const ReceiveOptions& options) {
    std::optional<
        Common::Synchronization::ScopedMutexLock<Common::Synchronization::ReentrantLeafMutex>>
        lock;
    if (options.mutex != nullptr) lock.emplace(*options.mutex);
    headers.Clear();
    lock.reset();
    firstLine.clear();
    body.clear();

    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::milliseconds(options.waitMs);
    std::string head;
    std::size_t headEnd = 0;
    if (!ReadHead(socket, options, deadline, head, headEnd)) return false;

    // First line: up to the first CR, which must be followed by LF.
    const std::size_t cr = head.find('\r');
    if (cr == 0 || cr + 1 >= headEnd || head[cr + 1] != '\n') return false;

    std::uint64_t length = 0;
    bool transferEncoding = false;
    {
        if (options.mutex != nullptr) lock.emplace(*options.mutex);
        int lengthHeaders = 0;
        for (std::size_t pos = cr + 2;;) {
            const std::size_t end = head.find("\r\n", pos);  // always found before headEnd
            if (end == pos) break;                           // the empty line
            std::string name;
            std::string value;
            if (SplitHeaderLine(head.substr(pos, end - pos), name, value)) {
                if (SameHeaderName(name, "Content-Length")) {
                    if (++lengthHeaders > 1 || !ParseContentLength(value, length)) return false;
                } else if (SameHeaderName(name, "Transfer-Encoding")) {
                    transferEncoding = true;
                }
                headers.Insert(name, value);
            }
            pos = end + 2;
        }
        lock.reset();
    }
    firstLine = head.substr(0, cr);
    if (transferEncoding) return true;  // the caller refuses it; what follows is not read

    const std::size_t inHead =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, head.size() - headEnd));
    body.assign(head, headEnd, inHead);
    if (options.pending != nullptr) options.pending->assign(head, headEnd + inHead);
    char chunk[16384];
    while (body.size() < length) {
        bool ok = true;
        if (!WaitForReadable(socket, MillisecondsLeft(deadline), ok)) return false;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, length - body.size()));
        const long n = Platform::ReceiveBytes(socket, chunk, want);
        if (n < 0) LogReceiveError(options);
        if (n <= 0) return false;
        body.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

bool ReceiveRequest(int socket, HeaderMap& headers, std::string& requestLine, std::string& body,
                    Common::Synchronization::ReentrantLeafMutex& recordMutex, int waitMs,
                    std::string* pending) {
    ReceiveOptions options;
    options.waitMs = waitMs;
    options.pending = pending;
    options.receiveErrorText = "Error Receiving from Client";
    options.mutex = &recordMutex;
    return ReceiveMessage(socket, headers, requestLine, body, options);
}

}  // namespace KVTCLIENT_PRIVATE
