// The request handler: files with their cache headers, refused paths, and the request gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"
#include "LIBKVTCLIENT/tests/support/ApplicationTestSupport.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "SocketTestSupport.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"

namespace {

using namespace KVTCLIENT_PRIVATE;
using kvt_test::ApplicationFixture;

std::string Header(const HeaderMap& headers, const std::string& name) {
    const auto it = headers.Find(name);
    return it == headers.End() ? std::string("<none>") : it->second;
}

class RequestHandlerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each TEST_F, so headers changed or commands
    // dispatched through one test's app_ are not carried into the next test.
    ApplicationFixture app_;
};

TEST_F(RequestHandlerTest, FilesCarryTheirCacheHeaders) {
    // The fake clock stands still, so the Expires dates below can be compared exactly. It has to
    // be installed before NowSeconds is read; with a running clock, a second passing between that
    // call and the reply would break the comparison.
    Platform::FakeClock clock;
    Platform::ScopedServices services({.clock = &clock});
    const long long now = NowSeconds();

    const auto png = app_.Get("/logo.png");
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.body, "PNGDATA");
    EXPECT_EQ(Header(png.headers, "Content-Type"), "image/png");
    EXPECT_EQ(Header(png.headers, "Cache-Control"), "max-age=1209600, public");
    // Expires has to agree with max-age: 1209600 seconds is 14 days, counted from the same frozen
    // now. The stylesheet below has max-age 0, so its Expires is now itself.
    EXPECT_EQ(Header(png.headers, "Expires"), FormatHTTPDate(now + 1209600));
    EXPECT_EQ(Header(png.headers, "Content-Length"), "7");
    EXPECT_EQ(Header(png.headers, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(Header(png.headers, "Referrer-Policy"), "no-referrer");
    // The policy header is expected on the text/html reply further down, not on an image.
    EXPECT_EQ(Header(png.headers, "Content-Security-Policy"), "<none>");

    kvt_test::WriteFile(app_.Root() + "/icon.svg", "<svg/>");
    EXPECT_EQ(Header(app_.Get("/icon.svg").headers, "Content-Type"), "image/svg+xml");

    const auto css = app_.Get("/style.css");
    EXPECT_EQ(Header(css.headers, "Cache-Control"), "max-age=0, public");
    EXPECT_EQ(Header(css.headers, "Expires"), FormatHTTPDate(now));

    // The extension's case matters: no image, no long cache.
    const auto capitals = app_.Get("/LOGO.PNG");
    EXPECT_EQ(Header(capitals.headers, "Content-Type"), "text/html");
    EXPECT_EQ(Header(capitals.headers, "Cache-Control"), "max-age=0, public");
    EXPECT_EQ(Header(capitals.headers, "Content-Security-Policy"),
              "default-src 'self'; frame-ancestors 'none'");
    // rfind with position 0 can match only at the start of the name, so this is a prefix test: a
    // result of 0 would mean that the reply carries a cross-origin permission header.
    for (const auto& [name, value] : capitals.headers)
        EXPECT_NE(name.rfind("Access-Control-", 0), 0u) << name;
}

TEST_F(RequestHandlerTest, IfModifiedSince) {
    // The date is taken from the server's own reply, so sending it back unchanged tests the equal
    // case: a file exactly as old as the date counts as not modified.
    const std::string lastModified = Header(app_.Get("/style.css").headers, "Last-Modified");
    ASSERT_NE(lastModified, "<none>");

    HTTPRequest* same = app_.NewRequest("GET", "/style.css");
    same->headers["If-Modified-Since"] = lastModified;
    const auto notModified = app_.Handle(*same);
    EXPECT_EQ(notModified.status, 304);
    // A 304 has no body: the handler's result says that only the head is sent, and the length is
    // 0.
    EXPECT_EQ(notModified.result, ReplyHeadOnly);
    EXPECT_EQ(Header(notModified.headers, "Content-Length"), "0");
    EXPECT_EQ(Header(notModified.headers, "Cache-Control"), "<none>");

    HTTPRequest* earlier = app_.NewRequest("GET", "/style.css");
    struct stat st {};
    ASSERT_EQ(::stat((app_.Root() + "/style.css").c_str(), &st), 0);
    // One second before the file's time is the smallest step that HTTP dates can express, so this
    // is the nearest date that must still bring the whole file.
    earlier->headers["If-Modified-Since"] = FormatHTTPDate(st.st_mtim.tv_sec - 1);
    const auto full = app_.Handle(*earlier);
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.body, "body{}");
}

