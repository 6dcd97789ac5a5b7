// Writes and the reads they go by, on both roads over HTTP: a read a controller's feature pages
// offer that the controller then refuses (an optional one) stops no write, and a create says what
// it made; a controller whose own reads did not answer is refused a write before anything is
// sent, by the page as by the console, whichever road read it last, the read named; only a
// logout, which gives up what kvt holds, goes on, and a read line says what it shows is old.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/PageWrites.h"
#include "platform/src/FakeClock.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kFeaturePages[] = "sim/tests/configs/featurepages.json";
constexpr char kWriteSweep[] = "projects/LIBKVTSCL/tests/configs/write-sweep.json";
constexpr char kNotRead[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_NOT_READ";
constexpr char kEncryptionMachine[] = "projects/CONFIGMOD/operations/tests/configs/encryption.json";
constexpr char kUnreadOfficer[] = "Offic3r#Pass";

// The feature-page machine whose controller offers the SPDM reads (its sub-page 0Eh/0Dh) with no
// endpoint to answer them: every reread's authority-key read is refused.
void WithoutSpdmEndpoint(sim::Hardware& hw) {
    hw.controllers[0]->spdm.reset();
}

std::size_t LogicalDrives(sim::Machine& machine) {
    std::size_t count = 0;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) count += c->logicalDrives.size();
    });
    return count;
}

// What a page submits when its Execute is pressed as it opens: each control at its current value,
// else its default, and the controls that value brings along.
void AddStartingValues(const nlohmann::json& controls, kvt_test::NameValues& values) {
    if (!controls.is_array()) return;
    for (const auto& control : controls) {
        const auto& attributes = control.value("OperationAttributes", nlohmann::json::object());
        const char* given = attributes.contains("CURRENT_VALUE")   ? "CURRENT_VALUE"
                            : attributes.contains("DEFAULT_VALUE") ? "DEFAULT_VALUE"
                                                                   : nullptr;
        if (given == nullptr) continue;
        const std::string value = attributes[given].get<std::string>();
        values.emplace_back(control.value("Name", ""), value);
        const auto& children = control.value("ValuesAndChildren", nlohmann::json::object());
        if (children.contains(value)) AddStartingValues(children[value], values);
    }
}

// The page a reply holds, submitted with its starting values.
std::string ExecuteAsItOpens(kvt_test::ConsoleOverHttp& console, const std::string& reply) {
    const nlohmann::json page = nlohmann::json::parse(reply)["RequestResult"];
    kvt_test::NameValues values = {{"PageId", page.value("PageId", "")}, {"Button", "Execute"}};
    AddStartingValues(page["Controls"], values);
    return console.RequestNamed("ExecuteOperation", values);
}

TEST(ControllerReadsOverHttp, ARefusedOptionalReadStopsNoCreateOnEitherRoad) {
    // The console: the create says nothing went wrong, and the next write goes on.
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFeaturePages, WithoutSpdmEndpoint);
        EXPECT_EQ(console.Type("ctrl first create type=ld drives=allunassigned raid=0 forced"), 0);
        EXPECT_EQ(LogicalDrives(console.Machine()), 1u);
        EXPECT_EQ(console.Type("ctrl first ld 1 delete forced"), 0);
        EXPECT_EQ(LogicalDrives(console.Machine()), 0u);
        EXPECT_EQ(kvt_test::Occurrences(console.Transcript(), "Error"), 0u) << console.Transcript();
    });
    // The page: Create array on the free drive, then its logical drive as the page opens.
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFeaturePages, WithoutSpdmEndpoint);
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            console.Request("EnumerateDevices", {"TypeQuorvexController"}));
        ASSERT_EQ(controllers.size(), 1u);
        const std::vector<std::string> free = kvt_test::ReplyDeviceIds(
            console.Request("EnumerateDevices", {"TypeUnassignedDrive", controllers[0]}));
        ASSERT_EQ(free.size(), 1u);
        const std::string next =
            kvt_test::SubmitPage(console, "OPERATION_WRITE_CREATE_ARRAY", controllers[0],
                                 {{"STR_MSG_SEL_PDRIVES_FOR_ARRAY", free[0]}});
        ASSERT_EQ(kvt_test::PageName(next), "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") << next;
        const std::string done = ExecuteAsItOpens(console, next);
        EXPECT_EQ(kvt_test::PageStatus(done), "ExecutedWithMessage") << done;
        EXPECT_EQ(done.find("STR_ERROR_WRITE_PARTLY_DONE"), std::string::npos) << done;
        EXPECT_EQ(LogicalDrives(console.Machine()), 1u);
    });
}

