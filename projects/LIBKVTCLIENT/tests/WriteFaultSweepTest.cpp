// Writes that fail halfway, swept through the page's own requests on the default machine: a clean
// run of each write records the commands it sends to its controller (up to its last
// state-changing one); then each of those commands in turn fails once on a fresh machine: a
// state-changing one refused (the refusal kind rotating along the sequence), busy and cut short
// (every fault kind with KVT_SWEEP_EVERY_KIND=1), a read with one kind, rotating. Each trial must
// end with the configuration as it was (unchanged) or as the clean run left it (complete); where
// a command the controller already ran cannot be taken back, the failure page must name what
// was done. Never success over a state that is not the write's, never a failure over a finished
// write, and the page's listings after a reenumeration match the controller. The sweep prints
// trials / unchanged / complete / named-partial / wrong.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"
#include "sim/tests/FaultSweepSupport.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::NameValues;
using kvt_test::PageClient;

// The message keys a failure page names a partly done write with.
const char* const kPartlyDoneKeys[] = {"STR_ERROR_WRITE_PARTLY_DONE",
                                       "STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS"};

// Submits the current page with values, confirming when the page asks.
std::string SweepSubmit(PageClient& page, const NameValues& values) {
    std::string reply = page.Execute(values);
    if (kvt_test::PageStatus(reply) == "ConfirmNeeded") {
        NameValues confirmed = values;
        confirmed.emplace_back("Confirmed", "Yes");
        reply = page.Execute(confirmed);
    }
    return reply;
}

std::string SweepFirst(const std::vector<std::string>& ids, std::size_t at = 0) {
    return ids.size() > at ? ids[at] : std::string("<none>");
}

// One write as a user makes it: `open` finds the device and takes the dialogue up to the
// submission that sends the write (earlier steps, such as a new array made in the dialogue, send
// nothing or are not swept) and answers the values that submission carries.
struct SweepWrite {
    const char* name;
    std::function<NameValues(PageClient&)> open;
    // The first controller can encrypt and is not set up yet.
    bool encryptionReady = false;
    // The first controller's spare is a free drive instead (its first array holds two logical
    // drives).
    bool spareFreed = false;
};

// Opens operation on device; the write submits values.
SweepWrite SweepOnePage(const char* name, const char* operation,
                        std::function<std::string(PageClient&)> device, NameValues values) {
    return {name, [=](PageClient& page) {
                page.Open(operation, device(page));
                return values;
            }};
}

