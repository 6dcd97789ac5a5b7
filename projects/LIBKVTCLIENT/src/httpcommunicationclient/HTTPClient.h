// The proxy-mode HTTP/1.0 client: forwards one request to another instance of the library and
// reads its reply. One client per request: Connect, Request, Close.
//
// A host that begins with a letter is resolved by name; any other is taken as a numeric address.
// The reply is read by the server's own rules (HTTPMessage.h) with a longer wait; without a
// "Content-Length" it has no body. Used by one thread at a time.
#pragma once

#include <string>

#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

namespace KVTCLIENT_PRIVATE {

class ClientImpl {
public:
    virtual ~ClientImpl() = default;
    virtual void Connect() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Request(HTTPRequest& request, HTTPResponse& response) = 0;
};

class HTTPClient : public ClientImpl {
public:
    HTTPClient(const std::string& host, int port);
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;
    ~HTTPClient() override;

    // Connects (closing an open connection first); IsOpen tells whether it worked.
    void Connect() override;
    void Close() override;
    bool IsOpen() const override { return socket_ != -1; }
    // Sends "method URI HTTP/1.0", the request's headers (one holding a line break is left out;
    // "Content-Length" is the client's own) and, for "POST", "Content-Length" and the body; reads
    // the reply: its status code into response.status, its headers into response.headers, its
    // body into response.body. True when the request went out whole, whether or not a reply came
    // (without one the response stays as it was); false when closed or a send failed (the
    // connection is then closed).
    bool Request(HTTPRequest& request, HTTPResponse& response) override;

    // The wait for each part of the reply.
    void SetReplyWaitMs(int milliseconds) { replyWaitMs_ = milliseconds; }

private:
    std::string host_;
    int port_;
    int socket_ = -1;
    int replyWaitMs_ = 60000;
};

// The three-digit code of a status line ("HTTP/1.0 402 Forbidden" gives 402); 0 when it has none.
int ParseStatusCode(const std::string& statusLine);

// Reads one reply: its status line, headers and body (empty without "Content-Length"). False
// also for a reply with a "Transfer-Encoding".
bool ReceiveReply(int socket, std::string& statusLine, HeaderMap& headers, std::string& body,
                  int waitMs = 60000);

}  // namespace KVTCLIENT_PRIVATE
