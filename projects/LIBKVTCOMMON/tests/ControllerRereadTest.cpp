// A controller read again as a command refreshes it (its cache emptied, then a reenumeration that
// leaves write operations for later) after the machine changed holds the same tree as the same
// refresh of a tree read from nothing on the changed machine: a reread keeps its devices, so
// whatever it fails to read afresh, drop or add shows here as a difference. Each case changes the
// simulated machine between the first reading and the reread, and the change must show.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ProcessEnd.h"
#include "COMMON/src/ReuseCheck.h"
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "ServicesTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "VELDMOD/core/src/RefusalRecords.h"
#include "VELDMOD/core/src/SubtreeText.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Model.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/ForwardingDeviceIo.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

std::string MachineText(const std::string& name) {
    std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string SmallMachine() {
    return MachineText("small.json");
}

using Core::SubtreeText;

// The controller of small.json whose drives the cases change (serial ZKT0SMALL01).
Core::DevicePtr FirstController(const Core::DevicePtr& root) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& controller : found)
        if (SubtreeText(controller).find("ZKSMALL00001") != std::string::npos) return controller;
    return Core::DevicePtr();
}

sim::Drive* DriveAt(sim::Hardware& hw, const std::string& location) {
    for (auto& controller : hw.controllers)
        if (controller->id == "ctl1")
            for (auto& drive : controller->drives)
                if (drive->location == location) return drive.get();
    return nullptr;
}

using Change = std::function<void(sim::Hardware&)>;

// A controller refreshed as a command refreshes it, reenumerated in full.
void RefreshInFull(const Core::DevicePtr& controller) {
    KVTCOMMON::ResetLibraryCaches(controller);
    KVTCOMMON::DeferredReenumeratePredicate refresh;
    controller->Reenumerate(refresh);
}

// The same through the rereads that keep what they asked (the command line's).
void RefreshKept(const Core::DevicePtr& controller) {
    KVTCOMMON::ResetLibraryCaches(controller);
    KVTCOMMON::RereadController(controller);
}

// A write's reread (read in full, nothing compared), then the next command's kept reread.
void RefreshAfterWrite(const Core::DevicePtr& controller) {
    KVTCOMMON::ResetLibraryCaches(controller);
    KVTCOMMON::RereadControllerAfterWrite(controller);
    RefreshKept(controller);
}

// The page's reread of its controller: in full, each drive keeping what it decoded to take it
// again where its answers and inputs are unchanged.
void RefreshAsPage(const Core::DevicePtr& controller) {
    KVTCOMMON::ResetLibraryCaches(controller);
    const Core::DecodedReadsKept kept;
    KVTCOMMON::ReenumeratePredicateWithCallback everything(nullptr);
    controller->Reenumerate(everything);
}

class ControllerReread : public simtest::SimCommandTest {
protected:
    // The controller's subtree after the machine is read from nothing (the command cache on, then
    // the root's first reenumeration, as the library starts), refreshed `rereads` times by
    // refresh, change is made (before that reading when changeFirst) and the controller is
    // refreshed once more. Whatever is left of the tree goes before the next machine is loaded.
    std::string Refreshed(const Change& setup, const Change& change, bool changeFirst,
                          void (*refresh)(const Core::DevicePtr&) = &RefreshInFull,
                          int rereads = 0) {
        KVTCOMMON::ForgetControllerRereads();
        LoadConfig(SmallMachine());
        if (setup) machine_->Modify(setup);
        if (changeFirst) machine_->Modify(change);
        const Core::DevicePtr root = Schema::ModRoot::Create();
        root->CreateOperations();
        KVTCOMMON::EnableLibraryCaches(root);
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        const Core::DevicePtr controller = FirstController(root);
        if (!controller) return "no controller";
        for (int i = 0; i < rereads; ++i) refresh(controller);
        if (!changeFirst) {
            first_ = SubtreeText(controller);
            machine_->Modify(change);
        }
        refresh(controller);
        const std::string text = SubtreeText(controller);
        KVTCOMMON::ForgetControllerRereads();
        return text;
    }
    // small.json read from nothing, its first controller reread twice as commands refresh it (the
    // second replays the first); the root, which holds the tree.
    Core::DevicePtr KeptTwice() {
        KVTCOMMON::ForgetControllerRereads();
        LoadConfig(SmallMachine());
        const Core::DevicePtr root = Schema::ModRoot::Create();
        root->CreateOperations();
        KVTCOMMON::EnableLibraryCaches(root);
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        RefreshKept(FirstController(root));
        RefreshKept(FirstController(root));
        return root;
    }
    // The subtree before the change, of the last Refreshed that made it after the reading.
    std::string first_;
};

