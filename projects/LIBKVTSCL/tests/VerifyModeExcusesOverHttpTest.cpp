// What the verify mode excuses, and only that, where the page and the console share a machine: a
// console write under way while the page's request judges its kept tree of the same controller
// (the page's tree kept within its interval shows the controller as it was before the write),
// a change made outside kvt within the page's interval (a change of the machine that no command of
// kvt's made, Machine::Modify), and neither for another controller nor past that request or
// interval, nor for a kind kept by a change counter. The roads side by side end with nothing
// counted but the stale values planted behind the page's tree, each counted unless a console
// write was under way in its request. On the default machine; slot 3's controller is ctl1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/ReuseCheck.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/tests/StaleValues.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/PageWrites.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/DeviceManager.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/tests/ForwardingDeviceIo.h"
#include "tests/support/FreshProcess.h"

namespace {

using Common::Reuse::Kind;

constexpr char kExcusesSlotThree[] = "AC:3134319683";
constexpr char kExcusesSlotFour[] = "AC:3732954344";
constexpr char kRename[] = "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME";
constexpr char kSettings[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
// The page's window that owns the session.
constexpr char kOwner[] = "5a1de0b15ede0001";

// Holds, once armed, the first command that matches on the thread that sent it, after the machine
// answered it, until released: the first command that changed state (a write under way, its reread
// and note to come), or the first one of a verify-mode fresh read (a page request between its
// start and its fresh read).
class HoldingDeviceIo final : public simtest::ForwardingDeviceIo {
public:
    enum class Hold { Write, FreshRead };
    explicit HoldingDeviceIo(Platform::DeviceIo* io) : ForwardingDeviceIo(io) {}

    void Arm(sim::Machine& machine, Hold hold) {
        const std::lock_guard<std::mutex> lock(mutex_);
        machine_ = &machine;
        mark_ = machine.Log().Mark();
        hold_ = hold;
        armed_ = true;
        held_ = released_ = false;
    }
    // True once a command is held; false when none came within a minute.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [this] { return held_; });
    }
    void Release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            armed_ = false;
            released_ = true;
        }
        changed_.notify_all();
    }
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        const bool answered =
            ForwardingDeviceIo::IoControl(handle, code, in, inLen, out, outLen, returned, error);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!armed_ || held_) return answered;
        const bool matches = hold_ == Hold::FreshRead
                                 ? Common::Reuse::InFreshRead()
                                 : !machine_->Log().StateChangesSince(mark_).empty();
        if (!matches) return answered;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return answered;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    sim::Machine* machine_ = nullptr;
    std::uint64_t mark_ = 0;
    Hold hold_ = Hold::Write;
    bool armed_ = false;
    bool held_ = false;
    bool released_ = false;
};

// The console on the default machine in the verify mode, differences counted (not fatal), its
// device I/O through a HoldingDeviceIo, and the debug log's general category kept for the excuses.
struct VerifyingConsole {
    VerifyingConsole() {
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        console = std::make_unique<kvt_test::ConsoleOverHttp>(
            kvt_test::kDefaultMachine, nullptr, false, [this](Platform::ServiceSet& services) {
                holding = std::make_unique<HoldingDeviceIo>(services.deviceIo);
                services.deviceIo = holding.get();
            });
        Common::DebugLog::AddSink(Common::DebugLog::CategoryGeneral, log);
    }
    // Past the page's intervals: its next selection reads the controller again.
    void NewInterval() { console->Clock().Advance(std::chrono::seconds(11)); }
    // The page selects slot 3's controller: the number of differences of its kept tree counted and
    // of stale values it took (when planted), each a field's (kPlantedFields of a plant).
    struct Judged {
        std::uint64_t counted = 0;
        std::uint64_t spoiled = 0;
    };
    Judged SelectSlotThree(bool planted = false) {
        const std::uint64_t counted = Common::Reuse::Differences(Kind::PageTreeInterval);
        const std::uint64_t spoiled = Common::Reuse::Spoiled(Kind::PageTreeInterval);
        const commontest::StaleValues stale;
        if (planted) Common::Reuse::PlantStale(Kind::PageTreeInterval, stale);
        EXPECT_NE(console->Request("SelectDevice", {kExcusesSlotThree}).find("\"True\""),
                  std::string::npos);
        if (planted) Common::Reuse::ClearPlants();
        return {Common::Reuse::Differences(Kind::PageTreeInterval) - counted,
                Common::Reuse::Spoiled(Kind::PageTreeInterval) - spoiled};
    }
    // The excuses logged since the last call that name what.
    std::size_t ExcusesNaming(const std::string& what) {
        const std::string text = log->GetString();
        const std::size_t found = kvt_test::Occurrences(text.substr(seen), what);
        seen = text.size();
        return found;
    }

