// The one request handler of the web server; each request takes one road: refused (402) when the
// request gate fails or the path holds "..", ".tag." (any case), a backslash or a NUL, or leads out
// of the HTML root or through a symbolic link; a file of the root with cache headers (304 when
// If-Modified-Since is not older); or the application router, for paths naming no file, a folder,
// or holding "index.htm". Files are opened beneath the root and read whole through one descriptor.
// Every reply carries "X-Content-Type-Options: nosniff" and "Referrer-Policy: no-referrer", an HTML
// one the pages' Content-Security-Policy; none allows other origins.
// Each request is classified once (Classify: its route, RequestRoute.h) and every step reads that.
// The handler runs holding what its lane's row holds (kLaneRows), taking the router mutex where the
// row says; files and the keep-alive hold nothing (HandleAtOnce, on the connection's thread).
#pragma once

#include <ctime>
#include <string>

#include "LIBKVTCLIENT/src/socketserver/SocketServer.h"

namespace KVTCLIENT_PRIVATE {

class HTTPHandler : public MethodHandler {
public:
    explicit HTTPHandler(std::string applicationName)
        : applicationName_(std::move(applicationName)) {}
    void Classify(HTTPRequest& request) override;
    int HandleRequest(HTTPRequest& request, HTTPResponse& response) override;
    // A file of the HTML root, or a command of the lane kAtOnce (the keep-alive, a line's echo),
    // each passing the same checks as in HandleRequest.
    bool HandleAtOnce(HTTPRequest& request, HTTPResponse& response, int& result) override;
    const std::string& GetApplicationName() const { return applicationName_; }

private:
    std::string applicationName_;
};

// The path below the HTML root that a URI path names ("" for an absolute URI that lacks its
// parts): the path without its leading "/"; for "http://localhost..." and "http://127.0.0.1..."
// the part after the host and the first segment.
std::string TranslatePath(const std::string& path);
// The MIME type of the path's extension (exact case); "text/html" for any other.
std::string GetContentType(const std::string& path);
// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHTTPDate(long long time);
// 0 when the date (fixed RFC 1123 positions) is at or after fileTime, else 1 (also for a text
// not in that form).
int IsNotModifiedSince(const std::string& date, long long fileTime);

}  // namespace KVTCLIENT_PRIVATE
