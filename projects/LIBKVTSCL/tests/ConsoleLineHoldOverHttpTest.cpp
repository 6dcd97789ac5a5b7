// A console line holds its controller from its first write to its last step, on the default
// simulated machine with two free SAS drives added on slot 3 (1I:1:7, 1I:1:8), over HTTP: the
// page's write that comes between the steps of a console create is refused at once and sends
// nothing, so the create's later steps and its take-back are never refused for it, and the
// console never lists an array the controller does not hold. The page's write meets a label
// command that answers busy, and its busy wait is held open (BusyWaitHold): a write the frame let
// through would hold the controller while the console went on.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/BusyWaitHold.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/PageWrites.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/tests/ForwardingDeviceIo.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::BusyWaitHold;
using kvt_test::ConsoleOverHttp;

constexpr char kSlotThree[] = "AC:3134319683";
constexpr char kSlotFour[] = "AC:3732954344";
constexpr char kCreate[] = "ctrl slot=3 create type=ld drives=1I:1:7,1I:1:8 raid=1 size=1024";
constexpr char kPageLabel[] = "from-page";
constexpr std::uint8_t kCreateLogicalDrive = 0x51;
constexpr std::uint8_t kLabelLogicalDrive = 0x57;
// The page's busy refusals: another request runs on the controller, or a question of the console
// line holding it waits for its answer.
constexpr char kBusy[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_BUSY";
constexpr char kHeldByQuestion[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_CONTROLLER_HELD_BY_QUESTION";

// The default machine with two free SAS drives like 1I:1:4 in bays 7 and 8 of slot 3's first box
// (self-encrypting ones when sed), written to a file of its own: its path.
std::string MachineWithFreeDrives(bool sed) {
    std::ifstream in(std::string(KVT_ROOT_DIR) + "/" + kvt_test::kDefaultMachine);
    nlohmann::json config = nlohmann::json::parse(in);
    for (nlohmann::json& controller : config["controllers"]) {
        if (controller["slot"] != 3) continue;
        for (const int bay : {7, 8}) {
            nlohmann::json drive = {{"at", "1I:1:" + std::to_string(bay)},
                                    {"kind", "sas-hdd"},
                                    {"gb", 600},
                                    {"rpm", 10000},
                                    {"model", "ZK SAS10K 600"},
                                    {"serial", "ZKH0A100010" + std::to_string(bay)}};
            if (sed) drive["sed"] = "opal";
            controller["drives"].push_back(drive);
        }
        // The controller reports its drives' self-encryption (drive feature page, bFlags2 bit 4).
        if (sed)
            controller["overrides"]["featurePages"] = {
                {{"page", 6},
                 {"subPage", 1},
                 {"structure", "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1"},
                 {"fields", {{{"field", "bFlags2"}, {"value", 16}}}}}};
    }
    char path[] = "/tmp/kvt-hold-XXXXXX.json";
    const int file = ::mkstemps(path, 5);
    if (file < 0) return std::string();
    ::close(file);
    std::ofstream(path) << config.dump();
    return path;
}

// Runs a step after every eighth command of the thread that sent the first BMIC command of an
// opcode, from that command on, before the thread sees the answer, until the step answers true.
class AfterCommand final : public simtest::ForwardingDeviceIo {
public:
    explicit AfterCommand(Platform::DeviceIo* io) : ForwardingDeviceIo(io) {}

    void Arm(sim::Machine& machine, std::uint8_t opcode, std::function<bool()> step) {
        std::lock_guard<std::mutex> lock(mutex_);
        machine_ = &machine;
        opcode_ = opcode;
        mark_ = machine.Log().Mark();
        trigger_ = std::thread::id();
        count_ = 0;
        step_ = std::move(step);
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = nullptr;
    }

    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        const bool answered =
            ForwardingDeviceIo::IoControl(handle, code, in, inLen, out, outLen, returned, error);
        std::function<bool()> step;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!step_) return answered;
            if (trigger_ == std::thread::id()) {
                if (machine_->Log().BmicSince(opcode_, mark_).empty()) return answered;
                trigger_ = std::this_thread::get_id();
            }
            if (std::this_thread::get_id() != trigger_ || count_++ % 8 != 0) return answered;
            step = step_;
        }
        if (step()) {
            std::lock_guard<std::mutex> lock(mutex_);
            step_ = nullptr;
        }
        return answered;
    }