    kvt_test::WorkingFolder working;
    std::unique_ptr<HoldingDeviceIo> holding;
    std::unique_ptr<kvt_test::ConsoleOverHttp> console;
    Common::shared_ptr<Common::OutputStreamToBuffer> log{new Common::OutputStreamToBuffer()};
    std::size_t seen = 0;
};

constexpr char kUnderWay[] = "a write of this process's own to its device was under way";
constexpr char kChangedOutside[] = "changed outside this process within its interval";
// The fields of the page's kept tree a plant takes and a fresh read then finds different: the
// devices' attributes and which devices it holds.
constexpr std::uint64_t kPlantedFields = 2;

// The console labels slot 3's (or slot 4's) first logical drive while the page's request judges its
// tree of slot 3 kept within its interval: the write under way at the page's fresh read, or noted
// after the request began (its fresh read held until the console's line answered). The kept tree
// shows the old label and the fresh read the new one, excused on slot 3 for that request alone: a
// stale value planted in a later request of the same interval is counted, and a write of slot 4
// excuses nothing on slot 3.
TEST(VerifyModeExcusesOverHttp, AConsoleWriteUnderWayExcusesItsControllerForThatRequest) {
    kvt::test::InFreshProcess([] {
        VerifyingConsole v;
        kvt_test::ConsoleOverHttp& console = *v.console;
        const struct {
            const char* what;
            int slot;
            HoldingDeviceIo::Hold hold;
            bool planted;
            std::uint64_t counted;
        } rows[] = {
            {"under way at the page's fresh read", 3, HoldingDeviceIo::Hold::Write, false, 0},
            {"noted after the page's request began", 3, HoldingDeviceIo::Hold::FreshRead, false, 0},
            {"under way on another controller", 4, HoldingDeviceIo::Hold::Write, true,
             kPlantedFields},
        };
        int labels = 0;
        std::uint64_t expected = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            v.NewInterval();
            v.SelectSlotThree();
            const std::string line = "ctrl slot=" + std::to_string(row.slot) +
                                     " ld 1 modify logicaldrivelabel=held" +
                                     std::to_string(++labels);
            v.holding->Arm(console.Machine(), row.hold);
            VerifyingConsole::Judged judged;
            if (row.hold == HoldingDeviceIo::Hold::Write) {
                std::thread writer([&] { EXPECT_EQ(0, console.Type(line)); });
                ASSERT_TRUE(v.holding->WaitHeld()) << "the write was not sent";
                judged = v.SelectSlotThree(row.planted);
                v.holding->Release();
                writer.join();
            } else {
                std::thread page([&] { judged = v.SelectSlotThree(row.planted); });
                ASSERT_TRUE(v.holding->WaitHeld()) << "the page read no copy";
                EXPECT_EQ(0, console.Type(line));
                v.holding->Release();
                page.join();
            }
            EXPECT_EQ(row.counted, judged.counted);
            EXPECT_EQ(row.planted ? kPlantedFields : 0u, judged.spoiled);
            EXPECT_EQ(row.slot == 3 ? 1u : 0u, v.ExcusesNaming(kUnderWay))
                << "the label's difference excused";
            // The next request takes the console's note and reads the controller again (slot 3),
            // the one after it judges a stale value planted on its kept tree.
            v.SelectSlotThree();
            EXPECT_EQ(kPlantedFields, v.SelectSlotThree(true).counted)
                << "a stale value planted after the write settled";
            expected += row.counted + kPlantedFields;
        }
        EXPECT_EQ(expected, Common::Reuse::Differences()) << "nothing else counted";
    });
}

