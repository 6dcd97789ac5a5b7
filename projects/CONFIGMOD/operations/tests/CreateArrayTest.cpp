// Array creation: the drive choice a controller offers, the array built in the tree (and the
// requests it refuses), and the empty undo/redo history.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using configtest::Attributes;

// Builds the attributes of a drive that an array may take: unassigned, OK and with 512-byte
// blocks. Tests copy the map and change single entries to get a drive that is refused for one
// reason. The number here is independent of the one passed to AddPhysicalDrive, which lets a test
// give a drive an odd number such as 300.
Attributes FreeDrive(const std::string& id, unsigned number, const char* interface) {
    return {{ATTR_NAME_UNIQUE_ID, id},
            {ATTR_NAME_DEVICE_NUMBER, std::to_string(number)},
            {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
            {ATTR_NAME_INTERFACE, interface},
            {ATTR_NAME_BLOCK_SIZE, "512"},
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}};
}

// "key: id id; key: id" with the default key marked "*".
std::string Choice(const Common::shared_ptr<Core::Capability>& root) {
    std::string out;
    const auto keys = root->FindCapability(ATTR_NAME_ARRAY_DRIVE);
    // A distinct text for a missing drive class keeps it apart from a class without keys, which
    // gives an empty string.
    if (!keys) return "no class";
    for (auto key = keys->ChildrenBegin(); key != keys->ChildrenEnd(); ++key) {
        if (!out.empty()) out += "; ";
        // The prefix "ATTR_VALUE_ARRAY_DRIVE_" is 23 characters long, so
        // "ATTR_VALUE_ARRAY_DRIVE_SAS_HDD" becomes "SAS_HDD". A value shorter than the prefix
        // would make substr throw.
        out += (*key)->GetAttributeString(ATTR_NAME_ARRAY_DRIVE).substr(23);
        if ((*key)->GetAttributeString(ATTR_NAME_DEFAULT_VALUE) == ATTR_VALUE_DEFAULT_VALUE_TRUE)
            out += "*";
        out += ":";
        const auto ids = (*key)->FindCapability(ATTR_NAME_UNIQUE_ID);
        for (auto id = ids->ChildrenBegin(); id != ids->ChildrenEnd(); ++id)
            out += " " + (*id)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // The limits are read from the group of ids under the key and not from the key itself. A
        // minimum of 1 and a maximum of 16 add " [1..16]".
        out += " [" + ids->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM) + ".." +
               ids->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM) + "]";
    }
    return out;
}

// Holds a controller with two free SAS hard drives and one free SATA SSD. The framework builds a
// new fixture for each test, so a test may change the tree freely.
class ArrayDriveChoice : public ::testing::Test {
protected:
    ArrayDriveChoice() {
        // This limit comes back as the upper bound in the expected texts, the 16 in "[1..16]".
        configtest::Set(tree.controller, {{ATTR_NAME_MAX_DRIVES_PER_ARRAY, "16"}});
        tree.AddPhysicalDrive(0, FreeDrive("a", 0, ATTR_VALUE_INTERFACE_SAS));
        tree.AddPhysicalDrive(1, FreeDrive("b", 1, ATTR_VALUE_INTERFACE_SAS));
        tree.AddPhysicalDrive(2, FreeDrive("c", 2, ATTR_VALUE_INTERFACE_SATA_SSD));
    }
    // Varies only the minimum number of drives and fixes the other arguments. The choice is
    // computed again on each call, so a test can change an attribute and call it again to see the
    // effect.
    std::string Offer(std::uint16_t minimum) {
        return Choice(Operations::PublishDriveChoiceCapability(tree.controller, 0, minimum, 0, 0,
                                                               false, 2, false, false, false));
    }
    configtest::Tree tree;
};