TEST_F(ControllerReread, ShowsEachChangeAsAFreshReadingWould) {
    struct Case {
        const char* change;
        // Made before the first reading (a drive not there yet), then between it and the
        // reread.
        Change before, between;
    };
    std::unique_ptr<sim::Drive> withheld;
    const auto withhold = [&withheld](const std::string& location) {
        return [&withheld, location](sim::Hardware& hw) {
            for (auto& controller : hw.controllers)
                for (auto it = controller->drives.begin(); it != controller->drives.end(); ++it)
                    if ((*it)->location == location && controller->id == "ctl1") {
                        withheld = std::move(*it);
                        controller->drives.erase(it);
                        return;
                    }
        };
    };
    const auto putBack = [&withheld](sim::Hardware& hw) {
        for (auto& controller : hw.controllers)
            if (controller->id == "ctl1") controller->drives.push_back(std::move(withheld));
    };
    const Case cases[] = {
        {"a free drive fails", nullptr,
         [](sim::Hardware& hw) { DriveAt(hw, "1I:1:4")->failed = true; }},
        {"a data drive fails", nullptr,
         [](sim::Hardware& hw) { DriveAt(hw, "1I:1:2")->failed = true; }},
        {"a drive warms up", nullptr,
         [](sim::Hardware& hw) { DriveAt(hw, "1I:1:3")->temperature = 47; }},
        {"a drive predicts its failure", nullptr,
         [](sim::Hardware& hw) { DriveAt(hw, "1I:1:1")->predictiveFailure = true; }},
        {"a free drive is pulled", nullptr, withhold("1I:1:4")},
        {"a drive is inserted", withhold("1I:1:4"), putBack},
        {"a controller setting changes", nullptr,
         [](sim::Hardware& hw) {
             for (auto& controller : hw.controllers)
                 if (controller->id == "ctl1") controller->parameters.at(14) = 0;  // low rebuild
         }},
        {"an array and its logical drive are created", nullptr,
         [](sim::Hardware& hw) {
             for (auto& controller : hw.controllers) {
                 if (controller->id != "ctl1") continue;
                 std::string why;
                 const std::uint16_t drive = DriveAt(hw, "1I:1:4")->index;
                 ASSERT_TRUE(sim::PlaceLogicalDrive(*controller, 2, "0", {drive}, why)) << why;
             }
         }},
    };
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.change);
            const std::string reread = Refreshed(c.before, c.between, false);
            EXPECT_NE(first_, reread) << "the change shows";
            EXPECT_EQ(Refreshed(c.before, c.between, true), reread);
            // Kept rereads: after two that found nothing new (the second left the tree as it
            // was), the change shows as in a full reread.
            EXPECT_EQ(Refreshed(c.before, c.between, false, &RefreshKept, 2), reread);
            // A write's reread after a kept one shows the change, and the next command's kept
            // reread leaves the tree as the write's reread left it.
            EXPECT_EQ(Refreshed(c.before, c.between, false, &RefreshAfterWrite, 1), reread);
            // The page's rereads: after two that took every drive's decoding again, the change
            // shows where it is and nowhere else.
            EXPECT_EQ(Refreshed(c.before, c.between, false, &RefreshAsPage, 2), reread);
        }
    });
}

