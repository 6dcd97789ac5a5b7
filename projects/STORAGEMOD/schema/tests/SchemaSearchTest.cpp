// The schema's owning and descendant searches and numeric attributes.

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using namespace schematest;

// Keeps the order of the list, so comparing the result with a literal vector checks the search
// order as well as the matches.
std::vector<std::string> Ids(const Schema::DeviceHandleList& list) {
    std::vector<std::string> ids;
    for (const Core::DevicePtr& d : list) ids.push_back(d->GetIdText());
    return ids;
}

// root
//   AC:1 (array controller)
//     pd1 (physical drive)
//     A:0 -> LD 0, LD 1
//     A:1 -> LD 2
//   fac (failed array controller) -> fpd (drive)
//   hba -> hpd (drive)
class SearchTree : public ::testing::Test {
protected:
    // Builds the tree from the top down, each parent received before its children. The order of
    // the calls also fixes the sibling order (drive, array 0, array 1) that the depth-first
    // expectations rely on. Each id is new among its siblings, so nothing merges and the handles
    // Add answers are the nodes in the tree.
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        controller_ = Add(root_, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "1")));
        drive_ = Add(controller_, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "pd1"));
        // The first list holds the array's logical drives and the second its data drives. Array 0
        // claims logical drives 0 and 1, matching the two nodes received below it.
        array0_ = Add(controller_, MakeArray(0, {0, 1}, {0, 1, 2}));
        array1_ = Add(controller_, MakeArray(1, {2}, {3, 4}));
        ld0_ = Add(array0_, Core::DevicePtr(new Schema::LogicalDrive(0, "")));
        ld1_ = Add(array0_, Core::DevicePtr(new Schema::LogicalDrive(1, "")));
        ld2_ = Add(array1_, Core::DevicePtr(new Schema::LogicalDrive(2, "")));
        failed_ = Add(root_, Typed(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, "fac"));
        failedDrive_ = Add(failed_, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "fpd"));
        hba_ = Add(root_, Typed(ATTR_VALUE_TYPE_HBA, "hba"));
        hbaDrive_ = Add(hba_, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "hpd"));
    }
    // Holding every node by handle keeps it alive after its removal from the tree, so a test can
    // still start a search from a deleted device.
    Core::DevicePtr root_, controller_, drive_, array0_, array1_, ld0_, ld1_, ld2_, failed_,
        failedDrive_, hba_, hbaDrive_;
};

// Runs the three upward searches from each kind of start. An array or a controller can be its own
// answer, and a failed controller is answered where no array controller lies above.
TEST_F(SearchTree, OwningSearchesIncludeTheStartAndFallBackInOrder) {
    struct Case {
        const char* name;
        Core::DevicePtr start;
        Core::DevicePtr controller, adapter, array;
    };
    // The host bus adapter row separates the two wider searches: the adapter search answers hba_,
    // while the controller search stays empty because a host bus adapter is no controller.
    const Case cases[] = {
        {"controller itself", controller_, controller_, controller_, Core::DevicePtr()},
        {"array itself", array0_, controller_, controller_, array0_},
        {"logical drive", ld2_, controller_, controller_, array1_},
        {"drive of a controller", drive_, controller_, controller_, Core::DevicePtr()},
        {"below a failed controller", failedDrive_, failed_, failed_, Core::DevicePtr()},
        {"below a host bus adapter", hbaDrive_, Core::DevicePtr(), hba_, Core::DevicePtr()},
        {"root", root_, Core::DevicePtr(), Core::DevicePtr(), Core::DevicePtr()},
        {"empty handle", Core::DevicePtr(), Core::DevicePtr(), Core::DevicePtr(),
         Core::DevicePtr()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares addresses rather than ids, so the search must answer the very node in the tree,
        // and an empty expectation requires an empty answer.
        EXPECT_EQ(c.controller.Get(), Schema::FindOwningController(c.start).Get());
        EXPECT_EQ(c.adapter.Get(), Schema::FindOwningAdapter(c.start).Get());
        EXPECT_EQ(c.array.Get(), Schema::FindOwningArray(c.start).Get());
    }
}

TEST_F(SearchTree, AnArrayControllerWinsOverAFailedOneAndAnHbaAbove) {
    // A host bus adapter below a failed controller below an array controller: the array controller
    // is the owning adapter, the failed controller only the fallback of the controller search.
    auto outer = Add(root_, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "2")));
    // The chain from the top is AC:2, inner-hba, x. The host bus adapter is nearer to the drive,
    // so a search that stopped at the first adapter of any type would answer it instead of AC:2.
    auto hba = Add(outer, Typed(ATTR_VALUE_TYPE_HBA, "inner-hba"));
    auto drive = Add(hba, Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "x"));
    EXPECT_EQ(outer.Get(), Schema::FindOwningAdapter(drive).Get());
    EXPECT_EQ(outer.Get(), Schema::FindOwningController(drive).Get());
}

