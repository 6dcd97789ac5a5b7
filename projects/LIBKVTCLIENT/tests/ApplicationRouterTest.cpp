// The application router: commands, string maps, pages with tags, the start-up barrier, the exit
// wait and proxy mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "LIBKVTCLIENT/src/ApplicationRouter.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/src/httpcommunicationserver/Server.h"
#include "LIBKVTCLIENT/src/processhtmtags/TaggedPages.h"
#include "LIBKVTCLIENT/tests/support/ApplicationTestSupport.h"
#include "SocketTestSupport.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Registry.h"
#include "platform/src/Services.h"
#include "platform/src/SettingsRegistry.h"
#include "tests/support/Golden.h"

namespace {

using namespace KVTCLIENT_PRIVATE;
using kvt_test::ApplicationFixture;

class ApplicationRouterTest : public ::testing::Test {
protected:
    ApplicationFixture app_;
};

TEST_F(ApplicationRouterTest, CommandReplies) {
    auto ok = app_.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=b");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "{\"Devices\" : \"EnumerateDevices\",\"RequestStatus\" : 0}");
    EXPECT_EQ(ok.headers["Cache-Control"], "no-store");
    EXPECT_EQ(ok.headers["Content-Type"], "application/json");
    ASSERT_EQ(app_.Dispatcher().Calls().size(), 1u);
    const auto call = app_.Dispatcher().Calls()[0];
    EXPECT_EQ(call.command, "EnumerateDevices");
    EXPECT_EQ(call.resultMember, "Devices");
    ASSERT_EQ(call.parameters.Size(), 1u);
    EXPECT_EQ(call.parameters[0].value, "b");

    app_.Dispatcher().succeed = false;
    app_.Dispatcher().errorText = "STR_\"X\"";
    const auto failed = app_.Get("/Cmd.zip");
    EXPECT_EQ(failed.status, 200);
    EXPECT_EQ(failed.body, "{\"RequestStatus\" : 1,\"RequestError\" : \"STR_\\\"X\\\"\"}");

    app_.Dispatcher().rawOutput = "PK-archive";
    EXPECT_EQ(app_.Get("/Cmd.zip").body, "PK-archive");

    // The body comes first, the URI's query right behind it.
    app_.Dispatcher().rawOutput.clear();
    app_.Handle(*app_.NewRequest("POST", "/Cmd.json?PV0=v", "PN0=n&"));
    const auto post = app_.Dispatcher().Calls().back();
    ASSERT_EQ(post.parameters.Size(), 1u);
    EXPECT_EQ(post.parameters[0].name, "n");
    EXPECT_EQ(post.parameters[0].value, "v");

    const std::size_t calls = app_.Dispatcher().Calls().size();
    // A malformed body is the client's error (400), not the gate's refusal (402).
    for (const char* malformed : {"/Cmd.json?PN0=a&PN2=b", "/Cmd.json?_=1", "/Cmd.json?PV0=a&PV0=b",
                                  "/Cmd.json?PV00=a", "/Cmd.json?=a"}) {
        SCOPED_TRACE(malformed);
        const auto refused = app_.Get(malformed);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body, "");
    }
    EXPECT_EQ(app_.Handle(*app_.NewRequest("POST", "/Cmd.json", "PV0=a&PV0=b")).status, 400);
    EXPECT_EQ(app_.Dispatcher().Calls().size(), calls);
    EXPECT_EQ(app_.Get("/Cmd.txt").status, 401);
}

TEST_F(ApplicationRouterTest, StartPageAndStringsFolder) {
    EXPECT_EQ(app_.Get("/").body, "<html>start</html>");
    const auto missing = app_.Get("/strings/missing.json");
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.body, "");
}