// Rereads that keep what they asked leave the tree as a full reread leaves it, and ask the
// machine exactly what a full reread asks, in the same order, whether they read in full, hand
// the answers of their replay out or leave the tree as it was.
TEST_F(ControllerReread, AKeptRereadAsksWhatAFullOneAsksAndLeavesWhatItLeaves) {
    // What the machine was asked since mark: transport, device and command bytes, in order.
    const auto asked = [this](std::uint64_t mark) {
        std::vector<std::string> lines;
        for (const sim::CommandRecord& record : machine_->Log().Since(mark))
            lines.push_back(std::string(sim::TransportName(record.transport)) + " " +
                            record.device + " " +
                            std::string(record.cdb.begin(), record.cdb.end()));
        return lines;
    };
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        // What a replay leaves and asks as users run it: not in the verify mode.
        Common::Reuse::SetVerifying(false);
        for (const char* file : {"/sim/tests/configs/small.json", "/sim/configs/default.json",
                                 "/sim/tests/configs/status.json"}) {
            SCOPED_TRACE(file);
            KVTCOMMON::ForgetControllerRereads();
            std::ifstream in(std::string(KVT_ROOT_DIR) + file);
            std::stringstream json;
            json << in.rdbuf();
            LoadConfig(json.str());
            const Core::DevicePtr root = Schema::ModRoot::Create();
            root->CreateOperations();
            KVTCOMMON::EnableLibraryCaches(root);
            Core::Device::ReenumeratePredicate everything;
            root->Reenumerate(everything);
            Core::DeviceFinder finder(root);
            finder.AddAttribute(ATTR_NAME_TYPE,
                                Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
            Core::DeviceList controllers;
            finder.FindAll(controllers, Core::DeviceFinder::DIRECTION_DOWN);
            ASSERT_FALSE(controllers.Empty());
            for (const Core::DevicePtr& controller : controllers) {
                RefreshInFull(controller);
                std::uint64_t mark = machine_->Log().Mark();
                RefreshInFull(controller);
                const std::vector<std::string> full = asked(mark);
                const std::string fullText = SubtreeText(controller);
                // Read in full and kept, then left as it is: each asks what the full reread
                // asked.
                for (int reread = 0; reread < 3; ++reread) {
                    SCOPED_TRACE(reread);
                    mark = machine_->Log().Mark();
                    const std::uint64_t stamp = controller->ContentStamp();
                    RefreshKept(controller);
                    EXPECT_EQ(asked(mark), full);
                    // The controller's own reads rewrite its attributes: the later rereads ran
                    // none.
                    EXPECT_EQ(reread > 0, controller->ContentStamp() == stamp);
                    EXPECT_EQ(SubtreeText(controller), fullText);
                }
                // A write's reread asks what a full one asks, though the last reread is kept.
                mark = machine_->Log().Mark();
                KVTCOMMON::ResetLibraryCaches(controller);
                KVTCOMMON::RereadControllerAfterWrite(controller);
                EXPECT_EQ(asked(mark), full);
                EXPECT_EQ(SubtreeText(controller), fullText);
            }
            KVTCOMMON::ForgetControllerRereads();
        }
    });
}

// A device of the subtree with a read operation refused, and that record; none when there is none.
struct ReadRefusal {
    Core::DevicePtr device;
    Core::UnavailableOperationList::iterator record;
};
ReadRefusal FindReadRefusal(const Core::DevicePtr& device) {
    for (auto it = device->UnavailableOperationsBegin(); it != device->UnavailableOperationsEnd();
         ++it)
        if ((*it)->GetAttributeString(ATTR_NAME_OPERATION_NAME).rfind("OPERATION_WRITE_", 0) != 0)
            return {device, it};
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it)
        if (ReadRefusal found = FindReadRefusal(*it); found.device) return found;
    return {};
}

// The record of a refused read operation replaced by one the controller's answers do not give: a
// change of the tree the subtree's stamp does not see (it leaves the operation records out), so a
// replay that finds every answer the same takes the tree as it is, planted record and all.
void PlantRefusal(const Core::DevicePtr& controller) {
    const ReadRefusal found = FindReadRefusal(controller);
    ASSERT_TRUE(found.device) << "a read operation refused below the controller";
    Core::AttributeSource planted;
    for (auto it = (*found.record)->AttributesBegin(); it != (*found.record)->AttributesEnd(); ++it)
        planted.SetAttribute(it->first, it->second);
    planted.SetAttribute("ATTR_NAME_PLANTED", Core::AttributeValue("not what the controller says"));
    *found.record = Core::ShareRefusalRecord(planted);
}