TEST_F(ArrayDriveChoice, OffersEachKeyWithEnoughDrivesFirstOneDefault) {
    EXPECT_EQ(Offer(1), "SAS_HDD*: a b [1..16]; SATA_SSD: c [1..16]");
    // With a minimum of 2 the SATA_SSD key disappears, as it has one drive, c. The SAS_HDD key has
    // a and b, stays, and its lower bound becomes 2.
    EXPECT_EQ(Offer(2), "SAS_HDD*: a b [2..16]");
    // The operation offers the same choice.
    Operations::WriteCreateArray create;
    // The operation is given no minimum, and its choice equals the one for a minimum of 1.
    EXPECT_EQ(Choice(create.GetCapability(tree.controller)), Offer(1));
}

TEST_F(ArrayDriveChoice, LeavesOutDrivesThatMayNotJoin) {
    Core::DevicePtr predictive =
        tree.AddPhysicalDrive(3, FreeDrive("p", 3, ATTR_VALUE_INTERFACE_SATA_SSD));
    // The drive joins as OK and only then changes, so it differs from an ordinary free drive in
    // its status alone.
    configtest::Set(predictive, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE}});
    // The drives added here are all SATA SSDs, so the expected texts change only in the SATA_SSD
    // group while the SAS group acts as a control.
    Attributes foreign = FreeDrive("f", 4, ATTR_VALUE_INTERFACE_SATA_SSD);
    foreign[ATTR_NAME_DRIVE_FEATURE_SED] = ATTR_VALUE_DRIVE_FEATURE_SED_TRUE;
    foreign[ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED] =
        "ATTR_VALUE_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED_TRUE";
    tree.AddPhysicalDrive(4, foreign);
    Attributes actuator = FreeDrive("m", 5, ATTR_VALUE_INTERFACE_SATA_SSD);
    actuator[ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE] = "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE";
    tree.AddPhysicalDrive(5, actuator);

    // Of the three added drives only p is offered. The foreign-owned drive f and the
    // multi-actuator drive m are left out already, before a controller setting is changed.
    EXPECT_EQ(Offer(1), "SAS_HDD*: a b [1..16]; SATA_SSD: c p [1..16]");
    // Enabling predictive spare rebuild removes p, so a drive in predictive failure is allowed or
    // not depending on the controller.
    configtest::Set(tree.controller, {{ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                       ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED}});
    EXPECT_EQ(Offer(1), "SAS_HDD*: a b [1..16]; SATA_SSD: c [1..16]");
    // Managed SED on: the foreign-owned drive stays out.
    configtest::Set(tree.controller, {{ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED,
                                       "ATTR_VALUE_CONTROLLER_MANAGED_SED_ENABLED_TRUE"}});
    EXPECT_EQ(Offer(1), "SAS_HDD*: a b [1..16]; SATA_SSD: c [1..16]");
}

TEST(ArrayDriveTypeKeys, FixedOrderAndCuts) {
    Common::list<std::string> all, plain, ssd, ssd4k;
    // The lists are filled through the first argument. The results show the effect of the flags:
    // the first raises the 16 plain keys to 48, the second cuts them to the three SSD keys, and
    // the third, given with the second, doubles those to 6.
    Operations::BuildArrayDriveTypeKeys(all, true, false, false);
    Operations::BuildArrayDriveTypeKeys(plain, false, false, false);
    Operations::BuildArrayDriveTypeKeys(ssd, false, true, false);
    Operations::BuildArrayDriveTypeKeys(ssd4k, false, true, true);
    EXPECT_EQ(all.Size(), 48u);
    EXPECT_EQ(plain.Size(), 16u);
    // Copied into a vector to reach keys by position. The order is part of the contract: the SATA
    // hard drive keys open the list and the 4K NVMe SSD key closes it.
    const std::vector<std::string> first(plain.Begin(), plain.End());
    EXPECT_EQ(first[0], "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD");
    EXPECT_EQ(first[1], "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD_4K");
    EXPECT_EQ(first[2], "ATTR_VALUE_ARRAY_DRIVE_SATA_HDD_SMR_DM");
    EXPECT_EQ(first.back(), "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD_4K");
    EXPECT_EQ(std::vector<std::string>(ssd.Begin(), ssd.End()),
              (std::vector<std::string>{"ATTR_VALUE_ARRAY_DRIVE_SATA_SSD",
                                        "ATTR_VALUE_ARRAY_DRIVE_SAS_SSD",
                                        "ATTR_VALUE_ARRAY_DRIVE_NVME_SSD"}));
    EXPECT_EQ(ssd4k.Size(), 6u);
}

