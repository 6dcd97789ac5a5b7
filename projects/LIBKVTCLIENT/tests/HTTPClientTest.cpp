/*
 * Runs the HTTP client against a scripted server on the loopback address and checks the exact
 * bytes it sends and what it makes of each reply. A test starts a remote with its reply, has
 * Forward connect, send one request and close, then compares the returned Exchange and the bytes
 * the remote recorded. The remote serves on its own thread, and two events order the threads: one
 * says the recording is complete, the other lets a held connection go. The last two tests drive
 * the client directly, for a silent server and for connections that never open.
 */
#include "LIBKVTCLIENT/src/httpcommunicationclient/HTTPClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SocketTestSupport.h"
#include "platform/src/Sockets.h"

namespace {

using KVTCLIENT_PRIVATE::HTTPClient;
using KVTCLIENT_PRIVATE::HTTPRequest;
using KVTCLIENT_PRIVATE::HTTPResponse;

// A one-shot remote server: accepts one client, records what it sent (its head and
// Content-Length bytes of body), answers with the scripted bytes and closes.
class FakeHttpRemote {
public:
    explicit FakeHttpRemote(std::string reply, bool holdOpen = false)
        : reply_(std::move(reply)), holdOpen_(holdOpen) {
        listener_ = Platform::CreateTcpSocket();
        // Port 0 lets the system pick a free port, which GetBoundIPv4 then reads back for Port().
        Platform::BindIPv4(listener_, Platform::LoopbackAddress, 0);
        std::uint32_t address = 0;
        Platform::GetBoundIPv4(listener_, address, port_);
        // Listening starts before the thread does, so a client may connect as soon as the
        // constructor returns.
        Platform::ListenOn(listener_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeHttpRemote() {
        // Set before the join, or a held connection would keep the join waiting for up to 10
        // seconds.
        release_.Set();
        thread_.join();
        Platform::CloseSocket(listener_);
    }
    std::uint16_t Port() const { return port_; }
    // What the client sent (valid once the reply went out).
    std::string Received() {
        // The serving thread no longer writes received_ once done_ is set. A client must have
        // connected first, since done_ is set only after a reply.
        done_.Wait();
        return received_;
    }

private:
    void Serve() {
        if (Platform::WaitForReadable(listener_, 5000) != Platform::WaitResult::Ready) return;
        const int s = Platform::AcceptConnection(listener_);
        char buffer[65536];
        for (;;) {
            const std::size_t head = received_.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t length = received_.find("Content-Length: ");
                // The 16 skips "Content-Length: " and stoul stops at the line's end; a request
                // without that header counts as having no body.
                const std::size_t body =
                    length == std::string::npos ? 0 : std::stoul(received_.substr(length + 16));
                // The 4 is the blank line's "\r\n\r\n". A 20000-byte body may arrive in several
                // reads, so the total is checked again after each one.
                if (received_.size() >= head + 4 + body) break;
            }
            if (Platform::WaitForReadable(s, 5000) != Platform::WaitResult::Ready) break;
            const long n = Platform::ReceiveBytes(s, buffer, sizeof buffer);
            if (n <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        Platform::SendAll(s, reply_.data(), reply_.size());
        done_.Set();
        if (holdOpen_) release_.WaitFor(10000);
        Platform::CloseSocket(s);
    }

    std::string reply_;
    bool holdOpen_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::string received_;
    KVTCOMMON::Event done_;
    KVTCOMMON::Event release_;
    std::thread thread_;
};

struct Exchange {
    bool sent = false;
    std::string body;
    KVTCLIENT_PRIVATE::HeaderMap headers;
};

Exchange Forward(std::uint16_t port, const std::string& method, const std::string& uri,
                 const std::string& body = "", const std::string& host = "127.0.0.1") {
    HTTPClient client(host, port);
    client.Connect();
    EXPECT_TRUE(client.IsOpen());
    HTTPRequest request;
    request.method = method;
    request.uri = uri;
    request.body.GetStream().WriteString(body);
    request.body.Commit();
    HTTPResponse response;
    Exchange e;
    // Tells only that the request went out: it stays true when the reply is cut short.
    e.sent = client.Request(request, response);
    e.body = response.body.GetBody();
    e.headers = response.headers;
    client.Close();
    EXPECT_FALSE(client.IsOpen());
    return e;
}

TEST(HTTPClient, GetCarriesItsQueryInTheURI) {
    // Ten bytes follow the head but the length says 5, so the body must end at "hello". The
    // request body given below must not be sent with a GET.
    FakeHttpRemote remote("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX: y\r\n\r\nhello+junk");
    const Exchange e = Forward(remote.Port(), "GET", "/GetDevices.json?PN0=a&PV0=1", "ignored");
    EXPECT_EQ(remote.Received(), "GET /GetDevices.json?PN0=a&PV0=1 HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(e.sent);
    EXPECT_EQ(e.body, "hello");
    EXPECT_EQ(e.headers.Find("X")->second, "y");
}

TEST(HTTPClient, PostSendsItsLengthAndBody) {
    FakeHttpRemote empty("HTTP/1.0 200 OK\r\n\r\nno length, no body");
    const Exchange e = Forward(empty.Port(), "POST", "/a.json");
    EXPECT_EQ(empty.Received(), "POST /a.json HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(e.sent);
    EXPECT_EQ(e.body, "");

    const std::string body(20000, 'p');
    FakeHttpRemote remote("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(Forward(remote.Port(), "POST", "/b.json", body, "localhost").body, "ok");
    EXPECT_EQ(remote.Received(), "POST /b.json HTTP/1.0\r\nContent-Length: 20000\r\n\r\n" + body);
}

TEST(HTTPClient, CloseInTheMiddleOfTheBodyFailsAtOnce) {
    // Four of the ten promised bytes arrive before the close.
    FakeHttpRemote remote("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
    const auto start = std::chrono::steady_clock::now();
    const Exchange e = Forward(remote.Port(), "GET", "/x.json");  // the full 60 s reply wait
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(e.sent);  // the request went out; the reply is left empty
    EXPECT_EQ(e.body, "");
    EXPECT_TRUE(e.headers.Empty());
}

TEST(HTTPClient, SilentServerTimesOut) {
    // Held open without a byte, so only the client's own 200 ms wait can end the request.
    FakeHttpRemote remote("", true);
    HTTPClient client("127.0.0.1", remote.Port());
    client.SetReplyWaitMs(200);
    client.Connect();
    HTTPRequest request;
    request.method = "GET";
    request.uri = "/";
    HTTPResponse response;
    EXPECT_TRUE(client.Request(request, response));
    EXPECT_EQ(response.body.GetBody(), "");
}

TEST(HTTPClient, ClosedClientSendsNothing) {
    HTTPClient client("127.0.0.1", 1);  // nothing listens on port 1
    client.Connect();
    EXPECT_FALSE(client.IsOpen());
    HTTPRequest request;
    HTTPResponse response;
    EXPECT_FALSE(client.Request(request, response));
    HTTPClient numeric("1.2.3.4.5", 80);  // a digit first: never resolved as a name
    numeric.Connect();
    EXPECT_FALSE(numeric.IsOpen());
}

}  // namespace
