/*
 * Checks how devices behave as nodes of a tree: being received or merged by a parent, walking up
 * to the root, being removed or orphaned, visiting the root and copying a tree. Trees are built
 * from stub controllers and drives with a text key; two objects with the same key count as the
 * same device when received or searched for, while removal goes by object. Receiving a device also
 * hands it the parent's mutex, unless the device opts out. Several tests watch devices through
 * weak handles, because removal must free what nobody else holds and mark the descendants that are
 * still held.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Common::shared_ptr;
using Common::weak_ptr;
using Core::AttributeValue;
using Core::Device;
using Core::DeviceAssociation;
using stubtree::StubController;
using stubtree::StubDrive;
using testdevices::Shelf;

// The key decides sameness, so a second call with the same key gives another object for the same
// device. The tests use that to play a repeated discovery or to search for a child.
shared_ptr<Device> NewDrive(const std::string& key) {
    return shared_ptr<Device>(new StubDrive(key));
}
shared_ptr<Device> NewController(const std::string& key) {
    return shared_ptr<Device>(new StubController(key));
}

// Links one way only: the owner holds the member. A cycle takes two calls.
void Associate(const shared_ptr<Device>& owner, const char* name,
               const shared_ptr<Device>& member) {
    Core::DeviceAssociationOperation::Link(name, owner, member);
}

TEST(DeviceNode, ReceivingANewDeviceAddsItUnderTheParentsMutex) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> drive = NewDrive("d1");
    // Until a parent receives it, a device has a mutex of its own.
    EXPECT_NE(root->GetTreeMutex().Get(), drive->GetTreeMutex().Get());

    EXPECT_TRUE(root->ReceiveDevice(drive));
    EXPECT_EQ(root->GetTreeMutex().Get(), drive->GetTreeMutex().Get());
    EXPECT_TRUE(drive->HasParent());
    EXPECT_EQ(root.Get(), drive->GetParent().Get());
    EXPECT_EQ(drive.Get(), drive->GetSelf().Get()) << "the handle the parent holds";
    EXPECT_EQ("PD:d1", drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_TRUE(drive->IsValid());
    // The search goes by key, not by object: this new drive was never added, but it matches the
    // child d1.
    EXPECT_TRUE(root->FindChild(NewDrive("d1")));
    EXPECT_FALSE(root->FindChild(NewDrive("d2")));
}

// A controller whose subtree keeps a mutex of its own.
class OwnMutexController : public StubController {
public:
    explicit OwnMutexController(const std::string& key) : StubController(key) {
        // Set in the constructor, so it is in force before any parent receives the device; joining
        // a tree is the moment the mutex would be replaced. Devices received below this one then
        // share its mutex, not the one above.
        SetSharesParentMutex(false);
    }
};

// WalkUp goes where a GetParent loop goes: the same devices with the handles GetParent gives, up
// to the root, not past a device marked deleted or taken out of the tree, and no further than
// visit asks.
TEST(DeviceNode, WalkUpVisitsTheDevicesAGetParentLoopReaches) {
    // The reference answer for WalkUp. It takes its own copy of the handle, because the loop moves
    // that handle upwards, and it checks validity before recording, so a start marked deleted
    // gives an empty list.
    const auto loop = [](shared_ptr<Device> at) {
        std::vector<Device*> seen;
        for (; at && at->IsValid(); at = at->GetParent()) seen.push_back(at.Get());
        return seen;
    };
    // Runs WalkUp and checks the handle passed with each device. WalkUp is called on the device
    // itself and has no handle to offer for the start, so visit gets null there and must not
    // dereference it.
    const auto walk = [](const shared_ptr<Device>& start, std::size_t most = 100) {
        std::vector<Device*> seen;
        start->WalkUp([&](Device& at, const shared_ptr<Device>* handle) {
            if (handle == nullptr) {
                EXPECT_EQ(start.Get(), &at) << "only the start comes without a handle";
            } else {
                EXPECT_EQ(&at, handle->Get());
                EXPECT_EQ(at.GetSelf().Get(), handle->Get());
            }
            seen.push_back(&at);
            // The device is recorded before the limit is tested, so most is the exact number
            // visited: with 2, the first visit returns 1 < 2 and goes on, the second 2 < 2 and
            // stops.
            return seen.size() < most;
        });
        return seen;
    };
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> outer = NewController("c0");
    shared_ptr<Device> inner = NewController("c1");
    shared_ptr<Device> drive = NewDrive("d1");
    // Builds root > c0 > c1 > d1, top down, so each device joins a parent that is already in the
    // tree.
    ASSERT_TRUE(root->ReceiveDevice(outer));
    ASSERT_TRUE(outer->ReceiveDevice(inner));
    ASSERT_TRUE(inner->ReceiveDevice(drive));

    EXPECT_EQ((std::vector<Device*>{drive.Get(), inner.Get(), outer.Get(), root.Get()}),
              walk(drive));
    EXPECT_EQ(loop(drive), walk(drive));
    EXPECT_EQ((std::vector<Device*>{drive.Get(), inner.Get()}), walk(drive, 2));
    EXPECT_EQ((std::vector<Device*>{root.Get()}), walk(root));

    // A subtree under a mutex of its own: the walk goes on above it.
    shared_ptr<Device> own(new OwnMutexController("c2"));
    shared_ptr<Device> below = NewDrive("d2");
    ASSERT_TRUE(outer->ReceiveDevice(own));
    ASSERT_TRUE(own->ReceiveDevice(below));
    ASSERT_NE(outer->GetTreeMutex().Get(), below->GetTreeMutex().Get());
    EXPECT_EQ((std::vector<Device*>{below.Get(), own.Get(), outer.Get(), root.Get()}), walk(below));
    // The third device, outer, is already under the other mutex, so this checks that a false
    // return also stops the walk after it has crossed over.
    EXPECT_EQ((std::vector<Device*>{below.Get(), own.Get(), outer.Get()}), walk(below, 3));
    EXPECT_EQ(loop(below), walk(below));

    // A leaf device keeps no list of children: one it was handed has it as parent but is not
    // listed, and gives no handle of itself, so a walk from below it ends there.
    shared_ptr<Device> leaf(new Shelf());
    shared_ptr<Device> unlisted = NewController("c3");
    shared_ptr<Device> under = NewDrive("d4");
    ASSERT_TRUE(inner->ReceiveDevice(leaf));
    leaf->ReceiveDevice(unlisted);
    ASSERT_TRUE(unlisted->ReceiveDevice(under));
    ASSERT_TRUE(unlisted->HasParent());
    EXPECT_EQ((std::vector<Device*>{under.Get()}), walk(under));
    EXPECT_EQ(loop(under), walk(under));

    // Taken out of the tree: what was below is marked deleted and walks nowhere; the device taken
    // out has no parent and is its walk's end.
    root->RemoveDevice(outer);
    // Agreement alone would also hold if both still climbed to the old root, so the next check
    // pins the answer as empty.
    EXPECT_EQ(loop(drive), walk(drive));
    EXPECT_TRUE(walk(drive).empty());
    EXPECT_EQ((std::vector<Device*>{outer.Get()}), walk(outer));
}

TEST(DeviceNode, ReceivingTheSameDeviceAgainMergesAttributesIntoTheExistingChild) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> first = NewDrive("d1");
    first->SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    first->SetAttribute("ATTR_NAME_B", AttributeValue("2"));
    root->ReceiveDevice(first);

    shared_ptr<Device> again = NewDrive("d1");
    again->SetAttribute("ATTR_NAME_B", AttributeValue("3"));
    again->SetAttribute("ATTR_NAME_C", AttributeValue("4"));
    // False means merged, not failed: the parent already has a d1, so again is read for its
    // attributes and is not attached.
    EXPECT_FALSE(root->ReceiveDevice(again));

    EXPECT_EQ((std::vector<std::string>{"d1"}), stubtree::ChildKeys(*root));
    EXPECT_EQ(first.Get(), root->ChildrenBegin()->Get()) << "the existing child keeps its identity";
    EXPECT_EQ("1", first->GetAttributeString("ATTR_NAME_A")) << "kept";
    EXPECT_EQ("3", first->GetAttributeString("ATTR_NAME_B")) << "replaced";
    EXPECT_EQ("4", first->GetAttributeString("ATTR_NAME_C")) << "added";
    EXPECT_FALSE(again->HasParent());
}

// Clears what its reads published when it is found again, as the storage drives do.
class ClearingDrive : public StubDrive {
public:
    using StubDrive::StubDrive;
    // Called on the existing child during a merge. The reported values must be in place after this
    // has wiped the old ones; a merge that wrote them first and called this last would leave the
    // child empty.
    void UpdateFrom(shared_ptr<Device>) override { ClearAttributes(); }
};

TEST(DeviceNode, AMergeTakesEveryReportedValueWithItsTypeAndAClearedChildEndsAsReported) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> kept = NewDrive("d1");
    kept->SetAttribute("ATTR_NAME_SAME", AttributeValue("x"));
    kept->SetAttribute("ATTR_NAME_TYPED", AttributeValue("5"));
    kept->SetAttribute("ATTR_NAME_LIST", AttributeValue(Core::AttributeList{AttributeValue("a")}));
    root->ReceiveDevice(kept);
    shared_ptr<Device> again = NewDrive("d1");
    // An unchanged value is reported as well and must survive the merge like the changed ones.
    again->SetAttribute("ATTR_NAME_SAME", AttributeValue("x"));
    // Equal text, other type: the reported number replaces the text.
    again->SetAttribute("ATTR_NAME_TYPED", AttributeValue(static_cast<std::uint8_t>(5)));
    again->SetAttribute("ATTR_NAME_LIST", AttributeValue(Core::AttributeList{AttributeValue("a"),
                                                                             AttributeValue("b")}));
    root->ReceiveDevice(again);
    EXPECT_EQ("x", kept->GetAttributeString("ATTR_NAME_SAME"));
    const AttributeValue* typed = kept->FindAttribute("ATTR_NAME_TYPED");
    ASSERT_NE(nullptr, typed);
    // Equals also looks at the type. Comparing text would pass for the old string "5" too.
    EXPECT_TRUE(typed->Equals(AttributeValue(static_cast<std::uint8_t>(5))));
    EXPECT_TRUE(
        kept->FindAttribute("ATTR_NAME_LIST")->Equals(*again->FindAttribute("ATTR_NAME_LIST")));

    shared_ptr<Device> cleared(new ClearingDrive("d2"));
    cleared->SetAttribute("ATTR_NAME_READ", AttributeValue("from a read"));
    root->ReceiveDevice(cleared);
    shared_ptr<Device> reported(new ClearingDrive("d2"));
    reported->SetAttribute("ATTR_NAME_FOUND", AttributeValue("by discovery"));
    shared_ptr<Device> expected(new ClearingDrive("d2"));
    expected->SetAttribute("ATTR_NAME_FOUND", AttributeValue("by discovery"));
    // expected is never received by a parent, so its id is set by hand. The cleared child must end
    // with its id as well, although UpdateFrom wiped that along with the rest.
    expected->SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue(std::string("PD:d2")));
    root->ReceiveDevice(reported);
    EXPECT_TRUE(cleared->SameAttributes(*expected));
    EXPECT_FALSE(cleared->HasAttribute("ATTR_NAME_READ"));
    EXPECT_TRUE(reported->HasAttribute("ATTR_NAME_FOUND")) << "the reported device is left whole";
}

TEST(DeviceNode, RemovingAChildMarksItsSubtreeDetachesItAndFreesAssociatedDevices) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> controller = NewController("c0");
    shared_ptr<Device> other = NewController("c1");
    root->ReceiveDevice(controller);
    root->ReceiveDevice(other);
    // Weak handles, so that after the block only the tree and the associations hold the drives and
    // the test does not keep them alive.
    weak_ptr<Device> d1, d2, nested;
    {
        shared_ptr<Device> drive1 = NewDrive("d1");
        shared_ptr<Device> drive2 = NewDrive("d2");
        shared_ptr<Device> inner = NewDrive("d2x");
        controller->ReceiveDevice(drive1);
        controller->ReceiveDevice(drive2);
        drive2->ReceiveDevice(inner);
        // A cycle of associations between the two drives, and the controller's association.
        Associate(drive1, ASSOCIATION_PORT_DEVICE, drive2);
        Associate(drive2, ASSOCIATION_PORT_DEVICE, drive1);
        // The test keeps a handle to controller past the removal, so this link would go on holding
        // drive1 unless the removed device's own associations are dropped too.
        Associate(controller, ASSOCIATION_DATA_DRIVE, drive1);
        d1 = drive1;
        d2 = drive2;
        nested = inner;
    }

    // Same key as the real child but another object, so nothing is removed. The end iterator
    // reports this, as it does after removing the last child, further down.
    EXPECT_EQ(root->ChildrenEnd(), root->RemoveDevice(NewController("c0")))
        << "not a child: nothing happens";
    EXPECT_TRUE(controller->HasParent());

    auto next = root->RemoveDevice(controller);
    EXPECT_EQ(other.Get(), next->Get());
    EXPECT_TRUE(controller->IsValid()) << "the removed child itself is not marked here";
    EXPECT_FALSE(controller->HasParent());
    EXPECT_FALSE(controller->GetSelf());
    EXPECT_FALSE(controller->HasAssociation(ASSOCIATION_DATA_DRIVE));
    // The removed controller comes out alone: its children are detached although the controller
    // itself is still held.
    EXPECT_TRUE(controller->ChildrenBegin() == controller->ChildrenEnd());
    EXPECT_TRUE(d1.Expired() && d2.Expired() && nested.Expired())
        << "removed devices associated with each other must not keep each other alive";

    EXPECT_EQ(root->ChildrenEnd(), root->RemoveDevice(other)) << "the last child";
}

TEST(DeviceNode, RemovedDescendantsAnswerNotValidWhileHandlesAreHeld) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> controller = NewController("c0");
    shared_ptr<Device> drive = NewDrive("d1");
    root->ReceiveDevice(controller);
    controller->ReceiveDevice(drive);
    root->RemoveDevice(controller);
    // The test's handle keeps the drive in memory, so the mark is what tells a holder that the
    // device has left the tree.
    EXPECT_FALSE(drive->IsValid());
    EXPECT_FALSE(drive->HasParent());
    // The operation is one for drives, so the refusal comes from the mark and not from the kind of
    // device. The caller gets a status back and the write is not carried out.
    Core::OperationReturn result = drive->PerformOperation(
        shared_ptr<Core::DeviceOperation>(new stubtree::Write<stubtree::DriveKind>()));
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_DELETED, result.GetStatus());
}

TEST(DeviceNode, AChildOutlivingItsParentIsOrphanedAndMarked) {
    shared_ptr<Device> drive = NewDrive("d1");
    weak_ptr<Device> gone;
    {
        shared_ptr<Device> root = Schema::ModRoot::Create();
        shared_ptr<Device> controller = NewController("c0");
        root->ReceiveDevice(controller);
        controller->ReceiveDevice(drive);
        // A strong handle pointing upwards: the test holds drive, and drive would hold the
        // controller. Locals go in reverse order, so root is the last to be released, and its
        // destruction has to clear this link before the controller can be freed.
        Associate(drive, ASSOCIATION_PORT_DEVICE, controller);
        gone = controller;
    }
    EXPECT_TRUE(gone.Expired()) << "the composite's destruction clears its subtree's associations";
    EXPECT_FALSE(drive->HasParent());
    EXPECT_FALSE(drive->IsValid());
    EXPECT_FALSE(drive->HasAssociation(ASSOCIATION_PORT_DEVICE));
}

// A device without a child list still answers the child calls, with an empty range, an empty
// handle or false, so callers can walk any device without asking first what it is.
TEST(DeviceNode, APlainNodeHasNoChildren) {
    shared_ptr<Device> shelf(new testdevices::Shelf());
    EXPECT_TRUE(shelf->ChildrenBegin() == shelf->ChildrenEnd());
    EXPECT_FALSE(shelf->FindChild(shared_ptr<Device>(new testdevices::Shelf())));
    EXPECT_FALSE(shelf->AddChild(shared_ptr<Device>(new testdevices::Tray())));
    EXPECT_TRUE(shelf->ChildrenBegin() == shelf->ChildrenEnd());
    EXPECT_FALSE(shelf->GetParent());
}

TEST(DeviceNode, CompositeListsDuplicatesAndRemovesByIdentity) {
    shared_ptr<Device> controller = NewController("c0");
    shared_ptr<Device> drive = NewDrive("d1");
    // AddChild is the plain list operation. It neither looks for the same device nor merges, so
    // the same handle can be listed twice, where ReceiveDevice would have found the existing
    // child.
    EXPECT_TRUE(controller->AddChild(drive));
    EXPECT_TRUE(controller->AddChild(drive));
    EXPECT_EQ(2, std::distance(controller->ChildrenBegin(), controller->ChildrenEnd()));
    EXPECT_EQ(controller->ChildrenEnd(), controller->RemoveChild(NewDrive("d1")))
        << "another object, same key";
    // Of the two entries the first goes, and the iterator stands on the second, which is the same
    // drive. Removing that one leaves nothing to stand on, hence the end iterator next.
    EXPECT_EQ(drive.Get(), controller->RemoveChild(drive)->Get());
    EXPECT_EQ(controller->ChildrenEnd(), controller->RemoveChild(drive));
    EXPECT_TRUE(controller->ChildrenBegin() == controller->ChildrenEnd());
}

TEST(ModRoot, CarriesItsIdTypeAndVersionAndOwnsItselfThroughItsHandles) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> next = Schema::ModRoot::Create();
    const std::string id = root->GetIdText();
    ASSERT_EQ(0u, id.rfind("MR:", 0));
    // Skips the three characters of "MR:" and adds one to the number: after "MR:7" comes "MR:8".
    // This holds because the two roots are created directly after each other, with no third one in
    // between.
    EXPECT_EQ("MR:" + std::to_string(std::stoul(id.substr(3)) + 1), next->GetIdText())
        << "a process-wide counter";
    EXPECT_EQ(ATTR_VALUE_TYPE_MOD_ROOT, root->GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_EQ(id, root->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("6.65.9.0 2026-05-26", root->GetAttributeString(ATTR_NAME_VELDMOD_VERSION));
    EXPECT_FALSE(root->HasParent());

    const long count = root.UseCount();
    shared_ptr<Device> self = root->GetSelf();
    EXPECT_EQ(root.Get(), self.Get());
    // A handle made with a separate count would leave this one unchanged, and the root would then
    // be destroyed twice.
    EXPECT_EQ(count + 1, root.UseCount()) << "GetSelf shares the root's own count";

    weak_ptr<Device> watch = root;
    root.Reset();
    EXPECT_FALSE(watch.Expired());
    // The root must not keep a strong handle to itself, or it would outlive this last one.
    self.Reset();
    EXPECT_TRUE(watch.Expired()) << "gone with the last handle";
}

// An operation that is also a visitor of roots. accept receives it as an operation and has to find
// the visitor side; the status it returns is used nowhere else here, which proves that visit ran.
class RootVisit : public Core::DeviceOperation, public Schema::VisitorModRoot {
public:
    RootVisit() : DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_ROOT_VISIT"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(Schema::ModRoot&) override {
        return Core::OperationReturn("ATTR_VALUE_STATUS_VISITED");
    }
};

// Has no visitor side, so accept has nothing to call and answers with a status instead.
class OtherVisit : public Core::DeviceOperation {
public:
    OtherVisit() : DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_OTHER_VISIT"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
};

TEST(ModRoot, AcceptsOnlyRootVisitors) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    RootVisit rootVisit;
    OtherVisit otherVisit;
    EXPECT_EQ("ATTR_VALUE_STATUS_VISITED", root->accept(rootVisit).GetStatus());
    Core::OperationReturn refused = root->accept(otherVisit);
    EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, refused.GetStatus());
    EXPECT_EQ(1u, refused.AttributeCount());
}

TEST(CloneTree, CopiesShapeAndAttributesUnderOneNewMutexWithoutAssociations) {
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> controller = NewController("c0");
    shared_ptr<Device> drive = NewDrive("d1");
    root->ReceiveDevice(controller);
    controller->ReceiveDevice(drive);
    drive->SetAttribute("ATTR_NAME_A", AttributeValue("value"));
    Associate(controller, ASSOCIATION_DATA_DRIVE, drive);

    // Every device in the copy is a new object, so nothing done to the copy's nodes reaches the
    // source.
    shared_ptr<Device> copy = root->CloneTree();
    ASSERT_TRUE(copy);
    EXPECT_NE(root.Get(), copy.Get());
    // Creating a root takes the next number from the counter, but a copy must still count as the
    // same device, so it carries the source's id over.
    EXPECT_TRUE(root->IsSameDevice(*copy)) << "a copy of the root keeps its id";
    EXPECT_EQ(root->GetIdText(), copy->GetIdText());
    EXPECT_NE(root->GetTreeMutex().Get(), copy->GetTreeMutex().Get());
    EXPECT_FALSE(copy->HasParent());

    // The copies are looked up by key, since the source's pointers do not occur in the new tree.
    shared_ptr<Device> copiedController = stubtree::FindKey(copy, "c0");
    shared_ptr<Device> copiedDrive = stubtree::FindKey(copy, "d1");
    ASSERT_TRUE(copiedController && copiedDrive);
    EXPECT_NE(controller.Get(), copiedController.Get());
    EXPECT_EQ(copy->GetTreeMutex().Get(), copiedController->GetTreeMutex().Get());
    EXPECT_EQ(copy->GetTreeMutex().Get(), copiedDrive->GetTreeMutex().Get())
        << "the whole copy shares one mutex";
    EXPECT_EQ(copiedController.Get(), copiedDrive->GetParent().Get());
    EXPECT_EQ("value", copiedDrive->GetAttributeString("ATTR_NAME_A"));
    EXPECT_EQ("PD:d1", copiedDrive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // An association holds handles to devices, so one carried over unchanged would tie the copy to
    // the source's drive.
    EXPECT_FALSE(copiedController->HasAssociation(ASSOCIATION_DATA_DRIVE));
    EXPECT_TRUE(controller->HasAssociation(ASSOCIATION_DATA_DRIVE)) << "the source keeps its own";

    // A copy can start below the root. The source controller has a parent, but its copy becomes
    // the top of a tree of its own.
    shared_ptr<Device> subtree = controller->CloneTree();
    EXPECT_FALSE(subtree->HasParent());
    EXPECT_EQ((std::vector<std::string>{"d1"}), stubtree::ChildKeys(*subtree));
}

TEST(FindSameDevice, FindsTheFirstElementTheDeviceConsidersItself) {
    std::vector<shared_ptr<Device>> devices{NewDrive("a"), NewDrive("b"), NewDrive("b")};
    shared_ptr<Device> probe = NewDrive("b");
    // The probe is a third object with key b. Both later elements match it, and the first of them,
    // at index 1, is the answer.
    EXPECT_EQ(devices.begin() + 1, Core::FindSameDevice(devices.begin(), devices.end(), *probe));
    shared_ptr<Device> missing = NewDrive("z");
    // With no match the end of the range comes back, so callers must compare before dereferencing.
    EXPECT_EQ(devices.end(), Core::FindSameDevice(devices.begin(), devices.end(), *missing));
}

}  // namespace