private:
    std::mutex mutex_;
    sim::Machine* machine_ = nullptr;
    std::uint8_t opcode_ = 0;
    std::uint64_t mark_ = 0;
    std::function<bool()> step_;
    // The thread that sent the command: only its commands run the step.
    std::thread::id trigger_;
    std::uint64_t count_ = 0;
};

// The console and the page on the machine, the page's busy wait held, a step run after a command.
struct Race {
    explicit Race(bool sed)
        : machine(MachineWithFreeDrives(sed)),
          console(machine, nullptr, false, [this](Platform::ServiceSet& set) {
              hold = std::make_unique<BusyWaitHold>(set.deviceIo);
              after = std::make_unique<AfterCommand>(hold.get());
              set.deviceIo = after.get();
              set.clock = hold.get();
          }) {
        // The page has listed the controller's logical drives, as its tree does.
        console.Request("EnumerateDevices", {"TypeLogicalDrive", kSlotThree});
    }
    ~Race() {
        if (hold) hold->Release();
        std::remove(machine.c_str());
    }

    // The page renames slot 3's logical drive 2 beside the console, its label command answering
    // busy. True once the page's write got in (it waits on the busy controller) or ended
    // otherwise; false when it was refused busy (counted), so it can try again.
    bool PageRenameBeside() {
        const std::lock_guard<std::mutex> lock(pageMutex_);
        console.Machine().Inject(sim::Fault::Busy(3).OnBmic(kLabelLogicalDrive));
        page_ = std::async(std::launch::async, [this] {
            return kvt_test::SubmitPage(console, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
                                        std::string(kSlotThree) + ",LD:1",
                                        {{"ATTR_NAME_LOGICAL_DRIVE_NAME", kPageLabel}});
        });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool waiting = false;
        while (page_.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
               !(waiting = hold->WaitUntilHolding(std::chrono::seconds(0))))
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the page's write neither ended nor waited";
                waiting = true;
                break;
            }
        console.Machine().ClearFaults();
        if (waiting) return true;
        const std::string reply = page_.get();
        bool refused = false;
        for (const char* reason : {kBusy, kHeldByQuestion})
            if (reply.find(reason) != std::string::npos) {
                refused = true;
                reasons_.insert(reason);
            }
        refusals_ += refused;
        if (!refused) pageReply_ = reply;
        return !refused;
    }
    // The page's answer that was no busy refusal, its wait let go.
    std::string PageReply() {
        hold->Release();
        const std::lock_guard<std::mutex> lock(pageMutex_);
        if (page_.valid()) pageReply_ = page_.get();
        return pageReply_;
    }
    int Refusals() {
        const std::lock_guard<std::mutex> lock(pageMutex_);
        return refusals_;
    }
    // The reasons the page's refusals gave.
    std::set<std::string> RefusalReasons() {
        const std::lock_guard<std::mutex> lock(pageMutex_);
        return reasons_;
    }

    // Slot 3's logical drives: number and label.
    std::map<std::uint16_t, std::string> SlotThreeVolumes() {
        std::map<std::uint16_t, std::string> volumes;
        console.Machine().Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->slot == 3)
                    for (const auto& [number, ld] : c->logicalDrives) volumes[number] = ld.label;
        });
        return volumes;
    }

    std::string machine;
    std::unique_ptr<BusyWaitHold> hold;
    std::unique_ptr<AfterCommand> after;
    ConsoleOverHttp console;

private:
    // The page's tries, made on the console's thread and read on the test's.
    std::mutex pageMutex_;
    std::future<std::string> page_;
    std::string pageReply_;
    int refusals_ = 0;
    std::set<std::string> reasons_;
};

}  // namespace