// One create request on a hand-built controller with four free drives of mixed kinds.
struct CreateCase {
    // Becomes the last part of the test's name, so it must be unique in the table and contain only
    // letters, digits or underscores.
    const char* name;
    // Ids of the drives to request, in this order. They must match ids of the drives that the test
    // body builds; an empty list asks for no drive.
    std::vector<std::string> ids;
    const char* maxPerArray;
    // Selects the operation: the caching create when true, the plain one otherwise.
    bool caching;
    const char* status;
    const char* reason;  // failure reason, or the new array's number on success
};

class CreateArrayTable : public ::testing::TestWithParam<CreateCase> {};

// Runs one request and then counts arrays and drives marked as data in the whole tree. The counts
// matter as much as the returned status, since a refusal must leave both as they were.
TEST_P(CreateArrayTable, BuildsOrRefusesWithoutLeavingHalfAnArray) {
    const CreateCase& c = GetParam();
    configtest::Tree tree;
    configtest::Set(tree.controller, {{ATTR_NAME_MAX_DRIVES_PER_ARRAY, c.maxPerArray}});
    tree.AddPhysicalDrive(0, FreeDrive("sas0", 0, ATTR_VALUE_INTERFACE_SAS));
    tree.AddPhysicalDrive(1, FreeDrive("sas1", 1, ATTR_VALUE_INTERFACE_SAS));
    tree.AddPhysicalDrive(2, FreeDrive("sata", 2, ATTR_VALUE_INTERFACE_SATA));
    Attributes multi = FreeDrive("multi", 3, ATTR_VALUE_INTERFACE_SAS);
    multi[ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE] = "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE";
    tree.AddPhysicalDrive(3, multi);
    // 300 would be drive 44 read as 8 bits; beyond the 128-drive map it names no drive.
    tree.AddPhysicalDrive(4, FreeDrive("far", 300, ATTR_VALUE_INTERFACE_SAS));
    // Marked as data without belonging to an array in the tree. It is there for the request that
    // names it, and it means that the count of data drives starts at 1 in each case.
    Core::DevicePtr used = tree.AddPhysicalDrive(5, FreeDrive("used", 5, ATTR_VALUE_INTERFACE_SAS));
    configtest::Set(used, {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}});

    Common::shared_ptr<Core::DeviceOperation> create(
        c.caching ? new Operations::WriteCreateCachingArray() : new Operations::WriteCreateArray());
    // Setting the same name repeatedly collects the ids instead of replacing the last one: the
    // two-drive case ends with two bits in the array's drive map. With no ids the loop sets
    // nothing, which is the NoDrive case.
    for (const std::string& id : c.ids)
        create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    const Core::OperationReturn result = tree.controller->PerformOperation(create);

    EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), c.status);
    Core::DeviceFinder arrays(tree.controller);
    arrays.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
    Core::DeviceList found;
    arrays.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    // Searches by drive type and not by array, so it also finds a drive that a refused request
    // marked without building an array.
    Core::DeviceFinder marked(tree.controller);
    marked.AddAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_DATA));
    Core::DeviceList data;
    marked.FindAll(data, Core::DeviceFinder::DIRECTION_DOWN);
    if (std::string(c.status) == ATTR_VALUE_STATUS_SUCCESS) {
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER), c.reason);
        // An ASSERT, because the next steps dereference the first element, which must exist.
        ASSERT_EQ(found.Size(), 1u);
        // The extra one is the drive marked beforehand: a request for two drives gives 3.
        EXPECT_EQ(data.Size(), c.ids.size() + 1);
        auto* array = dynamic_cast<Schema::Array*>(found.Begin()->Get());
        ASSERT_TRUE(array);
        // Checks the array's own map against the request, which the drive types alone would not
        // prove: both records have to agree.
        EXPECT_EQ(array->GetDataDriveMap().CountSetBits(), c.ids.size());
    } else {
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON), c.reason);
        EXPECT_EQ(found.Size(), 0u);
        // Only the drive marked beforehand is left. In cases such as SasThenSata the first drive
        // is acceptable, so marking drives while still checking them would show here as 2.
        EXPECT_EQ(data.Size(), 1u) << "a refused request marks no drive";
    }
}

