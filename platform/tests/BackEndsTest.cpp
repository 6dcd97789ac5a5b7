// The back-end registry: KVT_PLATFORM picks a registered back end by the name before ':'.

#include "platform/src/BackEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Platform {
namespace {

// Records what the test back ends were called with.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

BackEndResult Recording(const std::string& value) {
    Calls().push_back(value);
    BackEndResult r;
    r.requested = true;
    r.installed = value != "rec:bad";
    if (!r.installed) r.error = "bad";
    return r;
}

class BackEnds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(RegisterBackEnd("rec", Recording));
        ASSERT_TRUE(RegisterBackEnd("recx", Recording));
    }
    void SetUp() override { Calls().clear(); }
};

TEST_F(BackEnds, RegistrationRefusesDuplicatesAndMalformedNames) {
    EXPECT_FALSE(RegisterBackEnd("rec", Recording));
    EXPECT_FALSE(RegisterBackEnd("", Recording));
    EXPECT_FALSE(RegisterBackEnd("a:b", Recording));
    EXPECT_FALSE(RegisterBackEnd("empty", BackEndInstaller()));
    const std::vector<std::string> names = BackEndNames();
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "rec"));
    EXPECT_EQ(0, std::count(names.begin(), names.end(), "empty"));
}

TEST_F(BackEnds, TheNameBeforeTheColonPicksTheBackEnd) {
    struct Case {
        std::string value;
        bool requested, installed;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"", false, false, {}},
        {"rec", true, true, {"rec"}},
        {"rec:/some/file.json", true, true, {"rec:/some/file.json"}},
        {"recx", true, true, {"recx"}},  // a longer name is its own back end, not "rec"
        {"rec:bad", true, false, {"rec:bad"}},
        {"re", true, false, {}},  // a prefix of a name names nothing
        {"nothing:here", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Calls().clear();
        const BackEndResult r = InstallBackEnd(c.value);
        EXPECT_EQ(c.requested, r.requested);
        EXPECT_EQ(c.installed, r.installed);
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(c.requested && !c.installed, !r.error.empty());
    }
    const BackEndResult unknown = InstallBackEnd("nothing:here");
    EXPECT_NE(std::string::npos, unknown.error.find("KVT_PLATFORM=nothing:here"));
    EXPECT_NE(std::string::npos, unknown.error.find("rec, recx"));
}

TEST_F(BackEnds, TheEnvironmentChoosesTheBackEnd) {
    const char* saved = std::getenv("KVT_PLATFORM");
    const std::string previous = saved ? saved : "";
    ::setenv("KVT_PLATFORM", "rec:env", 1);
    EXPECT_TRUE(InstallFromEnvironment().installed);
    ::unsetenv("KVT_PLATFORM");
    EXPECT_FALSE(InstallFromEnvironment().requested);
    if (saved) ::setenv("KVT_PLATFORM", previous.c_str(), 1);
    EXPECT_EQ(std::vector<std::string>{"rec:env"}, Calls());
}

}  // namespace
}  // namespace Platform