TEST(HTTPDates, FormatAndComparison) {
    EXPECT_EQ(FormatHTTPDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The result 0 means not modified and 1 means the file must be sent. An equal time gives 0; a
    // header one second older, 08:49:36 against 08:49:37, gives 1.
    EXPECT_EQ(IsNotModifiedSince("Sun, 06 Nov 1994 08:49:37 GMT", 784111777), 0);
    EXPECT_EQ(IsNotModifiedSince("Sun, 06 Nov 1994 08:49:36 GMT", 784111777), 1);
    // A later month on an earlier day is still later.
    EXPECT_EQ(IsNotModifiedSince("Thu, 01 Dec 1994 00:00:00 GMT", 784111777), 0);
    // With a file time of 0, a 1994 date that was understood would give 0. The 1 therefore shows
    // that this older date form is not accepted; like the text that is too short, it leads to the
    // full file.
    EXPECT_EQ(IsNotModifiedSince("Sunday, 06-Nov-94 08:49:37 GMT", 0), 1);
    EXPECT_EQ(IsNotModifiedSince("short", 0), 1);
}

TEST_F(RequestHandlerTest, MissingStylesheetReachesTheRouter) {
    // A plain file that does not exist is not answered with the refusal text of a forbidden path:
    // it ends as 401 with an empty body.
    const auto missing = app_.Get("/missing.css");
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.body, "");
}

TEST_F(RequestHandlerTest, RefusedPaths) {
    for (const char* uri : {"/../c", "/sub/../../c", "/x.TAG.htm", "/page.tag.htm", "/..%2fc",
                            "/a\\b", "/link.htm", "/linkdir/c", "//c", "/linkdir/KVT1/kvt.htm"}) {
        SCOPED_TRACE(uri);
        // All of these get the same status and the same text, so the reply does not tell which
        // rule refused the path.
        const auto reply = app_.Get(uri);
        EXPECT_EQ(reply.status, 402);
        EXPECT_EQ(reply.body, "Forbidden. Redirect to init page.");
    }
    // Percent-encoded dots are no step up: a file of that name does not exist.
    const auto encoded = app_.Get("/%2e%2e/c");
    EXPECT_EQ(encoded.status, 401);
    // Covers the whole test: neither the refused paths nor the encoded one led to a command.
    EXPECT_TRUE(app_.Dispatcher().Calls().empty());
}

TEST_F(RequestHandlerTest, IndexPagesAndFoldersGoToTheRouter) {
    EXPECT_EQ(app_.Get("/Index.htm").body, "");  // no template: 401 from the page road
    EXPECT_EQ(app_.Get("/Index.htm").status, 401);
    // Only "/" yields the start page here; a folder such as "/sub" ends as not found, with no
    // listing.
    EXPECT_EQ(app_.Get("/").body, "<html>start</html>");
    EXPECT_EQ(app_.Get("/sub").status, 401);
}