// Apart from the first case, each row breaks one rule. OverTheMaximum sends the same two drives as
// the success but lowers the limit to 1. CachingHdd gets the same reason as NoDrive: its only
// drive is a hard disk, which a caching array cannot use. An out-of-range number and a drive
// already in use share one general reason.
INSTANTIATE_TEST_SUITE_P(
    Requests, CreateArrayTable,
    ::testing::Values(
        CreateCase{"TwoLikeDrives", {"sas0", "sas1"}, "16", false, ATTR_VALUE_STATUS_SUCCESS, "0"},
        CreateCase{"SasThenSata",
                   {"sas0", "sata"},
                   "16",
                   false,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_MIXING},
        CreateCase{"OverTheMaximum",
                   {"sas0", "sas1"},
                   "1",
                   false,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY},
        CreateCase{"MultiActuator",
                   {"sas0", "multi"},
                   "16",
                   false,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_MULTI_ACTUATOR},
        CreateCase{"CachingHdd",
                   {"sata"},
                   "16",
                   true,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_NO_DRIVES},
        CreateCase{"NumberBeyondTheMap",
                   {"far"},
                   "16",
                   false,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE},
        CreateCase{"DriveAlreadyInAnArray",
                   {"sas0", "used"},
                   "16",
                   false,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE},
        CreateCase{"NoDrive",
                   {},
                   "16",
                   false,
                   ATTR_VALUE_STATUS_FAILURE,
                   ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_NO_DRIVES}),
    [](const ::testing::TestParamInfo<CreateCase>& tested) { return tested.param.name; });

// The index of a controller's devices by id answers what a search below the controller answers,
// also after the tree changed under it: a device whose id changed or that left the tree, and
// one that joined since, are found as the search finds them.
TEST(DevicesById, AnswersAsTheSearchDoesAfterTheTreeChanged) {
    configtest::Tree tree;
    const Core::DevicePtr a = tree.AddPhysicalDrive(0, FreeDrive("a", 0, ATTR_VALUE_INTERFACE_SAS));
    const Core::DevicePtr b = tree.AddPhysicalDrive(1, FreeDrive("b", 1, ATTR_VALUE_INTERFACE_SAS));
    const Core::DevicePtr c = tree.AddPhysicalDrive(2, FreeDrive("c", 2, ATTR_VALUE_INTERFACE_SAS));
    // The index is built before the changes below, so what it knows about b and c is out of date
    // and it has never seen d. Building it later would test nothing.
    const Operations::DevicesById known(tree.controller);
    // Covers a stale entry from both sides: the old id "b" must no longer find the device, and the
    // new id "b2" must.
    b->SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue("b2"));
    c->GetParent()->RemoveDevice(c);
    const Core::DevicePtr d = tree.AddPhysicalDrive(3, FreeDrive("d", 3, ATTR_VALUE_INTERFACE_SAS));
    // The list mixes unchanged, old, new, removed, late and unknown ids. It holds string literals,
    // and each is turned into a std::string for the lookups.
    for (const std::string id : {"a", "b", "b2", "c", "d", "none"}) {
        SCOPED_TRACE(id);
        const Core::DevicePtr searched =
            Operations::FirstBelow(tree.controller, ATTR_NAME_UNIQUE_ID, id);
        // Compares addresses, so both lookups must give the very same device object, or both none.
        EXPECT_EQ(known.Find(id).Get(), searched.Get());
    }
    // The loop only proves that the two lookups agree. These fixed expectations rule out that both
    // are wrong in the same way, for example by finding nothing at all.
    EXPECT_EQ(known.Find("a").Get(), a.Get());
    EXPECT_EQ(known.Find("b2").Get(), b.Get());
    EXPECT_EQ(known.Find("d").Get(), d.Get());
    EXPECT_FALSE(known.Find("b"));
    EXPECT_FALSE(known.Find("c"));
}