// A change made outside kvt (Machine::Modify, as another tool relabels a logical drive) within the
// page's interval is excused in its tree kept for that interval, for the controller changed alone:
// the same change noted on another controller is counted, and so is one made in the interval after
// the one whose controller changed outside. A kind kept by a change counter (the controller's
// manufacturing record) counts the change outside that it missed.
TEST(VerifyModeExcusesOverHttp, AChangeOutsideKvtIsExcusedWithinTheIntervalOfItsController) {
    kvt::test::InFreshProcess([] {
        VerifyingConsole v;
        kvt_test::ConsoleOverHttp& console = *v.console;
        int labels = 0;
        // Relabels slot 3's first logical drive, noted as a change of adapter noted.
        const auto relabel = [&](const char* noted) {
            const std::string label = "outside" + std::to_string(++labels);
            console.Machine().Modify(noted, [&](sim::Hardware& hw) {
                for (const auto& controller : hw.controllers)
                    if (controller->slot == 3)
                        controller->logicalDrives.begin()->second.label = label;
            });
        };
        const struct {
            const char* what;
            const char* noted;
            // Another interval follows, in which the change is noted on slot 4's controller.
            bool nextInterval;
            std::uint64_t counted;
        } rows[] = {
            {"noted on its controller within the interval", "ctl1", false, 0},
            {"noted on another controller", "ctl2", false, 1},
            {"noted on its controller in the interval before", "ctl1", true, 1},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            v.NewInterval();
            v.SelectSlotThree();
            relabel(row.noted);
            if (row.nextInterval) {
                v.NewInterval();
                v.SelectSlotThree();
                relabel("ctl2");
            }
            EXPECT_EQ(row.counted, v.SelectSlotThree().counted);
            EXPECT_EQ(1 - row.counted, v.ExcusesNaming(kChangedOutside));
        }
        // The manufacturing record is kept by the controller's counter and the trees' generation,
        // which no change outside kvt moves: read again in the mode, the new model is counted.
        v.NewInterval();
        v.SelectSlotThree();
        console.Request("GetDeviceDetails", {kExcusesSlotThree, "3"});
        console.Machine().Modify("ctl1", [](sim::Hardware& hw) {
            for (const auto& controller : hw.controllers)
                if (controller->slot == 3) controller->model = "ZK RA-841";
        });
        const std::uint64_t counted = Common::Reuse::Differences(Kind::ManufacturingRecord);
        console.Request("GetDeviceDetails", {kExcusesSlotThree, "3"});
        EXPECT_EQ(counted + 1, Common::Reuse::Differences(Kind::ManufacturingRecord));
    });
}

// The first logical drive the page lists below controller.
std::string FirstLogicalDriveOf(kvt_test::ConsoleOverHttp& console, const char* controller) {
    const nlohmann::json listed = nlohmann::json::parse(
        console.Request("EnumerateDevices", {"TypeLogicalDrive", controller}));
    return listed["RequestResult"].empty() ? std::string()
                                           : listed["RequestResult"][0].get<std::string>();
}

