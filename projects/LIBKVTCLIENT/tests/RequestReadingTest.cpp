/*
 * Checks how raw HTTP bytes become a request line, headers and a body. The first tests feed text
 * straight to the parsing functions; the fixture tests call ReceiveRequest on one end of a local
 * socket pair while the test, at times from a second thread, writes to the other end.
 * ReceiveRequest fills the map and strings it is handed, so the fixture holds them as members and
 * a test can look at them after the call. The limits tested here, 8192 bytes for a head and
 * 67108864 for a body, show again in the server's behaviour over TCP.
 */
#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SocketTestSupport.h"
#include "platform/src/Sockets.h"

namespace {

using namespace KVTCLIENT_PRIVATE;

TEST(RequestLine, Parts) {
    struct Case {
        const char* line;
        const char* method;
        const char* uri;
        const char* version;
    };
    // A line without a blank has no method, and a missing part comes back as an empty string.
    // Blanks around the URI go while those inside it stay. In "GET /HTTP/x HTTP/2" the HTTP/
    // within the path does not end the URI, so the version is 2 and not x.
    const Case cases[] = {
        {"GET /index.htm HTTP/1.1", "GET", "/index.htm", "1.1"},
        {"POST   /a b.json   HTTP/1.0", "POST", "/a b.json", "1.0"},
        {"GET /", "GET", "/", ""},
        {"GET", "", "", ""},
        {"GET HTTP/1.1", "GET", "", "1.1"},
        {"GET /HTTP/x HTTP/2", "GET", "/HTTP/x", "2"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(GetRequestMethod(c.line), c.method);
        EXPECT_EQ(GetRequestURI(c.line), c.uri);
        EXPECT_EQ(GetHTTPVersion(c.line), c.version);
    }
    // The leading number counts and the rest is ignored, so "0.9x" gives 0.9. Text that does not
    // start with a number gives 0, which puts a request line without a version below 1.0.
    EXPECT_DOUBLE_EQ(ParseHTTPVersionNumber("1.1"), 1.1);
    EXPECT_DOUBLE_EQ(ParseHTTPVersionNumber("1.0"), 1.0);
    EXPECT_DOUBLE_EQ(ParseHTTPVersionNumber("2"), 2.0);
    EXPECT_DOUBLE_EQ(ParseHTTPVersionNumber("0.9x"), 0.9);
    EXPECT_DOUBLE_EQ(ParseHTTPVersionNumber("x1"), 0.0);
    EXPECT_DOUBLE_EQ(ParseHTTPVersionNumber(""), 0.0);
}

TEST(RequestLine, AbsoluteURIGivesTheHost) {
    HeaderMap headers;
    ApplyAbsoluteURIHost("http://127.0.0.1:8080/x/y", headers);
    EXPECT_FALSE(headers.Contains("Host"));  // only an existing Host is replaced
    headers.Insert("Host", "old");
    ApplyAbsoluteURIHost("/relative", headers);
    EXPECT_EQ(headers["Host"], "old");
    // The host is the part between "//" and the next slash, port included. Without a further slash
    // it runs to the end, as with localhost below.
    ApplyAbsoluteURIHost("http://127.0.0.1:8080/x/y", headers);
    EXPECT_EQ(headers["Host"], "127.0.0.1:8080");
    ApplyAbsoluteURIHost("http://localhost", headers);
    EXPECT_EQ(headers["Host"], "localhost");
}

TEST(HeaderLines, SplitAtTheFirstColon) {
    std::string name, value;
    ASSERT_TRUE(SplitHeaderLine("Host: a:b", name, value));
    EXPECT_EQ(name, "Host");
    EXPECT_EQ(value, "a:b");
    ASSERT_TRUE(SplitHeaderLine("X:    ", name, value));
    EXPECT_EQ(value, " ");  // blanks only: the last one stays
    ASSERT_TRUE(SplitHeaderLine("X: v", name, value));
    EXPECT_EQ(value, "v");
    // A leading blank is dropped but a tab stays in the value, so a length written behind a tab is
    // not all digits and is refused later.
    ASSERT_TRUE(SplitHeaderLine("X:\tv", name, value));
    EXPECT_EQ(value, "\tv");
    EXPECT_FALSE(SplitHeaderLine("no colon", name, value));
    EXPECT_FALSE(SplitHeaderLine("X:", name, value));
}

TEST(HeaderLines, ContentLengthIsDigitsOnlyAndBounded) {
    // The limit itself, 64 * 1024 * 1024 = 67108864, is accepted and one more is not. Signs,
    // blanks and trailing letters refuse the whole value instead of being skipped. The last entry
    // does not fit in 64 bits and must not wrap round to a small length.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},
        {"20", true},
        {"0005", true},
        {"67108864", true},
        {"67108865", false},
        {"-1", false},
        {"+5", false},
        {" 5", false},
        {"5 ", false},
        {"\t5", false},
        {"12abc", false},
        {"", false},
        {"0x10", false},
        {"9223372036854775807", false},
        {"99999999999999999999999", false},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        // A marker that no case produces: if a refused text still wrote to length, the check below
        // would show it.
        std::uint64_t length = 12345;
        EXPECT_EQ(ParseContentLength(text, length), ok);
        if (!ok) {
            EXPECT_EQ(length, 12345u);
        }
    }
    std::uint64_t length = 0;
    ASSERT_TRUE(ParseContentLength("0005", length));
    EXPECT_EQ(length, 5u);
}

// ReceiveRequest over a local socket pair; the test writes the client's side.
class ReceiveRequestTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Platform::CreateSocketPair(server_, client_)); }
    void TearDown() override {
        Platform::CloseSocket(server_);
        Platform::CloseSocket(client_);
    }
    // Calls without a pending string, so bytes read beyond one request are not kept for the next
    // call.
    bool Receive(int waitMs = 2000) {
        return ReceiveRequest(server_, headers_, line_, body_, mutex_, waitMs);
    }
    void Send(const std::string& bytes) { kvt_test::SendRaw(client_, bytes); }

    int server_ = -1;
    int client_ = -1;
    Common::Synchronization::ReentrantLeafMutex mutex_;
    HeaderMap headers_;
    std::string line_;
    std::string body_;
};