std::vector<SweepWrite> SweepWrites() {
    const auto ctl = [](std::size_t k) {
        return [k](PageClient& page) { return SweepFirst(page.Controllers(), k); };
    };
    const auto array = [](std::size_t c, std::size_t a) {
        return [c, a](PageClient& page) {
            return SweepFirst(page.List("TypeLogicalArray", SweepFirst(page.Controllers(), c)), a);
        };
    };
    const auto volume = [](std::size_t c, std::size_t v) {
        return [c, v](PageClient& page) {
            return SweepFirst(page.List("TypeLogicalDrive", SweepFirst(page.Controllers(), c)), v);
        };
    };
    const auto freeDrive = [](PageClient& page) {
        return SweepFirst(page.List("TypeUnassignedDrive", SweepFirst(page.Controllers(), 1)));
    };
    std::vector<SweepWrite> writes;
    writes.push_back({"create array and logical drive", [=](PageClient& page) {
                          page.Open("OPERATION_WRITE_CREATE_ARRAY", ctl(1)(page));
                          page.Execute({{"STR_MSG_SEL_PDRIVES_FOR_ARRAY", freeDrive(page)}});
                          return NameValues{{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                                            {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}};
                      }});
    writes.push_back(SweepOnePage(
        "create logical drive", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array(0, 0),
        {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}}));
    writes.push_back(SweepOnePage("delete logical drive", "OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
                                  volume(0, 1), {}));
    writes.push_back(SweepOnePage("delete array", "OPERATION_WRITE_DELETE_ARRAY", array(0, 0), {}));
    writes.push_back(
        SweepOnePage("clear configuration", "OPERATION_WRITE_CLEAR_CONFIGURATION", ctl(1), {}));
    writes.push_back(SweepOnePage("extend", "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE", volume(0, 1),
                                  {{"ATTR_NAME_VOLUME_SIZE_KB", "204472320"}}));
    const auto firstFreeDrive = [](PageClient& page) {
        return SweepFirst(page.List("TypeUnassignedDrive", SweepFirst(page.Controllers(), 0)));
    };
    // The array's menus offer expansion on the data-drives page.
    writes.push_back({"expand", [=](PageClient& page) {
                          const std::string drive = firstFreeDrive(page);
                          page.Open("OPERATION_WRITE_MANAGE_DATA_DRIVES", array(0, 0)(page));
                          return NameValues{{"ATTR_NAME_TRANSFORMATION_TYPE",
                                             "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY"},
                                            {"ATTR_NAME_UNIQUE_ID", drive}};
                      }});
    writes.push_back({"add spare", [=](PageClient& page) {
                          const std::string drive = firstFreeDrive(page);
                          page.Open("OPERATION_WRITE_MANAGE_SPARE_DRIVE", array(0, 0)(page));
                          return NameValues{{"ATTR_NAME_UNIQUE_ID", drive}};
                      }});
    writes[writes.size() - 2].spareFreed = true;
    writes.back().spareFreed = true;
    writes.push_back(SweepOnePage("remove spare", "OPERATION_WRITE_MANAGE_SPARE_DRIVE", array(0, 0),
                                  {{"ATTR_NAME_UNIQUE_ID", ""}}));
    writes.push_back(SweepOnePage("migrate RAID level", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                                  volume(0, 0), {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}}));
    writes.push_back(SweepOnePage(
        "migrate stripe size", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", volume(0, 0),
        {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_STRIPE_SIZE_KB", "128"}}));
    writes.push_back(SweepOnePage(
        "controller parameters", "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", ctl(0),
        {{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"},
         {"ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_HIGH"}}));
    writes.push_back(SweepOnePage("power mode", "OPERATION_WRITE_SET_POWER_MODE", ctl(0),
                                  {{"ATTR_NAME_POWER_MODE", "ATTR_VALUE_POWER_MODE_LOW"}}));
    writes.push_back(SweepOnePage("rename", "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", volume(0, 0),
                                  {{"ATTR_NAME_LOGICAL_DRIVE_NAME", "renamed"}}));
    // The encryption manager below the controller offers the set-up once it is picked.
    const auto manager = [](PageClient& page) {
        const std::string id =
            SweepFirst(page.List("TypeEncryptionManager", SweepFirst(page.Controllers())));
        page.Get("/SelectDevice.json?PN0=a&PV0=" + id);
        return id;
    };
    SweepWrite oneButton = SweepOnePage(
        "encryption one-button set-up", "OPERATION_WRITE_SET_ENCRYPTION_MODE", manager,
        {{"ATTR_NAME_ENCRYPTION_SETUP_TYPE", "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO"},
         {"ATTR_NAME_ENCRYPTION_ENCODE_DATA", "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE"}});
    oneButton.encryptionReady = true;
    writes.push_back(oneButton);
    SweepWrite manual = SweepOnePage(
        "encryption manual set-up", "OPERATION_WRITE_SET_ENCRYPTION_MODE", manager,
        {{"ATTR_NAME_ENCRYPTION_SETUP_TYPE", "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_MANUAL"},
         {"ATTR_NAME_NEW_PASSWORD", "Aa1%21Bb2%40Cc3%23"},
         {"ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
          "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE"}});
    manual.encryptionReady = true;
    writes.push_back(manual);
    return writes;
}

class WriteFaultSweep : public kvt_test::PageOverHttp,
                        public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        const SweepWrite write = SweepWrites().at(GetParam());
        if (!write.encryptionReady && !write.spareFreed) {
            LoadDefault();
            return;
        }
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        nlohmann::json config = nlohmann::json::parse(file);
        if (write.spareFreed) config["controllers"][0].erase("spares");
        if (write.encryptionReady) config["controllers"][0]["encryption"] = {{"enabled", false}};
        LoadText(config.dump());
    }
};

TEST_P(WriteFaultSweep, EveryFailedCommandLeavesTheConfigurationWholeOrNamed) {
    const SweepWrite write = SweepWrites().at(GetParam());
    const std::string folder = simtest::SweepFolder(GetParam());
    // The library starts once, in a fresh process, where the page lists the controllers and
    // takes the write's dialogue up to its submission; the clean run and each trial submit it in
    // a child forked from there, so that each meets the library, the page and the machine as they
    // were then, without starting or reading them again.
    kvt::test::InFreshProcess([&] {
        kvt_test::RegisterWriteModules();
        PageClient page;
        const std::vector<std::string> controllers = page.Controllers();
        const NameValues values = write.open(page);

        // The clean run: the controller written to, the commands sent to it up to the last
        // state-changing one, and the state it leaves.
        kvt::test::InForkedProcess([&] {
            const std::vector<std::string> before = simtest::SweepMachineState(*machine_);
            const std::uint64_t mark = machine_->Log().Mark();
            const std::string reply = SweepSubmit(page, values);
            ASSERT_TRUE(kvt_test::PageStatus(reply).rfind("Executed", 0) == 0 &&
                        kvt_test::PageStatus(reply) != "ExecutedWithError")
                << reply;
            const simtest::SweepCleanRun run = simtest::SweepRecordCleanRun(*machine_, mark);
            ASSERT_FALSE(run.adapter.empty()) << "the write sent nothing";
            ASSERT_NE(before, run.complete) << "the write changed nothing";
            simtest::SweepSaveCleanRun(folder, run);
        });
        const simtest::SweepCleanRun run = simtest::SweepLoadCleanRun(folder);
        ASSERT_FALSE(run.adapter.empty());

        simtest::SweepTally tally;
        for (const simtest::SweepTrial& trial : simtest::SweepTrials(run)) {
            const sim::FaultRule fault = simtest::SweepFault(run, trial);
            const std::string file =
                folder + "/trial-" + std::to_string(trial.index) + "-" + std::to_string(trial.kind);
            kvt::test::InForkedProcess([&] {
                const std::vector<std::string> before = simtest::SweepMachineState(*machine_);
                machine_->Inject(fault);
                const std::string reply = SweepSubmit(page, values);
                machine_->ClearFaults();
                const std::vector<std::string> after = simtest::SweepMachineState(*machine_);
                const std::string status = kvt_test::PageStatus(reply);
                const bool failed = status == "ExecutedWithError" || status == "<no page>";
                bool names = false;
                for (const char* key : kPartlyDoneKeys)
                    names = names || reply.find(key) != std::string::npos;
                std::string verdict =
                    simtest::SweepVerdict(before, after, run.complete, failed, names);
                // The page's listings after a reenumeration match the controller.
                clock_.Advance(std::chrono::seconds(60));
                std::size_t k = 0;
                machine_->Inspect([&](const sim::Hardware& hw) {
                    for (std::size_t c = 0; c < hw.controllers.size(); ++c)
                        if (hw.controllers[c]->id == run.adapter) k = c;
                });
                const std::string controllerId = SweepFirst(controllers, k);
                const auto [drives, arrays] = simtest::SweepHeldCounts(*machine_, run.adapter);
                const std::size_t listedDrives = page.List("TypeLogicalDrive", controllerId).size();
                const std::size_t listedArrays = page.List("TypeLogicalArray", controllerId).size();
                if (listedDrives != drives || listedArrays != arrays)
                    verdict += "; wrong: the page lists " + std::to_string(listedArrays) +
                               " arrays, " + std::to_string(listedDrives) +
                               " logical drives; the controller holds " + std::to_string(arrays) +
                               ", " + std::to_string(drives);
                simtest::SweepWriteLines(file, {verdict, status});
            });
            simtest::SweepCount(run, trial, simtest::SweepReadLines(file), tally);
        }
        tally.Print(write.name);
        EXPECT_EQ(0u, tally.Wrong()) << write.name << ":\n" << tally.Wrongs();
    });
    std::filesystem::remove_all(folder);
}

std::string SweepName(const ::testing::TestParamInfo<std::size_t>& info) {
    return simtest::SweepTestName(SweepWrites().at(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(DefaultMachine, WriteFaultSweep,
                         ::testing::Range<std::size_t>(0, SweepWrites().size()), SweepName);

}  // namespace

namespace {

class RetriedWrites : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
    std::size_t HeldLogicalDrives() {
        std::size_t count = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) count += c->logicalDrives.size();
        });
        return count;
    }
};

