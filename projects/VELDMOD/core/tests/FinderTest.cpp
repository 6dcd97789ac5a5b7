/*
 * Checks the searches over device trees and capability trees, and the memo that keeps values for
 * the length of a pass. The device tests discover a scripted tree, run finders over it and compare
 * the keys found, order included. The capability tests build their tree by hand and look at
 * children, descendants and paths. The memo tests go through one helper that either serves a kept
 * value or keeps a new one, while type snapshot scopes decide how long a value lives. The scripted
 * hardware and the verify mode's settings outlast a test, so they are put back at its end.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/tests/StaleValues.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Capability;
using Core::CapabilityFinder;
using Core::DeletedDeviceFinder;
using Core::Device;
using Core::DeviceFinder;
using stubtree::Hardware;
using stubtree::Spec;
using Strings = std::vector<std::string>;

// Keeps the order of the list, so a comparison checks the order of a search as well as its
// content. The root carries no stub key and shows up as "root".
Strings Keys(const Core::DeviceList& devices) {
    Strings keys;
    for (const auto& device : devices)
        keys.push_back(device->HasAttribute(stubtree::ATTR_NAME_STUB_KEY) ? stubtree::KeyOf(*device)
                                                                          : "root");
    return keys;
}

// root > c0 > (c0d0, c0d1), c1 > c1d0, discovered from the script.
class DeviceFinders : public ::testing::Test {
protected:
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        // c0 holds slot 5 as a number; the searches for the slot by text and by number both depend
        // on that.
        Hardware::Get().SetChildren(
            "", {Spec{"controller", "c0", {{ATTR_NAME_SLOT, AttributeValue(std::uint64_t{5})}}},
                 Spec{"controller", "c1", {}}});
        Hardware::Get().SetChildren("c0",
                                    {stubtree::DriveSpec("c0d0"), stubtree::DriveSpec("c0d1")});
        Hardware::Get().SetChildren("c1", {stubtree::DriveSpec("c1d0")});
        // c0 gets a data drive partner and nothing gets a spare drive one, so a search for the
        // spare association comes back empty.
        Hardware::Get().SetPartners("c0", ASSOCIATION_DATA_DRIVE, {"c0d0"});
        root_ = Schema::ModRoot::Create();
        Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
        // The drive exists in the tree only after the discovery above, so this lookup has to
        // follow it.
        drive_ = stubtree::FindKey(root_, "c0d0");
    }
    void TearDown() override { Hardware::Get().Clear(); }

    shared_ptr<Device> root_, drive_;
};

TEST_F(DeviceFinders, WithoutCriteriaAnswerTheStartAndTheWholeValidSubtree) {
    EXPECT_EQ(drive_.Get(), DeviceFinder(drive_).FindFirst(DeviceFinder::DIRECTION_UP).Get());
    EXPECT_EQ(drive_.Get(), DeviceFinder(drive_).FindFirst(DeviceFinder::DIRECTION_DOWN).Get());
    Core::DeviceList all;
    DeviceFinder(root_).FindAll(all, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ((Strings{"root", "c0", "c0d0", "c0d1", "c1", "c1d0"}), Keys(all))
        << "parents before children";
    Core::DeviceList up;
    DeviceFinder(drive_).FindAll(up, DeviceFinder::DIRECTION_UP);
    EXPECT_EQ((Strings{"c0d0", "c0", "root"}), Keys(up));
}

TEST_F(DeviceFinders, DirectionsAndCriteria) {
    // One search: a finder starts at start, takes the three kinds of criteria, and has to answer
    // expected in that order. FindFirst is held against the front of the same list.
    struct Row {
        const char* name;
        shared_ptr<Device> start;
        // A plain number, so that values besides the two named directions can be tried: 1 goes up,
        // 2 goes down, and 0 and 3 look at the start alone.
        std::int32_t direction;
        // Pairs in a vector, not a map, so that a row can give one name twice and show what the
        // second value does.
        std::vector<std::pair<std::string, AttributeValue>> attributes;
        Strings operations;
        Strings associations;
        Strings expected;
    };
    // The row with two slot values finds c0d1, whose slot is the text "c0d1", and not c0 with slot
    // 5: a later value for a name replaces the earlier one. In the last row c0 has the type and
    // the write operation, but the missing spare drive association is enough to turn it down.
    const std::vector<Row> rows = {
        {"up to the controller",
         drive_,
         1,
         {{ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER)}},
         {},
         {},
         {"c0"}},
        {"not down from the drive",
         drive_,
         2,
         {{ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER)}},
         {},
         {},
         {}},
        {"other direction: start only", root_, 3, {}, {}, {}, {"root"}},
        {"other direction, no match",
         root_,
         0,
         {{ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)}},
         {},
         {},
         {}},
        {"all drives down",
         root_,
         2,
         {{ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)}},
         {},
         {},
         {"c0d0", "c0d1", "c1d0"}},
        {"number matches its text",
         root_,
         2,
         {{ATTR_NAME_SLOT, AttributeValue("5")}},
         {},
         {},
         {"c0"}},
        {"text matches a number",
         root_,
         2,
         {{ATTR_NAME_SLOT, AttributeValue(std::uint64_t{5})}},
         {},
         {},
         {"c0"}},
        {"second value replaces the first",
         root_,
         2,
         {{ATTR_NAME_SLOT, AttributeValue("5")}, {ATTR_NAME_SLOT, AttributeValue("c0d1")}},
         {},
         {},
         {"c0d1"}},
        {"by operation", root_, 2, {}, {"OPERATION_STUB_READ_STATUS_CONTROLLER"}, {}, {"c0", "c1"}},
        {"by write operation", drive_, 1, {}, {"OPERATION_STUB_WRITE_CONTROLLER"}, {}, {"c0"}},
        {"by association", root_, 2, {}, {}, {ASSOCIATION_DATA_DRIVE}, {"c0"}},
        {"all three must hold",
         root_,
         2,
         {{ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER)}},
         {"OPERATION_STUB_WRITE_CONTROLLER"},
         {ASSOCIATION_SPARE_DRIVE},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Criteria stay with a finder once added, so each row needs its own.
        DeviceFinder finder(row.start);
        for (const auto& attribute : row.attributes)
            finder.AddAttribute(attribute.first, attribute.second);
        for (const auto& name : row.operations) finder.AddOperationName(name);
        for (const auto& name : row.associations) finder.AddAssociationName(name);
        Core::DeviceList found;
        finder.FindAll(found, row.direction);
        EXPECT_EQ(row.expected, Keys(found));
        // Runs on the same finder after FindAll, which also shows that a search leaves the
        // criteria in place.
        shared_ptr<Device> first = finder.FindFirst(row.direction);
        // When nothing is expected FindFirst has to answer a null pointer; both sides then become
        // empty text, and the null pointer is never put in a list.
        EXPECT_EQ(row.expected.empty() ? "" : row.expected.front(),
                  first ? Keys(Core::DeviceList{first}).front() : "");
    }
}

TEST_F(DeviceFinders, TestsNarrowTheMatchesAfterTheOtherCriteria) {
    const auto notKey = [](const char* key) {
        // Captures the pointer and not the text. The string literals passed here live as long as
        // the program, so the test may be kept by the finder.
        return [key](const Device& device) {
            return device.GetAttributeString(stubtree::ATTR_NAME_STUB_KEY) != key;
        };
    };
    DeviceFinder drives(root_);
    drives.AddAttribute(ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    // The type leaves three drives out of six devices, and this test drops c0d0, so c0d1 and c1d0
    // remain. FindFirst passes over c0d0 in the same way and answers c0d1.
    drives.AddTest(notKey("c0d0"));
    Core::DeviceList found;
    drives.FindAll(found, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ((Strings{"c0d1", "c1d0"}), Keys(found));
    EXPECT_EQ("c0d1", Keys(Core::DeviceList{drives.FindFirst(DeviceFinder::DIRECTION_DOWN)})[0]);

    // Every test must hold.
    drives.AddTest(notKey("c0d1"));
    // Tests add up, unlike two values for one attribute name: with the three together each of the
    // three drives is turned down once.
    drives.AddTest(notKey("c1d0"));
    EXPECT_FALSE(drives.FindFirst(DeviceFinder::DIRECTION_DOWN));
}

TEST_F(DeviceFinders, ADeletedDeviceHidesItsSubtreeFromAllButTheDeletedFinder) {
    shared_ptr<Device> controller = stubtree::FindKey(root_, "c1");
    shared_ptr<Device> marked = stubtree::FindKey(root_, "c1d0");
    // Removing the controller marks the drive below it as well. The pointer taken beforehand keeps
    // that drive at hand as the start of the searches.
    root_->RemoveDevice(controller);
    ASSERT_FALSE(marked->IsValid());
    // A device that is not marked, below the marked one.
    shared_ptr<Device> below(new stubtree::StubDrive("x"));
    // Joins after the removal, since a device already there would have been marked along with the
    // rest.
    marked->ReceiveDevice(below);
    ASSERT_TRUE(below->IsValid());

    Core::DeviceList found;
    // The search ends at its marked start, so the valid device below it is not reached either.
    DeviceFinder(marked).FindAll(found, DeviceFinder::DIRECTION_DOWN);
    EXPECT_TRUE(found.Empty());
    EXPECT_FALSE(DeviceFinder(marked).FindFirst(DeviceFinder::DIRECTION_DOWN));
    Core::DeviceList up;
    DeviceFinder(below).FindAll(up, DeviceFinder::DIRECTION_UP);
    EXPECT_EQ((Strings{"x"}), Keys(up)) << "nothing reached through a marked device";

    Core::DeviceList deleted;
    // This finder's FindAll goes through marked devices and answers both, the parent first.
    DeletedDeviceFinder(marked).FindAll(deleted, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ((Strings{"c1d0", "x"}), Keys(deleted));
    EXPECT_FALSE(DeletedDeviceFinder(marked).FindFirst(DeviceFinder::DIRECTION_DOWN))
        << "FindFirst is the base's";
}

// Only the name varies. The instance type is the same for each class made here, so a search by
// that type fits A, B and C alike.
shared_ptr<Capability> FinderClass(const std::string& name) {
    return shared_ptr<Capability>(new Core::CapabilityClass(
        AttributeValue(name), AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE), AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

shared_ptr<Capability> FinderInstance(const std::string& value, bool isDefault = false) {
    return shared_ptr<Capability>(
        new Core::CapabilityInstance(AttributeValue(value), isDefault, false));
}

// ROOT > A (V1 > B (W), V2), C
shared_ptr<Capability> Tree() {
    // Classes and instances alternate by level, so B can be reached only through the instance V1.
    // Children are kept in the order they are received: A before C, which the first child and path
    // checks depend on.
    shared_ptr<Capability> root(new Capability());
    shared_ptr<Capability> a = FinderClass("ATTR_NAME_A");
    shared_ptr<Capability> v1 = FinderInstance("V1", true);
    shared_ptr<Capability> b = FinderClass("ATTR_NAME_B");
    b->ReceiveCapability(FinderInstance("W"));
    v1->ReceiveCapability(b);
    a->ReceiveCapability(v1);
    a->ReceiveCapability(FinderInstance("V2"));
    root->ReceiveCapability(a);
    root->ReceiveCapability(FinderClass("ATTR_NAME_C"));
    return root;
}

// Turns a null answer into text, so a search that finds nothing fails a comparison instead of
// dereferencing a null pointer.
std::string Name(const shared_ptr<Capability>& node) {
    return node ? node->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) : std::string("<none>");
}

TEST(CapabilityFinders, SearchChildrenDescendantsAndPaths) {
    CapabilityFinder empty(shared_ptr<Capability>(new Capability()));
    EXPECT_FALSE(empty.FindFirst());

    // The searches on this finder depend on their order. FindByAttributeName leaves its name
    // behind as the criterion, so the plain FindFirst after it answers C again, and the recursive
    // search further down still looks for B.
    CapabilityFinder finder(Tree());
    EXPECT_EQ("ATTR_NAME_A", Name(finder.FindFirst())) << "no criteria: the first child";
    EXPECT_EQ("ATTR_NAME_C", Name(finder.FindByAttributeName("ATTR_NAME_C")));
    EXPECT_EQ("ATTR_NAME_C", Name(finder.FindFirst())) << "the criterion stays";
    EXPECT_EQ("<none>", Name(finder.FindByAttributeName("ATTR_NAME_B")))
        << "replaced; B is not a child of the root";

    Core::CapabilityList found;
    // Goes below the children that FindFirst looks at, along ROOT > A > V1 > B, and finds B once.
    finder.FindAllRecursive(found);
    ASSERT_EQ(1u, found.Size());
    EXPECT_EQ("ATTR_NAME_B", Name(found.Front())) << "found below an instance of another class";

    CapabilityFinder byType(Tree());
    // Fits all three classes, but the walk does not go below a match: A is taken, so B underneath
    // it is left out, and C follows.
    byType.AddAttribute(ATTR_NAME_INSTANCE_TYPE, AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING));
    Core::CapabilityList classes;
    Common::list<std::string> paths;
    byType.FindAllWithPaths(classes, paths);
    ASSERT_EQ(2u, classes.Size()) << "nothing below a class that matched";
    EXPECT_EQ((Strings{"ROOT|ATTR_NAME_A", "ROOT|ATTR_NAME_C"}),
              Strings(paths.begin(), paths.end()));

    CapabilityFinder byName(Tree());
    // A does not match this time, so the walk goes on below it. The path names classes by
    // attribute name and instances by value, joined with a bar.
    byName.AddAttribute(ATTR_NAME_ATTRIBUTE_NAME, AttributeValue("ATTR_NAME_B"));
    Core::CapabilityList nested;
    Common::list<std::string> nestedPaths;
    byName.FindAllWithPaths(nested, nestedPaths);
    EXPECT_EQ((Strings{"ROOT|ATTR_NAME_A|V1|ATTR_NAME_B"}),
              Strings(nestedPaths.begin(), nestedPaths.end()));
}

}  // namespace

namespace {

struct Memoed {
    int value = 0;
    Common::Reuse::Made made;
};

// Lists value as the field to compare; made is not in the list.
const Common::Reuse::Fields<Memoed, 1> kMemoedFields = {
    {Common::Reuse::NumberField<Memoed, &Memoed::value>("value")}};

// What the memo serves under key, owner and the count now (0: nothing); when nothing, keep (not 0)
// is made and kept. stands: whether a kept value may stand for the one made now.
int Memo(const std::string& key, std::uint64_t now, int keep = 0, bool stands = true,
         const Common::shared_ptr<Core::Device>& owner = {}) {
    // The memo object ends with this call, while the value it keeps stays with the scope, where a
    // later call finds it. The lambdas refer to this call's arguments and are not needed beyond
    // it.
    Core::PassMemo::Reuse<Memoed> memo(
        key, owner, now, [&](const Memoed&) { return stands; }, [&] { return key; });
    // A served value wins over keep: with 2 kept, a call with keep 9 answers 2 and makes nothing.
    if (memo.Served()) return memo.Served()->value;
    if (keep != 0) memo.Made(std::make_shared<const Memoed>(Memoed{keep, {}}), true, kMemoedFields);
    // Answers 0 even when a value was just kept, so a test can tell a served value from one made
    // now.
    return 0;
}

}  // namespace

// A pass memo lives with the thread's outermost scope (a reenumeration): inner scopes share it, a
// value is found only under its key and owner, under the count it was kept under (a command that
// is not a read moved it otherwise) and while its caller says it stands, and nothing is kept
// outside a scope.
TEST(PassMemo, KeepsValuesForTheOutermostScopeWhileTheirCountStands) {
    Memo("k", 5, 1);
    EXPECT_EQ(0, Memo("k", 5)) << "no scope, nothing kept";
    {
        Core::TypeSnapshotScope pass;
        Memo("k", 5, 2);
        {
            Core::TypeSnapshotScope inner;
            EXPECT_EQ(2, Memo("k", 5));
        }
        EXPECT_EQ(2, Memo("k", 5)) << "an inner scope leaves it";
        // The lookups from here pass 0 for keep, so a miss makes nothing that a later check could
        // find by mistake.
        EXPECT_EQ(0, Memo("other", 5));
        EXPECT_EQ(0, Memo("k", 5, 0, false)) << "its caller finds it no longer stands";
        const Common::shared_ptr<Core::Device> owner(new Schema::ModRoot());
        EXPECT_EQ(0, Memo("k", 5, 0, true, owner)) << "another owner's";
        EXPECT_EQ(0, Memo("k", 6)) << "kept under another count";
        // Kept under 6, so a lookup with 6 finds 3. Going back to 5 does not bring back the 2 kept
        // earlier.
        Memo("k", 6, 3);
        EXPECT_EQ(3, Memo("k", 6));
        EXPECT_EQ(0, Memo("k", 5));
    }
    // Opened after the outermost scope has closed, so it is an outermost scope of its own; the 3
    // went with the former one.
    Core::TypeSnapshotScope next;
    EXPECT_EQ(0, Memo("k", 6)) << "the next pass starts empty";
}

// In the verify mode a kept value is made again and compared, and the one made is kept: a stale
// value planted behind the memo is counted.
TEST(PassMemo, TheVerifyModeMakesAKeptValueAgainAndCompares) {
    Common::Reuse::SetVerifying(true);
    // With this off a difference is counted and the test goes on to read the counter.
    Common::Reuse::SetFatal(false);
    Core::TypeSnapshotScope pass;
    Memo("k", 5, 2);
    // The counter may already have moved, so the checks below are relative to this value.
    const std::uint64_t before = Common::Reuse::Differences(Common::Reuse::Kind::PassMemo);
    // Nothing is served in this mode although 2 is kept. The helper makes 2 again, it equals the
    // kept one, and the counter stays where it was.
    EXPECT_EQ(0, Memo("k", 5, 2)) << "made again";
    EXPECT_EQ(before, Common::Reuse::Differences(Common::Reuse::Kind::PassMemo));
    const commontest::StaleValues stale;
    Common::Reuse::PlantStale(Common::Reuse::Kind::PassMemo, stale);
    // The planted value now stands where the kept 2 was, so the 2 made here differs from it and
    // adds one to the counter.
    EXPECT_EQ(0, Memo("k", 5, 2));
    Common::Reuse::ClearPlants();
    EXPECT_EQ(before + 1, Common::Reuse::Differences(Common::Reuse::Kind::PassMemo));
    Common::Reuse::SetFatal(true);
    // Has to be off before the last lookup, which would otherwise be made again and answer 0.
    Common::Reuse::SetVerifying(false);
    EXPECT_EQ(2, Memo("k", 5)) << "the one made afresh is kept";
}