TEST_F(ReceiveRequestTest, HeadAndBody) {
    // Stands for a header of an earlier request; the map must be emptied before it is filled
    // again.
    headers_.Insert("Stale", "x");
    // Three headers remain: Host, X and Content-Length. "x: 2" replaces "X: 1" because names match
    // in any case, and the line without a colon is skipped without refusing the request.
    Send(
        "POST /a.json?q HTTP/1.1\r\nHost: h\r\nX: 1\r\nx: 2\r\nnocolon\r\nContent-Length: 5\r\n"
        "\r\nhelloEXTRA");
    ASSERT_TRUE(Receive());
    EXPECT_EQ(line_, "POST /a.json?q HTTP/1.1");
    EXPECT_EQ(body_, "hello");  // bytes beyond the length are dropped
    EXPECT_FALSE(headers_.Contains("Stale"));
    EXPECT_EQ(headers_["X"], "2");
    EXPECT_EQ(headers_.Size(), 3u);
}

TEST_F(ReceiveRequestTest, BytesBehindTheBodyStartTheNextRequest) {
    std::string pending;
    // The first call takes "one" as its body and leaves the second request, up to "tw", in
    // pending. The second call starts from pending and needs just the "o" sent later to reach its
    // 3 bytes.
    Send(
        "POST /1 HTTP/1.1\r\ncontent-length: 3\r\n\r\nonePOST /2 HTTP/1.1\r\nCONTENT-LENGTH: "
        "3\r\n\r\ntw");
    ASSERT_TRUE(ReceiveRequest(server_, headers_, line_, body_, mutex_, 2000, &pending));
    EXPECT_EQ(line_, "POST /1 HTTP/1.1");
    EXPECT_EQ(body_, "one");
    EXPECT_EQ(headers_["Content-Length"], "3");  // any case finds it
    Send("o");
    ASSERT_TRUE(ReceiveRequest(server_, headers_, line_, body_, mutex_, 2000, &pending));
    EXPECT_EQ(line_, "POST /2 HTTP/1.1");
    EXPECT_EQ(body_, "two");
    EXPECT_EQ(pending, "");
}

TEST_F(ReceiveRequestTest, OneDeadlineForHeadAndBody) {
    // Each byte comes well within the wait, the whole request does not.
    std::atomic<bool> stop{false};
    std::thread writer([this, &stop] {
        Send("POST / HTTP/1.0\r\nContent-Length: 40\r\n\r\n");
        // The body would need 40 * 25 ms = 1000 ms, well over the 300 ms given to Receive. A wait
        // that began anew with each byte would let the request through.
        for (int i = 0; i < 40 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            Send("x");
        }
    });
    EXPECT_FALSE(Receive(300));
    // Set before the join so that the writer quits at its next check; the join must come before
    // stop goes out of scope and the sockets are closed.
    stop = true;
    writer.join();
}