// From the console's create of the logical drive (its 51h) on, the page submits a rename of
// another drive of the controller beside every eighth command the console sends, so one lands
// between the create's steps: every one is refused busy at once and sends nothing, and the create
// makes its drive whole, its later steps unrefused; "nothing sent" is nowhere.
TEST(ConsoleLineHold, APageWriteBetweenACreatesStepsIsRefused) {
    kvt::test::InFreshProcess([] {
        Race race(false);
        const auto before = race.SlotThreeVolumes();
        race.after->Arm(race.console.Machine(), kCreateLogicalDrive,
                        [&race] { return race.PageRenameBeside(); });
        const std::uint64_t mark = race.console.Machine().Log().Mark();
        EXPECT_EQ(race.console.Type(kCreate), 0);
        race.after->Disarm();
        // Every try of the page was refused busy, at once: none got in; no question was open.
        EXPECT_EQ(race.PageReply(), "");
        EXPECT_GT(race.Refusals(), 0);
        EXPECT_EQ(race.RefusalReasons(), std::set<std::string>{kBusy});
        // The create labels its own drive; nothing reached logical drive 2 (unit 1).
        for (const auto& record : race.console.Machine().Log().BmicSince(kLabelLogicalDrive, mark))
            EXPECT_NE(record.bmicUnit, 1u) << record.Describe();

        const auto after = race.SlotThreeVolumes();
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.at(1), before.at(1)) << "the page's rename did nothing";
        EXPECT_EQ(kvt_test::Occurrences(race.console.Transcript(), "nothing sent"), 0u);
        race.console.Type("ctrl slot=3 ld all show status");
        race.console.ExpectTranscript("hold-create-raced");
    });
}

// The create asks its question about self-encrypting drives after it has made the new array in
// its tree alone, before the controller holds anything of it: a page write meanwhile is refused
// busy, naming the question as what holds the controller, and the yes makes the drive. The console
// lists the new array exactly when the controller holds a logical drive on its drives.
TEST(ConsoleLineHold, AnArrayMadeInTheTreeAloneIsNeverListedWithoutItsDrive) {
    kvt::test::InFreshProcess([] {
        Race race(true);
        const auto before = race.SlotThreeVolumes();
        const ConsoleOverHttp::Reply asked = race.console.Send("BeginCLICommand", kCreate, kCreate);
        ASSERT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo) << asked.output;
        EXPECT_FALSE(race.PageRenameBeside());
        const ConsoleOverHttp::Reply done = race.console.Send("ContinueCLICommand", "y", "y");
        EXPECT_EQ(race.PageReply(), "");
        EXPECT_EQ(race.Refusals(), 1);
        // The refusal names the console's open question as the holder.
        EXPECT_EQ(race.RefusalReasons(), std::set<std::string>{kHeldByQuestion});
        EXPECT_EQ(done.returnCode, 0);

        const auto after = race.SlotThreeVolumes();
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.at(1), before.at(1));
        const std::string listed =
            race.console.Send("BeginCLICommand", "ctrl slot=3 array all show", "array all show")
                .output;
        EXPECT_EQ(listed.find("Array E") != std::string::npos, after.size() > before.size())
            << listed;
        race.console.ExpectTranscript("hold-create-array-question");
    });
}

