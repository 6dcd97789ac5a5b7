/*
 * Runs real servers on loopback ports and compares the raw bytes they send back. ServerTest starts
 * one with a scripted handler: a test sets the reply's body, headers and status, sends a request
 * through Exchange or a socket of its own, then asks the handler what it saw. The script is shared
 * with the server's threads, so it may change only once the handler's last run is over. Other
 * tests build their own servers to check which addresses are accepted, the connection limit, the
 * order of requests within a lane, and that shutting down leaves no thread or descriptor behind.
 */
#include "LIBKVTCLIENT/src/httpcommunicationserver/IPServer.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "SocketTestSupport.h"

namespace {

using kvt_test::ConnectLoopback;
using kvt_test::ReadCount;
using kvt_test::ReadUntilClosed;
using kvt_test::Received;
using kvt_test::ScriptedHandler;
using kvt_test::SendRaw;
using KVTCLIENT_PRIVATE::IPServer;
using KVTCLIENT_PRIVATE::ServerTimeouts;

std::uint16_t PortOf(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    return colon == std::string::npos
               ? 0
               : static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)));
}

// A listening server with a scripted handler.
class ServerTest : public ::testing::Test {
protected:
    // The handler and the timeouts go in before Listen, since clients can connect from then on.
    // The first timeout is the wait for a whole request in milliseconds; 5000 leaves room for
    // tests that send slowly on purpose.
    void Start(const ServerTimeouts& timeouts = ServerTimeouts{5000, 100, 5}) {
        server_.SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(handler_));
        server_.SetTimeouts(timeouts);
        address_ = server_.Listen();
        port_ = PortOf(address_);
        ASSERT_NE(port_, 0) << address_;
    }
    void SetUp() override { Start(); }

    // Sends request on a new connection; what came back until the server closed.
    Received Exchange(const std::string& request) {
        // Works for requests after which the server closes the connection; on a kept-alive one
        // ReadUntilClosed would wait for an end that does not come. Tests of kept connections use
        // ReadCount on their own socket instead.
        const int s = ConnectLoopback(port_);
        EXPECT_NE(s, -1);
        SendRaw(s, request);
        Received r = ReadUntilClosed(s);
        Platform::CloseSocket(s);
        handler_->Calls();  // orders the handler's run before the test's next change of script
        return r;
    }

    // The shared pointer made in Start takes this object over, so the raw pointer may be used as
    // long as server_ lives and must not be deleted here.
    ScriptedHandler* handler_ = new ScriptedHandler;  // owned by the server
    // Port 0 lets the system pick a free port, so tests do not collide; the real one is known only
    // from the address Listen returns.
    IPServer server_{0, ""};
    std::string address_;
    std::uint16_t port_ = 0;
};