// Each selection within the page's interval judges the kept tree as it is then, whatever the
// selections before it found: a stale value planted between two selections that found the tree as
// read is counted, and so is a change of the page's tree that no read made (as a missed reread
// would leave it), at every selection while it stands; once it is put back, nothing is.
TEST(VerifyModeExcusesOverHttp, EachSelectionWithinTheIntervalJudgesThePageTreeAsItIsThen) {
    kvt::test::InFreshProcess([] {
        VerifyingConsole v;
        v.NewInterval();
        v.SelectSlotThree();
        EXPECT_EQ(0u, v.SelectSlotThree().counted) << "the tree as read";
        EXPECT_EQ(0u, v.SelectSlotThree().counted) << "the tree as read, again";
        EXPECT_EQ(kPlantedFields, v.SelectSlotThree(true).counted) << "planted";
        EXPECT_EQ(0u, v.SelectSlotThree().counted) << "the planted value put back";
        const Core::DevicePtr drive = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(
            FirstLogicalDriveOf(*v.console, kExcusesSlotThree));
        ASSERT_TRUE(drive);
        const auto relabel = [&](const std::string& label) {
            const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
                *drive->GetTreeMutex());
            drive->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_NAME, label);
        };
        const std::string label = drive->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME);
        ASSERT_FALSE(label.empty());
        relabel("stale");
        EXPECT_EQ(1u, v.SelectSlotThree().counted) << "changed in the page's tree";
        EXPECT_EQ(1u, v.SelectSlotThree().counted) << "still changed";
        relabel(label);
        EXPECT_EQ(0u, v.SelectSlotThree().counted) << "as read again";
        EXPECT_EQ(kPlantedFields + 2, Common::Reuse::Differences()) << "nothing else counted";
    });
}

