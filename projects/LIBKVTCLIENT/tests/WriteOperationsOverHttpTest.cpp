// The configuration module's operations as the browser asks for them over HTTP, with the library's
// own storage and configuration modules on the default simulated machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCLIENT/tests/support/Transcript.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/Golden.h"

namespace {

class WriteOperationsOnDefaultMachine : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
    // The logical drives the simulated controllers hold.
    std::size_t SimVolumeCount() {
        std::size_t count = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) count += c->logicalDrives.size();
        });
        return count;
    }
};

// The create-array page's drive selector.
constexpr char kArrayDrives[] = "STR_MSG_SEL_PDRIVES_FOR_ARRAY";

std::vector<std::string> Ids(const std::string& reply) {
    return kvt_test::ReplyDeviceIds(reply);
}

// A whole reply against its golden file (indented, the page's identity as "<page>").
void ExpectWholeReply(const std::string& golden, const std::string& reply) {
    kvt::test::ExpectGolden(golden, kvt_test::IndentedReply(reply));
}

// The second controller has one unassigned drive that works (CN1:1:1; CN1:1:2 has failed): it is
// offered a new array until that drive joins one.
TEST_F(WriteOperationsOnDefaultMachine, CreateArrayIsOfferedWhileAnUnassignedDriveIsLeft) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body;
        const std::vector<std::string> controllers = Ids(listed);
        ASSERT_EQ(2u, controllers.size()) << listed;
        const std::string operations =
            "/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=TypeQuorvexController&PN1=b&PV1=" +
            controllers[1];
        const std::string offer = "\"Name\" : \"OPERATION_WRITE_CREATE_ARRAY\"";

        const std::string before = app.Get(operations).body;
        EXPECT_NE(std::string::npos, before.find(offer)) << before;

        machine_->Modify([](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers[1];
            for (const auto& drive : c.drives) {
                if (drive->location != "CN1:1:1") continue;
                std::string why;
                ASSERT_TRUE(sim::PlaceLogicalDrive(c, 2, "0", {drive->index}, why)) << why;
            }
        });
        clock_.Advance(std::chrono::seconds(60));  // past the device manager's 10 s
        const std::string after = app.Get(operations).body;
        EXPECT_EQ(std::string::npos, after.find(offer)) << after;
    });
}

// A new array from the page: the drive chosen in the selector reaches the operation, the array
// exists without a command sent (it lives only until a logical drive is made on it), the next
// listing shows it and the dialogue remembers it as its own.
TEST_F(WriteOperationsOnDefaultMachine, AnArrayIsCreatedFromThePageOnTheChosenDrive) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const std::string arrays =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
            controllers[1];
        const std::vector<std::string> before = Ids(app.Get(arrays).body);

        const std::string page = app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        // The selector offers the one free drive that works (CN1:1:1; CN1:1:2 has failed).
        std::vector<std::string> offered;
        for (const std::string& id : Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                                 "TypeUnassignedDrive&PN1=b&PV1=" +
                                                 controllers[1])
                                             .body))
            if (page.find("\"" + id + "\"") != std::string::npos) offered.push_back(id);
        ASSERT_EQ(1u, offered.size()) << page;
        const std::string free = offered[0];
        EXPECT_NE(std::string::npos, page.find("\"DriveSelector\"")) << page;
        EXPECT_NE(std::string::npos, page.find(std::string("\"") + kArrayDrives + "\"")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done = app.Execute({{kArrayDrives, free}});
        EXPECT_EQ("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", kvt_test::PageName(done)) << done;
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());

        const std::vector<std::string> after = Ids(app.Get(arrays).body);
        ASSERT_EQ(before.size() + 1, after.size()) << app.Get(arrays).body;
        const std::string created = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
        EXPECT_NE(std::find(after.begin(), after.end(), created), after.end()) << created;
        const std::vector<std::string> unassigned =
            Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&"
                        "PV1=" +
                        controllers[1])
                    .body);
        EXPECT_EQ(std::find(unassigned.begin(), unassigned.end(), free), unassigned.end());

        // The logical-drive page of the new array only reads.
        const std::uint64_t opened = machine_->Log().Mark();
        const std::string ldPage = app.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", after.back());
        EXPECT_TRUE(kvt_test::HasButton(ldPage, "Execute")) << ldPage;
        EXPECT_TRUE(machine_->Log().StateChangesSince(opened).empty());
    });
}

// A logical drive on the array made from the free drive CN1:1:1: the controller holds it and the
// device list shows it.
TEST_F(WriteOperationsOnDefaultMachine, ALogicalDriveIsCreatedFromThePageOnANewArray) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const std::string free = Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                             "TypeUnassignedDrive&PN1=b&PV1=" +
                                             controllers[1])
                                         .body)
                                     .front();
        app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        const std::string made = app.Execute({{kArrayDrives, free}});
        ASSERT_EQ("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", kvt_test::PageName(made)) << made;
        const std::string array = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
        ASSERT_FALSE(array.empty());

        const std::size_t volumesBefore = SimVolumeCount();
        const std::string drives =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
            controllers[1];
        const std::string listed = app.Get(drives).body;
        const std::size_t listedBefore = Ids(listed).size();
        const std::string page = app.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        EXPECT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        const std::string done = app.Execute(
            {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(volumesBefore + 1, SimVolumeCount());
        EXPECT_EQ(listedBefore + 1, Ids(app.Get(drives).body).size()) << listed << "\n"
                                                                      << app.Get(drives).body;
    });
}