// A double click, or a retry after a time-out, sends the same submission again, under the same
// page: it never runs the creation a second time, however often it comes. The answer is a fresh
// page of the operation (as the result's "another one" follow-up gives), a page of its own: a
// second drive only when submitted from there.
TEST_F(RetriedWrites, TheSameCreationSentThriceMakesOneLogicalDrive) {
    RunPage([&](PageClient& page) {
        const std::string array = page.List("TypeLogicalArray", page.Controllers().at(0)).at(0);
        const std::size_t before = HeldLogicalDrives();
        page.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        const std::string opened = page.LastPageId();
        const NameValues values = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                   {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}};
        const auto submit = [&] {
            return page
                .Get("/ExecuteOperation.json?PN0=PageId&PV0=" + opened + "&PN1=Button&PV1=Execute" +
                     kvt_test::QueryPairs(values, 2))
                .body;
        };
        const std::string first = submit();
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(first)) << first;
        const std::uint64_t mark = machine_->Log().Mark();
        std::string again;
        for (int repeat = 0; repeat < 2; ++repeat) {
            again = submit();
            EXPECT_TRUE(kvt_test::HasButton(again, "Execute")) << again;
        }
        EXPECT_EQ(before + 1, HeldLogicalDrives()) << again;
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << again;
        EXPECT_NE(opened, page.LastPageId());
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(page.Execute(values)));
        EXPECT_EQ(before + 2, HeldLogicalDrives());
    });
}

}  // namespace