// A command other than a read that this process sends the controller (here one that changes
// nothing the controller answers) moves its change counter: the next reread reads in full, though
// a replay would find every answer the same, and the one after it replays again.
TEST_F(ControllerReread, ACommandOtherThanAReadToTheControllerMakesTheNextRereadReadInFull) {
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        Common::Reuse::SetVerifying(false);
        const Core::DevicePtr root = KeptTwice();
        const Core::DevicePtr controller = FirstController(root);
        const auto* transport = dynamic_cast<const ConcreteBMICDevice*>(controller.Get());
        ASSERT_TRUE(transport);
        // The controller's own reads rewrite its attributes: a replay leaves its stamp.
        std::uint64_t stamp = controller->ContentStamp();
        RefreshKept(controller);
        EXPECT_EQ(stamp, controller->ContentStamp()) << "replayed";
        std::uint8_t cdb[6] = {};  // test unit ready: no data either way
        std::uint8_t sense[32] = {};
        Interface::SysMod::Command::SCSIRequest request;
        request.direction = Interface::SysMod::Command::kDirectionNone;
        request.cdb = cdb;
        request.cdbLength = sizeof cdb;
        request.sense = sense;
        request.senseLength = sizeof sense;
        CommandCache::SendScsi(transport->GetDevicePath(), request, false, false);
        RefreshKept(controller);
        EXPECT_NE(stamp, controller->ContentStamp()) << "read in full";
        stamp = controller->ContentStamp();
        RefreshKept(controller);
        EXPECT_EQ(stamp, controller->ContentStamp()) << "replayed again";
        KVTCOMMON::ForgetControllerRereads();
    });
}

// In the verify mode a reread the record would replay is read in full as well, handed the
// replay's answers, and the two trees are compared: on the machines every replayed reread leaves
// what the full one leaves, while a record changed behind the kept reread, which the replay leaves
// in the tree without the mode, ends the process with the mode's exit code and the line that
// differs.
TEST_F(ControllerReread, TheVerifyModeRereadsAReplayInFullAndFailsOnATreeChangedBehindIt) {
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        Common::Reuse::SetVerifying(true);
        const Core::DevicePtr root = KeptTwice();
        const Core::DevicePtr controller = FirstController(root);
        const std::string text = SubtreeText(controller);
        RefreshKept(controller);
        EXPECT_EQ(SubtreeText(controller), text);
        EXPECT_EQ(0u, Common::Reuse::Differences());
        // Without the mode the planted record stays through the replay: the fault is there.
        Common::Reuse::SetVerifying(false);
        PlantRefusal(controller);
        RefreshKept(controller);
        EXPECT_NE(std::string::npos, SubtreeText(controller).find("ATTR_NAME_PLANTED"));
        KVTCOMMON::ForgetControllerRereads();
    });
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KVTCOMMON::RegisterApplicationOperations("kvt", false);
            Common::Reuse::SetVerifying(true);
            const Core::DevicePtr root = KeptTwice();
            const Core::DevicePtr controller = FirstController(root);
            PlantRefusal(controller);
            RefreshKept(controller);
            std::exit(0);
        },
        ::testing::ExitedWithCode(Common::Reuse::kExitCode),
        "reused controller reread of AC:[^ ]+ \\(its refusals\\) differs from a fresh read: kept "
        "\" *ATTR_NAME_PLANTED=not what the controller says\"");
}