TEST_F(ApplicationRouterTest, StringMapsInTheCurrentLanguage) {
    kvt_test::WriteFile(app_.Base() + "/HTML/strings/Vantor/StringMap_en_versioned.json",
                        "{\n\"STR_A\":\"never read\"\n}\n");
    kvt_test::WriteFile(app_.Base() + "/HTML/strings/Vantor/StringMap_de_versioned.json",
                        "{\n\"STR_A\":\"Alpha-de\",\n\"STR_NEW\":\"not added\"\n}\n");
    kvt_test::WriteFile(app_.Base() + "/HTML/strings/OEM/StringMap_de_versioned.json",
                        "{\n\"M_A\":\"Hersteller\"\n}\n");

    const auto en = app_.Get("/strings/StringMap_de.json");  // the name's language does not count
    EXPECT_EQ(en.status, 200);
    EXPECT_EQ(en.body,
              "\xEF\xBB\xBF{\n\"h\":{\n\"STR_A\":\"Alpha\",\n\"STR_B\":\"Beta\"\n},\n"
              "\"m\":{\n\"M_A\":\"Maker\"\n}\n}\n");

    KVTCOMMON::GetLanguageState().current = "de";
    const auto de = app_.Get("/strings/StringMap_en.json");
    EXPECT_EQ(de.body,
              "\xEF\xBB\xBF{\n\"h\":{\n\"STR_A\":\"Alpha-de\",\n\"STR_B\":\"Beta\"\n},\n"
              "\"m\":{\n\"M_A\":\"Hersteller\"\n}\n}\n");

    // An exit command empties the base table; the next string map reads the files again.
    kvt_test::WriteFile(app_.Base() + "/HTML/strings/HStrings.json", "{\n\"STR_C\":\"Gamma\"\n}\n");
    app_.Dispatcher().requestExit = true;
    app_.Get("/ExitApplication.json");
    KVTCOMMON::GetLanguageState().current = "en";
    EXPECT_NE(app_.Get("/strings/StringMap_en.json").body.find("\"STR_C\":\"Gamma\""),
              std::string::npos);
}

// The "h" or "m" object of a string-map reply as a table.
KVTCOMMON::StringTable ServedTable(const std::string& body, const std::string& which) {
    const std::size_t start = body.find("\"" + which + "\":{\n");
    const std::size_t end = body.find("\n}", start);
    KVTCOMMON::StringTable table;
    if (start != std::string::npos && end != std::string::npos)
        KVTCOMMON::JSONFileHandler(body.substr(start + which.size() + 4, end - start))
            .Process(table, true);
    return table;
}

KVTCOMMON::StringTable ShippedTable(const std::string& file) {
    std::ifstream stream(std::string(KVT_ROOT_DIR) + "/htmlroot/strings/" + file);
    const std::string content{std::istreambuf_iterator<char>(stream), {}};
    KVTCOMMON::StringTable table;
    KVTCOMMON::JSONFileHandler(content).Process(table, true);
    return table;
}

// The parameter places ("{" digits "}") of a text. Scanned by hand: the test reads thousands of
// texts, and a regular expression compiled for each would cost most of its time.
std::set<std::string> ParameterPlaces(const std::string& text) {
    std::set<std::string> places;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '{') continue;
        std::size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == at + 1 || end == text.size() || text[end] != '}') continue;
        places.insert(text.substr(at, end - at + 1));
        at = end;
    }
    return places;
}

// The tables the system ships, served in German: German texts where the German map has them,
// the English text for every other key, the same places for the parameters.
TEST_F(ApplicationRouterTest, ShippedTablesInGermanFallBackToEnglish) {
    namespace fs = std::filesystem;
    const fs::path served = fs::path(app_.Base()) / "HTML" / "strings";
    fs::remove_all(served);
    fs::copy(fs::path(KVT_ROOT_DIR) / "htmlroot" / "strings", served, fs::copy_options::recursive);

    const std::string englishBody = app_.Get("/strings/StringMap_en.json").body;
    const KVTCOMMON::StringTable english = ServedTable(englishBody, "h");
    KVTCOMMON::GetLanguageState().current = "de";
    const std::string germanBody = app_.Get("/strings/StringMap_en.json").body;
    const KVTCOMMON::StringTable german = ServedTable(germanBody, "h");
    const KVTCOMMON::StringTable germanMap = ShippedTable("Vantor/StringMap_de_versioned.json");
    ASSERT_GT(english.Size(), 1000u);
    ASSERT_GT(germanMap.Size(), 20u);

    for (const auto& [key, text] :
         {std::pair<std::string, std::string>{"STR_NAV_DEVICES", "Geräte"},
          {"STR_LDRIVE_NAME", "Logisches Laufwerk {1}"},
          {"STR_PORT_BOX_BAY", "Port {1} Box {2} Schacht {3}"},
          {"STR_CACHE_ARRAY_NAME_SHORT", "Cache array {1}"},
          {"ATTR_VALUE_RAID_5", "RAID 5"}})
        EXPECT_EQ(german.Find(key) != german.End() ? german.Find(key)->second : "<missing>", text)
            << key;
    EXPECT_EQ(german.Size(), english.Size());
    for (const auto& [key, text] : english) {
        const auto translated = germanMap.Find(key);
        const auto found = german.Find(key);
        ASSERT_NE(found, german.End()) << key;
        EXPECT_EQ(found->second, translated != germanMap.End() ? translated->second : text) << key;
        EXPECT_EQ(ParameterPlaces(found->second), ParameterPlaces(text)) << key;
    }
    // A key of the German map that the English table lacks would never be served.
    for (const auto& [key, text] : germanMap) EXPECT_NE(english.Find(key), english.End()) << key;

    // The OEM table: its own wording, in German where the OEM map has it.
    EXPECT_EQ(ServedTable(englishBody, "m").Find("OPERATION_WRITE_ENABLE_QUORVEX")->second,
              "Switch to RAID mode");
    EXPECT_EQ(ServedTable(germanBody, "m").Find("OPERATION_WRITE_ENABLE_QUORVEX")->second,
              "In den RAID-Modus wechseln");
}

