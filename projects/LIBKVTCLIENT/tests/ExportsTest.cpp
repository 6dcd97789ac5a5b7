// The library's exports: start-up and teardown, the access token and the log controls.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "COMMON/src/DebugLog.h"
#include "LIBKVTCLIENT/src/BrowserLayerSeam.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/src/ModuleState.h"
#include "LIBKVTCOMMON/src/Language.h"
#include "LIBKVTCOMMON/src/StringTables.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSDL/src/ReportEngine.h"
#include "platform/src/Identity.h"
#include "platform/src/Services.h"

namespace {

using namespace KVTCLIENT_PRIVATE;

// Exercises the library's exported calls against state that the whole process shares: the module
// state, the debug-log sinks, the language and the string tables. Each test therefore puts back or
// clears what it changes. The start-up tests run on a temporary page folder, with hooks that
// record the device layer's registration and the LED reset instead of performing them. They cover
// a full start and teardown, a start refused for its platform, and the starts that register no
// device layer.
TEST(AccessToken, RandomPerLaunchAndCopiedOnlyWhenItFits) {
    const std::string a = MakeAccessToken();
    const std::string b = MakeAccessToken();
    // 32 bytes are 256 bits; at 6 bits a character that takes 42 full characters and one more for
    // the last 4 bits, 43 in all.
    EXPECT_EQ(a.size(), 43u);  // 32 bytes in base64url, no padding
    EXPECT_NE(a, b);
    EXPECT_EQ(
        a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);

    // The token belongs to the whole process, so it is kept here and put back at the end.
    const std::string saved = GetModuleState().accessToken;
    GetModuleState().accessToken.clear();
    char buffer[64] = "unchanged";
    // With no token set nothing is copied, although the buffer has room, and an empty string does
    // not count as a match for the empty token.
    EXPECT_FALSE(KVTCLIENT::GetAccessToken(buffer, sizeof buffer));
    EXPECT_FALSE(IsAccessToken(""));
    GetModuleState().accessToken = a;
    // The 43 characters need a 44th place for the terminating null. One byte short, the call fails
    // and leaves the buffer as it was.
    EXPECT_FALSE(KVTCLIENT::GetAccessToken(buffer, 43));
    EXPECT_STREQ(buffer, "unchanged");
    ASSERT_TRUE(KVTCLIENT::GetAccessToken(buffer, 44));
    EXPECT_EQ(std::string(buffer), a);
    EXPECT_TRUE(IsAccessToken(a));
    // A prefix one character short is refused: the whole token has to match.
    EXPECT_FALSE(IsAccessToken(a.substr(0, 42)));
    EXPECT_FALSE(IsAccessToken(b));
    GetModuleState().accessToken = saved;
}

TEST(LogControls, LevelAndVerboseFile) {
    // A negative level is raised to 0.
    KVTCLIENT::SetLibLogLevel(-5);
    EXPECT_EQ(KVTCLIENT::GetLibLogLevel(), 0);
    KVTCLIENT::SetLibLogLevel(3);
    EXPECT_EQ(KVTCLIENT::GetLibLogLevel(), 3);
    KVTCLIENT::SetLibLogLevel(0);

    // Starts without sinks, so that IsActive below tells only of the calls made here.
    Common::DebugLog::ClearSinks();
    // An empty or null path returns 0 like a success but opens no log, as the IsActive check after
    // these calls shows.
    EXPECT_EQ(KVTCLIENT::EnableVerboseLogging(""), 0);
    EXPECT_EQ(KVTCLIENT::EnableVerboseLogging(nullptr), 0);
    // A file that cannot be opened is reported by its errno value, and no sink is left behind.
    EXPECT_EQ(KVTCLIENT::EnableVerboseLogging("/nonexistent-folder/x/log.txt"), ENOENT);
    EXPECT_FALSE(Common::DebugLog::IsActive());

    // The process id keeps test runs going on at the same time out of each other's file.
    const std::string path = "/tmp/kvt-verbose-" + std::to_string(::getpid()) + ".log";
    std::ofstream(path) << "old content";
    EXPECT_EQ(KVTCLIENT::EnableVerboseLogging(path.c_str()), 0);
    EXPECT_TRUE(Common::DebugLog::IsActive());
    Common::DebugLog::ClearSinks();
    EXPECT_EQ(std::filesystem::file_size(path), 0u);  // emptied
    std::filesystem::remove(path);
}

// Gives each test its own page folder and an administrator identity, and records what the library
// asks of the browser layer.
class InitializeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kvt-init-XXXXXX";
        base_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(base_ + "/HTML/KVT1");
        // The strings folder lies beside KVT1, not in it; the launcher test passes the KVT1 path
        // and expects STR_A to be found from there.
        std::filesystem::create_directories(base_ + "/HTML/strings");
        std::ofstream(base_ + "/HTML/strings/HStrings.json") << "{\n\"STR_A\":\"Alpha\"\n}\n";
        saved_ = GetModuleState().htmlRoot;
        identity_.SetAdministrator(true);
        // Both hooks capture this fixture, so TearDown has to remove them before the object goes
        // away.
        SetBrowserLayerHooks({[this](const std::string& name, bool, bool offline) {
                                  registered_ = name + (offline ? " offline" : "");
                              },
                              [this] { ++ledResets_; }});
    }
    void TearDown() override {
        SetBrowserLayerHooks({});
        GetModuleState().htmlRoot = saved_;
        GetModuleState().remoteServer.clear();
        GetModuleState().applicationName.clear();
        KVTCOMMON::GetStringTables() = KVTCOMMON::StringTables();
        KVTCOMMON::GetLanguageState() = KVTCOMMON::LanguageState();
        std::filesystem::remove_all(base_);
    }
    std::string base_;
    std::string saved_;
    std::string registered_;
    int ledResets_ = 0;
    Platform::MemoryIdentity identity_;
};

