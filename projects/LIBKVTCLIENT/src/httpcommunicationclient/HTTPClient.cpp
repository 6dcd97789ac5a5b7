#include "LIBKVTCLIENT/src/httpcommunicationclient/HTTPClient.h"

#include <algorithm>
#include <cctype>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "platform/src/Sockets.h"

namespace KVTCLIENT_PRIVATE {

namespace {
constexpr std::size_t BodyPiece = 8192;
}

HTTPClient::HTTPClient(const std::string& host, int port) : host_(host), port_(port) {}

HTTPClient::~HTTPClient() {
    Close();
}

void HTTPClient::Connect() {
    Close();
    if (host_.empty() || port_ < 0 || port_ > 65535) return;
    const bool byName = std::isalpha(static_cast<unsigned char>(host_[0])) != 0;
    socket_ = Platform::ConnectTcp(host_, static_cast<std::uint16_t>(port_), !byName);
}

void HTTPClient::Close() {
    if (socket_ == -1) return;
    Platform::CloseSocket(socket_);
    socket_ = -1;
}

bool HTTPClient::Request(HTTPRequest& request, HTTPResponse& response) {
    if (!IsOpen()) return false;
    const bool post = request.method == "POST";
    const std::string& body = request.body.GetBody();
    std::string head = request.method + " " + request.uri + " HTTP/1.0\r\n";
    for (const auto& [name, value] : request.headers) {
        // A line break inside would start a header of its own.
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos || name == "Content-Length")
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (post) head += "Content-Length: " + Common::UInt64ToDecimal(body.size()) + "\r\n";
    head += "\r\n";
    const bool bodyFollows = post && !body.empty();
    if (!Platform::SendAll(socket_, head.data(), head.size(), bodyFollows)) {
        Close();
        return false;
    }
    for (std::size_t sent = 0; bodyFollows && sent < body.size();) {
        const std::size_t piece = std::min(BodyPiece, body.size() - sent);
        if (!Platform::SendAll(socket_, body.data() + sent, piece, sent + piece < body.size())) {
            KVTCOMMON::Logger::PrintLevel(0, "Error Sending to Server. Code: %d",
                                          Platform::LastSocketError());
            Close();
            return false;
        }
        sent += piece;
    }
    std::string statusLine;
    std::string replyBody;
    if (!ReceiveReply(socket_, statusLine, response.headers, replyBody, replyWaitMs_)) {
        response.headers.Clear();  // nothing of a broken reply is passed on
        return true;
    }
    const int status = ParseStatusCode(statusLine);
    if (status != 0) response.status = status;
    if (!replyBody.empty()) {
        response.body.GetStream().Write(replyBody.data(), replyBody.size());
        response.body.Commit();
    }
    return true;
}

int ParseStatusCode(const std::string& statusLine) {
    if (statusLine.compare(0, 5, "HTTP/") != 0) return 0;
    const std::size_t blank = statusLine.find(' ');
    if (blank == std::string::npos || statusLine.size() < blank + 4) return 0;
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9') return 0;
        code = code * 10 + (statusLine[i] - '0');
    }
    if (statusLine.size() > blank + 4 && statusLine[blank + 4] != ' ') return 0;
    return code >= 100 ? code : 0;
}

bool ReceiveReply(int socket, std::string& statusLine, HeaderMap& headers, std::string& body,
                  int waitMs) {
    ReceiveOptions options;
    options.waitMs = waitMs;
    options.receiveErrorText = "Error Receiving from Server";
    // A reply in chunks has no length this reader could trust: it is refused as broken.
    return ReceiveMessage(socket, headers, statusLine, body, options) &&
           !headers.Contains("Transfer-Encoding");
}

}  // namespace KVTCLIENT_PRIVATE