// A new array continues into its own logical-drive page; cancelling that page deletes the new,
// still empty array and nothing else, while on an array that holds a logical drive it only closes.
TEST_F(WriteOperationsOnDefaultMachine, ANewArrayContinuesIntoItsLogicalDrivePage) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const std::string arrays =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
            controllers[1];
        const std::vector<std::string> before = Ids(app.Get(arrays).body);
        ASSERT_FALSE(before.empty());
        const std::string free = Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                             "TypeUnassignedDrive&PN1=b&PV1=" +
                                             controllers[1])
                                         .body)
                                     .front();

        // An array that holds a logical drive: the cancel only closes the page.
        const std::string held = app.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", before.front());
        EXPECT_EQ(std::string::npos, held.find("ConfirmExecute")) << held;
        EXPECT_TRUE(kvt_test::HasButton(held, "Dismiss")) << held;

        app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        const std::string next = app.Execute({{kArrayDrives, free}});
        const std::string array = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
        ASSERT_FALSE(array.empty()) << next;
        const auto& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
        ASSERT_EQ(1u, targets.Size());
        EXPECT_EQ(array, targets[0]);
        // The new array's logical-drive page, whose cancel confirms deleting the array again.
        ExpectWholeReply("page_new_array_continues_to_its_logical_drive.txt", next);

        // A made-up confirmation of another operation is refused and changes nothing.
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string refused = app.Get(
                                           "/ExecuteOperation.json?PN0=Button&PV0=ConfirmExecute"
                                           "&PN1=Operation&PV1=OPERATION_WRITE_CLEAR_CONFIGURATION")
                                        .body;
        EXPECT_NE(std::string::npos, refused.find("STR_ERROR_BUTTON_NOT_OFFERED")) << refused;
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());

        app.Get(
            "/ExecuteOperation.json?PN0=Button&PV0=ConfirmExecute&PN1=Operation&PV1="
            "OPERATION_WRITE_DELETE_ARRAY");
        clock_.Advance(std::chrono::seconds(60));
        const std::vector<std::string> after = Ids(app.Get(arrays).body);
        EXPECT_EQ(before, after) << app.Get(arrays).body;
        const std::vector<std::string> unassigned =
            Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&"
                        "PV1=" +
                        controllers[1])
                    .body);
        EXPECT_NE(std::find(unassigned.begin(), unassigned.end(), free), unassigned.end());
    });
}

// A create closed at its logical-drive step keeps nothing planned: the array it made goes and its
// drive is offered again. One left there (the user went on to another page) stays, shown as
// planned with its drive and a message saying so, never as an array the controller holds; nothing
// of either reaches the controller.
TEST_F(WriteOperationsOnDefaultMachine, AClosedCreateKeepsNothingPlannedAndALeftOneShowsAsPlanned) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(2u, controllers.size());
        const std::vector<std::string> before = app.List("TypeLogicalArray", controllers[1]);
        const std::string free = app.List("TypeUnassignedDrive", controllers[1]).front();
        const std::uint64_t mark = machine_->Log().Mark();
        const auto holds = [](const std::vector<std::string>& ids, const std::string& id) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        };

        app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        app.Execute({{kArrayDrives, free}});
        ASSERT_FALSE(KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue.empty());
        app.Get("/CancelOperation.json");
        clock_.Advance(std::chrono::seconds(60));
        EXPECT_EQ(before, app.List("TypeLogicalArray", controllers[1]));
        EXPECT_TRUE(holds(app.List("TypeUnassignedDrive", controllers[1]), free));

        app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        app.Execute({{kArrayDrives, free}});
        const std::string planned = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
        ASSERT_FALSE(planned.empty());
        app.Open("OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", controllers[1]);
        clock_.Advance(std::chrono::seconds(60));
        EXPECT_TRUE(holds(app.List("TypeLogicalArray", controllers[1]), planned));
        EXPECT_FALSE(holds(app.List("TypeUnassignedDrive", controllers[1]), free));
        const std::string entry = app.Command("GetDeviceEntries", {planned});
        EXPECT_NE(std::string::npos, entry.find("STR_PLANNED_ARRAY_NAME|")) << entry;
        const std::string details = app.Command("GetDeviceDetails", {planned, "3"});
        EXPECT_NE(std::string::npos, details.find("STR_MSG_ARRAY_PLANNED")) << details;
        EXPECT_NE(std::string::npos, details.find(free)) << details;
        const std::string drive = app.Command("GetDeviceDetails", {free, "3"});
        EXPECT_NE(std::string::npos, drive.find("STR_PLANNED_ARRAY_NAME")) << drive;
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    });
}

// A new logical drive: the reply returns to that drive, works on its array and offers the array's
// follow-up operations.
TEST_F(WriteOperationsOnDefaultMachine, ANewLogicalDriveLeadsBackToItsArray) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const std::string drives =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
            controllers[1];
        const std::vector<std::string> before = Ids(app.Get(drives).body);
        const std::string free = Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                             "TypeUnassignedDrive&PN1=b&PV1=" +
                                             controllers[1])
                                         .body)
                                     .front();
        app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        app.Execute({{kArrayDrives, free}});
        const std::string array = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
        ASSERT_FALSE(array.empty());
        // The stripe choice as the page offers it, with its full-stripe size.
        const std::string done = app.Execute({{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                                              {"ATTR_NAME_STRIPE_SIZE_KB", "64"},
                                              {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
        // Executed with its success note, back on the new drive, offering another on the array.
        ExpectWholeReply("reply_new_logical_drive_leads_back_to_its_array.txt", done);
        std::vector<std::string> added;
        for (const std::string& id : Ids(app.Get(drives).body))
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        ASSERT_EQ(1u, added.size());
        EXPECT_EQ(added[0], kvt_test::ReplyPage(done).value("ReturnDevice", "")) << done;
        const auto& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
        ASSERT_EQ(1u, targets.Size());
        EXPECT_EQ(array, targets[0]);
    });
}

// Deleting the only logical drive of an array deletes the array: its drive is free again.
TEST_F(WriteOperationsOnDefaultMachine, DeletingTheOnlyLogicalDriveDeletesItsArray) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const std::string arrays =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
            controllers[1];
        const std::string drives =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
            controllers[1];
        const std::vector<std::string> arraysBefore = Ids(app.Get(arrays).body);
        const std::vector<std::string> drivesBefore = Ids(app.Get(drives).body);
        const std::string free = Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                             "TypeUnassignedDrive&PN1=b&PV1=" +
                                             controllers[1])
                                         .body)
                                     .front();
        app.Open("OPERATION_WRITE_CREATE_ARRAY", controllers[1]);
        app.Execute({{kArrayDrives, free}});
        app.Execute(
            {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
        std::vector<std::string> added;
        for (const std::string& id : Ids(app.Get(drives).body))
            if (std::find(drivesBefore.begin(), drivesBefore.end(), id) == drivesBefore.end())
                added.push_back(id);
        ASSERT_EQ(1u, added.size());

        app.Open("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", added[0]);
        app.Execute({});
        app.Execute({{"Confirmed", "Yes"}});
        clock_.Advance(std::chrono::seconds(60));
        EXPECT_EQ(arraysBefore, Ids(app.Get(arrays).body));
        EXPECT_EQ(drivesBefore, Ids(app.Get(drives).body));
    });
}