TEST_F(ApplicationRouterTest, UpdatesFileInItsCodePage) {
    const std::string updates = app_.Base() + "/updates.csv";
    kvt_test::WriteFile(updates, "STR_NEW,\"Caf\xE9\"\r\nSTR_A,Changed\nlower,x\nSTR_EMPTY,\n");
    GetModuleState().updatesFile = updates;
    // The updates' texts in UTF-8 over the base table; a lower-case key and an empty text left out.
    kvt::test::ExpectGolden("string_map_with_updates.txt",
                            app_.Get("/strings/StringMap_en.json").body);
}

TEST_F(ApplicationRouterTest, ChosenLanguageIsStoredAsThePreference) {
    Platform::SettingsRegistry registry;
    Platform::ScopedServices services({.registry = &registry});
    KVTCOMMON::GetLanguageState().current.clear();
    KVTCOMMON::ChoosePreferredLanguage("ja");
    app_.Get("/strings/StringMap_x.json");
    std::uint32_t index = 0;
    ASSERT_TRUE(registry.GetDwordSetting(KVTCOMMON::kLanguageSettingsKey,
                                         KVTCOMMON::kPreferredLanguageValue, index));
    EXPECT_EQ(index, 6u);
    EXPECT_EQ(KVTCOMMON::GetLanguageState().current, "ja");
}

TEST_F(ApplicationRouterTest, PagesWithTags) {
    auto page = app_.Get("/page.htm");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "top\n{\"RequestResult\" : \"Cmd\"}\n\nend");
    EXPECT_EQ(page.headers["Content-Type"], "text/html");
    EXPECT_EQ(app_.Dispatcher().Calls().size(), 1u);  // the malformed tag ran nothing
    EXPECT_EQ(app_.Get("/none.htm").status, 401);
}

TEST(TaggedLines, LineRules) {
    kvt_test::ApplicationFixture app;
    app.Dispatcher().succeed = false;
    Common::OutputStreamToBuffer out;
    ProcessTaggedLines("a<!.X>b\r\n<!.X>\r\n\r\nopen <!.X\nrest <!.X>", out);
    EXPECT_EQ(out.GetString(), "ab\r\n\r\nopen <!.X\nrest <!.X>");
    EXPECT_EQ(GetTemplatePath("dir/x.htm"), "dir/x.tag.htm");
    EXPECT_EQ(GetTemplatePath("x.htm"), "x.tag.htm");
}