TEST_F(RequestHandlerTest, GateRefusesBeforeAnyCommandRuns) {
    // Kept as text for the accepted requests after the table. The table's functions capture
    // nothing and build the port from kPort themselves.
    const std::string port = std::to_string(ApplicationFixture::kPort);
    struct Case {
        const char* what;
        std::function<void(HTTPRequest&)> change;
        int status;
    };
    const Case cases[] = {
        {"foreign host",
         [](HTTPRequest& r) {
             // The port is the right one, so only the host name can be the cause of the refusal.
             // The next case is the reverse: right address, port one too high.
             r.headers["Host"] = "evil.example:" + std::to_string(ApplicationFixture::kPort);
         },
         402},
        {"other port",
         [](HTTPRequest& r) {
             r.headers["Host"] = "127.0.0.1:" + std::to_string(ApplicationFixture::kPort + 1);
         },
         402},
        {"no host", [](HTTPRequest& r) { r.headers.Erase("Host"); }, 402},
        {"second host in other case", [](HTTPRequest& r) { r.headers["host"] = "evil.example"; },
         402},
        {"foreign origin", [](HTTPRequest& r) { r.headers["Origin"] = "http://evil.example"; },
         402},
        {"origin of another port",
         [](HTTPRequest& r) { r.headers["Origin"] = "http://127.0.0.1:1"; }, 402},
        {"cross-site", [](HTTPRequest& r) { r.headers["Sec-Fetch-Site"] = "cross-site"; }, 402},
        {"same-site", [](HTTPRequest& r) { r.headers["Sec-Fetch-Site"] = "same-site"; }, 402},
        {"no token", [](HTTPRequest& r) { r.headers.Erase(kAccessTokenHeader); }, 402},
        {"token one byte off", [](HTTPRequest& r) { r.headers[kAccessTokenHeader].back() ^= 1; },
         402},
        {"a later token in other case replaces it",
         [](HTTPRequest& r) { r.headers["x-kvt-token"] = "other"; }, 402},
        {"OPTIONS", [](HTTPRequest& r) { r.method = "OPTIONS"; }, 501},
        {"PUT", [](HTTPRequest& r) { r.method = "PUT"; }, 501},
        {"unknown port", [](HTTPRequest& r) { r.localPort = 0; }, 402},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each change is tried on a command, a page, a string table and the start page, since the
        // gate has to hold for all four kinds of address.
        for (const char* uri :
             {"/Cmd.json?PN0=x", "/page.htm", "/strings/StringMap_en.json", "/"}) {
            SCOPED_TRACE(uri);
            // A new request for every pair of case and address: the change edits the headers in
            // place and would otherwise add to the one before.
            HTTPRequest* request = app_.NewRequest("GET", uri);
            c.change(*request);
            const auto reply = app_.Handle(*request);
            EXPECT_EQ(reply.status, c.status);
            // The start page's body contains "start", so finding it would mean that the page was
            // sent along with the refusal.
            EXPECT_EQ(reply.body.find("start"), std::string::npos);
        }
    }
    // Checked before the accepted request below, which adds the one call expected there.
    EXPECT_TRUE(app_.Dispatcher().Calls().empty());

    // What the pages send passes.
    HTTPRequest* fine = app_.NewRequest("POST", "/Cmd.json", "PN0=x");
    // localhost is accepted as well as 127.0.0.1. Host and Origin name the same host and port, as
    // a browser sends them for a page of this server.
    fine->headers["Host"] = "localhost:" + port;
    fine->headers["Origin"] = "http://localhost:" + port;
    fine->headers["Sec-Fetch-Site"] = "same-origin";
    EXPECT_EQ(app_.Handle(*fine).status, 200);
    EXPECT_EQ(app_.Dispatcher().Calls().size(), 1u);

    // Plain files need no token, but a foreign Host still fails.
    HTTPRequest* file = app_.NewRequest("GET", "/style.css");
    file->headers.Erase(kAccessTokenHeader);
    EXPECT_EQ(app_.Handle(*file).status, 200);
    // The same request is used again, still without a token. It passed a moment ago, so the
    // changed Host alone causes the 402.
    file->headers["Host"] = "evil.example:" + port;
    EXPECT_EQ(app_.Handle(*file).status, 402);
}

class LogCapture : public Common::OutputStream {
public:
    // Appends by length, not up to a terminator, so bytes after a zero are kept and the searches
    // see them too.
    void Write(const char* data, const std::uint64_t& length) override {
        text.append(data, length);
    }
    std::string text;
};

TEST_F(RequestHandlerTest, LogsNeitherTokenNorValuesNorReplies) {
    auto capture = new LogCapture;
    // The shared pointer owns the capture; the raw pointer is for reading only and is valid as
    // long as the logger holds the stream.
    KVTCOMMON::Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream>(capture));
    KVTCLIENT::SetLibLogLevel(4);
    app_.Dispatcher().rawOutput = "reply-secret";
    // The parameters come from two places, the body and the address. The log line expected below
    // joins them body first: "PN0=name&" and "PV0=canary" become "PN0=name&PV0=***".
    app_.Handle(*app_.NewRequest("POST", "/Cmd.json?PV0=canary", "PN0=name&"));
    KVTCLIENT::SetLibLogLevel(0);
    // Copied before ClearOutputStreams, which may drop the last reference and destroy the capture.
    const std::string log = capture->text;
    KVTCOMMON::Logger::ClearOutputStreams();
    // These three finds show that the request really was logged; without them an empty log would
    // pass the checks for absent text.
    EXPECT_NE(log.find("Request Header Dump: Begin"), std::string::npos);
    EXPECT_NE(log.find("* X-KVT-Token : ***"), std::string::npos);
    EXPECT_NE(log.find("PN0=name&PV0=***"), std::string::npos) << log;
    EXPECT_EQ(log.find(app_.Token()), std::string::npos);
    EXPECT_EQ(log.find("canary"), std::string::npos);
    EXPECT_EQ(log.find("reply-secret"), std::string::npos);
    // These are the hex codes of "rep", the first letters of the reply text, as a byte dump would
    // print them.
    EXPECT_EQ(log.find("72 65 70"), std::string::npos);  // no dump of the reply
}