// The controller's parameters read (64h) fails while one road reads the controller, after the
// page's rename page opened: that road refuses the write, and so does the other one, which has
// not read it since (the page by the console's read); a read that answers lets both write.
TEST(ControllerReadsOverHttp, AControllerNotReadIsRefusedAWriteByBothRoadsAlike) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kWriteSweep);
        const std::string controller =
            kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_UNIQUE_ID");
        const auto openRename = [&] {
            return console.Request("GetOperationDetails", {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
                                                           controller + ",LD:0"});
        };
        const auto rename = [&](const std::string& opened, const std::string& label) {
            const nlohmann::json page = nlohmann::json::parse(opened)["RequestResult"];
            return console.RequestNamed("ExecuteOperation",
                                        {{"PageId", page.value("PageId", "")},
                                         {"Button", "Execute"},
                                         {"ATTR_NAME_LOGICAL_DRIVE_NAME", label}});
        };
        const auto failParameters = [&] {
            console.Machine().Inject(
                sim::Fault::CheckCondition(0x04, 0x44, 0x00).OnBmic(0x64).Times(0));
        };

        // The page reads the controller again (its last read is older than a refresh waits for)
        // and the read fails: the page opened before is refused (the rename is no longer offered).
        std::string opened = openRename();
        failParameters();
        console.Clock().Advance(std::chrono::seconds(5));
        console.Request("RefreshDeviceDetails", {controller, "3"});
        console.Machine().ClearFaults();
        std::uint64_t mark = console.Machine().Log().Mark();
        std::string refused = rename(opened, "first");
        EXPECT_EQ(kvt_test::PageStatus(refused), "") << refused;
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");

        // The console's line reads it again and it answers: both roads write.
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify ldl=console"), 0);
        const std::string renamed = rename(openRename(), "page");
        EXPECT_EQ(kvt_test::PageStatus(renamed), "ExecutedWithMessage") << renamed;
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3),
                  (std::vector<std::string>{"page", "console"}));

        // The console's line reads it and the read fails: the line sends nothing, and the page
        // opened before is refused as well.
        opened = openRename();
        failParameters();
        mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify ldl=again"), 1);
        console.Machine().ClearFaults();
        refused = rename(opened, "again");
        EXPECT_NE(refused.find(kNotRead), std::string::npos) << refused;
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3),
                  (std::vector<std::string>{"page", "console"}));
    });
}

// The crypto officer logs in, then the controller's identify (11h) fails for good: the controller's
// reads fail from then on. The console's read line says so, naming the read and when the
// controller last answered; its write and the page's are refused naming the read, nothing sent;
// the logout works on each road (and the next one finds nobody logged in).
TEST(ControllerReadsOverHttp, AControllerWhoseReadFailsIsLoggedOutOfAndRefusedOtherWrites) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kEncryptionMachine, [](sim::Hardware& hw) {
            hw.controllers[0]->encryption->SetPassword(0, kUnreadOfficer);
        });
        const std::string controller =
            kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_UNIQUE_ID");
        const std::string login =
            std::string("ctrl slot=3 login user=crypto password=") + kUnreadOfficer;
        const auto failIdentify = [&] {
            console.Machine().Inject(
                sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x11).Times(0));
        };

        // The console.
        ASSERT_EQ(console.Type(login), 0);
        failIdentify();
        std::uint64_t mark = console.Machine().Log().Mark();
        // What a line said, its wrapped lines joined.
        const auto saidSince = [&](std::size_t seen) {
            std::string said;
            for (const char c : console.Transcript().substr(seen))
                if (!(c == ' ' || c == '\n') || (said.empty() || said.back() != ' '))
                    said += c == '\n' ? ' ' : c;
            return said;
        };
        std::size_t seen = console.Transcript().size();
        EXPECT_EQ(console.Type("ctrl slot=3 show status"), 0);
        std::string said = saidSince(seen);
        EXPECT_NE(said.find("its last read failed (Array controller information)"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("its last read that answered, 20"), std::string::npos) << said;
        seen = console.Transcript().size();
        EXPECT_EQ(console.Type("ctrl slot=3 modify rebuildpriority=high"), 1);
        said = saidSince(seen);
        EXPECT_NE(said.find("The last read of the controller failed (Array controller "
                            "information; what is shown of it is from 20"),
                  std::string::npos)
            << said;
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 0) << console.Transcript();
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 1) << "nobody is logged in any more";
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");

        // The page, after its own read of the controller failed.
        console.Machine().ClearFaults();
        ASSERT_EQ(console.Type(login), 0);
        failIdentify();
        console.Clock().Advance(std::chrono::seconds(5));
        console.Request("RefreshDeviceDetails", {controller, "3"});
        mark = console.Machine().Log().Mark();
        const std::string refused = console.Request(
            "GetOperationDetails", {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", controller});
        EXPECT_NE(refused.find(std::string(kNotRead) + "|[OPERATION_READ_ARRAY_CONTROLLER_INFO]"),
                  std::string::npos)
            << refused;
        const std::vector<std::string> managers = kvt_test::ReplyDeviceIds(
            console.Request("EnumerateDevices", {"TypeEncryptionManager", controller}));
        ASSERT_EQ(managers.size(), 1u);
        const std::string manager = console.Request("GetDeviceDetails", {managers[0], "3"});
        EXPECT_NE(manager.find("OPERATION_WRITE_SET_ENCRYPTION_LOGOUT"), std::string::npos)
            << "the encryption manager offers the logout: " << manager;
        const std::string out =
            kvt_test::SubmitPage(console, "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT", controller, {});
        EXPECT_EQ(kvt_test::PageStatus(out), "Executed") << out;
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
        console.Machine().ClearFaults();
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 1) << "the page logged out";
    });
}

}  // namespace
