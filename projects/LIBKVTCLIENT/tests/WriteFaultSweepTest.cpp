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

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCLIENT/tests/support/Transcript.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"
#include "sim/tests/FaultSweepSupport.h"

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

// One write as a user makes it: `arm` is called just before the submission that sends the write
// (earlier steps, such as a new array made in the dialogue, send nothing or are not swept).
struct SweepWrite {
    const char* name;
    std::function<std::string(PageClient&, const std::function<void()>& arm)> perform;
    // The first controller can encrypt and is not set up yet.
    bool encryptionReady = false;
    // The first controller's spare is a free drive instead (its first array holds two logical
    // drives).
    bool spareFreed = false;
};

// Opens operation on device and submits values once armed.
SweepWrite SweepOnePage(const char* name, const char* operation,
                        std::function<std::string(PageClient&)> device, NameValues values) {
    return {name, [=](PageClient& page, const std::function<void()>& arm) {
                page.Open(operation, device(page));
                arm();
                return SweepSubmit(page, values);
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
    writes.push_back(
        {"create array and logical drive", [=](PageClient& page, const std::function<void()>& arm) {
             page.Open("OPERATION_WRITE_CREATE_ARRAY", ctl(1)(page));
             page.Execute({{"STR_MSG_SEL_PDRIVES_FOR_ARRAY", freeDrive(page)}});
             arm();
             return SweepSubmit(page, {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                                       {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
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
    writes.push_back({"expand", [=](PageClient& page, const std::function<void()>& arm) {
                          const std::string drive = firstFreeDrive(page);
                          page.Open("OPERATION_WRITE_MANAGE_DATA_DRIVES", array(0, 0)(page));
                          arm();
                          return SweepSubmit(page, {{"ATTR_NAME_TRANSFORMATION_TYPE",
                                                     "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY"},
                                                    {"ATTR_NAME_UNIQUE_ID", drive}});
                      }});
    writes.push_back({"add spare", [=](PageClient& page, const std::function<void()>& arm) {
                          const std::string drive = firstFreeDrive(page);
                          page.Open("OPERATION_WRITE_MANAGE_SPARE_DRIVE", array(0, 0)(page));
                          arm();
                          return SweepSubmit(page, {{"ATTR_NAME_UNIQUE_ID", drive}});
                      }});
    writes[writes.size() - 2].spareFreed = true;
    writes.back().spareFreed = true;
    writes.push_back(SweepOnePage("remove spare", "OPERATION_WRITE_MANAGE_SPARE_DRIVE", array(0, 0),
                                  {{"ATTR_NAME_UNIQUE_ID", ""}}));
    writes.push_back(SweepOnePage("migrate RAID level", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                                  volume(0, 0), {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"}}));
    writes.push_back(SweepOnePage(
        "migrate stripe size", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", volume(0, 0),
        {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_STRIPE_SIZE_KB", "128|256"}}));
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

// What a reread of the machine shows: the configuration lines of the transcripts, with each
// controller's firmware, power mode and cache split, and each drive's firmware.
std::vector<std::string> SweepMachineState(sim::Machine& machine) {
    std::vector<std::string> lines = kvt_test::MachineConfiguration(machine);
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) {
            lines.push_back(c->id + " firmware " + c->firmware + " power mode " +
                            std::to_string(c->powerMode) + "/" +
                            std::to_string(c->powerModeConfigured) + " cache read " +
                            std::to_string(c->cacheReadPercent));
            for (const std::uint16_t off : c->cacheDisabledVolumes)
                lines.push_back(c->id + " cache off ld " + std::to_string(off));
            for (const auto& drive : c->drives)
                lines.push_back(c->id + " drive " + drive->location + " firmware " +
                                drive->firmware);
            for (const auto& [number, drive] : c->logicalDrives) {
                // Block 0 carries the disk signature a creation stamps.
                std::uint8_t block[512];
                drive.data.Read(0, sizeof block, block);
                std::uint32_t hash = 2166136261u;
                for (const std::uint8_t byte : block) hash = (hash ^ byte) * 16777619u;
                lines.push_back(c->id + " ld " + std::to_string(number) + " strip " +
                                std::to_string(drive.geometry.stripBlocks) + " offset " +
                                std::to_string(drive.geometry.dataOffset) + " encryption flags " +
                                std::to_string(drive.encryptionFlags) + " block 0 " +
                                std::to_string(hash));
            }
            if (c->encryption) {
                const sim::EncryptionState& e = *c->encryption;
                lines.push_back(c->id + " encryption enabled " + std::to_string(e.enabled) +
                                " officer password " + std::to_string(e.cryptoOfficerPasswordSet) +
                                " user password " + std::to_string(e.userPasswordSet) + " local " +
                                std::to_string(e.localKeyManagement) + " key " +
                                std::to_string(e.localKey.has_value()) + " mixed " +
                                std::to_string(e.mixedVolumes) + " locked " +
                                std::to_string(e.locked) + " recovery '" + e.recoveryQuestion +
                                "'");
            }
        }
    });
    return lines;
}

// The logical drives and arrays a controller holds: logical drives that share a data drive are
// on one array.
std::pair<std::size_t, std::size_t> SweepHeldCounts(sim::Machine& machine, const std::string& id) {
    std::size_t drives = 0;
    std::vector<std::set<std::uint16_t>> arrays;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) {
            if (c->id != id) continue;
            drives = c->logicalDrives.size();
            for (const auto& [number, drive] : c->logicalDrives) {
                std::set<std::uint16_t> joined(drive.geometry.dataDrives.begin(),
                                               drive.geometry.dataDrives.end());
                for (auto it = arrays.begin(); it != arrays.end();) {
                    const bool shares = std::any_of(it->begin(), it->end(), [&](std::uint16_t d) {
                        return joined.count(d) != 0;
                    });
                    if (!shares) {
                        ++it;
                        continue;
                    }
                    joined.insert(it->begin(), it->end());
                    it = arrays.erase(it);
                }
                arrays.push_back(joined);
            }
        }
    });
    return {drives, arrays.size()};
}

std::string SweepJoined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> SweepReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void SweepWriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// The folder this test run's processes share (the children inherit the variable).
std::string SweepFolder() {
    if (const char* dir = std::getenv("KVT_SWEEP_DIR")) return dir;
    std::string pattern = ::testing::TempDir() + "kvt-sweep-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (!made) return ::testing::TempDir();
    setenv("KVT_SWEEP_DIR", made, 1);
    return made;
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
    const std::string folder = SweepFolder() + "/" + std::to_string(GetParam());
    mkdir(folder.c_str(), 0700);

    // The clean run: the controller written to, the commands sent to it up to the last
    // state-changing one, and the state it leaves.
    RunPage([&](PageClient& page) {
        page.Controllers();  // as each trial lists them first
        std::vector<std::string> before;
        std::uint64_t mark = 0;
        const std::string reply = write.perform(page, [&] {
            before = SweepMachineState(*machine_);
            mark = machine_->Log().Mark();
        });
        ASSERT_TRUE(kvt_test::PageStatus(reply).rfind("Executed", 0) == 0 &&
                    kvt_test::PageStatus(reply) != "ExecutedWithError")
            << reply;
        const std::vector<sim::CommandRecord> sent = machine_->Log().Since(mark);
        std::string adapter;
        for (const sim::CommandRecord& record : sent)
            if (record.ChangesState() && !record.adapter.empty()) {
                adapter = record.adapter;
                break;
            }
        ASSERT_FALSE(adapter.empty()) << "the write sent nothing";
        std::size_t count = 0, last = 0;
        std::string described;
        for (const sim::CommandRecord& record : sent) {
            if (record.adapter != adapter) continue;
            ++count;
            described += (record.ChangesState() ? "W " : "R ") + record.Describe() + "\n";
            if (record.ChangesState()) last = count;
        }
        const std::vector<std::string> after = SweepMachineState(*machine_);
        ASSERT_NE(before, after) << "the write changed nothing";
        SweepWriteText(folder + "/sequence", adapter + "\n" + std::to_string(last) + "\n");
        SweepWriteText(folder + "/commands", described);
        SweepWriteText(folder + "/complete", SweepJoined(after));
    });
    const std::vector<std::string> sequence = SweepReadLines(folder + "/sequence");
    ASSERT_EQ(2u, sequence.size());
    const std::string adapter = sequence[0];
    const std::size_t length = std::stoul(sequence[1]);
    const std::vector<std::string> complete = SweepReadLines(folder + "/complete");
    const std::vector<std::string> commands = SweepReadLines(folder + "/commands");

    simtest::SweepTally tally;
    const char* everyKind = std::getenv("KVT_SWEEP_EVERY_KIND");
    const bool every = everyKind && std::string(everyKind) == "1";
    for (std::size_t index = 0; index < length; ++index) {
        const bool changesState = commands.size() > index && commands[index].rfind("W ", 0) == 0;
        for (const std::size_t kind : simtest::SweepKindsFor(index, changesState, every)) {
            const std::string file =
                folder + "/trial-" + std::to_string(index) + "-" + std::to_string(kind);
            RunPage([&](PageClient& page) {
                const std::vector<std::string> controllers = page.Controllers();
                std::vector<std::string> before;
                const std::string reply = write.perform(page, [&] {
                    before = SweepMachineState(*machine_);
                    machine_->Inject(
                        simtest::kSweepFaultKinds[kind].make().OnAdapter(adapter).After(
                            static_cast<std::uint32_t>(index)));
                });
                machine_->ClearFaults();
                const std::vector<std::string> after = SweepMachineState(*machine_);
                const std::string status = kvt_test::PageStatus(reply);
                const bool failed = status == "ExecutedWithError" || status == "<no page>";
                bool names = false;
                for (const char* key : kPartlyDoneKeys)
                    names = names || reply.find(key) != std::string::npos;
                std::string verdict = simtest::SweepVerdict(before, after, complete, failed, names);
                // The page's listings after a reenumeration match the controller.
                clock_.Advance(std::chrono::seconds(60));
                std::string controllerId;
                std::size_t k = 0;
                machine_->Inspect([&](const sim::Hardware& hw) {
                    for (std::size_t c = 0; c < hw.controllers.size(); ++c)
                        if (hw.controllers[c]->id == adapter) k = c;
                });
                controllerId = SweepFirst(controllers, k);
                const auto [drives, arrays] = SweepHeldCounts(*machine_, adapter);
                const std::size_t listedDrives = page.List("TypeLogicalDrive", controllerId).size();
                const std::size_t listedArrays = page.List("TypeLogicalArray", controllerId).size();
                if (listedDrives != drives || listedArrays != arrays)
                    verdict += "; wrong: the page lists " + std::to_string(listedArrays) +
                               " arrays, " + std::to_string(listedDrives) +
                               " logical drives; the controller holds " + std::to_string(arrays) +
                               ", " + std::to_string(drives);
                SweepWriteText(file, verdict + "\n" + status + "\n");
            });
            const std::vector<std::string> outcome = SweepReadLines(file);
            tally.Count(outcome.empty() ? "wrong: no outcome" : outcome[0],
                        "command " + std::to_string(index + 1) + " (" +
                            (commands.size() > index ? commands[index] : std::string("?")) + ") " +
                            simtest::kSweepFaultKinds[kind].name);
        }
    }
    tally.Print(write.name);
    EXPECT_EQ(0u, tally.Wrong()) << write.name << ":\n" << tally.Wrongs();
    std::filesystem::remove_all(folder);
}

std::string SweepName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(SweepWrites().at(info.param).name)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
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

// A double click, or a retry after a time-out, sends the same submission again: the result page
// it answered first is current then, and it never runs the creation a second time.
TEST_F(RetriedWrites, TheSameCreationSentTwiceMakesOneLogicalDrive) {
    RunPage([&](PageClient& page) {
        const std::string array = page.List("TypeLogicalArray", page.Controllers().at(0)).at(0);
        const std::size_t before = HeldLogicalDrives();
        page.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        const NameValues values = {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                   {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}};
        const std::string first = page.Execute(values);
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(first)) << first;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string second = page.Execute(values);
        EXPECT_EQ(before + 1, HeldLogicalDrives()) << second;
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << second;
        // The answer is a fresh page of the operation (as the result's "another one" follow-up
        // gives): it runs when submitted from there, a second drive only when asked for one.
        EXPECT_TRUE(kvt_test::HasButton(second, "Execute")) << second;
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

// The controller made the logical drive, then refused its label: the failure page says the drive
// was created (a retry would make a second one), and the page's listing holds it.
TEST_F(CreatedWithErrors, ADriveWhoseLabelWasRefusedIsShownAsCreated) {
    RunPage([&](PageClient& page) {
        const std::string controller = page.Controllers().at(0);
        const std::string array = page.List("TypeLogicalArray", controller).at(0);
        const std::size_t listed = page.List("TypeLogicalDrive", controller).size();
        page.Open("OPERATION_WRITE_CREATE_LOGICAL_DRIVE", array);
        machine_->Inject(sim::Fault::Reject().OnBmic(0x57).Times(1));
        const std::string reply = page.Execute(
            {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
        EXPECT_EQ("ExecutedWithError", kvt_test::PageStatus(reply)) << reply;
        EXPECT_NE(std::string::npos, reply.find("STR_ERROR_LOGICAL_DRIVE_CREATED_WITH_ERRORS|"))
            << reply;
        std::size_t held = 0;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { held = hw.controllers[0]->logicalDrives.size(); });
        EXPECT_EQ(listed + 1, held);
        clock_.Advance(std::chrono::seconds(60));
        EXPECT_EQ(held, page.List("TypeLogicalDrive", controller).size());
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