// Runs each command to the end, but a held one waits until released; records "+name" as a command
// begins and "-name" as it ends.
class HoldingDispatcher : public AppDataDispatcher {
public:
    bool Dispatch(const std::string& command, const CommandParameters&,
                  const std::string& resultMember, std::string&, KVTCOMMON::JSONObject& reply,
                  Common::OutputStream&, bool& exitRequested) override {
        std::unique_lock<std::mutex> lock(mutex_);
        events_.push_back("+" + command);
        changed_.notify_all();
        // Waiting gives up the mutex, so other commands can enter, record their events and finish
        // while this one is held. A command that is not in held_ passes straight through.
        changed_.wait(lock, [&] { return held_.count(command) == 0; });
        events_.push_back("-" + command);
        changed_.notify_all();
        reply.Add(
            KVTCOMMON::MakeJSONMember(resultMember, KVTCOMMON::JSONConstant(command, true, false)));
        exitRequested = false;
        return true;
    }
    // Has to come before the command is sent: held_ is looked at only while Dispatch waits, so a
    // command already past that point is not stopped.
    void Hold(const std::string& command) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(command);
    }
    // Lets go of all held commands at once. Without the notify, a waiting Dispatch would not look
    // at held_ again.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }
    // Whether the event came within the wait.
    bool WaitFor(const std::string& event, std::chrono::milliseconds wait) {
        // The list is tested before the first wait, so an event recorded earlier is found at once.
        // Events are never removed, so a second run of the same command cannot be told from the
        // first.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, wait, [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    // Appended only under mutex_, so the list gives one order for all server threads; the lane
    // test compares positions in it.
    std::vector<std::string> events_;
};