TEST_F(ApplicationRouterTest, CommandsWaitForTheStartupBarrier) {
    KVTCLIENT::SetStartupBarrier();
    std::atomic<int> status{0};
    std::thread request([&] { status = app_.Get("/Cmd.json").status; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(app_.Dispatcher().Calls().empty());
    EXPECT_EQ(status, 0);
    KVTCLIENT::RaiseStartupBarrier();
    request.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(app_.Dispatcher().Calls().size(), 1u);
}

// A fake clock that runs a hook on every sleep, at the fake time the sleep began.
class HookedClock : public Platform::Clock {
public:
    void SleepMilliseconds(std::uint32_t ms) override {
        if (onSleep) onSleep(ms);
        fake.SleepMilliseconds(ms);
    }
    std::chrono::system_clock::time_point Now() override { return fake.Now(); }
    std::chrono::steady_clock::time_point SteadyNow() override { return fake.SteadyNow(); }
    Platform::FakeClock fake;
    std::function<void(std::uint32_t)> onSleep;
};

long long FakeSeconds(HookedClock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count();
}

TEST_F(ApplicationRouterTest, ExitWaitEndsAfterTheIdleLimit) {
    HookedClock clock;
    Platform::ScopedServices services({.clock = &clock});
    const long long start = FakeSeconds(clock);
    app_.Get("/Cmd.json");  // the last request
    KVTCLIENT::WaitForExitCommand(1);
    EXPECT_EQ(FakeSeconds(clock) - start, 60);
}

TEST_F(ApplicationRouterTest, RequestWithinTheGraceTimeCancelsTheExit) {
    HookedClock clock;
    Platform::ScopedServices services({.clock = &clock});
    const long long start = FakeSeconds(clock);
    app_.Get("/Cmd.json");  // the idle time starts now, whatever ran before in this process
    int graces = 0;
    long long lastRequest = 0;
    clock.onSleep = [&](std::uint32_t ms) {
        if (FakeSeconds(clock) - start == 10 && ms != 3000 && graces == 0) {
            app_.Dispatcher().requestExit = true;
            app_.Get("/ExitApplication.json");
            app_.Dispatcher().requestExit = false;
        } else if (ms == 3000 && ++graces == 1) {
            clock.fake.Advance(std::chrono::seconds(1));
            app_.Get("/Cmd.json");  // cancels the exit
            lastRequest = FakeSeconds(clock);
        }
    };
    KVTCLIENT::WaitForExitCommand(1);
    EXPECT_EQ(graces, 1);
    EXPECT_EQ(FakeSeconds(clock) - lastRequest, 60);

    // Without idle limit an exit request ends the wait after its grace time.
    graces = 0;
    clock.onSleep = [&](std::uint32_t ms) {
        if (ms == 3000)
            ++graces;
        else if (graces == 0) {
            app_.Dispatcher().requestExit = true;
            app_.Get("/ExitApplication.json");
        }
    };
    KVTCLIENT::WaitForExitCommand(0);
    EXPECT_EQ(graces, 1);
    // The event is gone: a later exit request touches nothing.
    app_.Get("/ExitApplication.json");
}

// The start URL is out once the server listens: an Exit that comes before the host begins to wait
// (its URL file still being written) ends that wait after the grace time. Once the server is shut
// down an Exit is kept for nobody.
TEST_F(ApplicationRouterTest, AnExitBeforeTheWaitBeginsEndsIt) {
    HookedClock clock;
    Platform::ScopedServices services({.clock = &clock});
    int graces = 0;
    int polls = 0;
    const std::thread::id waiter = std::this_thread::get_id();  // not the server's threads
    clock.onSleep = [&](std::uint32_t ms) {
        if (std::this_thread::get_id() != waiter) return;
        if (ms == 3000)
            ++graces;
        else if (++polls == 50)
            KVTCLIENT::RequestExit();  // ends the wait when the Exit was lost: the test fails
    };
    {
        KVTCLIENT::Server server(0, "", "kvt");
        char address[32] = {};
        ASSERT_TRUE(server.Listen(address, sizeof address));
        app_.Dispatcher().requestExit = true;
        app_.Get("/ExitApplication.json");
        app_.Dispatcher().requestExit = false;
        KVTCLIENT::WaitForExitCommand(0);
        EXPECT_EQ(graces, 1);
        EXPECT_EQ(polls, 0);
    }
    {
        KVTCLIENT::Server server(0, "", "kvt");
        char address[32] = {};
        ASSERT_TRUE(server.Listen(address, sizeof address));
        server.Shutdown();
    }
    app_.Dispatcher().requestExit = true;
    app_.Get("/ExitApplication.json");
    app_.Dispatcher().requestExit = false;
    graces = 0;
    polls = 0;
    clock.onSleep = [&](std::uint32_t ms) { ++(ms == 3000 ? graces : polls); };
    KVTCLIENT::WaitForExitCommand(1);  // the idle limit ends it
    EXPECT_EQ(graces, 0);
    EXPECT_EQ(polls, 300);
}

// The host's exit (a signal): the wait ends at its next poll, with no grace time, even when the
// request came before the wait began; the flag is used up.
TEST_F(ApplicationRouterTest, HostExitRequestEndsTheWaitWithoutGrace) {
    HookedClock clock;
    Platform::ScopedServices services({.clock = &clock});
    int sleeps = 0;
    clock.onSleep = [&](std::uint32_t ms) {
        EXPECT_NE(ms, 3000u);
        if (++sleeps == 5) KVTCLIENT::RequestExit();
    };
    KVTCLIENT::WaitForExitCommand(0);
    EXPECT_EQ(sleeps, 5);

    KVTCLIENT::RequestExit();
    sleeps = 0;
    KVTCLIENT::WaitForExitCommand(0);
    EXPECT_EQ(sleeps, 0);
    clock.onSleep = [&](std::uint32_t) {
        if (++sleeps == 2) KVTCLIENT::RequestExit();
    };
    KVTCLIENT::WaitForExitCommand(0);
    EXPECT_EQ(sleeps, 2);
}

// A remote instance that answers one request with a fixed reply and keeps what it received.
class FakeRemote {
public:
    explicit FakeRemote(std::string reply) : reply_(std::move(reply)) {
        listen_ = Platform::CreateTcpSocket();
        Platform::BindIPv4(listen_, Platform::LoopbackAddress, 0);
        Platform::ListenOn(listen_, 1);
        std::uint32_t address = 0;
        Platform::GetBoundIPv4(listen_, address, port_);
        thread_ = std::thread([this] {
            const int client = Platform::AcceptConnection(listen_);
            if (client == Platform::InvalidSocket) return;
            char buffer[65536];
            while (received_.find("\r\n\r\n") == std::string::npos &&
                   Platform::WaitForReadable(client, 3000) == Platform::WaitResult::Ready) {
                const long n = Platform::ReceiveBytes(client, buffer, sizeof buffer);
                if (n <= 0) break;
                received_.append(buffer, static_cast<std::size_t>(n));
            }
            kvt_test::SendRaw(client, reply_);
            Platform::CloseSocket(client);
        });
    }
    ~FakeRemote() {
        if (thread_.joinable()) thread_.join();
        Platform::CloseSocket(listen_);
    }
    std::uint16_t Port() const { return port_; }
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    std::string reply_;
    int listen_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string received_;
};

TEST_F(ApplicationRouterTest, ProxyPassesTheRemoteStatusAndSendsHostAndToken) {
    FakeRemote remote("HTTP/1.0 402 Forbidden\r\nContent-Length: 6\r\n\r\nrefuse");
    const std::string remoteServer = "127.0.0.1:" + std::to_string(remote.Port());
    GetModuleState().remoteServer = remoteServer;
    const std::string tokenFile = app_.Base() + "/remote-token";
    kvt_test::WriteFile(tokenFile, "remote-secret\n");
    ::chmod(tokenFile.c_str(), 0600);
    ::setenv("KVT_REMOTE_TOKEN_FILE", tokenFile.c_str(), 1);

    const auto reply = app_.Get("/Cmd.json?PN0=a");
    ::unsetenv("KVT_REMOTE_TOKEN_FILE");
    EXPECT_EQ(reply.status, 402);
    EXPECT_EQ(reply.body, "refuse");
    const std::string sent = remote.Received();
    EXPECT_EQ(sent.rfind("GET /Cmd.json?PN0=a HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("Host: " + remoteServer + "\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("X-KVT-Token: remote-secret\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(app_.Token()), std::string::npos);  // our own token stays here
    EXPECT_TRUE(app_.Dispatcher().Calls().empty());
}

TEST(RemoteToken, OnlyFromAPrivateFileOfOurs) {
    kvt_test::ApplicationFixture app;
    const std::string file = app.Base() + "/token";
    kvt_test::WriteFile(file, " secret \n");
    ::setenv("KVT_REMOTE_TOKEN_FILE", file.c_str(), 1);
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(ReadRemoteToken(), "");
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadRemoteToken(), "secret");
    const std::string link = app.Base() + "/token-link";
    std::filesystem::create_symlink(file, link);
    ::setenv("KVT_REMOTE_TOKEN_FILE", link.c_str(), 1);
    EXPECT_EQ(ReadRemoteToken(), "");
    ::unsetenv("KVT_REMOTE_TOKEN_FILE");
    EXPECT_EQ(ReadRemoteToken(), "");
}

TEST_F(ApplicationRouterTest, UnreachableRemoteGivesAnEmptyReply) {
    GetModuleState().remoteServer = "127.0.0.1:1";
    const auto reply = app_.Get("/Cmd.json");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(app_.Get("/none.htm").status, 401);  // no page file and no template
}

}  // namespace