TEST_F(ReceiveRequestTest, HeadSplitOverTwoWrites) {
    std::thread writer([this] {
        // The cut falls inside the CR LF CR LF that ends the head, so the end is found only if the
        // search spans both reads.
        Send("GET / HTTP/1.1\r\nHost: h\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Send("\n\r\n");
    });
    EXPECT_TRUE(Receive());
    writer.join();
    EXPECT_EQ(headers_["Host"], "h");
}

TEST_F(ReceiveRequestTest, BodyArrivingInPieces) {
    std::thread writer([this] {
        Send("PUT / HTTP/1.0\r\nContent-Length: 20000\r\n\r\n0123456789");
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // 10 + 2 * 4997 + 2 * 4998 = 20000 bytes, with a different letter for each piece so
            // that lost or swapped pieces show.
            Send(std::string(4997 + (i >= 2 ? 1 : 0), static_cast<char>('a' + i)));
        }
    });
    EXPECT_TRUE(Receive());
    writer.join();
    ASSERT_EQ(body_.size(), 20000u);
    EXPECT_EQ(body_.substr(0, 11), "0123456789a");
    EXPECT_EQ(body_.back(), 'd');
}

TEST_F(ReceiveRequestTest, HeadLimitIs8192Bytes) {
    // Exactly 8192 bytes with the empty line is read; one more is not.
    const std::string start = "GET / HTTP/1.0\r\nX: ";
    // The 4 is the length of the closing CR LF CR LF; taking off 3 instead, as below, gives 8193
    // bytes.
    const std::string fits = start + std::string(8192 - start.size() - 4, 'v') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), 8192u);
    Send(fits);
    EXPECT_TRUE(Receive());
    Send(start + std::string(8192 - start.size() - 3, 'v') + "\r\n\r\n");
    EXPECT_FALSE(Receive());
}

TEST_F(ReceiveRequestTest, RefusedHeads) {
    // An empty request line, a CR without its LF, a repeated length even when both agree or differ
    // in case, a negative length and one just over the limit. The repeated ones do send their body
    // byte, so a missing body is not what refuses them.
    const char* heads[] = {
        "\r\n\r\n",
        "GET / HTTP/1.0\rX\r\n\r\n",
        "GET / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
        "GET / HTTP/1.0\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nx",
        "GET / HTTP/1.0\r\nContent-Length: -1\r\n\r\n",
        "GET / HTTP/1.0\r\nContent-Length: 67108865\r\n\r\n",
    };
    for (const char* head : heads) {
        SCOPED_TRACE(head);
        // A fresh pair for each head, so that bytes left behind by one refused head cannot reach
        // the next.
        int server = -1, client = -1;
        ASSERT_TRUE(Platform::CreateSocketPair(server, client));
        kvt_test::SendRaw(client, head);
        EXPECT_FALSE(ReceiveRequest(server, headers_, line_, body_, mutex_, 1000));
        Platform::CloseSocket(server);
        Platform::CloseSocket(client);
    }
    // The size is passed along because a string built from the pointer alone would end at the NUL;
    // the - 1 leaves out the literal's own terminator.
    const char withNul[] = "GET / HTTP/1.0\r\nX: a\0b\r\n\r\n";
    Send(std::string(withNul, sizeof withNul - 1));
    EXPECT_FALSE(Receive());
}

TEST_F(ReceiveRequestTest, MissingBodyBytesAndSilence) {
    Send("POST / HTTP/1.0\r\nContent-Length: 20\r\n\r\n0123456789");
    EXPECT_FALSE(Receive(200));  // waits for the rest, then gives up
    EXPECT_FALSE(Receive(100));  // nothing at all
}

TEST_F(ReceiveRequestTest, ClosedBeforeTheBodyEnds) {
    // A length up to the limit is taken, but only what arrives is held.
    Send("POST / HTTP/1.0\r\nContent-Length: 67108864\r\n\r\nabc");
    Platform::ShutdownSocket(client_);
    const auto start = std::chrono::steady_clock::now();
    // The bound of 10 s is half the wait of 20 s, so passing shows that the closed connection
    // ended the call and not the deadline.
    EXPECT_FALSE(Receive(20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
