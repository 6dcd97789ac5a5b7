/*
 * Reenumerates a scripted device tree and checks which operations ran, in what order, and what the
 * tree holds afterwards. Tests script the shared Hardware object by device key, call Reenumerate,
 * Refresh or Reset, and read the event log with TakeEvents, which also empties it; a test
 * interested in one pass therefore drains the log first. Small classes derived from
 * ReenumeratePredicate decide which devices are visited, left alone or given deferred writes. The
 * later tests compare a threaded pass with a serial one through PassOutcome, then cover the event
 * publisher, type snapshots and the XML dump.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Thread.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/src/VisitorDebugXML.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "tests/support/Golden.h"

namespace {

using Common::shared_ptr;
using Common::weak_ptr;
using Core::AttributeValue;
using Core::Device;
using Core::OperationReturnList;
using stubtree::Hardware;
using stubtree::Spec;
using Strings = std::vector<std::string>;

// Names as the stub operations report them. An event is the name, an @ and the device key;
// discoveries and reads run inside a pass add the phase and the id of the device the pass began
// at.
constexpr char kDiscoverRoot[] = "OPERATION_STUB_DISCOVER_ROOT";
constexpr char kWriteRoot[] = "OPERATION_STUB_WRITE_ROOT";
constexpr char kDiscoverController[] = "OPERATION_STUB_DISCOVER_CONTROLLER";
constexpr char kReadController[] = "OPERATION_STUB_READ_CONTROLLER";
constexpr char kReadStatusController[] = "OPERATION_STUB_READ_STATUS_CONTROLLER";
constexpr char kAssociateController[] = "OPERATION_STUB_ASSOCIATE_CONTROLLER";
constexpr char kWriteController[] = "OPERATION_STUB_WRITE_CONTROLLER";
constexpr char kReadDrive[] = "OPERATION_STUB_READ_DRIVE";
constexpr char kReadOnDemandDrive[] = "OPERATION_STUB_READ_ON_DEMAND_DRIVE";
constexpr char kAssociateDrive[] = "OPERATION_STUB_ASSOCIATE_DRIVE";
using stubtree::kWriteDrive;

// Everything visited, writes deferred to first use.
class DeferringPolicy : public Device::ReenumeratePredicate {
public:
    bool DeferWriteOperations() override { return true; }
};

// Leaves the children's associations in place at the start of a reenumeration.
class KeepChildAssociationsPolicy : public Device::ReenumeratePredicate {
public:
    // Answering with fullPass refuses each visit that is not part of a full pass, and that is what
    // holds back the clearing of the children's associations.
    bool VisitDevice(shared_ptr<Device>, bool fullPass) override { return fullPass; }
};

// Leaves the devices of the given keys as they are; with passesOver, their parents' passes also
// go past them without going into them.
class LeaveAsIsPolicy : public Device::ReenumeratePredicate {
public:
    explicit LeaveAsIsPolicy(std::set<std::string> keys, bool passesOver = false)
        : keys_(std::move(keys)), passesOver_(passesOver) {}
    // Holds for the given keys with either setting. The passesOver flag only adds the shortcut in
    // the parent's pass, so one test can run both ways and expect the same outcome.
    bool LeavesAsIs(const shared_ptr<Device>& device) override { return Left(*device); }
    bool PassesOver(Device& child) override { return passesOver_ && Left(child); }

private:
    // Matches on the stub key attribute and not on the object, so a policy can be built from plain
    // keys.
    bool Left(Device& device) const {
        return keys_.count(device.GetAttributeString(stubtree::ATTR_NAME_STUB_KEY)) != 0;
    }
    std::set<std::string> keys_;
    bool passesOver_;
};

class Reenumeration : public ::testing::Test {
protected:
    // Only scripts the hardware: controller c0 with drives c0d0 and c0d1, and adapter a0 beside
    // it. The tree is still a bare root when a test starts, so the test can change the script
    // before its first pass.
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        root_ = Schema::ModRoot::Create();
        // Events end in the id of the device a pass began at, so expected texts are put together
        // from this value.
        rootId_ = root_->GetIdText();
        Hardware::Get().SetChildren(
            "", {Spec{"controller", "c0", {{ATTR_NAME_SLOT, AttributeValue("1")}}},
                 Spec{"adapter", "a0", {}}});
        Hardware::Get().SetChildren("c0",
                                    {stubtree::DriveSpec("c0d0"), stubtree::DriveSpec("c0d1")});
    }
    void TearDown() override { Hardware::Get().Clear(); }

    OperationReturnList ReenumerateAll() {
        // This is the base predicate itself and not a class derived from it. The difference
        // matters to the side-by-side tests, since a derived policy keeps the whole pass on the
        // calling thread.
        Device::ReenumeratePredicate everything;
        return root_->Reenumerate(everything);
    }
    // Searches the tree under the current root_. A test that wants to look at a removed device
    // must take its pointer before the pass that drops it.
    shared_ptr<Device> Key(const std::string& key) { return stubtree::FindKey(root_, key); }
    // The leading space lets the text follow the key directly: an event for the root, whose key is
    // empty, reads as the name, an @ and then " phase 1 from" with the root's id.
    std::string From(int phase) const {
        return " phase " + std::to_string(phase) + " from " + rootId_;
    }

    shared_ptr<Device> root_;
    std::string rootId_;
};

TEST_F(Reenumeration, RunsThePassesInOrderAndListsOperationsPerDevice) {
    OperationReturnList results = ReenumerateAll();
    // Phase 1 goes depth first, and each device discovers and reads before its children are
    // entered. Associations follow once the whole tree stands, since a partner may sit anywhere in
    // it. Phase 2 comes last and runs the controller's status read a second time.
    EXPECT_EQ((Strings{
                  std::string(kDiscoverRoot) + "@" + From(1),
                  std::string(kDiscoverController) + "@c0" + From(1),
                  std::string(kReadController) + "@c0" + From(1),
                  std::string(kReadStatusController) + "@c0" + From(1),
                  std::string(kReadDrive) + "@c0d0" + From(1),
                  std::string(kReadDrive) + "@c0d1" + From(1),
                  "OPERATION_STUB_DISCOVER_ADAPTER@a0" + From(1),
                  "OPERATION_STUB_READ_ADAPTER@a0" + From(1),
                  std::string(kAssociateController) + "@c0",
                  std::string(kAssociateDrive) + "@c0d0",
                  std::string(kAssociateDrive) + "@c0d1",
                  std::string(kReadStatusController) + "@c0" + From(2),
              }),
              Hardware::Get().TakeEvents());

    // The twelve events above give twelve entries, and the entry for the reenumeration itself
    // comes last, under the root's id.
    ASSERT_EQ(13u, results.Size()) << "one entry per operation run, then the reenumeration's own";
    const Core::OperationReturn& own = results.Back();
    EXPECT_TRUE(own.IsSuccess());
    EXPECT_EQ(OPERATION_DEVICE_INTERFACE, own.GetAttributeString(ATTR_NAME_OPERATION_NAME));
    EXPECT_EQ(rootId_, own.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(kDiscoverRoot, results.Front().GetAttributeString(ATTR_NAME_OPERATION_NAME));

    // The lists differ from what ran: writes are listed though no pass ran them, and association
    // operations ran but are not listed.
    EXPECT_EQ((Strings{kDiscoverRoot, kWriteRoot}), stubtree::OperationNames(*root_));
    EXPECT_EQ(
        (Strings{kDiscoverController, kReadController, kReadStatusController, kWriteController}),
        stubtree::OperationNames(*Key("c0")));
    EXPECT_EQ((Strings{kReadDrive, kReadOnDemandDrive, kWriteDrive}),
              stubtree::OperationNames(*Key("c0d0")))
        << "a mask-0 read is listed but never run";
    EXPECT_EQ((Strings{"c0", "a0"}), stubtree::ChildKeys(*root_));
    EXPECT_EQ((Strings{"c0d0", "c0d1"}), stubtree::ChildKeys(*Key("c0")));

    for (const std::string key : {"c0", "c0d0", "a0"}) {
        SCOPED_TRACE(key);
        shared_ptr<Device> device = Key(key);
        for (auto it = device->OperationsBegin(); it != device->OperationsEnd(); ++it)
            EXPECT_EQ(Core::DefaultReenumerateContext.Get(), (*it)->GetReenumerateContext().Get())
                << "operations get the default context back";
    }
}

// A class of its own, so that what a test adds to its prototype list touches no other test.
struct LateKind {
    // Tag ends the operation names, as in OPERATION_STUB_READ_LATE, and IdPrefix goes before the
    // key, so key l0 gives the id LT:l0.
    static constexpr const char* Type = "ATTR_VALUE_TYPE_STUB_LATE";
    static constexpr const char* Tag = "LATE";
    static constexpr const char* IdPrefix = "LT:";
};
using LateDevice = stubtree::StubDevice<LateKind>;

// Each reenumeration takes the class's list as it is then: an operation added between two
// rereads runs in the second, in each of its passes.
TEST_F(Reenumeration, AnOperationAddedToAClassBetweenTwoRereadsRunsInTheNext) {
    // This is a reference to the list shared by the whole class, so a change made here reaches the
    // next pass. It is emptied before use and again at the end, so that a repeated run starts from
    // the same state.
    Core::OperationList& prototypes = DeviceOperationRegistry<LateDevice>::PrototypeList();
    prototypes.Clear();
    prototypes.PushBack(shared_ptr<Core::DeviceOperation>(new stubtree::Read<LateKind>()));
    shared_ptr<Device> late(new LateDevice("l0"));
    // The device is attached by hand because no script reports one of this kind. The passes below
    // begin at the device itself, so their events name LT:l0 and not the root.
    ASSERT_TRUE(root_->ReceiveDevice(late));
    Device::ReenumeratePredicate everything;
    const std::string from = " phase 1 from LT:l0";
    late->Reenumerate(everything);
    EXPECT_EQ((Strings{"OPERATION_STUB_READ_LATE@l0" + from}), Hardware::Get().TakeEvents());

    // This read runs in both phases and so accounts for two of the three events expected next: one
    // in phase 1 after the plain read, one in phase 2.
    prototypes.PushBack(shared_ptr<Core::DeviceOperation>(new stubtree::Read<LateKind, 15>()));
    late->Reenumerate(everything);
    EXPECT_EQ(
        (Strings{"OPERATION_STUB_READ_LATE@l0" + from, "OPERATION_STUB_READ_STATUS_LATE@l0" + from,
                 "OPERATION_STUB_READ_STATUS_LATE@l0 phase 2 from LT:l0"}),
        Hardware::Get().TakeEvents());
    prototypes.Clear();
}

TEST_F(Reenumeration, DevicesHaveTheirOwnOperationObjects) {
    ReenumerateAll();
    shared_ptr<Device> first = Key("c0d0");
    shared_ptr<Device> second = Key("c0d1");
    // An operation carries its arguments, so two drives sharing one write object would see what
    // was set for the other.
    EXPECT_NE(first->GetOperation(kWriteDrive).Get(), second->GetOperation(kWriteDrive).Get());
    shared_ptr<Core::DeviceOperation> fresh = first->NewOperation(kWriteDrive);
    ASSERT_TRUE(fresh);
    EXPECT_NE(first->GetOperation(kWriteDrive).Get(), fresh.Get()) << "a caller's own object";
    EXPECT_STREQ(kWriteDrive, fresh->GetName());
    // An unknown name gives a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(first->NewOperation("OPERATION_NOT_THERE"));

    ReenumerateAll();
    EXPECT_EQ(first->GetOperation(kWriteDrive).Get(), Key("c0d0")->GetOperation(kWriteDrive).Get())
        << "a device keeps its objects across reenumerations";
}

// A read that runs only on request, or one of a class that holds nothing between runs, keeps no
// object on each device: the class's prototype stands in for it in the lists until a lookup makes
// the device's own, which then stays.
TEST_F(Reenumeration, AReadListedByItsPrototypeGetsTheDevicesOwnObjectOnlyWhenLookedUp) {
    for (const char* name : {kReadOnDemandDrive, kReadDrive}) {
        SCOPED_TRACE(name);
        // A new root gives each round fresh drives, on which no lookup has made an own object yet.
        root_ = Schema::ModRoot::Create();
        const bool runsInPasses = std::string(name) == kReadDrive;
        // Counts the events that begin with the name and an @; rfind from position 0 can match
        // only at the start. Taking the events empties the log, so each call counts the runs since
        // the last one.
        const auto runsOfIt = [name] {
            const Strings events = Hardware::Get().TakeEvents();
            return std::count_if(events.begin(), events.end(), [name](const std::string& event) {
                return event.rfind(std::string(name) + "@", 0) == 0;
            });
        };
        Hardware::Get().TakeEvents();
        ReenumerateAll();
        EXPECT_EQ(runsInPasses ? 2 : 0, runsOfIt()) << "once on each drive, or never";
        const shared_ptr<Device> first = Key("c0d0");
        const shared_ptr<Device> second = Key("c0d1");
        // Walks the list to see which object stands in it under this name. GetOperation cannot be
        // used for that, because the lookup itself would put the device's own object in the
        // prototype's place.
        const auto listed = [name](Device& device) -> const Core::DeviceOperation* {
            for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it)
                if ((*it)->GetNameText() == name) return it->Get();
            return nullptr;
        };
        const Core::DeviceOperation* prototype = listed(*first);
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(prototype, listed(*second));

        EXPECT_TRUE(first->HasOperation(name));
        const shared_ptr<Core::DeviceOperation> fresh = first->NewOperation(name);
        ASSERT_TRUE(fresh);
        EXPECT_NE(prototype, fresh.Get());
        // Rebuilding the lists would bring an own object to light if HasOperation or NewOperation
        // had stored one on the device.
        first->CreateOperations();
        EXPECT_EQ(prototype, listed(*first)) << "asking makes no object of the device's own";

        const shared_ptr<Core::DeviceOperation> own = first->GetOperation(name);
        ASSERT_TRUE(own);
        EXPECT_NE(prototype, own.Get());
        EXPECT_NE(fresh.Get(), own.Get());
        EXPECT_EQ(own.Get(), listed(*first)) << "it takes the prototype's place";
        EXPECT_EQ(prototype, listed(*second));
        Hardware::Get().TakeEvents();
        // Run by hand and not by a pass, the operation leaves an event without phase and origin.
        // This also shows that the read which passes skip does work on request.
        EXPECT_TRUE(first->PerformOperation(own).IsSuccess());
        EXPECT_EQ(Strings{std::string(name) + "@c0d0"}, Hardware::Get().TakeEvents());

        ReenumerateAll();
        EXPECT_EQ(runsInPasses ? 2 : 0, runsOfIt());
        EXPECT_EQ(own.Get(), first->GetOperation(name).Get()) << "kept across reenumerations";
        EXPECT_EQ(own.Get(), listed(*first));
        EXPECT_EQ(prototype, listed(*second));
    }
}

// Dropping the object of a refused operation must leave the device's other objects found.
TEST_F(Reenumeration, AnOperationRefusedAndLetInAgainLeavesTheOtherObjectsKept) {
    ReenumerateAll();
    const Core::DeviceOperation* write = Key("c0d0")->GetOperation(kWriteDrive).Get();
    ASSERT_NE(nullptr, write);
    // The read is refused, let in, refused and let in again. Its entry among the drive's kept
    // objects comes and goes, while the write must remain the very same pointer all through.
    for (const std::string refused : {kReadDrive, "", kReadDrive, ""}) {
        SCOPED_TRACE("refused: " + refused);
        // The refusal travels as an attribute of the reported drive. Discovery merges it into the
        // device already in the tree, so the same drive object changes its answer from round to
        // round.
        Hardware::Get().SetChildren(
            "c0", {Spec{"drive",
                        "c0d0",
                        {{ATTR_NAME_SLOT, AttributeValue("c0d0")},
                         {stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(refused)}}},
                   stubtree::DriveSpec("c0d1")});
        ReenumerateAll();
        shared_ptr<Device> drive = Key("c0d0");
        EXPECT_EQ(refused.empty(), drive->HasOperation(kReadDrive));
        EXPECT_EQ(write, drive->GetOperation(kWriteDrive).Get());
    }
}

TEST_F(Reenumeration, AChildNoLongerReportedLeavesWithItsSubtreeAndOthersKeepTheirIdentity) {
    Hardware::Get().SetChildren("c0d1", {});
    ReenumerateAll();
    // These pointers keep the devices alive after the next pass, so that the removed ones can
    // still be examined.
    shared_ptr<Device> controller = Key("c0");
    shared_ptr<Device> kept = Key("c0d0");
    shared_ptr<Device> dropped = Key("c0d1");
    shared_ptr<Device> adapter = Key("a0");
    ASSERT_TRUE(controller && kept && dropped && adapter);

    // The new script drops the adapter from the root and c0d1 from the controller, and changes the
    // controller's slot from 1 to 7.
    Hardware::Get().SetChildren(
        "", {Spec{"controller", "c0", {{ATTR_NAME_SLOT, AttributeValue("7")}}}});
    Hardware::Get().SetChildren("c0", {stubtree::DriveSpec("c0d0")});
    ReenumerateAll();

    EXPECT_EQ(controller.Get(), Key("c0").Get()) << "found again: the same object";
    EXPECT_EQ(kept.Get(), Key("c0d0").Get());
    EXPECT_TRUE(controller->IsValid() && kept->IsValid());
    EXPECT_EQ("7", controller->GetAttributeString(ATTR_NAME_SLOT))
        << "the rediscovered attributes are merged";
    EXPECT_EQ((Strings{"c0"}), stubtree::ChildKeys(*root_));
    EXPECT_EQ((Strings{"c0d0"}), stubtree::ChildKeys(*controller));

    for (const auto& gone : {dropped, adapter}) {
        EXPECT_FALSE(gone->IsValid());
        EXPECT_FALSE(gone->HasParent());
        // A removed device still lists its operations and makes new ones. Performing one is what
        // answers deleted, and the result carries the id the device still gives without a parent.
        Core::OperationReturn result =
            gone->PerformOperation(gone->NewOperation(gone->OperationsBegin()->Get()->GetName()));
        EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_DELETED, result.GetStatus());
        EXPECT_EQ(gone->GetIdText(), result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    // The search starts at the removed drive and counts the drive itself, which has no children,
    // so exactly one device is found.
    Core::DeletedDeviceFinder deleted(dropped);
    Core::DeviceList found;
    deleted.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ(1u, found.Size());

    OperationReturnList late = dropped->Refresh();
    ASSERT_EQ(1u, late.Size()) << "a removed device has nothing to reenumerate";
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_DELETED, late.Front().GetStatus());
}

TEST_F(Reenumeration, AFailedDiscoveryKeepsTheChildrenOfThePreviousPass) {
    ReenumerateAll();
    shared_ptr<Device> controller = Key("c0");
    shared_ptr<Device> first = Key("c0d0");
    shared_ptr<Device> second = Key("c0d1");
    ASSERT_TRUE(controller && first && second);

    // The controller's discovery fails and reports nothing; the root's still prunes.
    Hardware::Get().SetChildren("",
                                {Spec{"controller",
                                      "c0",
                                      {{stubtree::ATTR_NAME_STUB_MODE,
                                        AttributeValue(stubtree::ATTR_VALUE_STUB_MODE_FAIL)}}}});
    // The script no longer has c0d1, but a failed discovery says nothing about which drives are
    // gone, so both must stay. The adapter does go, because the root's own discovery succeeded.
    Hardware::Get().SetChildren("c0", {stubtree::DriveSpec("c0d0")});
    // The fail mode reaches the controller as an attribute merged by the root's discovery. That
    // runs earlier in the same pass, so the controller's discovery already fails in this one.
    const OperationReturnList results = ReenumerateAll();
    EXPECT_EQ((Strings{"c0"}), stubtree::ChildKeys(*root_));
    EXPECT_EQ((Strings{"c0d0", "c0d1"}), stubtree::ChildKeys(*controller));
    EXPECT_EQ(first.Get(), Key("c0d0").Get());
    EXPECT_EQ(second.Get(), Key("c0d1").Get());
    EXPECT_TRUE(first->IsValid() && second->IsValid()) << "not left marked for removal";
    // Proves that the controller's discovery ran and failed; had it been skipped, the kept
    // children would show nothing about failures.
    bool failed = false;
    for (const auto& result : results)
        failed = failed || (result.AttributeEquals(ATTR_NAME_OPERATION_NAME, kDiscoverController) &&
                            !result.IsSuccess());
    EXPECT_TRUE(failed);

    // The next discovery that succeeds removes what it no longer reports.
    Hardware::Get().SetChildren("",
                                {Spec{"controller",
                                      "c0",
                                      {{stubtree::ATTR_NAME_STUB_MODE,
                                        AttributeValue(stubtree::ATTR_VALUE_STUB_MODE_FAST)}}}});
    ReenumerateAll();
    EXPECT_EQ((Strings{"c0d0"}), stubtree::ChildKeys(*controller));
    EXPECT_FALSE(second->IsValid());
}

TEST_F(Reenumeration, RemovedDevicesAssociatedWithEachOtherAreFreed) {
    Hardware::Get().SetPartners("c0d0", ASSOCIATION_PORT_DEVICE, {"c0d1"});
    Hardware::Get().SetPartners("c0d1", ASSOCIATION_PORT_DEVICE, {"c0d0"});
    ReenumerateAll();
    // Weak pointers keep the test from holding the drives itself. Each drive's association holds
    // the other drive, a cycle that reference counting alone would never free.
    weak_ptr<Device> first = Key("c0d0");
    weak_ptr<Device> second = Key("c0d1");
    ASSERT_TRUE(first.Lock()->HasAssociation(ASSOCIATION_PORT_DEVICE));

    // The policy leaves the drives' associations in place at the start, so only their removal
    // can break the cycle.
    Hardware::Get().SetChildren("c0", {});
    KeepChildAssociationsPolicy policy;
    root_->Reenumerate(policy);
    EXPECT_TRUE(first.Expired());
    EXPECT_TRUE(second.Expired());
}

TEST_F(Reenumeration, AControllerWithManyDrivesIsGoneThroughWithEachPassesDrivesAndHoldsNoneAfter) {
    // Reports keys as the controller's drives, rereads everything and answers the drives read,
    // in order; each is read once, in the controller's child order.
    const auto rereadWith = [this](const Strings& keys) {
        std::vector<Spec> specs;
        for (const std::string& key : keys) specs.push_back(stubtree::DriveSpec(key));
        Hardware::Get().SetChildren("c0", specs);
        Hardware::Get().TakeEvents();
        ReenumerateAll();
        const std::string prefix = std::string(kReadDrive) + "@";
        Strings read;
        // From OPERATION_STUB_READ_DRIVE@c0d3 phase 1 and so on this takes c0d3: the text up to
        // the @ is cut off and the key ends at the first space.
        for (const std::string& event : Hardware::Get().TakeEvents())
            if (event.starts_with(prefix))
                read.push_back(event.substr(prefix.size(), event.find(' ') - prefix.size()));
        // The reading order is checked here, before the sort. The sorted keys returned to the
        // caller tell only which drives were read and how often.
        EXPECT_EQ(stubtree::ChildKeys(*Key("c0")), read);
        std::sort(read.begin(), read.end());
        return read;
    };
    // Round by round: six new drives, then c0d1 and c0d3 kept beside four others, then c0d3 gone,
    // which leaves five.
    EXPECT_EQ((Strings{"c0d0", "c0d1", "c0d2", "c0d3", "c0d4", "c0d5"}),
              rereadWith({"c0d0", "c0d1", "c0d2", "c0d3", "c0d4", "c0d5"}));
    // Other drives, as many, then fewer but still more than a few: every pass goes through the
    // drives there are now, none left from the pass before.
    EXPECT_EQ((Strings{"c0d1", "c0d3", "c0d6", "c0d7", "c0d8", "c0d9"}),
              rereadWith({"c0d6", "c0d1", "c0d7", "c0d8", "c0d9", "c0d3"}));
    EXPECT_EQ((Strings{"c0d1", "c0d6", "c0d7", "c0d8", "c0d9"}),
              rereadWith({"c0d9", "c0d8", "c0d7", "c0d6", "c0d1"}));

    // Once the controller lets its drives go, nothing the passes took holds one.
    std::vector<weak_ptr<Device>> held;
    for (const std::string& key : Strings{"c0d9", "c0d8", "c0d7", "c0d6", "c0d1"})
        held.push_back(Key(key));
    // Reset lets go of the children without running an operation. Only weak pointers are held
    // here, so a drive that stays alive must be held by something a pass left behind.
    Key("c0")->Reset();
    for (const auto& drive : held) EXPECT_TRUE(drive.Expired());
}

TEST_F(Reenumeration, AssociationsAreRebuiltNotDuplicated) {
    Hardware::Get().SetPartners("c0", ASSOCIATION_DATA_DRIVE, {"c0d0", "c0d1"});
    ReenumerateAll();
    ReenumerateAll();
    shared_ptr<Core::DeviceAssociation> association =
        Key("c0")->GetAssociation(ASSOCIATION_DATA_DRIVE);
    ASSERT_TRUE(association);
    // Two passes ran with two partners scripted. A count of 4 would mean that the second pass
    // added to the association of the first without clearing it.
    EXPECT_EQ(2u, association->DeviceCount());
    EXPECT_EQ(Key("c0d0").Get(), association->DevicesBegin()->Get());
}

// A device that linked itself with another both ways (an operating-system volume with its
// logical drive) makes the link again when the other is reread without it, alone or with its
// subtree: the other's clearing took the link, and only the linker's own operation makes it. A
// link that no longer holds is not made again.
TEST_F(Reenumeration, ALinkMadeFromOutsideTheRereadIsMadeAgain) {
    // Only c0d0 is scripted as a linker, and its association operation makes both directions. A
    // reread of c0d1 by itself therefore has no way to restore the link.
    Hardware::Get().SetMutualPartners("c0d0", ASSOCIATION_PORT_DEVICE, {"c0d1"});
    ReenumerateAll();
    const shared_ptr<Device> linker = Key("c0d0");
    const shared_ptr<Device> linked = Key("c0d1");
    // Asks from the linked side and wants exactly one partner, the linker object itself, so a link
    // made twice fails as well as a missing one.
    const auto listsLinker = [&] {
        const shared_ptr<Core::DeviceAssociation> association =
            linked->GetAssociation(ASSOCIATION_PORT_DEVICE);
        return association && association->DeviceCount() == 1 &&
               association->DevicesBegin()->Get() == linker.Get();
    };
    ASSERT_TRUE(listsLinker());

    struct Case {
        const char* name;
        std::function<void()> reread;
    };
    DeferringPolicy policy;
    // Both rereads begin at the linked drive, which leaves the linker, its sibling, outside the
    // pass.
    const Case cases[] = {
        {"refreshed alone", [&] { linked->Refresh(); }},
        {"reread with its subtree", [&] { linked->Reenumerate(policy); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hardware::Get().TakeEvents();
        c.reread();
        EXPECT_TRUE(listsLinker());
        // Association events carry no phase text, so whole events can be compared. A count of 2
        // would mean that the linker was asked again more than once for a single reread.
        const Strings events = Hardware::Get().TakeEvents();
        EXPECT_EQ(1,
                  std::count(events.begin(), events.end(), std::string(kAssociateDrive) + "@c0d0"))
            << "the linker's association ran once";
    }

    // Clear takes the partner script away together with everything else, so the drives are
    // scripted anew. With no partner left to name, the association that the refresh clears must
    // stay gone.
    Hardware::Get().Clear();
    Hardware::Get().SetChildren("c0", {stubtree::DriveSpec("c0d0"), stubtree::DriveSpec("c0d1")});
    linked->Refresh();
    EXPECT_FALSE(linked->HasAssociation(ASSOCIATION_PORT_DEVICE));
}

TEST_F(Reenumeration, RefreshRereadsOnlyTheDeviceAndLeavesItsChildrenAlone) {
    ReenumerateAll();
    shared_ptr<Device> controller = Key("c0");
    shared_ptr<Device> drive = Key("c0d0");
    shared_ptr<Core::DeviceOperation> driveRead = drive->GetOperation(kReadDrive);
    // The added c0d9 is a probe: it would appear among the children if Refresh ran the
    // controller's discovery. The changed reading below is its counterpart and must arrive.
    Hardware::Get().SetChildren("c0", {stubtree::DriveSpec("c0d0"), stubtree::DriveSpec("c0d1"),
                                       stubtree::DriveSpec("c0d9")});
    Hardware::Get().SetReading("c0", "ATTR_NAME_STUB_TEMPERATURE", AttributeValue("41"));
    Hardware::Get().TakeEvents();

    OperationReturnList results = controller->Refresh();
    const std::string from = " phase 1 from CTL:c0";
    EXPECT_EQ((Strings{std::string(kReadController) + "@c0" + from,
                       std::string(kReadStatusController) + "@c0" + from,
                       std::string(kAssociateController) + "@c0",
                       std::string(kReadStatusController) + "@c0 phase 2 from CTL:c0"}),
              Hardware::Get().TakeEvents());
    // Four operations ran, and the refresh adds its own entry at the back, this time under the
    // controller's id.
    ASSERT_EQ(5u, results.Size());
    EXPECT_EQ(OPERATION_DEVICE_INTERFACE,
              results.Back().GetAttributeString(ATTR_NAME_OPERATION_NAME));
    EXPECT_EQ("CTL:c0", results.Back().GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("41", controller->GetAttributeString("ATTR_NAME_STUB_TEMPERATURE"));
    EXPECT_EQ((Strings{"c0d0", "c0d1"}), stubtree::ChildKeys(*controller)) << "no discovery ran";
    // The same pointer as before shows that refreshing the parent did not replace the child's
    // operation objects.
    EXPECT_EQ(driveRead.Get(), drive->GetOperation(kReadDrive).Get());
    EXPECT_EQ(
        (Strings{kDiscoverController, kReadController, kReadStatusController, kWriteController}),
        stubtree::OperationNames(*controller))
        << "its write operations are evaluated";
    EXPECT_TRUE(drive->IsValid());
}

TEST_F(Reenumeration, ResetRunsNothingAndDropsTheSubtree) {
    // Gives the controller an association, so that Reset has one to drop.
    Hardware::Get().SetPartners("c0", ASSOCIATION_DATA_DRIVE, {"c0d0"});
    ReenumerateAll();
    shared_ptr<Device> controller = Key("c0");
    shared_ptr<Device> drive = Key("c0d0");
    Hardware::Get().TakeEvents();

    OperationReturnList results = controller->Reset();
    EXPECT_TRUE(Hardware::Get().TakeEvents().empty());
    ASSERT_EQ(1u, results.Size()) << "only the reenumeration's own entry";
    EXPECT_TRUE(controller->ChildrenBegin() == controller->ChildrenEnd());
    EXPECT_FALSE(drive->IsValid());
    EXPECT_FALSE(controller->HasAssociation(ASSOCIATION_DATA_DRIVE));
    // After a Refresh the same list also holds the write operation, so this is where the two calls
    // part.
    EXPECT_EQ((Strings{kDiscoverController, kReadController, kReadStatusController}),
              stubtree::OperationNames(*controller))
        << "read and discovery operations listed, no write operation offered";
    EXPECT_TRUE(controller->IsValid());
}

TEST_F(Reenumeration, RefusedOperationsAreRecordedInPassOrderAndNeverRun) {
    // Refused names share one attribute, separated by spaces. The three are a read, an association
    // and a write, which a pass reaches in that order, so their records must come out in the same
    // order.
    const std::string refused =
        std::string(kReadController) + " " + kAssociateController + " " + kWriteController;
    Hardware::Get().SetChildren(
        "",
        {Spec{"controller", "c0", {{stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(refused)}}}});
    ReenumerateAll();
    shared_ptr<Device> controller = Key("c0");
    for (const std::string& event : Hardware::Get().TakeEvents()) {
        EXPECT_EQ(std::string::npos, event.find(kReadController + std::string("@"))) << event;
        EXPECT_EQ(std::string::npos, event.find(kAssociateController)) << event;
    }
    EXPECT_EQ((Strings{kReadController, kAssociateController, kWriteController}),
              stubtree::RecordNames(*controller));
    shared_ptr<Core::AttributeSource> record =
        controller->GetUnavailableOperation(kWriteController);
    ASSERT_TRUE(record);
    EXPECT_EQ(stubtree::ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED,
              record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    EXPECT_FALSE(controller->HasOperation(kWriteController));
    // Discovery was not refused, so there is no record of it and the lookup gives null.
    EXPECT_FALSE(controller->GetUnavailableOperation(kDiscoverController));

    // CreateOperations keeps the read and discovery state, drops the association record and
    // evaluates the write operations again.
    controller->SetAttribute(stubtree::ATTR_NAME_STUB_REFUSE,
                             AttributeValue(std::string(kReadController)));
    // The refusal now names the read alone, so the write passes its filter and moves from the
    // records to the list, while the read stays on record and out of the list.
    controller->CreateOperations();
    EXPECT_EQ((Strings{kReadController}), stubtree::RecordNames(*controller));
    EXPECT_EQ((Strings{kDiscoverController, kReadStatusController, kWriteController}),
              stubtree::OperationNames(*controller));
}

TEST_F(Reenumeration, DeferredWriteOperationsAppearOnFirstRequest) {
    Hardware::Get().SetChildren(
        "c0",
        {Spec{"drive", "c0d0", {{stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(kWriteDrive)}}},
         stubtree::DriveSpec("c0d1")});
    DeferringPolicy policy;
    root_->Reenumerate(policy);
    shared_ptr<Device> refusing = Key("c0d0");
    shared_ptr<Device> offering = Key("c0d1");
    // Both drives wait alike, the one that will refuse its write too, because no filter has been
    // asked yet.
    EXPECT_TRUE(refusing->AreWriteOperationsPending());
    EXPECT_TRUE(offering->AreWriteOperationsPending());

    // A lookup by name asks that operation's filter alone; the others still wait.
    EXPECT_TRUE(offering->HasOperation(kReadDrive));
    EXPECT_FALSE(offering->HasOperation(kReadController));
    EXPECT_FALSE(refusing->HasOperation(kWriteDrive));
    const shared_ptr<Core::DeviceOperation> write = offering->GetOperation(kWriteDrive);
    EXPECT_TRUE(write);
    EXPECT_EQ(write.Get(), offering->GetOperation(kWriteDrive).Get()) << "kept as the device's own";
    EXPECT_TRUE(offering->AreWriteOperationsPending());
    EXPECT_TRUE(refusing->AreWriteOperationsPending());

    EXPECT_EQ((Strings{kReadDrive, kReadOnDemandDrive, kWriteDrive}),
              stubtree::OperationNames(*offering))
        << "the listing evaluates the write operations";
    EXPECT_FALSE(offering->AreWriteOperationsPending());
    // The listing takes over the object made by the earlier lookup and makes no second one, so a
    // pointer the caller already holds still matches the device's own.
    EXPECT_EQ(write.Get(), offering->GetOperation(kWriteDrive).Get());
    // Asking for a refused operation also ends the waiting: a record can exist only once the
    // filter has been asked.
    EXPECT_TRUE(refusing->HasUnavailableOperation(kWriteDrive));
    EXPECT_FALSE(refusing->AreWriteOperationsPending());
    EXPECT_FALSE(refusing->HasOperation(kWriteDrive));
    EXPECT_EQ((Strings{kReadDrive, kReadOnDemandDrive, kWriteDrive}),
              stubtree::OperationNames(*offering))
        << "appended once";
}

// Also when its parent's passes go past it (PassesOver): the same outcome.
TEST_F(Reenumeration, ADeviceLeftAsItIsKeepsItsSubtreeAndListsAndOnlyItsWritesAreAskedAgain) {
    for (const bool passesOver : {false, true}) {
        SCOPED_TRACE(passesOver ? "passed over" : "gone into");
        // Called by hand, because the fixture is set up once per test while each round needs a new
        // root and a freshly scripted Hardware.
        TearDown();
        SetUp();
        const auto controllerSpec = [](const char* refused) {
            return Spec{"controller",
                        "c0",
                        {{ATTR_NAME_SLOT, AttributeValue("1")},
                         {stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(refused)}}};
        };
        Hardware::Get().SetChildren("",
                                    {controllerSpec(kReadController), Spec{"adapter", "a0", {}}});
        Hardware::Get().SetPartners("c0", ASSOCIATION_DATA_DRIVE, {"c0d0", "c0d1"});
        ReenumerateAll();
        shared_ptr<Device> controller = Key("c0");
        // Kept to show further down that the passes leave this very object in place.
        const shared_ptr<Core::DeviceOperation> discover =
            controller->GetOperation(kDiscoverController);
        ASSERT_TRUE(discover);

        // What a pass on the controller would all see: its write refused and its read let in now,
        // another drive, a reading, fewer partners.
        Hardware::Get().SetChildren("",
                                    {controllerSpec(kWriteController), Spec{"adapter", "a0", {}}});
        Hardware::Get().SetChildren("c0",
                                    {stubtree::DriveSpec("c0d0"), stubtree::DriveSpec("c0d9")});
        Hardware::Get().SetReading("c0", "ATTR_NAME_STUB_TEMPERATURE", AttributeValue("41"));
        Hardware::Get().SetPartners("c0", ASSOCIATION_DATA_DRIVE, {"c0d0"});
        Hardware::Get().TakeEvents();

        // Only c0 is named. Its drives are left untouched because no pass goes below a device that
        // is left as it is.
        LeaveAsIsPolicy policy({"c0"}, passesOver);
        // The second round differs through the checks of the first. Listing the controller's
        // operations settles its pending writes, so the next pass has to set them pending once
        // more.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "writes evaluated by the pass before"
                                   : "writes looked up since");
            root_->Reenumerate(policy);
            EXPECT_EQ((Strings{std::string(kDiscoverRoot) + "@" + From(1),
                               "OPERATION_STUB_DISCOVER_ADAPTER@a0" + From(1),
                               "OPERATION_STUB_READ_ADAPTER@a0" + From(1)}),
                      Hardware::Get().TakeEvents())
                << "nothing runs on the controller or below it";
            // The script now reports c0d0 and c0d9. Seeing neither c0d9 added nor c0d1 removed
            // shows that the controller's discovery did not run.
            EXPECT_EQ((Strings{"c0d0", "c0d1"}), stubtree::ChildKeys(*controller));
            EXPECT_TRUE(Key("c0d1")->IsValid());
            EXPECT_FALSE(Key("c0d1")->AreWriteOperationsPending());
            EXPECT_FALSE(controller->HasAttribute("ATTR_NAME_STUB_TEMPERATURE"));
            const shared_ptr<Core::DeviceAssociation> data =
                controller->GetAssociation(ASSOCIATION_DATA_DRIVE);
            ASSERT_TRUE(data);
            // One partner is scripted by now, so a count of two shows that the association was
            // neither cleared nor rebuilt.
            EXPECT_EQ(2u, data->DeviceCount());
            EXPECT_EQ(discover.Get(), controller->GetOperation(kDiscoverController).Get());

            // Its parent's discovery took the new refusal: the write's filter is asked again, the
            // read's answer stays as the last pass on the controller recorded it.
            EXPECT_TRUE(controller->AreWriteOperationsPending());
            // The read is still missing although the script lets it in now, because its old
            // refusal stands. The listing also asks the write's filter, which refuses and thereby
            // makes the second record checked next.
            EXPECT_EQ((Strings{kDiscoverController, kReadStatusController}),
                      stubtree::OperationNames(*controller));
            EXPECT_EQ((Strings{kReadController, kWriteController}),
                      stubtree::RecordNames(*controller));
        }
    }
}

class RecordingSubscriber : public Core::DeviceEventSubscriber {
public:
    // Stores the id text and not the device, so the subscriber keeps no device alive.
    void ReceiveDeviceEvent(shared_ptr<Device> device) override {
        seen.push_back(device->GetUniqueId());
    }
    Strings seen;
};

TEST_F(Reenumeration, TellsTheEventPublisherAboutEachReenumeratedDevice) {
    shared_ptr<RecordingSubscriber> subscriber(new RecordingSubscriber());
    Core::GlobalDeviceEventPublisher->Subscribe(subscriber);
    ReenumerateAll();
    Key("c0")->Refresh();
    // The publisher is global, so the subscriber is taken out before the test ends. The pass that
    // follows must add nothing to what it saw.
    Core::GlobalDeviceEventPublisher->Unsubscribe(subscriber);
    ReenumerateAll();
    // There is one event for each call, naming the device it began at: the first pass goes through
    // five devices but is told once, for the root.
    EXPECT_EQ((Strings{rootId_, "CTL:c0"}), subscriber->seen);
}

// Controllers "s0".."s3" that read beside each other, each with a partner association and three
// drives, then an adapter that does not.
void ScriptSideBySide() {
    // As an example, controller s1 gets the drives s1d0, s1d1 and s1d2, with s1d0 and s1d2 as
    // partners. With the root and the adapter the tree comes to 18 devices.
    std::vector<Spec> top;
    for (int c = 0; c < 4; ++c) {
        const std::string key = "s" + std::to_string(c);
        top.push_back(
            Spec{"controller", key, {{stubtree::ATTR_NAME_STUB_BESIDE, AttributeValue("1")}}});
        std::vector<Spec> drives;
        for (int d = 0; d < 3; ++d)
            drives.push_back(stubtree::DriveSpec(key + "d" + std::to_string(d)));
        Hardware::Get().SetChildren(key, drives);
        Hardware::Get().SetPartners(key, ASSOCIATION_DATA_DRIVE, {key + "d0", key + "d2"});
    }
    top.push_back(Spec{"adapter", "a0", {}});
    // Replaces the top level that SetUp scripted, so its c0 is no longer reported and the drives
    // scripted below it are never reached.
    Hardware::Get().SetChildren("", top);
}

// What a reenumeration gave: its results (operation and device, in order), the events of each
// device in order, and the tree it left.
struct PassOutcome {
    Strings results, tree;
    // Events are grouped by device because helper threads may mix the events of different devices
    // in the shared log, while the order within one device has to hold.
    std::map<std::string, Strings> eventsByDevice;
    // A count of 1 means that the whole pass ran on a single thread.
    std::size_t threads = 0;
};

// Runs a reenumeration of root and collects what it gave, root's id written as "<root>".
PassOutcome RunPass(const shared_ptr<Device>& root, Device::ReenumeratePredicate& policy) {
    const OperationReturnList results = root->Reenumerate(policy);
    const std::string rootId = root->GetUniqueId();
    // The compared trees have roots with ids of their own, so the id is swapped for a fixed text.
    // The search starts from the front after each replacement, so the id must not be empty or
    // occur within "<root>", or the loop would not end.
    const auto plain = [&](std::string text) {
        for (std::size_t at = text.find(rootId); at != std::string::npos; at = text.find(rootId))
            text.replace(at, rootId.size(), "<root>");
        return text;
    };
    PassOutcome outcome;
    for (auto it = results.Begin(); it != results.End(); ++it)
        outcome.results.push_back(plain(it->GetAttributeString(ATTR_NAME_OPERATION_NAME) + "@" +
                                        it->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
    for (const std::string& event : Hardware::Get().TakeEvents()) {
        const std::size_t at = event.find('@');
        // The key lies between the @ and the next space. An association event has no space, so end
        // is npos and substr takes the rest of the text. For the root the key comes out empty.
        const std::size_t end = event.find(' ', at);
        outcome.eventsByDevice[event.substr(at + 1, end - at - 1)].push_back(plain(event));
    }
    outcome.threads = Hardware::Get().TakeThreadCount();
    Core::DeviceFinder finder(root);
    Core::DeviceList all;
    finder.FindAll(all, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto it = all.begin(); it != all.end(); ++it) {
        // A line holds the id, the operation names in list order and then each association's name
        // with its partner's id. Two trees that differ in lists, links or order therefore differ
        // in plain text.
        std::string line = (*it)->GetUniqueId() + ":";
        for (const std::string& name : stubtree::OperationNames(**it)) line += " " + name;
        for (auto a = (*it)->AssociationsBegin(); a != (*it)->AssociationsEnd(); ++a)
            for (auto d = (*a)->DevicesBegin(); d != (*a)->DevicesEnd(); ++d)
                line += " " + (*a)->GetName() + ">" + (*d)->GetUniqueId();
        outcome.tree.push_back(plain(line));
    }
    return outcome;
}

// A policy of its own, answering as the base does: its passes run one device at a time.
class InTurnPolicy : public Device::ReenumeratePredicate {};

TEST_F(Reenumeration, SiblingsThatReadBesideEachOtherGoSideBySideWithTheSameOutcome) {
    ScriptSideBySide();
    // The serial run has a tree of its own, so that in each round both trees start from the same
    // state. Both are built from one Hardware script.
    const shared_ptr<Device> inTurnRoot = Schema::ModRoot::Create();
    InTurnPolicy inTurn;
    Device::ReenumeratePredicate everything;
    // The first round creates the devices and the second finds them again, which takes both ways
    // through discovery.
    for (const char* pass : {"a new tree", "a tree found again"}) {
        SCOPED_TRACE(pass);
        const PassOutcome serial = RunPass(inTurnRoot, inTurn);
        EXPECT_EQ(1u, serial.threads) << "a derived policy keeps every pass on the calling thread";
        ASSERT_EQ(1u + 4u + 12u + 1u, serial.eventsByDevice.size())
            << "root, 4 controllers, 12 drives, adapter";
        const PassOutcome sideBySide = RunPass(root_, everything);
        // With a single usable processor the pass may stay on the calling thread, so the thread
        // count is checked only when there are more. The outcome must match in either case.
        if (Common::Synchronization::UsableProcessors() > 1) {
            EXPECT_LT(1u, sideBySide.threads) << "the controllers went to helper threads";
        }
        EXPECT_EQ(serial.results, sideBySide.results) << "results in the order of a run in turn";
        EXPECT_EQ(serial.eventsByDevice, sideBySide.eventsByDevice);
        EXPECT_EQ(serial.tree, sideBySide.tree);
    }
}

TEST_F(Reenumeration, ListsMadeBeforeASideBySidePassHoldTheDevicesItAdded) {
    ScriptSideBySide();
    // The scope is open around both lookups. The first one makes an empty list, and the second
    // would still answer with it if insertions made on helper threads went unnoticed.
    Core::TypeSnapshotScope scope;
    EXPECT_TRUE(Core::TypeSnapshot::Of(root_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)->empty());
    ReenumerateAll();
    EXPECT_EQ(12u, Core::TypeSnapshot::Of(root_, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)->size())
        << "the helpers' insertions count on the thread that waited for them";
}

std::string ReadFile(const std::string& path) {
    Common::InputStreamFromFile file(path);
    std::string text;
    file.ReadAll(text);
    return text;
}

TEST_F(Reenumeration, WritesTheXmlDumpBesideTheExecutableOnlyWhenTheOptionIsOn) {
    const std::string path = Common::GetExecutablePath() + ".xml";
    // An empty executable path would leave the bare name ".xml", and the test would then delete
    // and read a file in the working directory, so it stops here.
    ASSERT_FALSE(path == ".xml");
    // A dump left behind by an earlier run would fail the check that none is written by default.
    std::remove(path.c_str());
    ReenumerateAll();
    EXPECT_FALSE(Common::InputStreamFromFile(path).IsOpen()) << "off by default";

    Core::SetLibraryOptions(true, false);
    Key("c0")->Refresh();
    // Switched off right after the refresh, because this fixture's TearDown clears only Hardware
    // and the options would carry over into later tests.
    Core::SetLibraryOptions(false, false);
    const std::string written = ReadFile(path);
    std::remove(path.c_str());

    // The expected text comes from running the same visitor over the root now. It matches only as
    // long as nothing changes the tree between the refresh and this point.
    shared_ptr<Common::OutputStreamToBuffer> buffer(new Common::OutputStreamToBuffer());
    VisitorDebugXML(buffer).visit(*root_);
    EXPECT_EQ(buffer->GetString(), written) << "the whole tree, whatever subtree was reenumerated";
    // Two empty texts would compare equal as well, so this makes sure that a dump was really
    // written.
    EXPECT_NE(std::string::npos, written.find("<ATTR_VALUE_TYPE_MOD_ROOT>"));
}

}  // namespace