// The device below controller of that unique id; empty when there is none.
Core::DevicePtr DeviceBelow(const Core::DevicePtr& controller, const std::string& id) {
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The verify mode compares a kept tree with a full reread as each tree keeps it: the write
// operations a lookup evaluated in the kept tree are evaluated in the fresh one and compared (a
// stale refusal record of one, kept by a read of the controller alone, is found); those still
// waiting for their evaluation, which a lookup would make afresh, are evaluated in neither, and a
// replay, which leaves every write operation waiting, evaluates none (the mode evaluated every one
// twice a line).
TEST_F(ControllerReread, TheVerifyModeComparesTheWriteOperationsTheTreeEvaluatedAndNoOthers) {
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        const Core::DevicePtr root = KeptTwice();
        const Core::DevicePtr controller = FirstController(root);
        // Read in full and kept, no write operation evaluated (finding the controller evaluated
        // every one), as a write's reread leaves it for the next line.
        KVTCOMMON::ResetLibraryCaches(controller);
        KVTCOMMON::RereadControllerAfterWrite(controller);
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        Core::DeviceList drives;
        finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
        ASSERT_GE(drives.Size(), 2u);
        const std::string evaluated = drives.Front()->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const std::string waiting = drives.Back()->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        ASSERT_TRUE(drives.Back()->AreWriteOperationsPending());
        // A lookup of the first drive's operations, and a stale refusal of one of its writes.
        bool planted = false;
        for (auto it = drives.Front()->UnavailableOperationsBegin();
             !planted && it != drives.Front()->UnavailableOperationsEnd(); ++it) {
            if ((*it)->GetAttributeString(ATTR_NAME_OPERATION_NAME).rfind("OPERATION_WRITE_", 0))
                continue;
            Core::AttributeSource stale;
            for (auto a = (*it)->AttributesBegin(); a != (*it)->AttributesEnd(); ++a)
                stale.SetAttribute(a->first, a->second);
            stale.SetAttribute("ATTR_NAME_PLANTED", Core::AttributeValue("not what it says"));
            *it = Core::ShareRefusalRecord(stale);
            planted = true;
        }
        ASSERT_TRUE(planted) << "a write operation refused on the drive";
        const auto alone = [&] {
            KVTCOMMON::ResetLibraryCaches(controller);
            KVTCOMMON::ControllerAlonePredicate predicate;
            controller->Reenumerate(predicate);
        };
        KVTCOMMON::RereadControllerAlone(controller, alone, [&] { RefreshInFull(controller); });
        EXPECT_EQ(1u, Common::Reuse::Differences()) << "the stale record the read alone kept";
        EXPECT_FALSE(DeviceBelow(controller, evaluated)->AreWriteOperationsPending());
        EXPECT_TRUE(DeviceBelow(controller, waiting)->AreWriteOperationsPending())
            << "the comparison evaluated a drive no lookup asked for";
        // Kept again (the full reread above was not the rereads'), then replayed and compared.
        RefreshKept(controller);
        RefreshKept(controller);
        EXPECT_EQ(1u, Common::Reuse::Differences());
        EXPECT_TRUE(DeviceBelow(controller, evaluated)->AreWriteOperationsPending());
        EXPECT_TRUE(DeviceBelow(controller, waiting)->AreWriteOperationsPending())
            << "a replay's comparison evaluated a write operation";
        KVTCOMMON::ForgetControllerRereads();
    });
}

// A write of the controller's own settings reads the controller again alone; in the verify mode it
// is then read in full and the two trees compared: the same when nothing below it changed, while a
// drive that failed behind the reread alone (planted: no settings write fails a drive) is the
// difference the mode finds.
TEST_F(ControllerReread, TheVerifyModeReadsInFullAfterTheControllerAloneAndFindsWhatItLeftOut) {
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        const Core::DevicePtr root = KeptTwice();
        const Core::DevicePtr controller = FirstController(root);
        const auto alone = [&] {
            KVTCOMMON::ResetLibraryCaches(controller);
            KVTCOMMON::ControllerAlonePredicate predicate;
            controller->Reenumerate(predicate);
        };
        const auto inFull = [&] { RefreshInFull(controller); };
        KVTCOMMON::RereadControllerAlone(controller, alone, inFull);
        EXPECT_EQ(0u, Common::Reuse::Differences());
        machine_->Modify([](sim::Hardware& hw) { DriveAt(hw, "1I:1:2")->failed = true; });
        KVTCOMMON::RereadControllerAlone(controller, alone, inFull);
        // Each field the failure shows in is a difference of its own.
        const Common::Reuse::Kind kind = Common::Reuse::Kind::ControllerReadAlone;
        EXPECT_EQ(1u, Common::Reuse::Differences(kind, "attributes"));
        EXPECT_EQ(1u, Common::Reuse::Differences(kind, "offers"));
        EXPECT_EQ(1u, Common::Reuse::Differences(kind, "refusals"));
        EXPECT_EQ(3u, Common::Reuse::Differences());
        KVTCOMMON::ForgetControllerRereads();
    });
}