// The console writes slot 3 (a label, read in full after it; the rebuild priority, read alone; the
// priority as the controller holds it, nothing sent nor read) and reads it, while the page reads
// slot 3 (selections within and past its interval, listings, details, its rename and settings pages
// opened) and writes slot 4 (a rename, the settings), the owner's keep-alive going, for
// KVT_SIDE_BY_SIDE_SECONDS (default 4). Nothing is counted but the stale values planted behind the
// page's tree of slot 3 in every other selection: each counted when no console write ran during
// its request (a write under way excuses that request), none counted twice, and one planted after
// the roads stopped counted.
TEST(VerifyModeExcusesOverHttp, ThePageAndTheConsoleSideBySideCountOnlyWhatWasPlanted) {
    kvt::test::InFreshProcess([] {
        VerifyingConsole v;
        kvt_test::ConsoleOverHttp& console = *v.console;
        const char* seconds = std::getenv("KVT_SIDE_BY_SIDE_SECONDS");
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 4);
        const auto going = [&] { return std::chrono::steady_clock::now() < until; };
        ASSERT_TRUE(console.ClaimSession(kOwner));
        console.UseWindow(kOwner);
        v.SelectSlotThree();
        const std::string pageDrive = FirstLogicalDriveOf(console, kExcusesSlotFour);
        const std::string readDrive = FirstLogicalDriveOf(console, kExcusesSlotThree);
        ASSERT_FALSE(pageDrive.empty());
        ASSERT_FALSE(readDrive.empty());
        // The console's writes begun and ended (each a line), its lines, and those that wrote.
        std::atomic<std::uint64_t> writesStarted{0}, writesFinished{0}, lines{0}, written{0};
        std::thread consoleRoad([&] {
            const struct {
                const char* line;
                bool writes;
            } typed[] = {{"ctrl slot=3 ld 1 modify logicaldrivelabel=side", true},
                         {"ctrl slot=3 modify rebuildpriority=high", true},
                         {"ctrl slot=3 ld all show", false},
                         {"ctrl slot=3 modify rebuildpriority=low", true},
                         {"ctrl slot=3 modify rebuildpriority=low", true},
                         {"ctrl slot=3 show", false}};
            for (std::uint64_t round = 0; going(); ++round) {
                const auto& one = typed[round % 6];
                std::string line = one.line;
                if (round % 6 == 0) line += std::to_string(round);
                if (one.writes) ++writesStarted;
                if (console.Type(line) == 0 && one.writes) ++written;
                if (one.writes) ++writesFinished;
                ++lines;
                // A pause once a round of the lines: some of the page's requests meet no write.
                if (round % 6 == 5) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        std::thread keepAlive([&] {
            while (going()) {
                console.RequestNamed("KeepSession", {{"WN", kOwner}});
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        struct Planted {
            VerifyingConsole::Judged judged;
            bool besideAWrite = false;
        };
        std::vector<Planted> planted;
        std::uint64_t pageRounds = 0;
        for (std::uint64_t round = 0; going(); pageRounds = ++round) {
            switch (round % 8) {
                case 0: {
                    const std::uint64_t finished = writesFinished;
                    const std::uint64_t started = writesStarted;
                    const VerifyingConsole::Judged judged = v.SelectSlotThree(round % 16 == 0);
                    if (round % 16 == 0)
                        planted.push_back(
                            {judged, started != finished || writesStarted != started});
                    else
                        EXPECT_EQ(0u, judged.counted) << "round " << round;
                    break;
                }
                case 1:
                    console.Request("EnumerateDevices", {"TypeAssignedDrive", kExcusesSlotThree});
                    break;
                case 2:
                    console.Request(round % 3 ? "GetDeviceDetails" : "RefreshDeviceDetails",
                                    {readDrive, "3"});
                    break;
                case 3:
                    console.Request("GetOperationDetails", {kRename, readDrive});
                    break;
                case 4:
                    console.Request("GetOperationDetails", {kSettings, kExcusesSlotThree});
                    break;
                case 5:
                    kvt_test::SubmitPage(
                        console, kRename, pageDrive,
                        {{"ATTR_NAME_LOGICAL_DRIVE_NAME", "page" + std::to_string(round)}});
                    break;
                case 6:
                    kvt_test::SubmitPage(console, kSettings, kExcusesSlotFour,
                                         {{"ATTR_NAME_REBUILD_PRIORITY",
                                           round % 16 == 6 ? "ATTR_VALUE_REBUILD_PRIORITY_HIGH"
                                                           : "ATTR_VALUE_REBUILD_PRIORITY_LOW"}});
                    break;
                default:
                    // Past the selection's interval now and then: the next selection reads slot 3.
                    if (round % 16 == 7) v.NewInterval();
                    console.Request("EnumerateDevices", {"TypeLogicalDrive", kExcusesSlotThree});
            }
        }
        consoleRoad.join();
        keepAlive.join();
        EXPECT_GT(written, 0u) << "the console wrote nothing";
        std::uint64_t counted = 0, spoiled = 0, beside = 0;
        for (const Planted& p : planted) {
            counted += p.judged.counted;
            spoiled += p.judged.spoiled;
            beside += p.besideAWrite ? 1 : 0;
            EXPECT_LE(p.judged.counted, p.judged.spoiled);
            if (!p.besideAWrite) {
                EXPECT_EQ(p.judged.spoiled, p.judged.counted);
            }
        }
        std::printf(
            "side by side: %llu page rounds, %llu console lines (%llu writes), %zu selections "
            "planted (%llu beside a console write), %llu stale values taken, %llu counted\n",
            static_cast<unsigned long long>(pageRounds),
            static_cast<unsigned long long>(lines.load()),
            static_cast<unsigned long long>(written.load()), planted.size(),
            static_cast<unsigned long long>(beside), static_cast<unsigned long long>(spoiled),
            static_cast<unsigned long long>(counted));
        v.SelectSlotThree();
        const VerifyingConsole::Judged last = v.SelectSlotThree(true);
        EXPECT_EQ(kPlantedFields, last.spoiled);
        EXPECT_EQ(kPlantedFields, last.counted) << "a stale value planted once the roads stopped";
        EXPECT_EQ(counted + last.counted, Common::Reuse::Differences()) << "nothing else counted";
    });
}

}  // namespace