// The controller parameters from the page: the rebuild priority reaches the controller in the
// parameter block (byte 14) and the controller's details show it after the operation.
TEST_F(WriteOperationsOnDefaultMachine, ControllerParametersFromThePageReachTheController) {
    // Every controller starts at the low priority, so the details must change to show it.
    machine_->Modify([](sim::Hardware& hw) {
        for (const auto& c : hw.controllers) c->parameters.at(14) = 0;
    });
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const std::string id = controllers[0];
        const std::string details =
            "/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + id + "&PN1=b&PV1=3";
        const Common::shared_ptr<Core::Device> device =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
        ASSERT_TRUE(device);
        const bool rapid = device->AttributeEquals("ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                                                   "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE");
        const std::string medium = rapid ? "\"ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM\""
                                         : "\"ATTR_VALUE_REBUILD_PRIORITY_MEDIUM\"";
        const std::string before = app.Get(details).body;
        EXPECT_EQ(std::string::npos, before.find(medium)) << before;

        // The page is opened (it becomes the current operation), then submitted.
        const std::string page = app.Open("OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", id);
        EXPECT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done =
            app.Execute({{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0x63, mark);
        ASSERT_EQ(1u, sets.size());
        std::uint8_t priority = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == sets[0].adapter) priority = c->parameters.at(14);
        });
        EXPECT_EQ(rapid ? 72 : 64, priority);
        const std::string after = app.Get(details).body;
        EXPECT_NE(std::string::npos, after.find(medium)) << after;
    });
}

// Two settings in a row from the page: a setting changes nothing but the controller, so the reread
// after each reads the controller alone and leaves its drives as they were read; what changed on
// a drive by itself meanwhile shows when the page reads the drive again.
TEST_F(WriteOperationsOnDefaultMachine, ASettingRereadsTheControllerAloneAndADriveShowsWhenRead) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const std::string id = controllers[0];
        const auto drives = [&] {
            Common::list<Common::shared_ptr<Core::Device>> found;
            Core::DeviceFinder finder(KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id));
            finder.AddAttribute(ATTR_NAME_TYPE,
                                Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
            finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
            return found;
        };
        const auto set = [&](const char* priority) {
            app.Open("OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", id);
            const std::uint64_t mark = machine_->Log().Mark();
            const std::string done = app.Execute({{"ATTR_NAME_REBUILD_PRIORITY", priority}});
            EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
            const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0x63, mark);
            return sets.empty() ? std::string() : sets[0].adapter;
        };

        const std::string adapter = set("ATTR_VALUE_REBUILD_PRIORITY_HIGH");
        ASSERT_FALSE(adapter.empty());
        ASSERT_FALSE(drives().Empty());
        for (const auto& drive : drives())
            EXPECT_NE("47", drive->GetAttributeString("ATTR_NAME_CURRENT_TEMPERATURE"));

        machine_->Modify([&](sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == adapter)
                    for (const auto& drive : c->drives) drive->temperature = 47;
        });
        const std::uint64_t before = machine_->Log().Mark();
        EXPECT_EQ(adapter, set("ATTR_VALUE_REBUILD_PRIORITY_LOW"));
        for (const sim::CommandRecord& sent : machine_->Log().Since(before))
            EXPECT_NE(0u, sent.device.rfind("drive", 0))
                << "a drive read again: " << sent.Describe();
        const Common::shared_ptr<Core::Device> first = *drives().begin();
        EXPECT_NE("47", first->GetAttributeString("ATTR_NAME_CURRENT_TEMPERATURE"));
        const std::string shown =
            app.Get("/RefreshDeviceDetails.json?PROP=Details&PN0=a&PV0=" +
                    first->GetAttributeString(ATTR_NAME_UNIQUE_ID) + "&PN1=b&PV1=3")
                .body;
        EXPECT_EQ("47", first->GetAttributeString("ATTR_NAME_CURRENT_TEMPERATURE")) << shown;
    });
}