TEST_F(SearchTree, DescendantSearchesGoDepthFirstInChildOrder) {
    // The walk finishes array 0 before it enters array 1. The id texts name the controller and the
    // drive but not the array between them.
    EXPECT_EQ((std::vector<std::string>{"AC:1,LD:0", "AC:1,LD:1", "AC:1,LD:2"}),
              Ids(Schema::FindLogicalDrives(controller_)));
    EXPECT_EQ((std::vector<std::string>{"AC:1,LD:2"}), Ids(Schema::FindLogicalDrives(array1_)));
    // The start counts as a candidate too: a logical drive without children answers itself.
    EXPECT_EQ((std::vector<std::string>{"AC:1,LD:1"}), Ids(Schema::FindLogicalDrives(ld1_)));
    EXPECT_TRUE(Schema::FindLogicalDrives(hba_).Empty());
    // Physical drives turn up at different depths under three different parents, in the order
    // those parents were received by the root.
    const auto drives = Schema::FindDescendants(
        root_,
        Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
    EXPECT_EQ((std::vector<std::string>{"pd1", "fpd", "hpd"}), Ids(drives));
    // Both criteria must hold. Three logical drives pass the type, and the number, compared as an
    // attribute, leaves only LD 1.
    const auto one = Schema::FindDescendantsMatching(
        root_, Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE)),
        Core::Attribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue("1")));
    EXPECT_EQ((std::vector<std::string>{"AC:1,LD:1"}), Ids(one));
    // The same name twice: the second criterion replaces the first.
    const auto replaced = Schema::FindDescendantsMatching(
        root_, Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE)),
        Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_HBA)));
    EXPECT_EQ((std::vector<std::string>{"hba"}), Ids(replaced));
}

TEST_F(SearchTree, DeletedDevicesAreNeitherMatchedNorPassedThrough) {
    root_->RemoveDevice(failed_);  // marks the failed controller's subtree deleted
    controller_->RemoveDevice(array1_);
    // The start is itself deleted here, so the search ends empty although the fixture still holds
    // both the drive and its former controller.
    EXPECT_FALSE(Schema::FindOwningController(failedDrive_));
    EXPECT_FALSE(Schema::FindOwningArray(ld2_));
    // A deleted start yields nothing, even with a logical drive received below it. From the live
    // controller only the drives of array 0 remain.
    EXPECT_TRUE(Schema::FindLogicalDrives(array1_).Empty());
    EXPECT_EQ((std::vector<std::string>{"AC:1,LD:0", "AC:1,LD:1"}),
              Ids(Schema::FindLogicalDrives(controller_)));
}