// The take-back of the array a failed create made in its tree alone is refused for a reason that
// is no other client's write: the page held slot 3's lock for its selection (so the line took none
// of its own), moves to slot 4 right after the create's 51h failed and gives the lock up, and
// another process takes it. The array the controller never held leaves the console's tree with
// the line: the next line lists no array E and the drives unassigned again.
TEST(ConsoleLineHold, AnArrayWhoseTakeBackIsRefusedLeavesTheTreeWithTheLine) {
    kvt::test::InFreshProcess([] {
        Race race(false);
        const auto before = race.SlotThreeVolumes();
        race.console.Request("EnumerateOperations", {"", kSlotThree});
        race.console.Machine().Inject(sim::Fault::Reject().OnBmic(kCreateLogicalDrive));
        const std::string lock =
            std::string(KVTCOMMON::kControllerLockPrefix) + KVTCOMMON::EscapeLockName(kSlotThree);
        std::unique_ptr<Platform::NamedLock::Hold> elsewhere;
        race.after->Arm(race.console.Machine(), kCreateLogicalDrive, [&] {
            race.console.Request("EnumerateOperations", {"", kSlotFour});
            elsewhere = race.console.NamedLocks().TryAcquire(lock);
            return true;
        });
        EXPECT_EQ(race.console.Type(kCreate), 1);
        race.after->Disarm();
        ASSERT_TRUE(elsewhere) << "another process holds slot 3 when the take-back comes";
        race.console.Machine().ClearFaults();
        EXPECT_EQ(race.SlotThreeVolumes(), before);

        const std::string listed =
            race.console.Send("BeginCLICommand", "ctrl slot=3 array all show", "array all show")
                .output;
        EXPECT_EQ(listed.find("Array E"), std::string::npos) << listed;
        race.console.Type("ctrl slot=3 pd allunassigned show");
        race.console.ExpectTranscript("hold-create-take-back-refused");
    });
}

// The page's two-step create on slot 3: its array made in the page's tree alone, then its
// logical drive submitted while a console rename of slot 3 waits on a busy controller. The
// console's line holds slot 3, so the logical drive and the take-back of the array are both
// refused busy, nothing sent: the array the controller never held leaves the page's tree all the
// same.
TEST(ConsoleLineHold, APagesArrayWhoseTakeBackIsRefusedLeavesThePagesTree) {
    kvt::test::InFreshProcess([] {
        Race race(false);
        ConsoleOverHttp& console = race.console;
        const auto arrays = [&] {
            return nlohmann::json::parse(console.Request(
                "EnumerateDevices", {"TypeLogicalArray", kSlotThree}))["RequestResult"];
        };
        const nlohmann::json before = arrays();
        const std::string free = nlohmann::json::parse(console.Request(
            "EnumerateDevices", {"TypeUnassignedDrive", kSlotThree}))["RequestResult"][0];
        const std::regex pageId("\"PageId\" : \"([^\"]+)\"");
        std::smatch match;
        const std::string opened =
            console.Request("GetOperationDetails", {"OPERATION_WRITE_CREATE_ARRAY", kSlotThree});
        ASSERT_TRUE(std::regex_search(opened, match, pageId)) << opened;
        const std::string drivePage =
            console.RequestNamed("ExecuteOperation", {{"PageId", match[1].str()},
                                                      {"Button", "Execute"},
                                                      {"STR_MSG_SEL_PDRIVES_FOR_ARRAY", free}});
        ASSERT_NE(drivePage.find("OPERATION_WRITE_CREATE_LOGICAL_DRIVE"), std::string::npos)
            << drivePage;
        ASSERT_EQ(arrays().size(), before.size() + 1) << "the new array is in the page's tree";
        ASSERT_TRUE(std::regex_search(drivePage, match, pageId)) << drivePage;
        const std::string drivePageId = match[1].str();

        console.Machine().Inject(sim::Fault::Busy(3).OnBmic(kLabelLogicalDrive));
        const std::string rename = "ctrl slot=3 ld 2 modify logicaldrivelabel=console";
        std::thread line([&] { console.Send("BeginCLICommand", rename, rename); });
        ASSERT_TRUE(race.hold->WaitUntilHolding());
        const std::uint64_t mark = console.Machine().Log().Mark();
        const std::string refused =
            console.RequestNamed("ExecuteOperation", {{"PageId", drivePageId},
                                                      {"Button", "Execute"},
                                                      {"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                                                      {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
        EXPECT_NE(refused.find(kBusy), std::string::npos) << refused;
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        EXPECT_EQ(arrays(), before);
        race.hold->Release();
        line.join();
    });
}