TEST(UndoRedo, EmptyHistoryIsUnavailableAndFails) {
    configtest::Tree tree;
    // The history is one shared instance that counts by controller id. An id used only here keeps
    // entries from other tests out of the counts.
    configtest::Set(tree.controller, {{ATTR_NAME_UNIQUE_ID, "ctl-undo"}});
    Common::shared_ptr<Core::DeviceOperation> undo(new Operations::WriteUndo());
    Common::shared_ptr<Core::DeviceOperation> redo(new Operations::WriteRedo());
    // The filter is taken from the operation itself, so the test covers the answer that belongs to
    // this operation.
    EXPECT_EQ(configtest::Reason(undo->pFilterImpl()->Apply(tree.controller)),
              ATTR_VALUE_UNAVAILABLE_REASON_NO_UNDOS);
    EXPECT_EQ(configtest::Reason(redo->pFilterImpl()->Apply(tree.controller)),
              ATTR_VALUE_UNAVAILABLE_REASON_NO_REDOS);
    // Performed although the filter refuses, to show that the operation also copes with an empty
    // history. The status is FAILED here, a different constant from the FAILURE of a refused
    // create.
    EXPECT_EQ(tree.controller->PerformOperation(undo).GetAttributeString(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_FAILED);
    EXPECT_EQ(tree.controller->PerformOperation(redo).GetAttributeString(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_FAILED);
    auto& history = Operations::UndoRedoHistory::Instance();
    // Read after both attempts, so it also shows that a failed undo adds no redo entry and a
    // failed redo no undo entry.
    EXPECT_EQ(history.GetUndoCount("ctl-undo"), 0);
    EXPECT_EQ(history.GetRedoCount("ctl-undo"), 0);
}

}  // namespace

namespace {

// A simulated controller with one configured array and two free drives.
constexpr char kCreateArrayMachine[] = R"({"name": "create-array", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0CREATE1",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 100}]}]})";

class CreateArrayOnMachine : public configtest::ControllerOnMachine {
protected:
    // Searches below the controller for devices whose attribute has this value. It walks the tree
    // anew on each call, so results from before and after an operation can be compared.
    Core::DeviceList Find(const char* name, const char* value) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(name, Core::AttributeValue(value));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found;
    }
};

TEST_F(CreateArrayOnMachine, SendsNothingAndKeepsTheArrayOverALogicalReenumeration) {
    // The limits repeat maxLogicalDrives and maxPhysicalDrives from the machine's description, 32
    // and 128.
    Start(kCreateArrayMachine, 32, 128);
    const Core::DeviceList free = Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    // The machine has four drives and its RAID 1 volume uses two, which leaves two. A different
    // start would make the later counts meaningless, so the test stops here if it fails.
    ASSERT_EQ(free.Size(), 2u);
    ASSERT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 1u);

    // Taken after the start-up, so that commands sent while discovering the controller do not
    // count against the create.
    const std::uint64_t mark = machine_->Log().Mark();
    Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArray());
    for (auto it = free.Begin(); it != free.End(); ++it)
        create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, (*it)->GetAttribute(ATTR_NAME_UNIQUE_ID));
    const Core::OperationReturn result = controller_->PerformOperation(create);
    EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    // The array from the machine's description already exists, so the new one gets number 1, where
    // an empty controller gives 0.
    EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER), "1");
    EXPECT_TRUE(machine_->Log().Since(mark).empty()) << "the array lives in the tree only";

    Operations::LogicalReenumeratePredicate logical;
    // The new array was never sent to the controller, so discovery cannot bring it back. It
    // survives only if this kind of reenumeration leaves it in the tree.
    controller_->Reenumerate(logical);
    EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 2u);
    // The two drives must stay assigned as well; if they became free again, the kept array and its
    // drives would disagree.
    EXPECT_EQ(Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Size(), 0u);
}

}  // namespace