namespace {

class CreatedWithErrors : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
};

// The controller made the logical drive, then refused its label: the drive is deleted again and
// the failure page says so; when the deletion is refused too, the page says the drive was
// created (a retry would make a second one), numbered as the page shows it and with its array,
// and the page's listing holds it.
TEST_F(CreatedWithErrors, ADriveWhoseLabelWasRefusedIsTakenBackOrShownAsCreated) {
    RunPage([&](PageClient& page) {
        const std::string controller = page.Controllers().at(0);
        const std::string array = page.List("TypeLogicalArray", controller).at(0);
        const std::size_t listed = page.List("TypeLogicalDrive", controller).size();
        const auto held = [&] {
            std::size_t count = 0;
            machine_->Inspect(
                [&](const sim::Hardware& hw) { count = hw.controllers[0]->logicalDrives.size(); });
            return count;
        };
        const NameValues values = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                   {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}};
        page.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        machine_->Inject(sim::Fault::Reject().OnBmic(0x57).Times(1));
        std::string reply = page.Execute(values);
        machine_->ClearFaults();
        EXPECT_EQ("ExecutedWithError", kvt_test::PageStatus(reply)) << reply;
        EXPECT_NE(std::string::npos, reply.find("STR_NOTE_LOGICAL_DRIVES_TAKEN_BACK|6")) << reply;
        EXPECT_EQ(listed, held());

        page.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        machine_->Inject(sim::Fault::Reject().OnBmic(0x57).Times(1));
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1));
        reply = page.Execute(values);
        machine_->ClearFaults();
        EXPECT_EQ("ExecutedWithError", kvt_test::PageStatus(reply)) << reply;
        EXPECT_NE(std::string::npos, reply.find("STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|6|A"))
            << reply;
        EXPECT_EQ(listed + 1, held());
        clock_.Advance(std::chrono::seconds(60));
        EXPECT_EQ(held(), page.List("TypeLogicalDrive", controller).size());
    });
}

// A reread whose feature-page read failed says nothing of the controller's cache: the next
// creation still sets its new drive's cache as on a clean read.
TEST_F(CreatedWithErrors, AFailedFeaturePageReadKeepsTheNextCreationsCacheSetting) {
    RunPage([&](PageClient& page) {
        const std::string controller = page.Controllers().at(0);
        const std::string array = page.List("TypeLogicalArray", controller).at(0);
        machine_->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x61).Times(1));
        const std::uint64_t reread = machine_->Log().Mark();
        clock_.Advance(std::chrono::seconds(60));
        page.List("TypeLogicalDrive", controller);
        ASSERT_FALSE(machine_->Log().BmicSince(0x61, reread).empty());
        page.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string reply = page.Execute(
            {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(reply)) << reply;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0xC0, mark).size());
    });
}

}  // namespace