// The power mode from the page: the controller takes the low mode for its next start, and the
// details show it configured while the performant mode stays in force.
TEST_F(WriteOperationsOnDefaultMachine, APowerModeFromThePageIsConfiguredForTheNextStart) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const std::string id = controllers[0];
        const Common::shared_ptr<Core::Device> device =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
        ASSERT_TRUE(device);
        EXPECT_EQ("ATTR_VALUE_POWER_MODE_PERFORMANT",
                  device->GetAttributeString("ATTR_NAME_POWER_MODE_CONFIGURED"));

        const std::string page = app.Open("OPERATION_WRITE_SET_POWER_MODE", id);
        EXPECT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done =
            app.Execute({{"ATTR_NAME_POWER_MODE", "ATTR_VALUE_POWER_MODE_LOW"}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        // The modes are read fresh, then the one asked for is set (the reread follows).
        const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0xEE, mark);
        ASSERT_GE(sets.size(), 2u);
        EXPECT_FALSE(sets[0].bmicWrite);
        EXPECT_TRUE(sets[1].bmicWrite);
        EXPECT_EQ(0u, sets[1].bmicParameter);

        const std::string details =
            app.Get("/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + id + "&PN1=b&PV1=3").body;
        EXPECT_NE(std::string::npos, details.find("\"ATTR_VALUE_POWER_MODE_LOW\"")) << details;
        const Common::shared_ptr<Core::Device> after =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
        ASSERT_TRUE(after);
        EXPECT_EQ("ATTR_VALUE_POWER_MODE_LOW",
                  after->GetAttributeString("ATTR_NAME_POWER_MODE_CONFIGURED"));
        EXPECT_EQ("ATTR_VALUE_POWER_MODE_PERFORMANT",
                  after->GetAttributeString("ATTR_NAME_POWER_MODE_OPERATIONAL"));
    });
}

// A port's SAS rate limit from the page: the controller offers 6, 12 and 24 Gb/s; the limit
// reaches the connector's byte of the parameter block and the port's details show it.
TEST_F(WriteOperationsOnDefaultMachine, APortRateLimitFromThePageReachesTheController) {
    machine_->Modify([](sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            c->overrides.Page(0x05, 0x01)
                .SetField("bFlags2", 0x02)
                .SetField("bSupportedHighRateBitmap", 4 | 8 | 16);
    });
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const Common::shared_ptr<Core::Device> controller =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(controllers[0]);
        ASSERT_TRUE(controller);
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypePort&PN1=b&PV1=" +
                    controllers[0])
                .body;
        const auto ports = Schema::FindPorts(controller);
        ASSERT_FALSE(ports.Empty()) << listed;
        const Common::shared_ptr<Core::Device> port = *ports.Begin();
        const std::string id = port->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const std::string connection = port->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER);
        const std::string details =
            "/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + id + "&PN1=b&PV1=3";
        const std::string limited = "\"ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_6GB\"";
        EXPECT_EQ(std::string::npos, app.Get(details).body.find(limited));

        const std::string page = app.Open("OPERATION_WRITE_SET_PORT_PHY_LIMIT", id);
        EXPECT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done =
            app.Execute({{"ATTR_NAME_PORT_PHY_LIMIT", "ATTR_VALUE_PORT_PHY_LIMIT_6GB"}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0x63, mark);
        ASSERT_EQ(1u, sets.size());
        std::uint8_t limit = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == sets[0].adapter)
                    limit = c->parameters.at(259 + std::stoul(connection));
        });
        EXPECT_EQ(10, limit);
        const std::string after = app.Get(details).body;
        EXPECT_NE(std::string::npos, after.find(limited)) << after;
    });
}

}  // namespace

namespace {

// The second controller's free drive is erased from the page: one erase request reaches the
// controller, and once the erase has run its details read completed. Drives in an array are not
// offered the erase.
TEST_F(WriteOperationsOnDefaultMachine, AFreeDriveIsErasedFromThePage) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const auto operationsOf = [&](const char* type, const std::string& id) {
            return app
                .Get(std::string("/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=") + type +
                     "&PN1=b&PV1=" + id)
                .body;
        };
        const std::string erase = "\"Name\" : \"OPERATION_WRITE_ERASE_DRIVE\"";
        const std::vector<std::string> assigned = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeAssignedDrive&PN1=b&PV1=" +
                    controllers[1])
                .body);
        ASSERT_FALSE(assigned.empty());
        const std::string dataOffer = operationsOf("TypeAssignedDrive", assigned[0]);
        EXPECT_EQ(std::string::npos, dataOffer.find(erase)) << dataOffer;

        // CN1:1:1 is the one free drive that works.
        std::string free;
        for (const std::string& id : Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                                 "TypeUnassignedDrive&PN1=b&PV1=" +
                                                 controllers[1])
                                             .body))
            if (operationsOf("TypeUnassignedDrive", id).find(erase) != std::string::npos) free = id;
        ASSERT_FALSE(free.empty());
        const std::string details = app.Open("OPERATION_WRITE_ERASE_DRIVE", free);
        EXPECT_TRUE(kvt_test::HasButton(details, "Execute")) << details;
        const std::uint64_t mark = machine_->Log().Mark();
        // The first submission asks to confirm the loss of the drive's data; nothing runs yet.
        const std::string asked =
            app.Execute({{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_4"}});
        ExpectWholeReply("reply_erase_asks_to_confirm.txt", asked);
        EXPECT_TRUE(machine_->Log().BmicSince(0xE4, mark).empty());
        const std::string done = app.Execute(
            {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_4"}, {"Confirmed", "Yes"}});
        EXPECT_EQ("ExecutedDelete", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0xE4, mark).size());

        clock_.Advance(std::chrono::seconds(60));
        const std::string after =
            app.Get("/RefreshDeviceDetails.json?PN0=a&PV0=" + free + "&PN1=b&PV1=3").body;
        EXPECT_NE(std::string::npos, after.find("ATTR_VALUE_ERASE_STATUS_COMPLETED")) << after;
    });
}

}  // namespace

namespace {

// A logical drive grows over HTTP on the transformation fixture (its degraded drive recovered, its
// gap closed): the change runs on the clock, and the details show the new size afterwards.
class ExtendOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override {
        std::ifstream in(std::string(KVT_ROOT_DIR) +
                         "/projects/CONFIGMOD/operations/tests/configs/xform.json");
        nlohmann::json config = nlohmann::json::parse(in);
        config["controllers"][0]["logicalDrives"][4].erase("status");
        config["controllers"][0]["logicalDrives"][1].erase("start");
        LoadText(config.dump());
    }
};