// The quick configuration rereads the controller after each array it makes and takes what the
// controller said of its other logical drives from the reread before. A data drive of the existing
// logical drives fails at the first of those rereads: once the configuration is done, the
// controller refreshed as a command refreshes it shows the failure as a tree read from nothing
// does.
TEST_F(ControllerReread, AQuickConfigurationShowsWhatTheFirmwareChangedBetweenItsArrays) {
    // Fails the drive when the controller is first reread, and counts the rereads.
    class FailAtReread : public Core::DeviceEventSubscriber {
    public:
        explicit FailAtReread(sim::Machine& machine) : machine_(machine) {}
        void ReceiveDeviceEvent(Core::DevicePtr device) override {
            if (!device ||
                !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
                return;
            if (rereads++ == 0)
                machine_.Modify([](sim::Hardware& hw) { DriveAt(hw, "1I:1:2")->failed = true; });
        }
        int rereads = 0;

    private:
        sim::Machine& machine_;
    };
    servicestest::InFreshProcess([&] {
        KVTCOMMON::RegisterApplicationOperations("kvt", false);
        const auto read = [] {
            const Core::DevicePtr root = Schema::ModRoot::Create();
            root->CreateOperations();
            KVTCOMMON::EnableLibraryCaches(root);
            Core::Device::ReenumeratePredicate everything;
            root->Reenumerate(everything);
            return root;
        };
        const auto refreshed = [](const Core::DevicePtr& controller) {
            KVTCOMMON::ResetLibraryCaches(controller);
            KVTCOMMON::DeferredReenumeratePredicate refresh;
            controller->Reenumerate(refresh);
            return SubtreeText(controller);
        };
        LoadConfig(SmallMachine());
        // The spare taken off its array: two free drives, two arrays.
        machine_->Modify([](sim::Hardware& hw) {
            for (auto& controller : hw.controllers)
                if (controller->id == "ctl1")
                    for (auto& [number, ld] : controller->logicalDrives)
                        ld.geometry.spareDrives.clear();
        });
        const Core::DevicePtr root = read();
        const Core::DevicePtr controller = FirstController(root);
        ASSERT_TRUE(controller);
        const auto create = controller->GetOperation(OPERATION_WRITE_CREATE_ARRAY_AND_RAID0);
        ASSERT_TRUE(create);
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
        Core::DeviceList free;
        finder.FindAll(free, Core::DeviceFinder::DIRECTION_DOWN);
        ASSERT_EQ(2u, free.Size());
        for (const Core::DevicePtr& drive : free)
            create->SetAttribute(
                Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)));

        const Common::shared_ptr<FailAtReread> failing(new FailAtReread(*machine_));
        Core::GlobalDeviceEventPublisher->Subscribe(
            Common::shared_ptr<Core::DeviceEventSubscriber>(failing));
        const Core::OperationReturn result = controller->PerformOperation(create);
        Core::GlobalDeviceEventPublisher->Unsubscribe(
            Common::shared_ptr<Core::DeviceEventSubscriber>(failing));
        ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
        EXPECT_LE(2, failing->rereads) << "a reread for each array's logical drive";

        const std::string configured = refreshed(controller);
        EXPECT_NE(std::string::npos, configured.find("LD:3")) << "the second array's drive";
        const Core::DevicePtr fresh = read();
        EXPECT_EQ(refreshed(FirstController(fresh)), configured);
    });
}