// The owning searches as a finder answers them: one upward search per type, in order.
Core::DevicePtr FinderUpwardSearch(const Core::DevicePtr& device,
                                   std::initializer_list<const char*> types) {
    // One finder serves all types, so each pass needs the new type to replace the one set before
    // under the same name. Every pass climbs the whole way before the next type is tried, so a
    // distant device of an earlier type beats a near one of a later type.
    Core::DeviceFinder finder(device);
    for (const char* type : types) {
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        if (Core::DevicePtr found = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP))
            return found;
    }
    return Core::DevicePtr();
}

// Random trees of controllers, failed controllers, adapters, arrays, drives and untyped nodes,
// nested in any order, with subtrees removed (and so marked deleted) between the searches.
TEST(OwningSearches, AnswerWhatTheFinderAnswersOnRandomTrees) {
    // The empty text stands for an untyped node, which the searches have to climb past without
    // matching.
    const std::vector<std::string> types = {ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                            ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
                                            ATTR_VALUE_TYPE_HBA,
                                            ATTR_VALUE_TYPE_ARRAY,
                                            ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                            ""};
    // Fixed seeds make a failing tree repeatable, and the trace below names the seed and the node.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const Core::DevicePtr root = Schema::ModRoot::Create();
        std::vector<Core::DevicePtr> nodes{root};
        // Each parent is drawn from the nodes made so far, starting with the root alone, so it is
        // already in place. The running number keeps the ids unique, which prevents a node from
        // merging into a sibling.
        for (int i = 0; i < 60; ++i)
            nodes.push_back(Add(nodes[random() % nodes.size()],
                                Typed(types[random() % types.size()], "n" + std::to_string(i))));
        // The first round compares on the intact tree, the later ones after up to three removals.
        // Removed nodes stay in the list and are searched from as well.
        for (int round = 0; round < 4; ++round) {
            for (const Core::DevicePtr& node : nodes) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + node->GetIdText());
                EXPECT_EQ(FinderUpwardSearch(node, {ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                    ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER})
                              .Get(),
                          Schema::FindOwningController(node).Get());
                // The order of the types is the rule under test: a host bus adapter comes before a
                // failed controller here, while the controller search above does not consider it
                // at all.
                EXPECT_EQ(
                    FinderUpwardSearch(node, {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ATTR_VALUE_TYPE_HBA,
                                              ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER})
                        .Get(),
                    Schema::FindOwningAdapter(node).Get());
                EXPECT_EQ(FinderUpwardSearch(node, {ATTR_VALUE_TYPE_ARRAY}).Get(),
                          Schema::FindOwningArray(node).Get());
            }
            // The index runs from 1 to 60, so the root at 0 is never picked. A node without a
            // parent has nothing to be removed from and is skipped.
            const Core::DevicePtr removed = nodes[1 + random() % (nodes.size() - 1)];
            if (const Core::DevicePtr parent = removed->GetParent()) parent->RemoveDevice(removed);
        }
    }
}

// Both numbers are read from attribute texts into 16 bits and differ only where no number can be
// read: the drive number becomes 0, the block size 512.
TEST(SchemaNumbers, DriveNumberAndBlockSizeParseLikeTheFirmwareTexts) {
    struct Case {
        const char* text;  // null: no attribute
        std::uint16_t driveNumber, blockSize;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first other character, so
    // "12a" gives 12. Values wrap modulo 65536: -1 becomes 65535, and 70000 - 65536 = 4464.
    const Case cases[] = {
        {"12", 12, 12}, {"12a", 12, 12},      {"-1", 65535, 65535},
        {" +7", 7, 7},  {"4096", 4096, 4096}, {"70000", 4464, 4464},
        {"x", 0, 512},  {"", 0, 512},         {nullptr, 0, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        Core::AttributeSource device;
        // For the null text neither attribute is set, which tests absence apart from the empty
        // text of the row before.
        if (c.text) {
            device.SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(c.text));
            device.SetAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue(c.text));
        }
        EXPECT_EQ(c.driveNumber, Schema::GetDriveNumber(device));
        EXPECT_EQ(c.blockSize, Schema::GetBlockSize(device));
    }
}

}  // namespace