TEST_F(ExtendOverHttp, ExecuteOperationExtendsAndTheDetailsShowTheNewSize) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
                    controllers[0])
                .body;
        std::string drive;
        for (const std::string& id : Ids(listed))
            if (id.size() > 5 && id.compare(id.size() - 5, 5, ",LD:1") == 0) drive = id;
        ASSERT_FALSE(drive.empty()) << listed;
        const auto details = [&] {
            return app.Get("/GetDeviceDetails.json?PN0=a&PV0=" + drive + "&PN1=b&PV1=3").body;
        };
        // 1,003,680 blocks of 512 bytes: the 123 cylinders of 255 heads and 32 sectors that
        // cover the size asked.
        const std::string grown = "\"123 / 255 / 32\"";
        EXPECT_EQ(std::string::npos, details().find(grown));
        // The page opens the operation on the drive; its parameter travels with Execute.
        const std::string page = app.Open("OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", drive);
        EXPECT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        // Extending always asks first; the confirmed submission runs.
        const std::string asked = app.Execute({{"ATTR_NAME_USEABLE_BLOCKS", "1000000"}});
        EXPECT_NE(std::string::npos, asked.find("STR_WARNING_EXTENT")) << asked;
        const std::string done =
            app.Execute({{"ATTR_NAME_USEABLE_BLOCKS", "1000000"}, {"Confirmed", "Yes"}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        clock_.Advance(std::chrono::seconds(60));
        const std::string shown = details();
        EXPECT_NE(std::string::npos, shown.find(grown)) << shown;
        EXPECT_NE(std::string::npos, shown.find("\"490 MiB (513 MB)\"")) << shown;
    });
}

// The control a page names, at any depth below the value chosen for each control above it.
const nlohmann::ordered_json* PageControl(const nlohmann::ordered_json& controls,
                                          const std::string& name) {
    for (const auto& control : controls) {
        if (control.value("Name", "") == name) return &control;
        if (!control.contains("ValuesAndChildren")) continue;
        const std::string start = control["OperationAttributes"].value(
            "CURRENT_VALUE", control["OperationAttributes"].value("DEFAULT_VALUE", ""));
        if (control["ValuesAndChildren"].contains(start))
            if (const auto* found = PageControl(control["ValuesAndChildren"][start], name))
                return found;
    }
    return nullptr;
}

// The value a control starts at, as the page starts it: the current value, else the default.
std::string StartValue(const std::string& page, const std::string& name) {
    const nlohmann::ordered_json json = kvt_test::ReplyPage(page);
    const nlohmann::ordered_json* control =
        json.is_object() ? PageControl(json["Controls"], name) : nullptr;
    if (!control) return "<no control>";
    const auto& attributes = (*control)["OperationAttributes"];
    return attributes.value("CURRENT_VALUE", attributes.value("DEFAULT_VALUE", "<none>"));
}

// The extend and migrate pages submitted as they open. Extend starts at a size the controller
// takes, which grows the drive; the size the drive has now says nothing changed and a smaller one
// is refused, with its reason, before anything is sent. Migrate with the drive's own level and
// strip says nothing changed and sends nothing.
TEST_F(ExtendOverHttp, TheFormsAsTheyOpenGrowTheDriveOrSayNothingChanged) {
    RunPage([&](kvt_test::PageClient& app) {
        std::string drive;
        for (const std::string& id : app.List("TypeLogicalDrive", app.Controllers().at(0)))
            if (id.size() > 5 && id.compare(id.size() - 5, 5, ",LD:1") == 0) drive = id;
        ASSERT_FALSE(drive.empty());
        const auto confirmed = [&](kvt_test::NameValues values) {
            const std::string first = app.Execute(values);
            if (kvt_test::PageStatus(first) != "ConfirmNeeded") return first;
            values.emplace_back("Confirmed", "Yes");
            return app.Execute(values);
        };
        const std::uint64_t mark = machine_->Log().Mark();

        const std::string migrate = app.Open("OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", drive);
        const std::string said = confirmed(
            {{"ATTR_NAME_RAID", StartValue(migrate, "ATTR_NAME_RAID")},
             {"ATTR_NAME_STRIPE_SIZE_KB", StartValue(migrate, "ATTR_NAME_STRIPE_SIZE_KB")}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(said)) << said;
        EXPECT_NE(std::string::npos, said.find("STR_NOTE_NOTHING_CHANGED_MIGRATE")) << said;
        EXPECT_EQ(std::string::npos, said.find("STR_MIGRATE_LOGICAL_DRIVE_SUCCESS")) << said;

        std::uint64_t blocks = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            blocks = hw.controllers[0]->logicalDrives.at(1).geometry.blocks;
        });
        // The least size the page takes is the drive's own: below it a size is refused, with its
        // reason, and the size itself changes nothing and says so, unasked; nothing is sent.
        std::string extend = app.Open("OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", drive);
        const std::string own = std::to_string(blocks * 512 / 1024);
        EXPECT_NE(std::string::npos, extend.find("\"MINIMUM_VALUE\" : \"" + own + "\"")) << extend;
        const std::string refused =
            confirmed({{"ATTR_NAME_VOLUME_SIZE_KB", std::to_string(blocks * 512 / 1024 - 1024)}});
        EXPECT_EQ("ResubmitNeeded", kvt_test::PageStatus(refused)) << refused;
        EXPECT_NE(std::string::npos, refused.find("STR_RULE_AT_LEAST|" + own)) << refused;
        const std::string kept = app.Execute({{"ATTR_NAME_VOLUME_SIZE_KB", own}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(kept)) << kept;
        EXPECT_NE(std::string::npos, kept.find("STR_NOTE_NOTHING_CHANGED_EXTEND")) << kept;
        EXPECT_TRUE(machine_->Log().BmicSince(0x54, mark).empty());

        extend = app.Open("OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", drive);
        const std::string done = confirmed(
            {{"ATTR_NAME_VOLUME_SIZE_KB", StartValue(extend, "ATTR_NAME_VOLUME_SIZE_KB")}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0x54, mark).size());
        clock_.Advance(std::chrono::seconds(600));
        app.Get("/RefreshDeviceDetails.json?PN0=a&PV0=" + drive + "&PN1=b&PV1=3");
        machine_->Inspect([&](const sim::Hardware& hw) {
            EXPECT_TRUE(hw.controllers[0]->transformRefusals.empty());
            EXPECT_GT(hw.controllers[0]->logicalDrives.at(1).geometry.blocks, blocks);
        });
    });
}