// The tree of root, each root's own name (MR:<n>) made alike.
std::string BelowRoot(const Core::DevicePtr& root) {
    return std::regex_replace(SubtreeText(root), std::regex("MR:[0-9]+"), "MR");
}

// The machine's I/O controls, the process's end begun (Common::BeginProcessEnd) as the given one
// is sent.
class EndingAt final : public simtest::ForwardingDeviceIo {
public:
    EndingAt(Platform::DeviceIo& io, std::uint64_t at) : ForwardingDeviceIo(&io), at_(at) {}
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        if (++sent_ == at_) Common::BeginProcessEnd();
        return ForwardingDeviceIo::IoControl(handle, code, in, inLen, out, outLen, returned, error);
    }

private:
    std::uint64_t at_;
    std::uint64_t sent_ = 0;
};

// The end breaks the root's discovery off at the next device, within the controllers' top level
// and within a controller's full read alike (a hundred drives' worth left unread): the root stays
// undiscovered and what was broken off keeps no record to replay, so that once the end is taken
// back the next discovery, and a reread of the controllers it broke off, read the machine afresh.
TEST_F(ControllerReread, TheEndBreaksTheRootsDiscoveryOffAndLeavesTheRootUndiscovered) {
    struct Case {
        const char* machine;
        bool midway;
        // Whether the tree is compared with a whole read afterwards (a few reads of the small
        // machine; the large one is only counted).
        bool compared;
    };
    for (const Case& c : {Case{"small.json", false, true}, Case{"small.json", true, true},
                          Case{"large-direct.json", true, false}}) {
        SCOPED_TRACE(std::string(c.machine) + (c.midway ? ", midway" : ", in the top level"));
        servicestest::InFreshProcess([&] {
            KVTCOMMON::RegisterApplicationOperations("kvt", false);
            LoadConfig(MachineText(c.machine));
            // The machine as a discovery reads it apart from the process's root, as it is now.
            const auto whole = [] {
                const Core::DevicePtr alone = Schema::ModRoot::Create();
                EXPECT_TRUE(KVTCOMMON::DiscoverAfresh(alone));
                const std::string text = BelowRoot(alone);
                KVTCOMMON::ForgetControllerRereads();
                return text;
            };
            std::uint64_t mark = machine_->Log().Mark();
            whole();
            const std::uint64_t all = machine_->Log().Since(mark).size();
            ASSERT_GT(all, 100u);

            const std::uint64_t at = c.midway ? all / 2 : 3;
            {
                EndingAt ending(*machine_, at);
                Platform::ServiceSet services = machine_->Services();
                services.clock = &clock_;
                services.deviceIo = &ending;
                const Platform::ScopedServices scope(services);
                mark = machine_->Log().Mark();
                bool readNow = true;
                KVTCOMMON::DiscoveredRoot(&readNow);
                EXPECT_FALSE(readNow);
                EXPECT_FALSE(Core::DeviceFactory::RootDiscovered());
                EXPECT_LT(machine_->Log().Since(mark).size(), at + all / 10)
                    << "sent after the end began, of " << all;
            }
            Common::TakeBackProcessEnd();
            if (!c.compared) return;
            const Core::DevicePtr root = Core::DeviceFactory().CreateRefreshedRoot();
            if (c.midway) {
                for (const char* type : {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA}) {
                    Core::DeviceFinder finder(root);
                    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
                    Core::DeviceList found;
                    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
                    for (const Core::DevicePtr& controller : found)
                        KVTCOMMON::RereadController(controller);
                }
                EXPECT_EQ(whole(), BelowRoot(root)) << "each controller reread in full";
            }
            bool readNow = false;
            EXPECT_EQ(root.Get(), KVTCOMMON::DiscoveredRoot(&readNow).Get());
            EXPECT_TRUE(readNow);
            EXPECT_TRUE(Core::DeviceFactory::RootDiscovered());
            EXPECT_EQ(whole(), BelowRoot(root));
        });
    }
}

}  // namespace