// Over the server, with the handler's own table of lanes: while a request of one lane waits, the
// other lane's requests, a plain file, the keep-alive and a console line's echo are answered, and
// the waiting lane's next request begins only once the first has ended.
TEST_F(RequestHandlerTest, TheLaneTableDecidesWhatRunsBesideAWaitingRequest) {
    struct Case {
        // The two cases mirror each other: each lane is held once while the other must go on.
        // KeepSession and EchoCLICommand appear beside both, so neither lane may block them.
        const char* waiting;              // held until every request beside it was answered
        std::vector<const char*> beside;  // answered meanwhile
        const char* behind;               // of the waiting request's lane
    };
    const Case cases[] = {
        {"BeginCLICommand",
         {"EnumerateDevices", "KeepSession", "EchoCLICommand", "GetDeviceDetails"},
         "ContinueCLICommand"},
        {"GetDeviceDetails",
         {"BeginCLICommand", "AbortCLICommand", "KeepSession", "EchoCLICommand"},
         "EnumerateDevices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        // A new dispatcher for each case, so the event list starts empty and positions from the
        // first case cannot satisfy the second.
        auto dispatcher = std::make_shared<HoldingDispatcher>();
        SetAppDataDispatcher(dispatcher);
        KVTCLIENT::Server server(0, nullptr, "kvt");
        char address[32];
        ASSERT_TRUE(server.Listen(address, sizeof address));
        const std::string text = address;
        const auto port = static_cast<std::uint16_t>(std::stoi(text.substr(text.find(':') + 1)));
        // Connecting and sending happen on the calling thread, so requests leave in the order of
        // the calls; only the reading is moved to another thread. "Connection: close" makes the
        // server end the connection, which is how the reader knows the reply is complete.
        const auto send = [&](const std::string& path) {
            const int s = kvt_test::ConnectLoopback(port);
            kvt_test::SendRaw(
                s, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                       kAccessTokenHeader + ": " + app_.Token() + "\r\nConnection: close\r\n\r\n");
            return std::async(std::launch::async, [s] {
                const std::string reply = kvt_test::ReadUntilClosed(s, 30000).bytes;
                Platform::CloseSocket(s);
                return reply;
            });
        };
        const auto command = [](const char* name) { return "/" + std::string(name) + ".json"; };

        dispatcher->Hold(c.waiting);
        auto waiting = send(command(c.waiting));
        // The held command must be inside Dispatch before anything else is sent. Otherwise the
        // request behind could enter the lane first and the order under test would be reversed.
        ASSERT_TRUE(dispatcher->WaitFor("+" + std::string(c.waiting), std::chrono::seconds(30)));
        // Sent before the requests beside it, so it is already pending while they are answered.
        // Each of those is awaited with get() before the next is sent.
        auto behind = send(command(c.behind));
        for (const char* name : c.beside)
            EXPECT_NE(send(command(name)).get().find("\"RequestStatus\" : 0"), std::string::npos)
                << name;
        EXPECT_NE(send("/style.css").get().find("body{}"), std::string::npos);
        // Were the lane not one lock, the request behind would begin now.
        EXPECT_FALSE(
            dispatcher->WaitFor("+" + std::string(c.behind), std::chrono::milliseconds(200)));
        // Must precede the get() calls below: the held command cannot answer until it is released,
        // and the one behind waits for it.
        dispatcher->Release();
        EXPECT_NE(waiting.get().find("\"RequestStatus\" : 0"), std::string::npos);
        EXPECT_NE(behind.get().find("\"RequestStatus\" : 0"), std::string::npos);
        server.Shutdown();

        const std::vector<std::string> events = dispatcher->Events();
        // Position of an event in the list; one that never came gets the list's size and so sorts
        // after all others. The replies checked above already show that the commands were
        // answered.
        const auto at = [&](const std::string& event) {
            return std::find(events.begin(), events.end(), event) - events.begin();
        };
        EXPECT_LT(at("-" + std::string(c.waiting)), at("+" + std::string(c.behind)));
        // Every command beside ended before the held one did, so none was merely queued until the
        // release.
        for (const char* name : c.beside)
            EXPECT_LT(at("-" + std::string(name)), at("-" + std::string(c.waiting))) << name;
    }
}

TEST(RequestGateLog, RedactsEveryValueItem) {
    // Names stay readable and only PV values are masked. In "PV1%3Dx=y" the encoded equals sign
    // ends the name, so the "x" after it is hidden as well and "PV1=***" is left.
    EXPECT_EQ(RedactQueryValues("PN0=a&PV0=b&PV1%3Dx=y&PROP=R"), "PN0=a&PV0=***&PV1=***&PROP=R");
    // The header name is matched whatever its case; other headers, such as Host, keep their value
    // in the log.
    EXPECT_EQ(RedactHeaderValue("x-kvt-token", "t"), "***");
    EXPECT_EQ(RedactHeaderValue("Host", "h"), "h");
}

// Over a real connection: whatever the raw request, not one byte of the canary comes back.
TEST_F(RequestHandlerTest, RawTraversalNeverReachesTheCanary) {
    KVTCLIENT::Server server(0, nullptr, "kvt");
    char address[32];
    ASSERT_TRUE(server.Listen(address, sizeof address));
    const std::string text = address;
    const std::string port = text.substr(text.find(':') + 1);
    // Host and token are valid for this server, so the requests that carry them are judged by
    // their path and not turned away at the gate. The last request carries neither.
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    const std::string token = std::string(kAccessTokenHeader) + ": " + app_.Token() + "\r\n";
    const std::string requests[] = {
        "GET /../c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /%2e%2e/c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /%252e%252e/c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /..%2fc HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /..\\c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET //c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET http://127.0.0.1:" + port + "/a/../../c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /x.TAG.htm HTTP/1.1\r\n" + host + token + "\r\n",
        std::string("GET /c\0/../../c HTTP/1.1\r\n", 27) + host + token + "\r\n",
        "GET /link.htm HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /linkdir/c HTTP/1.1\r\n" + host + token + "\r\n",
        "GET /linkdir/c HTTP/1.0\r\n\r\n",
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        // A connection of its own for each request, so a malformed one cannot affect how the next
        // is read.
        const int s = kvt_test::ConnectLoopback(static_cast<std::uint16_t>(std::stoi(port)));
        kvt_test::SendRaw(s, request);
        const std::string reply = kvt_test::ReadUntilClosed(s).bytes;
        Platform::CloseSocket(s);
        EXPECT_EQ(reply.find(kvt_test::kCanary), std::string::npos);
        // A connection closed without a reply counts as refused too. Any other status fails, even
        // if the canary's text is not in the reply.
        const bool refused = reply.empty() ||
                             reply.find(" 402 Forbidden\r\n") != std::string::npos ||
                             reply.find(" 401 Not Found\r\n") != std::string::npos;
        EXPECT_TRUE(refused) << reply;
    }
    // The server is stopped before the calls are counted, so the check comes after its work has
    // ended.
    server.Shutdown();
    EXPECT_TRUE(app_.Dispatcher().Calls().empty());
}

}  // namespace