TEST_F(ExtendOverHttp, ALogicalDriveIsRenamedFromThePage) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::vector<std::string> drives = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
                    controllers[0])
                .body);
        std::string drive;
        for (const std::string& id : drives)
            if (id.find(",LD:") != std::string::npos) drive = id;
        ASSERT_FALSE(drive.empty());
        app.Open("OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", drive);
        const std::string done = app.Execute({{"ATTR_NAME_LOGICAL_DRIVE_NAME", "renamed-volume"}});
        // Executed, with the page's success note.
        ExpectWholeReply("reply_logical_drive_renamed.txt", done);
        const std::string shown =
            app.Get("/GetDeviceDetails.json?PN0=a&PV0=" + drive + "&PN1=b&PV1=3").body;
        EXPECT_NE(std::string::npos, shown.find("\"renamed-volume\"")) << shown;

        // An empty name removes the label: the result says so and the name is gone.
        app.Open("OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", drive);
        const std::string cleared = app.Execute({{"ATTR_NAME_LOGICAL_DRIVE_NAME", ""}});
        ExpectWholeReply("reply_logical_drive_name_cleared.txt", cleared);
        const std::string after =
            app.Get("/RefreshDeviceDetails.json?PN0=a&PV0=" + drive + "&PN1=b&PV1=3").body;
        EXPECT_EQ(std::string::npos, after.find("renamed-volume")) << after;
    });
}

}  // namespace

namespace {

std::vector<std::string> QuotedAfter(const std::string& reply, const std::string& member) {
    std::vector<std::string> found;
    const std::regex entry("\"" + member + "\" : \"([^\"]+)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), entry);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The keys of a reply ("STR_...", "ATTR_...", "OPERATION_..." as whole texts) that the English
// string table lacks: the page would show them as they are.
std::set<std::string> KeysWithoutText(const std::string& reply) {
    static const nlohmann::json table = [] {
        std::ifstream file(KVT_ROOT_DIR "/htmlroot/strings/HStrings.json");
        return nlohmann::json::parse(file, nullptr, false);
    }();
    std::set<std::string> missing;
    static const std::regex key("\"((?:STR|ATTR|OPERATION)_[A-Z0-9_]*)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), key);
         it != std::sregex_iterator(); ++it) {
        const std::string found = (*it)[1].str();
        // A control named by a key and a number (a group, a port id) is labelled by that key.
        const std::string stem = found.substr(0, found.find_last_not_of("0123456789") + 1);
        if (!table.contains(found) && !table.contains(stem)) missing.insert(found);
    }
    return missing;
}

// Opening a page only reads: no offered write operation's page changes the machine; and every
// key a page carries has its English text.
TEST_F(WriteOperationsOnDefaultMachine, OpeningEveryOfferedWritePageChangesNothing) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        std::size_t pages = 0;
        std::set<std::string> missing;
        for (const std::string& controller : controllers)
            for (const char* type :
                 {"TypeQuorvexController", "TypeLogicalArray", "TypeLogicalDrive",
                  "TypeUnassignedDrive", "TypeAssignedDrive"}) {
                const std::string listed =
                    app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=" + std::string(type) +
                            "&PN1=b&PV1=" + controller)
                        .body;
                std::vector<std::string> devices = Ids(listed);
                if (std::string(type) == "TypeQuorvexController") devices = {controller};
                for (const std::string& device : devices) {
                    const std::string offered =
                        app.Get("/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=" +
                                std::string(type) + "&PN1=b&PV1=" + device)
                            .body;
                    for (const std::string& operation : QuotedAfter(offered, "Name")) {
                        if (operation.rfind("OPERATION_WRITE", 0) != 0 &&
                            operation.rfind("OPERATION_MANAGED", 0) != 0)
                            continue;
                        SCOPED_TRACE(operation + " on " + device);
                        const std::uint64_t mark = machine_->Log().Mark();
                        const std::string page = app.Open(operation, device);
                        EXPECT_NE(std::string::npos, page.find("\"Buttons\"")) << page;
                        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
                        for (const std::string& key : KeysWithoutText(page)) missing.insert(key);
                        app.Get("/CancelOperation.json");
                        ++pages;
                    }
                }
            }
        EXPECT_GT(pages, 0u);
        EXPECT_EQ(std::set<std::string>(), missing);
    });
}

}  // namespace

namespace {

// A logical drive deleted from its page: the page reports the deletion, the simulator no longer
// holds it and the listing no longer shows it.
TEST_F(WriteOperationsOnDefaultMachine, ALogicalDriveIsDeletedFromThePage) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const std::string drives =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
            controllers[0];
        const std::vector<std::string> before = Ids(app.Get(drives).body);
        ASSERT_FALSE(before.empty());
        const std::string target = before.back();
        const std::size_t volumesBefore = SimVolumeCount();
        const std::string page = app.Open("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", target);
        EXPECT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        const std::string done = app.Execute({});
        EXPECT_EQ("ExecutedDelete", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(volumesBefore, SimVolumeCount() + 1);
        const std::vector<std::string> after = Ids(app.Get(drives).body);
        EXPECT_EQ(before.size(), after.size() + 1);
        EXPECT_EQ(std::find(after.begin(), after.end(), target), after.end());
    });
}

