// The tree generation advances after every change of a device that a reader could see and after
// every operation run, and only then.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Device;

// A root with one controller below it and two sibling drives below that, the drives tied by
// ASSOCIATION_TEST. The member initialisers run before the constructor body, so the devices exist
// when they are joined.
struct GenerationTree {
    GenerationTree() {
        root->ReceiveDevice(controller);
        controller->ReceiveDevice(drive);
        controller->ReceiveDevice(spare);
        Core::DeviceAssociationOperation::Link("ASSOCIATION_TEST", drive, spare);
    }
    shared_ptr<Device> root = Schema::ModRoot::Create();
    shared_ptr<Device> controller{new stubtree::StubController("c1")};
    shared_ptr<Device> drive{new stubtree::StubDrive("d1")};
    shared_ptr<Device> spare{new stubtree::StubDrive("d2")};
};

TEST(TreeGeneration, AdvancesAfterEveryChangeAReaderCouldSee) {
    struct Change {
        const char* name;
        // Takes the tree as an argument because the table is built before any tree exists; the
        // loop below makes one for each case.
        std::function<void(GenerationTree&)> make;
    };
    const std::vector<Change> changes = {
        {"an attribute set",
         [](GenerationTree& t) { t.drive->SetAttribute("ATTR_NAME_X", AttributeValue("1")); }},
        {"an attribute removed",
         [](GenerationTree& t) { t.drive->RemoveAttribute(ATTR_NAME_TYPE); }},
        {"every attribute cleared", [](GenerationTree& t) { t.drive->ClearAttributes(); }},
        {"attributes set from a map",
         [](GenerationTree& t) { t.drive->SetAttributes(t.spare->GetAttributes()); }},
        {"a new child",
         [](GenerationTree& t) {
             // The key d3 is not in the fixture, so this child matches neither drive.
             t.controller->ReceiveDevice(shared_ptr<Device>(new stubtree::StubDrive("d3")));
         }},
        {"a known child found again",
         [](GenerationTree& t) {
             // A second object with the key of drive, so the controller meets a device it already
             // holds, through a different pointer.
             t.controller->ReceiveDevice(shared_ptr<Device>(new stubtree::StubDrive("d1")));
         }},
        {"a child removed", [](GenerationTree& t) { t.controller->RemoveDevice(t.drive); }},
        {"an association added",
         [](GenerationTree& t) {
             // Uses a name the fixture has not linked, and runs from spare to drive, so it cannot
             // pass for a repeat of the fixture's own link.
             Core::DeviceAssociationOperation::Link("ASSOCIATION_OTHER", t.spare, t.drive);
         }},
        {"an association removed",
         [](GenerationTree& t) { t.drive->RemoveAssociationByName("ASSOCIATION_TEST"); }},
        {"the operation lists evaluated afresh",
         [](GenerationTree& t) { t.drive->CreateOperations(); }},
        {"a reenumeration", [](GenerationTree& t) { t.controller->Refresh(); }},
        // Its answer comes from the hardware, even when the tree keeps its state.
        {"an operation run that reads nothing into the tree",
         [](GenerationTree& t) {
             t.drive->PerformOperation(Common::shared_ptr<Core::DeviceOperation>(
                 new stubtree::Read<stubtree::DriveKind>()));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Built anew for each case, so a removal or clearing in one cannot affect the next. It
        // must come before the first reading, since joining the devices is itself a change that
        // advances the number.
        GenerationTree tree;
        const std::uint64_t before = Core::TreeGeneration();
        EXPECT_EQ(before, Core::TreeGeneration()) << "nothing changed in between";
        change.make(tree);
        const std::uint64_t after = Core::TreeGeneration();
        // Only growth is required, not a step of one: from 10, both 11 and 13 pass, as one change
        // may advance the number several times.
        EXPECT_GT(after, before);
        EXPECT_EQ(after, Core::TreeGeneration());
    }
}

TEST(TreeGeneration, ReadsAndChangesOfNothingLeaveIt) {
    GenerationTree tree;
    // Taken once the tree is complete, so that building it does not count.
    const std::uint64_t before = Core::TreeGeneration();
    EXPECT_EQ("PD:d1", tree.drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_TRUE(tree.drive->HasAssociation("ASSOCIATION_TEST"));
    EXPECT_EQ(0, tree.drive->RemoveAttribute("ATTR_NAME_ABSENT"));
    // The root is the controller's parent, not its child, so nothing is removed and the end
    // iterator comes back.
    EXPECT_EQ(tree.controller->ChildrenEnd(), tree.controller->RemoveDevice(tree.root));
    for (auto it = tree.controller->ChildrenBegin(); it != tree.controller->ChildrenEnd(); ++it)
        EXPECT_TRUE((*it)->IsValid());
    // One comparison covers all the calls above, so a failure here does not tell which of them
    // advanced the number.
    EXPECT_EQ(before, Core::TreeGeneration());
}

}  // namespace