TEST_F(InitializeTest, LauncherSetsUpEverythingAndTearsDown) {
    Platform::ScopedServices services({.identity = &identity_});
    // The path ends in a slash, a backslash and two more slashes, all of which must be gone from
    // the stored root.
    const std::string base = base_ + "/HTML/KVT1/\\//";
    KVTCLIENT::Initialize("kvt", base.c_str(), nullptr, true, "de", nullptr, false);
    EXPECT_EQ(GetModuleState().htmlRoot, base_ + "/HTML/KVT1");
    EXPECT_EQ(registered_, "kvt offline");
    EXPECT_TRUE(KVTSDL::IsInitialized());
    EXPECT_EQ(KVTCOMMON::GetLanguageState().current, "de");
    EXPECT_EQ(KVTCOMMON::GetStringTables().hBase.Find("STR_A"), "Alpha");
    char token[64];
    EXPECT_TRUE(KVTCLIENT::GetAccessToken(token, sizeof token));

    // The administrator's executor runs the lines typed.
    ASSERT_TRUE(KVTSCL::IsCommandExecutorRunning());
    Common::OutputStreamToBuffer out;
    // An unknown command is answered with an error text and a return code; it asks no question
    // back.
    const KVTSCL::ConsoleReply typed = KVTSCL::BeginCLICommand("helpme", out);
    EXPECT_EQ(typed.returnCode, 1);
    EXPECT_EQ(out.GetString(), "\nError: Syntax error at \"helpme\"\n\n");
    EXPECT_EQ(typed.status, 3);
    EXPECT_EQ(typed.question, "");

    KVTCLIENT::Uninitialize();
    EXPECT_FALSE(KVTSCL::IsCommandExecutorRunning());
    EXPECT_EQ(ledResets_, 1);
    // Once the executor has stopped, a command returns -1 at once instead of waiting for a thread
    // that is gone.
    EXPECT_EQ(KVTSCL::BeginCLICommand("x", out).returnCode, -1);
}

// A platform back end that was asked for and cannot be loaded stops the start: set up, the library
// would show a machine without storage.
TEST_F(InitializeTest, AnUnloadablePlatformStopsTheStart) {
    const char* saved = std::getenv("KVT_PLATFORM");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string previous = saved == nullptr ? std::string() : std::string(saved);
    ::setenv("KVT_PLATFORM", "nosuch-backend", 1);
    EXPECT_FALSE(KVTCLIENT::Initialize("kvt", nullptr, nullptr, false, "en", nullptr, false));
    EXPECT_NE(std::string(KVTCLIENT::GetInitializeError()).find("nosuch-backend"),
              std::string::npos);
    // The start fails before the device layer is registered.
    EXPECT_EQ(registered_, "");
    ::unsetenv("KVT_PLATFORM");
    EXPECT_TRUE(
        KVTCLIENT::Initialize("kvt", nullptr, "127.0.0.1:2381", false, "en", nullptr, false));
    // A later start that succeeds clears the error text of the failed one.
    EXPECT_STREQ(KVTCLIENT::GetInitializeError(), "");
    if (saved != nullptr) ::setenv("KVT_PLATFORM", previous.c_str(), 1);
}

TEST_F(InitializeTest, ProxyModeAndOtherHosts) {
    // With a remote server given, the page root is still filled in although no base path was
    // passed, but no string table is loaded.
    KVTCLIENT::Initialize("kvt", nullptr, "127.0.0.1:2381", false, "ja", nullptr, false);
    EXPECT_EQ(GetModuleState().remoteServer, "127.0.0.1:2381");
    EXPECT_EQ(registered_, "");  // no device layer in proxy mode
    EXPECT_FALSE(GetModuleState().htmlRoot.empty());
    EXPECT_TRUE(KVTCOMMON::GetStringTables().hBase.Empty());

    // Dropped by hand so that the next start does not inherit the proxy setting.
    GetModuleState().remoteServer.clear();
    KVTCLIENT::Initialize("kvtcli", nullptr, nullptr, false, nullptr, nullptr, false);
    EXPECT_EQ(registered_, "");
    EXPECT_TRUE(KVTSDL::IsInitialized());
    KVTCLIENT::Uninitialize();  // nothing for another host
    EXPECT_EQ(ledResets_, 0);
}

}  // namespace