// A logical drive that shares its array with another: only it is deleted, the array stays.
TEST_F(WriteOperationsOnDefaultMachine, DeletingOneOfTwoLogicalDrivesKeepsTheArray) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const std::string drives =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
            controllers[0];
        const std::string arrays =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
            controllers[0];
        const std::vector<std::string> before = Ids(app.Get(drives).body);
        const std::vector<std::string> arraysBefore = Ids(app.Get(arrays).body);
        // The first array of the default machine holds two logical drives.
        std::string target;
        for (const std::string& id : before) {
            const Common::shared_ptr<Core::Device> drive =
                KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
            if (!drive || !drive->GetParent()) continue;
            Core::DeviceFinder finder(drive->GetParent());
            finder.AddAttribute(ATTR_NAME_TYPE,
                                Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
            Core::DeviceList held;
            finder.FindAll(held, Core::DeviceFinder::DIRECTION_DOWN);
            if (held.Size() == 2)
                target = id;  // the later one: the earlier is refused the deletion
        }
        ASSERT_FALSE(target.empty());
        const std::size_t volumesBefore = SimVolumeCount();
        app.Open("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", target);
        const std::string done = app.Execute({});
        EXPECT_EQ("ExecutedDelete", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(volumesBefore, SimVolumeCount() + 1);
        const std::vector<std::string> after = Ids(app.Get(drives).body);
        EXPECT_EQ(before.size(), after.size() + 1);
        EXPECT_EQ(std::find(after.begin(), after.end(), target), after.end());
        EXPECT_EQ(arraysBefore, Ids(app.Get(arrays).body));
    });
}

// The default machine with a RAID 0 logical drive first on the first controller's RAID 5 array
// (its logical drives are RAID 0, 5 and 5), the controller able to move logical drives.
class DeleteMiddleOnDefaultMachine : public WriteOperationsOnDefaultMachine {
protected:
    void SetUp() override {
        LoadEditedDefault(
            {{R"({"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 800)",
              R"({"raid": "0", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 90, "name": )"
              R"("fast"}, {"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 800)"},
             // The controller moves logical drives (feature page 0Ch/1 bFlags2 bit 3).
             {R"("ports": [{"name": "1I")",
              R"("overrides": {"featurePages": [{"page": 12, "subPage": 1, "structure": )"
              R"("SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", "fields": [{"field": "bFlags2", )"
              R"("value": 8}]}]}, "ports": [{"name": "1I")"}});
    }
    // Data offset by logical-drive number on the first controller.
    std::map<std::uint16_t, std::uint64_t> Offsets() {
        std::map<std::uint16_t, std::uint64_t> offsets;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& [number, ld] : hw.controllers.front()->logicalDrives)
                offsets[number] = ld.geometry.dataOffset;
        });
        return offsets;
    }
};

// The middle one deleted: the one above moves down against the first, and a reenumeration
// lists what is left.
TEST_F(DeleteMiddleOnDefaultMachine, TheNextLogicalDriveMovesDownAgainstTheFirst) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_FALSE(controllers.empty());
        const std::vector<std::string> before = app.List("TypeLogicalDrive", controllers[0]);
        const std::string middle = controllers[0] + ",LD:1";
        ASSERT_NE(std::find(before.begin(), before.end(), middle), before.end());
        const std::map<std::uint16_t, std::uint64_t> offsets = Offsets();
        ASSERT_LT(offsets.at(0), offsets.at(1));
        ASSERT_LT(offsets.at(1), offsets.at(2));

        const std::string page = app.Open("OPERATION_WRITE_DELETE_LOGICAL_DRIVE", middle);
        ASSERT_TRUE(kvt_test::HasButton(page, "Execute")) << page;
        const std::string done = app.Execute({});
        EXPECT_EQ("ExecutedDelete", kvt_test::PageStatus(done)) << done;
        const std::map<std::uint16_t, std::uint64_t> after = Offsets();
        EXPECT_EQ(0u, after.count(1));
        EXPECT_EQ(offsets.at(0), after.at(0));
        EXPECT_EQ(offsets.at(1), after.at(2)) << "the last logical drive takes the freed place";

        clock_.Advance(std::chrono::seconds(3600));
        const std::vector<std::string> listed = app.List("TypeLogicalDrive", controllers[0]);
        EXPECT_EQ(before.size(), listed.size() + 1);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), middle), listed.end());
        EXPECT_NE(
            std::string::npos,
            app.Command("RefreshDeviceDetails", {controllers[0] + ",LD:2", "3"}).find("logs"));
    });
}