TEST_F(ServerTest, HostHeaderIsNeededFrom11On) {
    // The refusal comes from the server itself, before the handler is asked: its call count stays
    // 0. The same request as HTTP/1.0 is served further down without a Host.
    Received r = Exchange("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.bytes, "HTTP/1.1 400 Host: header missing\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(handler_->Calls(), 0);

    handler_->body = "hi";
    // Given out of order on purpose: the reply lists them sorted by name, with the server's own
    // Connection line last. Tests that compare whole replies depend on that order.
    handler_->headers = {{"Content-Length", "2"}, {"B", "2"}, {"A", "1"}};
    r = Exchange("GET /x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(
        r.bytes,
        "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(handler_->Method(), "GET");
    EXPECT_EQ(handler_->Uri(), "/x");
}

TEST_F(ServerTest, VersionsBelow10AreNotSupported) {
    // A line without a version counts as version 0 and is refused just like 0.9. This reply
    // carries no Connection line, unlike the one for a missing Host.
    EXPECT_EQ(Exchange("GET /\r\n\r\n").bytes, "HTTP/1.1 400 Not Supported\r\n\r\n");
    EXPECT_EQ(Exchange("GET / HTTP/0.9\r\n\r\n").bytes, "HTTP/1.1 400 Not Supported\r\n\r\n");
    EXPECT_EQ(handler_->Calls(), 0);
}

TEST_F(ServerTest, KeepAliveAsAskedAndWithALength) {
    handler_->body = "ok";
    handler_->headers = {{"Content-Length", "2"}};
    const std::string request = "GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n";
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
    const int s = ConnectLoopback(port_);
    // The same socket serves three requests. ReadCount takes exactly one reply's length, because
    // the open connection gives no end of stream to wait for, and any surplus byte would spoil the
    // next comparison.
    for (int i = 0; i < 3; ++i) {
        SendRaw(s, request);
        EXPECT_EQ(ReadCount(s, reply.size()), reply);
    }
    Platform::CloseSocket(s);
    EXPECT_EQ(handler_->Calls(), 3);

    // HTTP/1.0 keeps the connection only for the exact word; HTTP/1.1 unless told to close.
    for (const char* closing :
         {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "GET / HTTP/1.0\r\n\r\n",
          "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
          "GET / HTTP/1.1\r\nHost: h\r\nConnection: TE, Close\r\n\r\n"}) {
        SCOPED_TRACE(closing);
        // "Keep-Alive" in capitals does not keep an HTTP/1.0 connection, while "Close" is found in
        // any case and also within a list such as "TE, Close".
        const Received closed = Exchange(closing);
        EXPECT_EQ(closed.bytes,
                  "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        EXPECT_TRUE(closed.closed);
    }
    Received r;

    // An empty status reply has no length and so always closes.
    handler_->body.clear();
    handler_->headers.Clear();
    // The request that was kept alive above now closes: without a Content-Length the client can
    // tell the end of the reply only from the end of the connection.
    r = Exchange(request);
    EXPECT_EQ(r.bytes, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(r.closed);
}

TEST_F(ServerTest, HeadOnlyReplySendsNoBody) {
    // The scripted body must not appear after the head, whatever it holds; the length of 0 is the
    // handler's own header and passes through unchanged.
    handler_->result = KVTCLIENT_PRIVATE::ReplyHeadOnly;
    handler_->status = 304;
    handler_->headers = {{"Content-Length", "0"}};
    handler_->body = "never sent";
    EXPECT_EQ(Exchange("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n").bytes,
              "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST_F(ServerTest, StatusTexts) {
    // The server pairs numbers and texts in its own way: 401 goes with Not Found and 402 with
    // Forbidden. Other tests here compare the same status lines byte for byte, so a changed text
    // breaks them too.
    const std::pair<int, const char*> cases[] = {
        {200, " OK"},
        {302, " Redirect"},
        {304, " Not Modified"},
        {400, " Bad Request"},
        {401, " Not Found"},
        {402, " Forbidden"},
        {501, " Not Implemented"},
        {503, " Service Unavailable"},
        {500, " Other"},
    };
    for (const auto& [status, text] : cases) {
        handler_->status = status;
        EXPECT_EQ(Exchange("GET / HTTP/1.0\r\n\r\n").bytes,
                  "HTTP/1.1 " + std::to_string(status) + text + "\r\nConnection: close\r\n\r\n");
    }
}

TEST_F(ServerTest, FileReplies) {
    // A writable array and not a pointer to the literal, because mkstemp puts the final name in
    // place of the X letters.
    char path[] = "/tmp/kvt_server_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_NE(fd, -1);
    const std::string content(20000, 'f');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);

    // With ReplyFile the body is the path of the file to send. The handler gives just a
    // Content-Type; the Content-Length of 20000 in the expected reply is added by the server.
    handler_->result = KVTCLIENT_PRIVATE::ReplyFile;
    handler_->body = path;
    handler_->headers = {{"Content-Type", "text/css"}};
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\nContent-Type: text/css\r\n"
        "Connection: keep-alive\r\n\r\n" +
        content;
    const int s = ConnectLoopback(port_);
    SendRaw(s, "GET /a.css HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(ReadCount(s, reply.size()), reply);
    Platform::CloseSocket(s);
    // Removed once the whole reply has been read. The script still names this path, so the next
    // request meets a file that is gone.
    std::remove(path);

    // A file that cannot be opened: 401 without a body, so the path stays on this side.
    Received r = Exchange("GET /a.css HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n");
    // Closes although keep-alive was asked for, and the scripted Content-Type is left out as well.
    EXPECT_EQ(r.bytes, "HTTP/1.1 401 Not Found\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(r.closed);
}

TEST_F(ServerTest, RequestRecordAndContinue) {
    handler_->headers = {{"Content-Length", "0"}};
    // An array with an explicit size, because the body holds a NUL: a, NUL, b, CR and LF make up
    // the 5 announced bytes.
    const char request[] =
        "POST http://127.0.0.1:99/cmd.json?x=1 HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
        "Connection: close\r\nContent-Length: 5\r\n\r\na\0b\r\n";
    Received r = Exchange(std::string(request, sizeof request - 1));
    // The interim 100 reply comes first and ends with its own empty line; the real reply follows
    // on the same connection.
    EXPECT_EQ(r.bytes,
              "HTTP/1.1 100 Continue\r\n\r\n"
              "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(handler_->Method(), "POST");
    EXPECT_EQ(handler_->Uri(), "http://127.0.0.1:99/cmd.json?x=1");
    // The host in the absolute URI replaces the "h" of the Host line, while the URI reaches the
    // handler as it was sent.
    EXPECT_EQ(handler_->Header("Host"), "127.0.0.1:99");
    EXPECT_EQ(handler_->Body(), std::string("a\0b\r\n", 5));
}

TEST_F(ServerTest, LargeBodiesBothWays) {
    // Far more than one small read or write would carry, so both directions must go on until all
    // 100000 bytes have passed.
    const std::string upload(100000, 'u');
    handler_->body = std::string(100000, 'd');
    handler_->headers = {{"Content-Length", "100000"}};
    Received r = Exchange("POST / HTTP/1.0\r\nContent-Length: 100000\r\n\r\n" + upload);
    EXPECT_EQ(handler_->Body(), upload);
    // Must hold before the next line, where size() - 100000 would wrap round if the reply were
    // shorter.
    ASSERT_GT(r.bytes.size(), 100000u);
    EXPECT_EQ(r.bytes.substr(r.bytes.size() - 100000), handler_->body);
}

TEST_F(ServerTest, UnusableRequestsAreDroppedUnanswered) {
    // Each entry breaks one rule: a length that is not plain digits, one over the limit, one given
    // twice even though equal, or a head over 8192 bytes. The last is well formed but short of 10
    // bytes, so it is dropped when the request wait runs out.
    const std::string requests[] = {
        "GET / HTTP/1.0\r\nContent-Length: -1\r\n\r\n",
        "GET / HTTP/1.0\r\nContent-Length: +5\r\n\r\nabcde",
        "GET / HTTP/1.0\r\nContent-Length:\t5\r\n\r\nabcde",
        "GET / HTTP/1.0\r\nContent-Length: 12abc\r\n\r\n0123456789ab",
        "GET / HTTP/1.0\r\nContent-Length: 9223372036854775807\r\n\r\n",
        "GET / HTTP/1.0\r\nContent-Length: 67108865\r\n\r\n",
        "GET / HTTP/1.0\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
        "GET / HTTP/1.0\r\nX: " + std::string(8200, 'x') + "\r\n\r\n",
        "POST / HTTP/1.0\r\nContent-Length: 20\r\n\r\n0123456789",  // 10 of 20 bytes
    };
    IPServer quick(0, "");  // a short request wait
    auto* handler = new ScriptedHandler;
    quick.SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(handler));
    // 300 ms instead of the fixture's 5000, because the request with missing bytes has to sit out
    // the full wait.
    quick.SetTimeouts(ServerTimeouts{300, 100, 5});
    const std::uint16_t port = PortOf(quick.Listen());
    for (const std::string& request : requests) {
        // Cut to 60 characters to keep the 8200 x's out of a failure message.
        SCOPED_TRACE(request.substr(0, 60));
        const int s = ConnectLoopback(port);
        SendRaw(s, request);
        const Received r = ReadUntilClosed(s);
        EXPECT_EQ(r.bytes, "");
        EXPECT_TRUE(r.closed);
        Platform::CloseSocket(s);
    }
    EXPECT_EQ(handler->Calls(), 0);
}

TEST_F(ServerTest, HeadSplitOverTwoWritesIsServed) {
    const int s = ConnectLoopback(port_);
    // The cut falls inside the name "Host", and the pause gives the server time to read the first
    // piece alone. If the pieces were not joined, the Host header would count as missing and the
    // reply would be 400.
    SendRaw(s, "GET / HTTP/1.1\r\nHo");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendRaw(s, "st: h\r\n\r\n");
    EXPECT_EQ(ReadUntilClosed(s).bytes, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    Platform::CloseSocket(s);
}

// A log sink the test may read while server threads write to it.
class LockedLog : public Common::OutputStream {
public:
    void Write(const char* data, const std::uint64_t& length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(data, length);
    }
    // Returns a copy made under the lock, so the caller can examine it while server threads go on
    // appending.
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

TEST_F(ServerTest, PeerThatLeavesDoesNotKillTheProcess) {
    auto* log = new LockedLog;
    KVTCOMMON::Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(log));
    // 8 << 20 is 8388608 bytes, of which the client reads 100, so that the server is still sending
    // when the connection goes away.
    handler_->body = std::string(8 << 20, 'z');
    handler_->headers = {{"Content-Length", std::to_string(8 << 20)}};
    const int s = ConnectLoopback(port_);
    SendRaw(s, "GET / HTTP/1.0\r\n\r\n");
    ReadCount(s, 100);
    Platform::CloseSocket(s);  // unread data: the server's sends fail (without SIGPIPE)
    // The failure is logged on a server thread at some later moment, so the test polls for up to
    // 250 * 20 ms = 5 s. The check after it asks whether the log begins with the message, as rfind
    // from position 0 can match only there.
    for (int i = 0; i < 250 && log->Text().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log->Text().rfind("Error Sending Payload to Client. Code: ", 0), 0u) << log->Text();

    // The server lives on and still serves.
    ASSERT_EQ(handler_->Calls(), 1);  // orders the handler's reads before the new script
    handler_->body = "x";
    handler_->headers = {{"Content-Length", "1"}};
    EXPECT_EQ(Exchange("GET / HTTP/1.0\r\n\r\n").bytes.back(), 'x');
    // The logger's streams are static and outlast this test; without this call later tests would
    // go on writing to the sink.
    KVTCOMMON::Logger::ClearOutputStreams();
}

// ---- listening ----

TEST(ServerListen, LoopbackOnly) {
    // /proc/self/task has one entry per thread, so an equal count after a refused Listen shows
    // that no listener was left running.
    const int threadsBefore = kvt_test::CountEntries("/proc/self/task");
    // The host must be the loopback address in digits: the name localhost is refused too, and so
    // is the address with a letter behind it.
    for (const char* host : {"0.0.0.0", "10.1.2.3", "localhost", "127.0.0.1x"}) {
        SCOPED_TRACE(host);
        IPServer server(0, host);
        EXPECT_EQ(server.Listen(), "");
        EXPECT_EQ(kvt_test::CountEntries("/proc/self/task"), threadsBefore);
    }
    IPServer server(0, "127.0.0.1");
    const std::string address = server.Listen();
    EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;

    KVTCLIENT::Server open(0, "0.0.0.0", "kvt");
    char buffer[32] = "unchanged";
    // True here says that the result fitted the buffer, not that the server listens: a refused
    // host gives an empty string. Callers have to look at the text.
    EXPECT_TRUE(open.Listen(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST(ServerListen, AddressIntoTheCallersBuffer) {
    KVTCLIENT::Server server(0, nullptr, "kvt");
    char small[10];
    std::memset(small, '#', sizeof small);
    EXPECT_FALSE(server.Listen(small, sizeof small));  // "127.0.0.1:" and a 5-digit port
    EXPECT_EQ(std::string(small, sizeof small), std::string(10, '#'));

    // Counted after the failed call, which had already started the listener and lacked only room
    // for the address. Listen may therefore be repeated with a larger buffer.
    const int threads = kvt_test::CountEntries("/proc/self/task");
    char buffer[32];
    ASSERT_TRUE(server.Listen(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer).rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(kvt_test::CountEntries("/proc/self/task"), threads);  // no second listener

    // The server answers through the library's request handler: without a Host and a token the
    // start page is refused.
    const int s = ConnectLoopback(PortOf(buffer));
    SendRaw(s, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(ReadUntilClosed(s).bytes.rfind("HTTP/1.1 402 Forbidden\r\n", 0), 0u);
    Platform::CloseSocket(s);
    server.Shutdown();
    // A second call finds nothing left to stop and must simply return.
    server.Shutdown();
}

TEST(ServerListen, GivenSocketMustBeLoopback) {
    const int wildcard = Platform::CreateTcpSocket();
    // Address 0 binds the socket to every interface, and this is why the server refuses it.
    ASSERT_TRUE(Platform::BindIPv4(wildcard, 0, 0));
    {
        // A single 64-bit argument selects the constructor that takes an existing socket; the one
        // used elsewhere takes a port and a host.
        IPServer server(static_cast<std::uint64_t>(wildcard));
        EXPECT_EQ(server.Listen(), "");
    }
    Platform::CloseSocket(wildcard);

    const int unbound = Platform::CreateTcpSocket();
    IPServer server(static_cast<std::uint64_t>(unbound));
    server.SetMethodHandler(
        Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(new ScriptedHandler));
    const std::string address = server.Listen();
    EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
    const int s = ConnectLoopback(PortOf(address));
    SendRaw(s, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(ReadUntilClosed(s).bytes, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    Platform::CloseSocket(s);
}

// ---- connection limit and shut-down ----

std::vector<int> OpenKeptAliveClients(std::uint16_t port, int count) {
    // Matches only if the caller has scripted the body "k" with a Content-Length of 1. The caller
    // also has to close the sockets returned.
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: keep-alive\r\n\r\nk";
    std::vector<int> clients;
    for (int i = 0; i < count; ++i) {
        const int s = ConnectLoopback(port);
        SendRaw(s, "GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n");
        EXPECT_EQ(ReadCount(s, reply.size()), reply);  // served: its connection thread runs
        clients.push_back(s);
    }
    return clients;
}

// Clients beyond the slots are never left in the backlog: an idle kept-alive connection gives up
// its slot, and with every slot busy the newcomer is told so at once.
class FourSlotServerTest : public ServerTest {
protected:
    void SetUp() override {
        // Takes the place of the base SetUp instead of calling it, since that would already listen
        // with the default limit.
        ServerTimeouts timeouts{5000, 100, 5};
        timeouts.maxConnections = 4;
        Start(timeouts);
    }
};

TEST_F(FourSlotServerTest, ClientsBeyondTheSlots) {
    handler_->body = "k";
    handler_->headers = {{"Content-Length", "1"}};
    // All four slots are now held by connections that have been answered and wait for a next
    // request, which is what counts as idle.
    std::vector<int> clients = OpenKeptAliveClients(port_, 4);
    EXPECT_EQ(server_.GetConnectionCount(), 4u);

    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nk";
    int fifth = ConnectLoopback(port_);
    SendRaw(fifth, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(ReadCount(fifth, reply.size(), 2000), reply);
    Platform::CloseSocket(fifth);
    int reclaimed = 0;
    // Each socket is given 200 ms to show an end of stream. A total of 1 shows that the server
    // gave up one idle connection for the fifth client and no more than it needed.
    for (int s : clients) reclaimed += ReadUntilClosed(s, 200).closed ? 1 : 0;
    EXPECT_EQ(reclaimed, 1);  // one idle connection made room, the others are untouched
    for (int s : clients) Platform::CloseSocket(s);
    // The slots of the closed clients must be free before the busy ones arrive; a slow machine
    // may not have noticed the closes yet.
    for (int i = 0; i < 400 && server_.GetConnectionCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Four clients in the middle of a head: busy, so the fifth is refused.
    clients.clear();
    for (int i = 0; i < 4; ++i) {
        clients.push_back(ConnectLoopback(port_));
        // The head stops within "Host", so the server is in the middle of a request and may not
        // take this slot away. The missing "st: h" follows once the fifth client has been refused.
        SendRaw(clients.back(), "GET / HTTP/1.1\r\nConnection: close\r\nHo");
    }
    // Waits up to 200 * 5 ms = 1 s until the server counts all four; a fifth client arriving
    // earlier could find a free slot and be served.
    for (int i = 0; i < 200 && server_.GetConnectionCount() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fifth = ConnectLoopback(port_);
    SendRaw(fifth, "GET / HTTP/1.0\r\n\r\n");
    const Received refused = ReadUntilClosed(fifth, 2000);
    EXPECT_EQ(refused.bytes, "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(refused.closed);
    Platform::CloseSocket(fifth);
    for (int s : clients) {
        SendRaw(s, "st: h\r\n\r\n");  // the busy ones are still served
        EXPECT_EQ(ReadUntilClosed(s).bytes, reply);
        Platform::CloseSocket(s);
    }
}

// Sends one byte to each client every step until stop is set.
class Trickler {
public:
    Trickler(std::vector<int> clients, std::chrono::milliseconds step)
        : clients_(std::move(clients)), thread_([this, step] {
              while (!stop_) {
                  for (int s : clients_) SendRaw(s, "x");
                  std::this_thread::sleep_for(step);
              }
          }) {}
    // The order matters: the thread has to end before the sockets are closed, or it would go on
    // sending to descriptors that are closed or already used for something else. The join takes at
    // most about one step.
    ~Trickler() {
        stop_ = true;
        thread_.join();
        for (int s : clients_) Platform::CloseSocket(s);
    }

private:
    // The members are initialized in this order, whatever the constructor's list says. The thread
    // must stay last because it reads clients_ and stop_ as soon as it starts.
    std::vector<int> clients_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(ServerTest, TricklingClientsDoNotHoldOthersUp) {
    handler_->body = "ok";
    handler_->headers = {{"Content-Length", "2"}};
    std::vector<int> slow;
    // Even ones hang in a head that never ends, odd ones in a body of 100000 bytes. At one byte
    // every 50 ms that body would take 5000 s, so none of them completes during the test.
    for (int i = 0; i < 16; ++i) {
        slow.push_back(ConnectLoopback(port_));
        SendRaw(slow.back(), i % 2 == 0 ? "GET / HTTP/1.1\r\nX-Slow: "
                                        : "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: "
                                          "100000\r\n\r\n");
    }
    // Closes the slow sockets itself when it goes out of scope, so the test must not close them.
    const Trickler trickler(slow, std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    const int s = ConnectLoopback(port_);
    SendRaw(s, "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    // The limit of 1000 ms lies well below the 5000 ms request wait, so a server that served its
    // clients one after another would fail here.
    EXPECT_EQ(ReadCount(s, reply.size(), 1000), reply);
    Platform::CloseSocket(s);
    EXPECT_EQ(handler_->Calls(), 1);
}

class QuickServerTest : public ServerTest {
protected:
    // 300 ms for a whole request, so that the deadline falls within the three seconds for which
    // the test below goes on sending.
    void SetUp() override { Start(ServerTimeouts{300, 100, 5}); }
};

// The first start stays in the head, the second in the body. At most 60 of the 99 body bytes are
// sent, so that request cannot complete either, and only the deadline can end both.
TEST_F(QuickServerTest, OneDeadlineForHeadAndBody) {
    for (const char* start :
         {"GET / HTTP/1.1\r\nX: ", "POST / HTTP/1.0\r\nContent-Length: 99\r\n\r\n"}) {
        SCOPED_TRACE(start);
        const int s = ConnectLoopback(port_);
        SendRaw(s, start);
        // A byte every 50 ms keeps each read short, but the request as a whole takes too long:
        // the server closes the connection long before the 3 s this would go on.
        bool closed = false;
        for (int i = 0; i < 60 && !closed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SendRaw(s, "x");
            // The server answers nothing here, as the check below confirms, so a readable socket
            // means that the connection has ended.
            closed = Platform::WaitForReadable(s, 0) == Platform::WaitResult::Ready;
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(ReadUntilClosed(s, 1000).bytes, "");
        Platform::CloseSocket(s);
    }
    EXPECT_EQ(handler_->Calls(), 0);
}

// What clients write that the server must read as they meant it, or refuse whole.
TEST_F(ServerTest, OddClients) {
    // The handler replies with method, URI and body separated by blanks: "POST /a abc" is 11
    // bytes, and "GET /b " is 7 because the blank stays when there is no body. The lengths in the
    // expected replies follow from this.
    handler_->echo = true;
    struct Case {
        const char* what;
        std::string request;
        std::string reply;
    };
    const std::string close = "Connection: close\r\n\r\n";
    const std::string keep = "Connection: keep-alive\r\n\r\n";
    // Requests sent in one write are answered in order from what is left behind the previous body.
    // After a request that asks to close, nothing more is answered: /4 gets no reply. A
    // Transfer-Encoding is refused with 501 whatever its value or case, even beside a length. Text
    // behind a bare LF stays part of the request line and does not show in the reply.
    const Case cases[] = {
        {"lowercase names",
         "POST /a HTTP/1.1\r\nhost: h\r\ncontent-length: 3\r\nconnection: keep-alive\r\n\r\nabc"
         "GET /b HTTP/1.1\r\nHOST: h\r\nCONNECTION: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n" + keep + "POST /a abc" +
             "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + close + "GET /b "},
        {"pipelined in one write",
         "POST /1 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\none"
         "POST /2 HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\ntwo"
         "GET /3 HTTP/1.0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n" + keep + "POST /1 one" +
             "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n" + keep + "POST /2 two" +
             "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + close + "GET /3 "},
        {"pipelined HTTP/1.1 requests, none asking to keep the connection",
         "GET /1 HTTP/1.1\r\nHost: h\r\n\r\nGET /2 HTTP/1.1\r\nHost: h\r\n\r\n"
         "GET /3 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"
         "GET /4 HTTP/1.1\r\nHost: h\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + keep + "GET /1 " +
             "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + keep + "GET /2 " +
             "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + close + "GET /3 "},
        {"chunked body",
         "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented\r\n" + close},
        {"transfer-encoding beside a length",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\ntransfer-encoding: x\r\n\r\nabc",
         "HTTP/1.1 501 Not Implemented\r\n" + close},
        {"version with a header behind a bare LF",
         "GET /v HTTP/1.1\nX-Injected: 1\r\nHost: h\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + close + "GET /v "},
        {"other versions", "GET /w HTTP/1.0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + close + "GET /w "},
        {"HTTP/9.9", "GET /x HTTP/9.9\r\nHost: h\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + close + "GET /x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must end with the server closing, since Exchange reads up to that point; that
        // is why the last request answered asks to close, is HTTP/1.0 or is refused.
        const Received r = Exchange(c.request);
        EXPECT_EQ(r.bytes, c.reply);
        EXPECT_TRUE(r.closed);
    }
}

// The console lane's requests ("/c..."), one of which ("/c-hold") waits until released; the others
// answer their path. Every request is recorded as it begins and as it is classified, and the most
// requests running in one lane at once are counted: the handler takes no lock of its own, so only
// the lanes keep them apart.
class LaneHandler : public KVTCLIENT_PRIVATE::MethodHandler {
public:
    int HandleRequest(KVTCLIENT_PRIVATE::HTTPRequest& request,
                      KVTCLIENT_PRIVATE::HTTPResponse& response) override {
        const bool console = IsConsole(request);
        std::atomic<int>& running = running_[console ? 1 : 0];
        // The count includes this request, so a value of 2 means that two were running in the same
        // lane.
        const int now = ++running;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            most_ = std::max(most_, now);
            begun_.push_back(request.uri);
            changed_.notify_all();
            // Waiting gives the mutex up, so requests of the other lane can still record
            // themselves. The flag is tested first, so a Release that came earlier is not missed.
            if (request.uri == "/c-hold") changed_.wait(lock, [this] { return released_; });
        }
        // Long enough for the next client's request to arrive meanwhile.
        if (request.uri.rfind("/c-busy", 0) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        // Counted down after the hold and the pause, so that a request let in too early would find
        // the count still raised.
        --running;
        response.headers["Content-Length"] = std::to_string(request.uri.size());
        response.body.GetStream().WriteString(request.uri);
        response.body.Commit();
        return KVTCLIENT_PRIVATE::ReplyStatus;
    }
    void Classify(KVTCLIENT_PRIVATE::HTTPRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the lane is set, so a test that sees the entry knows that the request
        // has asked, not that it already stands in line.
        asked_.push_back(request.uri);
        changed_.notify_all();
        request.route.lane =
            IsConsole(request) ? KVTCLIENT_PRIVATE::Lane::kConsole : KVTCLIENT_PRIVATE::Lane::kMain;
    }
    // The list is taken by reference because it has to be seen growing; it is one of the members
    // guarded by mutex_. Gives false after 30 s, so a stuck lane fails a test instead of hanging
    // it.
    bool WaitFor(const std::vector<std::string>& list, std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return list.size() >= count; });
    }
    bool WaitForBegun(std::size_t count) { return WaitFor(begun_, count); }
    bool WaitForAsked(std::size_t count) { return WaitFor(asked_, count); }
    std::vector<std::string> Begun() {
        std::lock_guard<std::mutex> lock(mutex_);
        return begun_;
    }
    int MostAtOnce() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_;
    }
    // The flag stays set, so any later "/c-hold" passes without waiting.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static bool IsConsole(const KVTCLIENT_PRIVATE::HTTPRequest& request) {
        return request.uri.rfind("/c", 0) == 0;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> begun_, asked_;
    // One count per lane, main first and console second. They are atomic because they change
    // outside mutex_, on the connections' threads.
    std::atomic<int> running_[2] = {0, 0};
    int most_ = 0;
    bool released_ = false;
};

TEST(ServerLanes, AWaitingConsoleRequestHoldsUpOnlyItsLaneWhichKeepsItsOrder) {
    IPServer server(0, "");
    auto* handler = new LaneHandler;
    server.SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(handler));
    const std::uint16_t port = PortOf(server.Listen());
    const auto send = [port](const std::string& path) {
        const int s = ConnectLoopback(port);
        SendRaw(s, "GET " + path + " HTTP/1.0\r\n\r\n");
        return s;
    };
    const int held = send("/c-hold");
    ASSERT_TRUE(handler->WaitForBegun(1));
    // Three console requests line up behind it, each asking for the lane after the one before.
    std::vector<int> queued;
    for (const char* path : {"/c-1", "/c-2", "/c-3"}) {
        queued.push_back(send(path));
        // The + 1 accounts for "/c-hold", which was classified too: with one request queued the
        // list must hold 2. Waiting after each send fixes the order in which the three arrive.
        ASSERT_TRUE(handler->WaitForAsked(queued.size() + 1)) << path;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // in line, not just asking
    }
    // The main lane answers while the console lane waits.
    for (const char* path : {"/page-1", "/page-2"}) {
        const int s = send(path);
        EXPECT_NE(ReadUntilClosed(s, 10000).bytes.find(path), std::string::npos) << path;
        Platform::CloseSocket(s);
    }
    // Both pages have been answered in full by now, so they stand before "/c-1" in the recorded
    // order, whatever the timing.
    handler->Release();
    EXPECT_NE(ReadUntilClosed(held, 10000).bytes.find("/c-hold"), std::string::npos);
    for (std::size_t i = 0; i < queued.size(); ++i) {
        const std::string path = "/c-" + std::to_string(i + 1);
        EXPECT_NE(ReadUntilClosed(queued[i], 10000).bytes.find(path), std::string::npos) << path;
        Platform::CloseSocket(queued[i]);
    }
    Platform::CloseSocket(held);
    // The queued console requests began only after the one before them in their lane, in the
    // order they came.
    EXPECT_EQ(handler->Begun(),
              (std::vector<std::string>{"/c-hold", "/page-1", "/page-2", "/c-1", "/c-2", "/c-3"}));
    server.Shutdown();
}

TEST(ServerLanes, ClientsAskingAtOnceRunOneAtATimeInTheirLaneAndAreAllAnswered) {
    IPServer server(0, "");
    auto* handler = new LaneHandler;
    server.SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(handler));
    const std::uint16_t port = PortOf(server.Listen());
    constexpr int kClients = 6;
    constexpr int kRequests = 20;
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            const int s = ConnectLoopback(port);
            for (int r = 0; r < kRequests; ++r) {
                const std::string path = "/c-busy-" + std::to_string(c) + "-" + std::to_string(r);
                SendRaw(s, "GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n");
                // The whole reply is built in advance since its length tells ReadCount when to
                // stop: "/c-busy-0-0" gives a Content-Length of 11. It also shows that a client
                // got its own answer and not that of another.
                const std::string reply =
                    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(path.size()) +
                    "\r\nConnection: keep-alive\r\n\r\n" + path;
                // Counted here and checked once after the joins; a late or wrong reply simply
                // leaves the total below 6 * 20 = 120.
                if (ReadCount(s, reply.size(), 10000) == reply) ++answered;
            }
            Platform::CloseSocket(s);
        });
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(answered.load(), kClients * kRequests);
    // The handler keeps a request running for about 300 microseconds while six clients press on,
    // so a lane that let two in would very likely show 2 here.
    EXPECT_EQ(handler->MostAtOnce(), 1);
    server.Shutdown();
}

TEST(ServerShutdown, JoinsIdleKeptAliveConnections) {
    // Taken before the server and the clients exist, so that the comparison at the end covers the
    // sockets of both sides.
    const int descriptorsBefore = kvt_test::CountEntries("/proc/self/fd");
    const int threadsBefore = kvt_test::CountEntries("/proc/self/task");
    std::vector<int> clients;
    {
        IPServer server(0, "");
        auto* handler = new ScriptedHandler;
        handler->body = "k";
        handler->headers = {{"Content-Length", "1"}};
        server.SetMethodHandler(Common::shared_ptr<KVTCLIENT_PRIVATE::MethodHandler>(handler));
        const std::uint16_t port = PortOf(server.Listen());  // the real 30 s keep-alive wait
        clients = OpenKeptAliveClients(port, 8);
        // The listener and a thread per connection.
        EXPECT_EQ(kvt_test::CountEntries("/proc/self/task"), threadsBefore + 9);

        const auto start = std::chrono::steady_clock::now();
        server.Shutdown();
        // The bound of 10 s lies well below the 30 s keep-alive wait, so Shutdown must wake the
        // idle connections and not wait for them to run out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // Checked right after Shutdown and before the destructor runs: the listener and the eight
        // connection threads must have ended when the call returns.
        EXPECT_EQ(kvt_test::CountEntries("/proc/self/task"), threadsBefore);
        for (int s : clients) EXPECT_TRUE(ReadUntilClosed(s, 1000).closed);
    }
    for (int s : clients) Platform::CloseSocket(s);
    // Counted only after the server is destroyed and the clients' own ends are closed; one socket
    // left open on either side makes the numbers differ.
    EXPECT_EQ(kvt_test::CountEntries("/proc/self/fd"), descriptorsBefore);
}

}  // namespace