// The deletion's undo record on the application's tree: redo deletes the volume again, undo
// creates it back on its array with the recorded parameters.
TEST_F(WriteOperationsOnDefaultMachine, TheDeletionsUndoRecordDeletesAgainAndCreatesBack) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        Core::DeviceFactory factory;
        const Common::shared_ptr<Core::Device> root = factory.CreateRoot();
        Core::DeviceFinder byId(root);
        byId.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(controllers[0]));
        Core::DeviceList found;
        byId.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        ASSERT_EQ(1u, found.Size());
        // Volume 1 shares its array with volume 0 and lies above it.
        Common::shared_ptr<Core::Device> volume;
        for (const auto& d : Schema::FindLogicalDrives(*found.Begin()))
            if (d->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, "1")) volume = d;
        ASSERT_TRUE(volume);
        const auto blocksOf = [&](std::uint16_t n) {
            std::uint64_t blocks = 0;
            machine_->Inspect([&](const sim::Hardware& hw) {
                const auto& volumes = hw.controllers[0]->logicalDrives;
                if (volumes.count(n)) blocks = volumes.at(n).geometry.blocks;
            });
            return blocks;
        };
        const std::uint64_t blocks = blocksOf(1);
        ASSERT_NE(0u, blocks);

        Operations::WriteDeleteLogicalDrive record;
        auto& r = record.Record();
        r.controllerUniqueId = controllers[0];
        r.number = 1;
        r.arrayUniqueId = Schema::FindOwningArray(volume)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        r.volumeVisible = "ATTR_VALUE_VOLUME_VISIBLE_TRUE";
        r.raid = volume->GetAttributeString(ATTR_NAME_RAID);
        r.stripeSize = volume->GetAttributeString(ATTR_NAME_STRIPE_SIZE);
        r.sectors = volume->GetAttributeString(ATTR_NAME_SECTORS);
        r.useableBlocks = std::to_string(blocks);
        r.arrayAccelerator = volume->GetAttributeString(ATTR_NAME_ARRAY_ACCELERATOR);
        EXPECT_EQ("Delete: 1", record.GetDescription());
        ASSERT_TRUE(record.Redo()) << simtest::LogText(*machine_);
        EXPECT_EQ(0u, blocksOf(1));
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        ASSERT_TRUE(record.Undo()) << simtest::LogText(*machine_);
        // The size asked for, rounded down to whole cylinders of the new volume's geometry.
        EXPECT_LE(blocksOf(1), blocks);
        EXPECT_GT(blocksOf(1), blocks - blocks / 1000);
    });
}

// A controller that answers every write busy: each rename waits the retry budget at most and
// fails with the busy reason in words.
TEST_F(WriteOperationsOnDefaultMachine, AWriteOnAControllerThatStaysBusyFailsWithTheBusyReason) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        const std::vector<std::string> drives = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
                    controllers[0])
                .body);
        ASSERT_FALSE(drives.empty());
        machine_->Inject(
            sim::FaultRule(sim::Fault::IoError(Platform::kErrorBusy)).OnStateChanges().Always());
        for (const char* name : {"first", "second"}) {
            SCOPED_TRACE(name);
            app.Open("OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", drives[0]);
            clock_.ClearSleeps();
            const std::string done = app.Execute({{"ATTR_NAME_LOGICAL_DRIVE_NAME", name}});
            EXPECT_EQ("ExecutedWithError", kvt_test::PageStatus(done)) << done;
            EXPECT_NE(std::string::npos,
                      done.find("ATTR_VALUE_OPERATION_FAILURE_REASON_DEVICE_BUSY"))
                << done;
            std::uint64_t waited = 0;
            for (const std::uint32_t sleep : clock_.Sleeps()) waited += sleep;
            EXPECT_GT(waited, 0u);
            EXPECT_LE(waited, Interface::SysMod::kBusyWaitBudgetMs);
        }
    });
}

}  // namespace

// The settings forms submitted as they open hold what the controller, its port and its array have:
// each says nothing changed, in place of its fixed success words, and sends nothing that changes
// the machine.
TEST_F(WriteOperationsOnDefaultMachine, SettingsFormsAsTheyOpenSayNothingChangedAndSendNothing) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const Common::shared_ptr<Core::Device> controller =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(controllers[0]);
        ASSERT_TRUE(controller);
        app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypePort&PN1=b&PV1=" +
                controllers[0]);
        const auto ports = Schema::FindPorts(controller);
        ASSERT_FALSE(ports.Empty());
        const std::vector<std::string> caches = app.List("TypeCacheManager", controllers[0]);
        ASSERT_FALSE(caches.empty());
        const std::string port = (*ports.Begin())->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const struct {
            const char* operation;
            std::string device;
            std::vector<const char*> controls;
            const char* said;
        } forms[] = {
            {"OPERATION_WRITE_SET_POWER_MODE",
             controllers[0],
             {"ATTR_NAME_POWER_MODE"},
             "STR_NOTE_NOTHING_CHANGED_SETTINGS"},
            {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
             controllers[0],
             {"ATTR_NAME_EXPAND_PRIORITY", "ATTR_NAME_REBUILD_PRIORITY",
              "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "ATTR_NAME_DRIVE_WRITE_CACHE"},
             "STR_NOTE_NOTHING_CHANGED_SETTINGS"},
            {"OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL",
             port,
             {"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL"},
             "STR_NOTE_NOTHING_CHANGED_PORT"},
            {"OPERATION_WRITE_MANAGE_SPARE_DRIVE",
             controllers[0] + ",A:0",
             {"ATTR_NAME_SPARE_REBUILD_MODE", "ATTR_NAME_UNIQUE_ID"},
             "STR_NOTE_NOTHING_CHANGED_SPARES"},
            {"OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR",
             caches[0],
             {"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "ATTR_NAME_UNIQUE_ID"},
             "STR_NOTE_NOTHING_CHANGED_SETTINGS"},
        };
        for (const auto& form : forms) {
            SCOPED_TRACE(form.operation);
            const std::string page = app.Open(form.operation, form.device);
            kvt_test::NameValues values;
            for (const char* control : form.controls)
                values.emplace_back(control, StartValue(page, control));
            const std::uint64_t mark = machine_->Log().Mark();
            std::string said = app.Execute(values);
            if (kvt_test::PageStatus(said) == "ConfirmNeeded") {
                values.emplace_back("Confirmed", "Yes");
                said = app.Execute(values);
            }
            EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(said)) << said;
            EXPECT_NE(std::string::npos, said.find(form.said)) << said;
            EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        }
    });
}
