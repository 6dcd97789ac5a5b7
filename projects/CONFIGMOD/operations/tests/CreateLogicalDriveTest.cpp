// Logical-drive creation: the configuration a request turns into (fault tolerance, geometry, size
// and count checks), and whole creations on a simulated controller: numbering, the commands in
// their order, label and cache bit, the one-drive RAID 0 arrays.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"
#include "CONFIGMOD/operations/src/create/ControllerDefaults.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/create/QuickConfigurationReread.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using Operations::WriteCreateLogicalDrive;
using Config = WriteCreateLogicalDrive::ConfigBuffer;

// Reads one named field out of a raw logical-drive configuration image. The size goes along with
// the pointer because the simulator hands its stored image out as a plain byte vector. The result
// is widened to 64 bits, so fields of different widths compare with the same unsigned
// expectations.
template <StructureCatalogue::FieldName F>
std::uint64_t Field(const std::uint8_t* bytes, std::size_t size) {
    return Schema::Field::Read(bytes, size, Schema::Field::LogicalDriveConfig<F>());
}
// The same read for the buffer an operation fills directly, so that tests of a single step and
// tests that read the simulator's stored image name fields in one way.
template <StructureCatalogue::FieldName F>
std::uint64_t Field(const Config& c) {
    return Field<F>(c.Bytes(), c.ByteSize());
}

// Clears the buffer before the step under test runs, so a field the step leaves alone reads as 0.
// The RAID 0 row below expects 0 in four fields, which says something only when the starting
// content is known.
Config Zeroed() {
    Config c;
    std::memset(c.Bytes(), 0, c.ByteSize());
    return c;
}

TEST(NewLogicalDriveConfig, FaultToleranceByLevelAndGroups) {
    // One row: the requested level, the number of drives in the array, the parity group count as
    // request text, and the four field values that must come out.
    struct Case {
        const char* raid;
        std::uint16_t drives;
        const char* groups;
        std::uint64_t mode, consumed, distribution, parityGroups;
    };
    // Nested levels share the mode of their base level: RAID 50 gives 3 like RAID 5, RAID 60 gives
    // 5 like RAID 6, and RAID 10 gives 2 like RAID 1. The consumed drives scale with the groups or
    // the mirror: two RAID 5 groups cost 2 x 1, two RAID 6 groups cost 2 x 2, four drives in RAID
    // 10 cost 4 / 2, and the three-drive mirror costs 2.
    for (const Case& c :
         {Case{ATTR_VALUE_RAID_6, 6, "", 5, 2, 0, 0}, Case{ATTR_VALUE_RAID_5, 3, "", 3, 1, 0, 0},
          Case{ATTR_VALUE_RAID_50, 6, "2", 3, 2, 7, 2},
          Case{ATTR_VALUE_RAID_60, 8, "2", 5, 4, 7, 2},
          Case{ATTR_VALUE_RAID_1TVL, 3, "", 6, 2, 2, 0}, Case{ATTR_VALUE_RAID_1, 2, "", 2, 1, 0, 0},
          Case{ATTR_VALUE_RAID_10, 4, "", 2, 2, 0, 0},
          Case{ATTR_VALUE_RAID_0, 1, "", 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.raid);
        configtest::Tree tree;
        // The drive count matters for the mirrored levels: RAID 1 on two drives consumes 1, RAID
        // 10 on four consumes 2, so the expectation has to match the size of the array built here.
        auto array = tree.AddArray(0, {}, c.drives);
        WriteCreateLogicalDrive create;
        create.SetAttribute(8, ATTR_NAME_RAID, Core::AttributeValue(c.raid));
        // Levels without parity groups leave the attribute out altogether instead of passing an
        // empty text, and their rows expect a group count of 0.
        if (*c.groups)
            create.SetAttribute(8, ATTR_NAME_PARITY_GROUP_COUNT, Core::AttributeValue(c.groups));
        Config config = Zeroed();
        std::string raid;
        // This step runs alone, without performing the operation. It writes the fields into config
        // and hands the level back through raid, which is compared with the request. The cast
        // relies on AddArray having made a Schema::Array.
        create.SetFaultTolerance(static_cast<Schema::Array&>(*array), config, raid);
        EXPECT_EQ(raid, c.raid);
        EXPECT_EQ(Field<"wFaultToleranceMode">(config), c.mode);
        EXPECT_EQ(Field<"wDrivesConsumedForFaultTolerance">(config), c.consumed);
        EXPECT_EQ(Field<"bDataDistributionMode">(config), c.distribution);
        EXPECT_EQ(Field<"bNumberOfParityGroups">(config), c.parityGroups);
    }
}

// The size and count checks run without a machine: ValidateVolumeSize gets its limits as arguments
// and from one controller attribute, so a row can sit exactly on a limit or one step past it.
TEST(NewLogicalDriveConfig, SizeAndCountChecks) {
    struct Case {
        const char* what;
        const char* sectors;
        const char* blocks;
        const char* count;
        // Volumes the controller already holds. The requested count is added to it before the
        // comparison with the limit of 32, so 30 + 2 passes and 30 + 3 is refused.
        std::uint64_t configured;
        const char* reason;  // "" accepted
    };
    // The smallest size depends on the sectors per track. With 255 heads and 32 sectors a cylinder
    // has 8160 blocks, and 32639 is one block short of four of them (32640). With 63 sectors a
    // cylinder has 16065 blocks, and two of them (32130) are enough. In the last row
    // 9223372036854775808 is 2^63, and twice that is 2^64, which 64-bit arithmetic turns into 0.
    const Case cases[] = {
        {"32 sectors, one block short", "32", "32639", "1", 0,
         ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_SMALL},
        {"63 sectors, the smallest", "63", "32130", "1", 0, ""},
        {"30 of 32 in use, 2 more", "32", "100000", "2", 30, ""},
        {"30 of 32 in use, 3 more", "32", "100000", "3", 30,
         ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG},
        {"no volume", "32", "100000", "0", 0,
         ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_SMALL},
        {"above the maximum", "32", "2000001", "1", 0,
         ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG},
        // size x count beyond 64 bits must not wrap into an accepted size
        {"wrapping product", "32", "9223372036854775808", "2", 0,
         ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG},
    };
    // A new tree and a new operation for each row keep the attributes of one request from reaching
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configtest::Tree tree;
        // The volume limit comes from this controller attribute and not from an argument, so it
        // has to be in place before the check runs.
        configtest::Set(tree.controller, {{ATTR_NAME_MAX_LOGICAL_VOLUMES, "32"}});
        WriteCreateLogicalDrive create;
        create.SetAttribute(8, ATTR_NAME_SECTORS, Core::AttributeValue(c.sectors));
        create.SetAttribute(8, ATTR_NAME_USEABLE_BLOCKS, Core::AttributeValue(c.blocks));
        create.SetAttribute(8, ATTR_NAME_VOLUMES_TO_CREATE, Core::AttributeValue(c.count));
        // With this modifier the block figure is the size of one volume. Without it the figure is
        // the total of the request, as the split in the next test shows.
        create.SetAttribute(8, ATTR_NAME_USEABLE_BLOCKS_MODIFIER,
                            Core::AttributeValue(ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME));
        Config config = Zeroed();
        // Passed by reference: the requested count comes back through it. The next test starts
        // from 1 in the same way and reads 2 afterwards.
        std::uint16_t count = 1;
        std::string reason;
        // The 2000000 is the largest size allowed, which the row with 2000001 exceeds by a single
        // block.
        const bool ok = create.ValidateVolumeSize(config, *tree.controller, count, c.configured,
                                                  2000000, 512, reason);
        // An empty expected reason also marks the row as accepted. The two checks together require
        // that an accepted request leaves the reason empty and that a refused one returns false
        // with its reason.
        EXPECT_EQ(ok, *c.reason == '\0');
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(NewLogicalDriveConfig, LargeVolumeGeometryAndTotalSplit) {
    configtest::Tree tree;
    WriteCreateLogicalDrive create;
    // 255 x 32 x 65536 blocks: one cylinder more than the table holds.
    const std::uint64_t blocks = 255ull * 32 * 65536;
    // The request carries twice the size of one volume and no per-volume modifier, so the figure
    // has to be read as a total for two volumes and halved.
    create.SetAttribute(8, ATTR_NAME_USEABLE_BLOCKS,
                        Core::AttributeValue(std::to_string(2 * blocks)));
    create.SetAttribute(8, ATTR_NAME_VOLUMES_TO_CREATE, Core::AttributeValue("2"));
    Config config = Zeroed();
    std::uint16_t count = 1;
    std::string reason;
    // The highest 64-bit value as the maximum keeps the size limit out of play, and 0 configured
    // volumes does the same for the count. A failure stops the test here because the fields below
    // would then hold nothing worth comparing.
    ASSERT_TRUE(create.ValidateVolumeSize(config, *tree.controller, count, 0, ~0ull, 512, reason))
        << reason;
    EXPECT_EQ(count, 2);
    // The property bit and the 64-bit block field are checked together: 255 x 32 x 65536 is
    // 534773760 blocks for one volume, half of the 1069547520 requested.
    EXPECT_EQ(Field<"bKVTScratchPadLogicalDriveProperty">(config) & 0x01, 1u);
    EXPECT_EQ(Field<"qwBigBlocksInLogicalDrive">(config), blocks) << "the total is split";
    EXPECT_EQ(Field<"wOS">(config), 0xFD00u);
    // The parameter table is read from the same buffer through its own field description. The
    // volume has 65536 cylinders, one more than a 16-bit field can express, so the value must stop
    // at 0xFFFF; cut to 16 bits it would be 0.
    EXPECT_EQ(Schema::Field::Read(config.Bytes(), config.ByteSize(),
                                  Schema::Field::ConfigParamTable<"wMaxCylinders">()),
              0xFFFFu);
}

TEST(NewLogicalDriveConfig, FreeNumbersFillGapsThenFollow) {
    struct Case {
        // Pointers and not strings, because a row has to tell a volume without any number
        // (nullptr) from one whose number is an empty text.
        std::vector<const char*> used;
        std::uint16_t count;
        std::vector<std::uint16_t> numbers;
    };
    // nullptr: a volume without a number, which passes over the number it meets. A number text
    // counts only as its plain decimal: "00", "+1" and a repeated number leave theirs free.
    for (const Case& c :
         {Case{{"0", "1", "3"}, 1, {2}}, Case{{"0", "1", "2"}, 1, {3}},
          Case{{"0", "2"}, 3, {1, 3, 4}}, Case{{}, 2, {0, 1}}, Case{{"0", nullptr, "3"}, 2, {2, 4}},
          Case{{"00", "1"}, 1, {0}}, Case{{"1", "1"}, 2, {0, 2}}, Case{{"+1"}, 2, {0, 1}},
          Case{{"x", "0"}, 2, {0, 1}}, Case{{"", "0"}, 1, {0}}}) {
        // Builds a readable name for the failing row, since a null entry cannot be appended to a
        // string as it is.
        std::string used;
        for (const char* n : c.used) used += std::string(n ? n : "(none)") + " ";
        SCOPED_TRACE(used);
        configtest::Tree tree;
        auto array = tree.AddArray(0);
        Common::list<Common::shared_ptr<Core::Device>> volumes;
        // The volumes are all added with number 0 and then given the row's text or stripped of the
        // attribute. That way a row can hold repeated, malformed or absent numbers. They enter the
        // list in the order of the row.
        for (const char* n : c.used) {
            auto volume = tree.AddLogicalDrive(array, 0);
            if (n)
                volume->SetAttributeFromString(ATTR_NAME_DRIVE_NUMBER, n);
            else
                volume->RemoveAttribute(ATTR_NAME_DRIVE_NUMBER);
            volumes.PushBack(volume);
        }
        std::vector<std::uint16_t> numbers;
        // Called without an operation object, as a static function. With 0 and 2 in use and three
        // numbers wanted, the gap 1 comes first and then 3 and 4. With 0, an unnumbered volume and
        // 3, the number 1 is passed over, so 2 and 4 are the answer.
        WriteCreateLogicalDrive::CollectFreeDriveNumbers(volumes, numbers, c.count);
        EXPECT_EQ(numbers, c.numbers);
    }
}

// The description is built from the record the operation keeps. The level stays empty in both
// texts, which explains the blank before the comma; setting caching changes the word in front of
// it. Undo and Redo both return false, even with a filled record.
TEST(NewLogicalDriveConfig, UndoRecordDescriptionAndNothingToUndo) {
    WriteCreateLogicalDrive create;
    EXPECT_EQ(create.GetDescription(), "Create Logical Drive 0, RAID , Size Blocks ");
    create.Record().number = 3;
    create.Record().caching = 1;
    create.Record().sizeBlocks = "1000";
    EXPECT_EQ(create.GetDescription(), "Create Logical Drive 3, Lumbrel, , Size Blocks 1000");
    EXPECT_FALSE(create.Undo());
    EXPECT_FALSE(create.Redo());
}

// Two arrays' worth of drives: array 0 (bays 1-2) holds volumes 0 and 2; bays 3-8 are free.
constexpr char kCreateLdMachine[] = R"({"name": "create-ld", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0CRLD01",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128, "cache": {"mib": 1024},
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:5", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:6", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:7", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:8", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [
    {"number": 0, "raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 10},
    {"number": 2, "raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 10}]}]})";

// Two views of one machine meet here. Find and ArrayNumbered search the device tree below
// controller_, which shows a change on the controller only once it was reread, while Volumes,
// Label and Sent look at the simulated hardware and its command log directly. Tests call Begin
// first, inside a process of their own.
class CreateLogicalDriveOnMachine : public configtest::ControllerOnMachine {
protected:
    // The configuration module's operations on the machine's devices; the registry is the
    // process's, so each test runs in a process of its own.
    void Begin(const std::string& config = kCreateLdMachine) {
        // Registration comes first, since the enabling calls below refer to registered operations
        // by device type and name.
        CONFIGMOD::RegisterOperations();
        // Create fetches this operation from the array by name, so it has to be enabled for the
        // array type. Tests that build an operation with new and perform it on a device do not go
        // through that lookup.
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY,
                                                           OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                           OPERATION_WRITE_CREATE_ARRAY);
        // A volume whose later step fails is taken back through its own delete.
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                                           OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
        // The two limits repeat maxLogicalDrives and maxPhysicalDrives of the machine texts in
        // this file. Change them together.
        Start(config, 32, 128);
    }
    // Searches downward from the controller for devices whose attribute has the given value. The
    // list shows the tree as it was last read and may be empty, which callers check before they
    // take the first entry.
    Core::DeviceList Find(const char* name, const std::string& value) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(name, Core::AttributeValue(value));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found;
    }
    // Array numbers are not permanent: arrays are numbered again by their first volume, so a
    // number found before a creation may belong to another array after it. A null pointer means
    // that no array carries the number.
    Core::DevicePtr ArrayNumbered(const std::string& number) {
        for (const auto& a : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
            if (a->AttributeEquals(ATTR_NAME_ARRAY_NUMBER, number)) return a;
        return Core::DevicePtr();
    }
    // A new array of the first count free drives (tree only), reread.
    Core::DevicePtr NewArray(std::size_t count) {
        // The operation is built directly and performed on the controller. It changes the tree
        // only; nothing about the array reaches the hardware until its first volume is written.
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArray());
        std::size_t chosen = 0;
        // Setting the same attribute name again adds another drive to the request and does not
        // replace the one before: with count 6, six drives reach the array, which a later test
        // reads back from wAssignedDrives. When fewer drives are free than asked for, those that
        // exist are taken without complaint.
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (chosen++ < count)
                create->SetAttribute(8, ATTR_NAME_UNIQUE_ID,
                                     drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
        // A failure is recorded but does not end the function, because a helper that returns a
        // value cannot use the fatal checks. Callers therefore test the returned pointer
        // themselves.
        const Core::OperationReturn made = controller_->PerformOperation(create);
        EXPECT_TRUE(made.IsSuccess())
            << made.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        // A logical reread keeps an array that has no volume yet, so the new array is still in the
        // tree when it is looked up by the number the operation reported.
        Operations::LogicalReenumeratePredicate logical;
        controller_->Reenumerate(logical);
        return ArrayNumbered(made.GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
    }
    // Runs a request the way a user's request runs: fetch the operation from the array, fill in
    // the attributes, ask its filter whether it is offered, then perform it. Refusals meant by a
    // test have to come from performing, since an unavailable filter already counts as a failure
    // here.
    Core::OperationReturn Create(const Core::DevicePtr& array,
                                 const configtest::Attributes& request) {
        auto create = array->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
        EXPECT_TRUE(create);
        // Without the operation there is nothing to perform. The failure status lets the caller's
        // own checks report the rest instead of dereferencing a null pointer.
        if (!create) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        for (const auto& [name, value] : request)
            create->SetAttribute(8, name, Core::AttributeValue(value));
        // The filter is applied after the attributes are set, and its verdict is printed on
        // failure, so a changed offering condition can be told from a failed creation.
        const Core::FilterReturn offered = create->pFilterImpl()->Apply(array);
        EXPECT_TRUE(offered.IsAvailable()) << configtest::Verdict(offered);
        return array->PerformOperation(create);
    }
    // The BMIC opcodes and units sent since mark, "50/1 51/1 ...", for the given opcodes.
    std::string Sent(std::uint64_t mark, std::initializer_list<std::uint8_t> opcodes) {
        std::string out;
        for (const auto& r : machine_->Log().Since(mark)) {
            // Log entries without a BMIC opcode hold an empty optional, which must not be
            // dereferenced below.
            if (!r.bmicOpcode) continue;
            for (const std::uint8_t op : opcodes) {
                if (*r.bmicOpcode != op) continue;
                char text[16];
                // The opcode is printed as two hexadecimal digits and the unit in decimal,
                // followed by a blank. That blank also ends the last entry, so expected strings
                // end with one too.
                std::snprintf(text, sizeof text, "%02X/%u ", op, r.bmicUnit);
                out += text;
            }
        }
        return out;
    }
    // Reads the volume numbers from the simulated controller and not from the tree, so the answer
    // holds even when the tree was not reread. The numbers are copied out inside the callback, so
    // nothing refers to the hardware state after Inspect returns.
    std::vector<std::uint16_t> Volumes() {
        std::vector<std::uint16_t> out;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& [n, ld] : hw.controllers[0]->logicalDrives) out.push_back(n);
        });
        return out;
    }
    // The volume has to exist: at() throws for an unknown number, so check the volume list or the
    // creation result first.
    std::string Label(std::uint16_t n) {
        std::string label;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { label = hw.controllers[0]->logicalDrives.at(n).label; });
        return label;
    }
};

// Numbers 0 and 2 are taken, so three new volumes must become 1, 3 and 4. The test then follows
// them through the command log, the labels, the stored configuration, the reread tree and the
// disks the host sees.
TEST_F(CreateLogicalDriveOnMachine, ThreeVolumesFillTheGapThenFollowEachSensedBeforeWritten) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr array = ArrayNumbered("0");
        ASSERT_TRUE(array);
        // The alignment is set on the tree's array before the request. It turns up again below as
        // an exponent in the written configuration.
        array->SetAttributeFromString(ATTR_NAME_ALIGNMENT_SIZE, "1048576");
        // Commands sent while the tree was built lie before this mark and stay out of the
        // comparison.
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Create(
            array,
            {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1},
             {ATTR_NAME_VOLUME_SIZE_KB, "1048576"},
             {ATTR_NAME_VOLUMES_TO_CREATE, "3"},
             {ATTR_NAME_USEABLE_BLOCKS_MODIFIER, ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME}});
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        // One result stands for three volumes and names the last number given out.
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER), "4");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
        // Every number is sensed free before the first write; each write is sensed back.
        EXPECT_EQ(Sent(mark, {0x50, 0x51}), "50/1 50/3 50/4 51/1 50/1 51/3 50/3 51/4 50/4 ");
        // The default label counts from 1 while volume numbers count from 0, so volume 1 becomes
        // drive 2 and volume 4 becomes drive 5.
        EXPECT_EQ(Label(1), "Logical Drive 2");
        // The label carries the volume's identifier as 10h reports it.
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (std::uint16_t n : {1, 3, 4}) {
                const auto& ld = hw.controllers[0]->logicalDrives.at(n);
                // Two zeros would agree as well, so the identifier must first be non-zero before
                // it is compared with the first four configuration bytes, read in little-endian
                // order.
                EXPECT_NE(ld.labelIdentifier, 0u) << n;
                EXPECT_EQ(ld.labelIdentifier, Common::GetLe32(ld.config, 0)) << n;
            }
        });
        // The array holds data and aligns to 1 MiB: the alignment exponent of 512-byte blocks.
        std::vector<std::uint8_t> config;
        machine_->Inspect([&](const sim::Hardware& hw) {
            config = hw.controllers[0]->logicalDrives.at(1).config;
        });
        // 1048576 bytes are 2048 blocks of 512 bytes, and 2048 is 2^11, hence 11.
        EXPECT_EQ((Field<"bKVTScratchPadVolumeAlignExponent">(config.data(), config.size())), 11u);
        EXPECT_EQ(Label(4), "Logical Drive 5");

        Operations::LogicalReenumeratePredicate logical;
        controller_->Reenumerate(logical);
        // The two volumes of the machine text and the three new ones.
        EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size(), 5u);
        machine_->Rescan();
        std::string units;
        // The blank after each unit name belongs to the search text: without it "ld1" would also
        // be found inside a name such as "ld10".
        for (const auto& disk : machine_->Disks()) units += disk.unit + " ";
        for (const char* unit : {"ld1 ", "ld3 ", "ld4 "})
            EXPECT_NE(units.find(unit), std::string::npos) << units;
    });
}

// An array that so far exists only in the tree gets its first volume. Number 1 is free between the
// volumes of the other array, so the new array's first volume fills that gap.
TEST_F(CreateLogicalDriveOnMachine, FirstVolumeOfANewArrayWithItsNameAndCache) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr array = NewArray(6);
        ASSERT_TRUE(array);
        const Core::OperationReturn result =
            Create(array, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_6},
                           {ATTR_NAME_VOLUME_SIZE_KB, "2097152"},
                           {ATTR_NAME_LOGICAL_DRIVE_NAME, "data\tvolume"}});
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER), "1");
        EXPECT_EQ(Label(1), "data volume") << "a tab is blanked";
        Operations::LogicalReenumeratePredicate logical;
        controller_->Reenumerate(logical);
        // Two old volumes and the new one. The reread must not lose the volumes of the array that
        // took no part.
        EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size(), 3u)
            << "the other array's volumes stay";
        std::vector<std::uint8_t> config;
        machine_->Inspect([&](const sim::Hardware& hw) {
            config = hw.controllers[0]->logicalDrives.at(1).config;
        });
        // RAID 6 over the six chosen drives: mode 5 and two consumed drives agree with the table
        // of the first test, and the assigned count shows that the whole selection was used.
        EXPECT_EQ((Field<"wFaultToleranceMode">(config.data(), config.size())), 5u);
        EXPECT_EQ((Field<"wDrivesConsumedForFaultTolerance">(config.data(), config.size())), 2u);
        EXPECT_EQ((Field<"wCPCPort">(config.data(), config.size())), 2u);
        EXPECT_EQ((Field<"bParityShiftFactor">(config.data(), config.size())), 4u);
        EXPECT_EQ((Field<"wAssignedDrives">(config.data(), config.size())), 6u);
    });
}

// A volume made in this run is changed like one the controller held before: it grows into the
// array's free space, the array takes another drive, and the volume changes its RAID level.
TEST_F(CreateLogicalDriveOnMachine, AVolumeMadeNowExtendsExpandsAndMigrates) {
    configtest::InFreshProcess([&] {
        Begin();
        // These operations are enabled after Begin but before the array and the volume are made,
        // so that the devices of the later rereads can offer them.
        for (const char* operation :
             {OPERATION_WRITE_EXTEND_LOGICAL_DRIVE, OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE})
            Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                                               operation);
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY,
                                                           OPERATION_WRITE_EXPAND_ARRAY);
        const Core::DevicePtr array = NewArray(3);
        ASSERT_TRUE(array);
        const Core::OperationReturn made = Create(
            array, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5}, {ATTR_NAME_VOLUME_SIZE_KB, "2097152"}});
        ASSERT_EQ(made.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << made.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        const std::string number = made.GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
        // Finishes the running jobs and then looks the volume up again by its number, which stays
        // the same through the three changes. Device pointers from before a step are replaced by
        // the one returned here. A null pointer means that the volume is gone.
        const auto reread = [&] {
            FinishJobs();
            for (const auto& ld : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
                if (ld->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, number)) return ld;
            return Core::DevicePtr();
        };
        // Returns the status, followed by the simulator's latest refusal if it recorded any. A
        // plain success text therefore means that the operation succeeded and that no
        // transformation has been refused so far; on a mismatch the reason stands in the failure
        // message.
        const auto run = [&](const Core::DevicePtr& device, const char* operation,
                             const configtest::Attributes& request) {
            auto op = device->GetOperation(operation);
            if (!op) return std::string("not offered");
            for (const auto& [name, value] : request)
                op->SetAttribute(8, name, Core::AttributeValue(value));
            const Core::OperationReturn result = device->PerformOperation(op);
            std::vector<std::string> refusals;
            machine_->Inspect(
                [&](const sim::Hardware& hw) { refusals = hw.controllers[0]->transformRefusals; });
            return result.GetAttributeString(ATTR_NAME_STATUS) +
                   (refusals.empty() ? "" : " " + refusals.back());
        };
        Core::DevicePtr volume = reread();
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE), "1");

        // 3145728 KiB divided by 4080 KiB a cylinder is slightly more than 771, so 772 cylinders
        // are needed, and 772 x 4080 gives the 3149760 expected below.
        EXPECT_EQ(run(volume, OPERATION_WRITE_EXTEND_LOGICAL_DRIVE,
                      {{ATTR_NAME_VOLUME_SIZE_KB, "3145728"}}),
                  ATTR_VALUE_STATUS_SUCCESS);
        volume = reread();
        // The whole cylinders (255 heads of 32 sectors: 4,080 KiB) that cover 3 GiB.
        EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_VOLUME_SIZE_KB), "3149760");

        const auto spare = Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
        ASSERT_FALSE(spare.Empty());
        // The array goes from three drives to four while the volume stays at RAID 5, so one drive
        // still covers fault tolerance afterwards. The step has to come before the migration,
        // because RAID 6 needs at least four drives.
        EXPECT_EQ(
            run(Schema::FindOwningArray(volume), OPERATION_WRITE_EXPAND_ARRAY,
                {{ATTR_NAME_EXPAND_TYPE, ATTR_VALUE_EXPAND_TYPE_ORIGINAL},
                 {ATTR_NAME_UNIQUE_ID, spare.Front()->GetAttributeString(ATTR_NAME_UNIQUE_ID)}}),
            ATTR_VALUE_STATUS_SUCCESS);
        volume = reread();
        EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE), "1");

        // The present strip size is passed along with the new level, so the check after the
        // migration can require that it did not change.
        const std::string strip = volume->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB);
        EXPECT_EQ(run(volume, OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE,
                      {{ATTR_NAME_RAID, ATTR_VALUE_RAID_6}, {ATTR_NAME_STRIPE_SIZE_KB, strip}}),
                  ATTR_VALUE_STATUS_SUCCESS);
        volume = reread();
        EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_RAID), ATTR_VALUE_RAID_6);
        EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB), strip);
        // The fault tolerance overhead was 1 before and after the expansion. Only the change to
        // RAID 6 raises it to 2.
        EXPECT_EQ(volume->GetAttributeString(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE), "2");
    });
}

TEST_F(CreateLogicalDriveOnMachine, RefusedRequestsWriteNothing) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr array = ArrayNumbered("0");
        ASSERT_TRUE(array);
        // Besides the request, a row names the status and the reason separately, because a level
        // that is not offered counts as an invalid argument without a reason, while a size problem
        // is a failure with one.
        struct Case {
            const char* what;
            configtest::Attributes request;
            const char* status;
            const char* reason;
        };
        // RAID 5 cannot be built on the two drives of array 0. The 32639 blocks are one short of
        // four cylinders at 32 sectors, and 4000000000 KiB is far more than a mirror of two 600 GB
        // drives can hold.
        const Case cases[] = {
            {"level the array does not offer",
             {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5}, {ATTR_NAME_VOLUME_SIZE_KB, "1048576"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ""},
            {"too small",
             {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1}, {ATTR_NAME_USEABLE_BLOCKS, "32639"}},
             ATTR_VALUE_STATUS_FAILURE,
             ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_SMALL},
            {"larger than the array",
             {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1}, {ATTR_NAME_VOLUME_SIZE_KB, "4000000000"}},
             ATTR_VALUE_STATUS_FAILURE,
             ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result = Create(array, c.request);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), c.status);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON), c.reason);
            // Of these opcodes, other tests here show 51h writing the configuration, 57h the
            // label, 63h the controller parameters and C0h the cache setting. The sense command
            // 50h is left out on purpose of the check: a refused request may read, but it may not
            // write.
            EXPECT_EQ(Sent(mark, {0x51, 0x54, 0x57, 0x63, 0xC0}), "");
        }
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 2}));
    });
}

// One operation on the controller makes an array and a RAID 0 volume for each drive it is given.
// The drives come from bays 3 to 8, and the new volumes fill the gap at 1 before they follow at 3
// and 4.
TEST_F(CreateLogicalDriveOnMachine, OneDriveArraysWithRaid0Each) {
    configtest::InFreshProcess([&] {
        Begin();
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArrayAndR0());
        int chosen = 0;
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)) {
            // The counter is compared before it is raised, so the loop takes three drives and
            // leaves at the fourth.
            if (chosen++ == 3) break;
            create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
        }
        const Core::OperationReturn result = controller_->PerformOperation(create);
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAYS_CREATED_COUNT), "3");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (std::uint16_t n : {1, 3, 4}) {
                const auto& ld = hw.controllers[0]->logicalDrives.at(n);
                // Fault tolerance 0 together with a single data drive shows that the drives were
                // not joined into one larger array.
                EXPECT_EQ(ld.geometry.faultTolerance, 0) << n;
                EXPECT_EQ(ld.geometry.dataDrives.size(), 1u) << n;
            }
        });
    });
}

TEST_F(CreateLogicalDriveOnMachine, OneDriveArraysRefusedHalfWayNameWhatStaysAndLeaveNoEmptyArray) {
    configtest::InFreshProcess([&] {
        Begin();
        // The drives are remembered by unique id, in the order of the request. After the rereads
        // the ids are used to find each drive again and to check its role.
        std::vector<std::string> drives;
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (drives.size() < 3) drives.push_back(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        ASSERT_EQ(drives.size(), 3u);
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArrayAndR0());
        for (const std::string& id : drives)
            create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        // The first array receives its logical drive, the second's is refused, the third's is
        // never asked for.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).OnStateChanges().After(1).Times(1));
        const Core::OperationReturn result = controller_->PerformOperation(create);
        machine_->ClearFaults();
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        // The line counts what stays and what is missing: one of three arrays with its logical
        // drive, and two without. The counts must add up to the number of drives requested.
        EXPECT_EQ(Core::PartlyDoneLine(result),
                  "STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_ARRAYS_AND_RAID0_CREATED|1]|"
                  "[STR_PARTLY_DONE_ARRAYS_AND_RAID0_NOT_CREATED|2]");
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAYS_CREATED_COUNT), "1");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2}));

        // A logical reread keeps an empty array it finds in the tree: the operation's own tree
        // must be right already.
        Operations::LogicalReenumeratePredicate logical;
        // Rereading logically is the stricter choice here. An array left behind by the failed step
        // would survive it and show up in the list below.
        controller_->Reenumerate(logical);
        std::vector<std::string> arrays;
        for (const auto& array : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
            arrays.push_back(array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) + ":" +
                             std::to_string(Schema::FindLogicalDrives(array).Size()));
        EXPECT_EQ(arrays, (std::vector<std::string>{"0:2", "1:1"}))
            << "the old array and the one that received its logical drive, no other";
        // The roles stand in the order of the requested drives: the first is now a data drive, and
        // the second and third must be free again, whether their array was refused or never begun.
        const char* roles[] = {ATTR_VALUE_DRIVE_TYPE_DATA, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED,
                               ATTR_VALUE_DRIVE_TYPE_UNASSIGNED};
        for (std::size_t k = 0; k < drives.size(); ++k) {
            const Core::DeviceList found = Find(ATTR_NAME_UNIQUE_ID, drives[k]);
            ASSERT_EQ(found.Size(), 1u) << drives[k];
            EXPECT_EQ((*found.Begin())->GetAttributeString(ATTR_NAME_DRIVE_TYPE), roles[k])
                << drives[k];
        }
    });
}

// Two arrays of the user's with free space and volume 1 deleted: array 0 (bays 1-2) holds volume
// 0, array 1 (bay 3) volume 2; bays 4-6 are free. A new volume takes number 1, so the arrays are
// numbered again by their first volume after each step.
std::string GappedMachine() {
    std::ifstream in(std::string(KVT_ROOT_DIR) +
                     "/projects/CONFIGMOD/operations/tests/configs/create-gapped.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CreateLogicalDriveOnMachine, OneDriveArraysBesideArraysNumberedAgainAfterEachStep) {
    configtest::InFreshProcess([&] {
        Begin(GappedMachine());
        using Layout =
            std::tuple<std::vector<std::uint16_t>, std::uint64_t, std::uint64_t, std::uint8_t>;
        // A snapshot of every volume on the simulated controller: data drives, blocks, offset and
        // fault tolerance. Taken by value before and after, two snapshots can be compared whole to
        // show that an existing volume was neither moved nor resized.
        const auto volumes = [&] {
            std::map<std::uint16_t, Layout> out;
            machine_->Inspect([&](const sim::Hardware& hw) {
                for (const auto& [n, ld] : hw.controllers[0]->logicalDrives)
                    out[n] = Layout(ld.geometry.dataDrives, ld.geometry.blocks,
                                    ld.geometry.dataOffset, ld.geometry.faultTolerance);
            });
            return out;
        };
        const std::map<std::uint16_t, Layout> before = volumes();
        ASSERT_EQ(before.size(), 2u);
        // Links the two ways of naming a drive: the tree and the request use the unique id, while
        // the simulator's geometry lists device numbers.
        std::map<std::string, std::uint16_t> unassigned;  // unique id -> device number
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArrayAndR0());
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)) {
            unassigned[drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)] =
                Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
            create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
        }
        ASSERT_EQ(unassigned.size(), 3u);
        const Core::OperationReturn result = controller_->PerformOperation(create);
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAYS_CREATED_COUNT), "3");

        // On the controller: the user's volumes as they were, and one RAID 0 volume on each
        // free drive (numbers 1, 3 and 4).
        const std::map<std::uint16_t, Layout> after = volumes();
        // The user's volumes must keep both their number and their whole layout. The assertion on
        // the count comes first because at() would throw for a volume that disappeared.
        for (const auto& [n, layout] : before) {
            ASSERT_EQ(after.count(n), 1u) << n;
            EXPECT_EQ(after.at(n), layout) << n;
        }
        // Collects the drives of the new volumes. Insert reports false for a drive already in the
        // set, which would mean two new volumes on one drive.
        std::set<std::uint16_t> taken;
        for (const auto& [n, layout] : after) {
            if (before.count(n) != 0) continue;
            const auto& [drives, blocks, offset, tolerance] = layout;
            ASSERT_EQ(drives.size(), 1u) << n;
            EXPECT_EQ(tolerance, 0u) << n;
            EXPECT_TRUE(taken.insert(drives.front()).second)
                << "volume " << n << " shares its drive";
        }
        std::set<std::uint16_t> wanted;
        for (const auto& [id, number] : unassigned) wanted.insert(number);
        // With one drive per new volume and none shared, equality of the two sets means that each
        // free drive got exactly one volume and that no other drive was touched.
        EXPECT_EQ(taken, wanted);

        // The rereads between the steps read every array they numbered again: each label
        // follows its array's number.
        for (const auto& array : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
            const std::string number = array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER);
            // The label is the letter at the position of the number: 0 gives A, 1 gives B, 4 gives
            // E. An array that was numbered again without being reread would still show its old
            // letter.
            EXPECT_EQ(array->GetAttributeString(ATTR_NAME_ARRAY_LABEL),
                      std::string(1, static_cast<char>('A' + std::stoi(number))))
                << number;
        }

        // A fresh tree says the same: each free drive is the one data drive of an array holding
        // one volume; the user's arrays keep their drives and volumes.
        Reenumerate();
        for (const auto& [id, number] : unassigned) {
            const Core::DeviceList drive = Find(ATTR_NAME_UNIQUE_ID, id);
            ASSERT_EQ(drive.Size(), 1u) << id;
            EXPECT_EQ(drive.Front()->GetAttributeString(ATTR_NAME_DRIVE_TYPE),
                      ATTR_VALUE_DRIVE_TYPE_DATA);
        }
        std::vector<std::string> arrays;
        for (const auto& found : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
            auto& array = static_cast<Schema::Array&>(*found);
            std::string line = found->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) + ":";
            // Device numbers 0 to 15 are enough for the six drives of this machine. A layout with
            // higher numbers would need a wider range here.
            for (std::uint16_t d = 0; d < 16; ++d)
                if (array.GetDataDriveMap().IsBitSet(d)) line += " d" + std::to_string(d);
            for (const auto& ld : Schema::FindLogicalDrives(found))
                line += " ld" + ld->GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
            arrays.push_back(line);
        }
        // The comparison should not depend on the order in which the tree lists its arrays.
        // Sorting as text is correct while the array numbers have one digit.
        std::sort(arrays.begin(), arrays.end());
        // The new volume 1 lies on drive 3, and arrays are numbered by their first volume, so that
        // array becomes number 1 and the user's array with volume 2 moves from number 1 to 2.
        EXPECT_EQ(arrays, (std::vector<std::string>{"0: d0 d1 ld0", "1: d3 ld1", "2: d2 ld2",
                                                    "3: d4 ld3", "4: d5 ld4"}));
    });
}
// The reread between two steps answers a device's questions from its last look at it only while
// nothing changed since: an array numbered again, or a device whose type changed, between two
// questions is seen at the second, whether or not another device was asked about in between.
TEST_F(CreateLogicalDriveOnMachine, OneDriveArraysRereadSeesAChangeBetweenTwoQuestions) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr array = ArrayNumbered("0");
        ASSERT_TRUE(array);
        auto& held = static_cast<Schema::Array&>(*array);
        // Two kinds of change that a remembered answer could miss. Each is a function, so the
        // loops below can apply it between two questions to the same predicate.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"numbered again",
             [&] {
                 // The number is taken from the array's present state and raised by one, so the
                 // change is a real one in the second round too. The received array copies every
                 // map and mode, leaving the number as the only difference.
                 const auto number = static_cast<std::uint16_t>(held.GetArrayNumber() + 1);
                 controller_->ReceiveDevice(Common::shared_ptr<Core::Device>(
                     new Schema::Array(number, held.GetLogicalDriveMap(), held.GetDataDriveMap(),
                                       held.GetTransientDriveMap(), held.GetSpareDriveMap(),
                                       held.GetActiveSpareDriveMap(), held.GetFailedDriveMap(),
                                       held.GetLogicalDevices(), held.GetSpareRebuildMode(),
                                       held.GetAccelerationMode())));
                 // The device already in the tree must have taken the new number over, because the
                 // predicate will be asked about that same object. A fatal check in this function
                 // leaves the function only, not the whole test.
                 ASSERT_EQ(held.GetArrayNumber(), number);
             }},
            {"another type",
             [&] {
                 array->SetAttribute(ATTR_NAME_TYPE,
                                     Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
             }},
        };
        // The second round asks about the controller before and after the change. An
        // implementation that remembers just its last device would pass one round and fail the
        // other.
        for (const bool between : {false, true}) {
            for (const auto& [what, change] : changes) {
                SCOPED_TRACE(between ? "the controller asked in between" : "nothing in between");
                // Drive 7 lies in no array: the array is untouched and keeps its associations.
                Operations::QuickConfigurationRereadPredicate reread(controller_, {7});
                // The starting point: the array is kept and not visited. Without it, the negative
                // answer after the change would prove nothing.
                EXPECT_TRUE(reread.KeepsAssociations(array)) << what;
                EXPECT_FALSE(reread.VisitDevice(array, true)) << what;
                if (between) {
                    EXPECT_TRUE(reread.VisitDevice(controller_, true)) << what;
                }
                change();
                if (between) {
                    EXPECT_TRUE(reread.VisitDevice(controller_, true)) << what;
                }
                // The same predicate object now has to answer the opposite about the same device,
                // so it must have noticed the change by itself.
                EXPECT_FALSE(reread.KeepsAssociations(array)) << what;
            }
            // The second change leaves the device with the type of a physical drive. The type is
            // put back so that the next round starts from an array again.
            array->SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY));
        }
    });
}

// One predicate serves every step and finds the arrays of the step before quickest in the
// controller's child order: asked in any order, over steps that name other arrays and after an
// array left the tree, it answers as a predicate made for that step alone.
TEST_F(CreateLogicalDriveOnMachine, OneDriveArraysRereadAnswersAsAFreshOneInAnyOrder) {
    configtest::InFreshProcess([&] {
        Begin(GappedMachine());
        const Core::DevicePtr first = ArrayNumbered("0");
        const Core::DevicePtr second = ArrayNumbered("1");
        ASSERT_TRUE(first && second);
        // Names an array by its lowest data drive number, which is the form in which a step tells
        // the predicate which drives it touched.
        const auto driveOf = [](const Core::DevicePtr& array) {
            return static_cast<std::uint16_t>(
                static_cast<Schema::Array&>(*array).GetDataDriveMap().NextSetBit(0));
        };
        // Tree order, the reverse, and repeated questions: a search that resumes where the last
        // one ended would behave differently in each of the three.
        const std::vector<std::vector<Core::DevicePtr>> orders = {
            {first, second}, {second, first}, {second, second, first, first}};
        const auto keeps = [&](Operations::QuickConfigurationRereadPredicate& reread,
                               const std::vector<Core::DevicePtr>& order) {
            std::vector<bool> out;
            for (const auto& array : order) out.push_back(reread.KeepsAssociations(array));
            return out;
        };
        // Moves the reused predicate to the next step and compares it over all the orders. The
        // fresh one is made anew for each order so that it starts without a past, while the reused
        // one deliberately carries its past along and is asked twice.
        const auto check = [&](Operations::QuickConfigurationRereadPredicate& reused,
                               std::vector<std::uint16_t> drives, const char* step) {
            SCOPED_TRACE(step);
            reused.NextStep(drives);
            for (const auto& order : orders) {
                Operations::QuickConfigurationRereadPredicate fresh(controller_, drives);
                const std::vector<bool> expected = keeps(fresh, order);
                EXPECT_EQ(keeps(reused, order), expected);
                EXPECT_EQ(keeps(reused, order), expected) << "asked again";
            }
        };
        Operations::QuickConfigurationRereadPredicate reused(controller_, {driveOf(second)});
        // The drive of the second array is named, so that array is read again while the first
        // keeps its associations.
        EXPECT_EQ(keeps(reused, {first, second}), (std::vector<bool>{true, false}));
        check(reused, {driveOf(first)}, "the other array named");
        check(reused, {driveOf(second)}, "back to the first");
        // The first array leaves: it is asked about as one that joined since.
        controller_->RemoveChild(first);
        check(reused, {driveOf(second)}, "an array left");
        // Both answers are now negative for different reasons: the first array is no longer a
        // child of the controller, and the second holds the drive named for this step.
        EXPECT_EQ(keeps(reused, {first, second}), (std::vector<bool>{false, false}));
    });
}

// Three boxes on three ports, one with an expander of its own, and a user's array holding volume
// 1: the first new volume takes number 0 and moves the user's array to number 1.
constexpr char kBoxedMachine[] = R"({"name": "create-boxes", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0CRLD03",
  "firmware": "4.00", "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000",
  "subdevice": "0x0100"}, "maxLogicalDrives": 32, "maxPhysicalDrives": 128, "cache": {"mib": 1024},
  "ports": [{"name": "1I", "kind": "internal"}, {"name": "2I", "kind": "internal"},
            {"name": "3E", "kind": "external"}],
  "enclosures": [{"port": "1I", "box": 1, "bays": 4, "sep": true, "fans": 2},
                 {"port": "2I", "box": 1, "bays": 4},
                 {"port": "3E", "box": 1, "bays": 4, "sep": true, "fans": 4,
                  "model": "ZK SHELF-12"}],
  "drives": [
    {"at": "1I:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "1I:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "1I:1:3", "kind": "sas-hdd", "gb": 600}, {"at": "1I:1:4", "kind": "sas-hdd", "gb": 600},
    {"at": "2I:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "2I:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "3E:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "3E:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "3E:1:3", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [{"number": 1, "raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10}]}]})";

// Each device below device, depth first, with what a page or the console shows of it: its
// attributes, associations (members by unique id), operations and refusals, in their orders.
std::string TreeDescription(const Core::DevicePtr& device) {
    const auto id = [](Core::Device& d) { return d.GetAttributeString(ATTR_NAME_UNIQUE_ID); };
    std::string text = "device " + id(*device) + "\n";
    for (auto it = device->AttributesBegin(); it != device->AttributesEnd(); ++it)
        text += "  " + it->first + "=" + it->second.ToString() + "\n";
    // Association members are written by unique id and not followed. They are devices described
    // elsewhere in the tree, and following them could repeat whole branches or run in circles.
    for (auto it = device->AssociationsBegin(); it != device->AssociationsEnd(); ++it) {
        text += "  association " + (*it)->GetName() + ":";
        for (auto member = (*it)->DevicesBegin(); member != (*it)->DevicesEnd(); ++member)
            text += " " + id(**member);
        text += "\n";
    }
    for (auto it = device->OperationsBegin(); it != device->OperationsEnd(); ++it)
        text += "  operation " + (*it)->GetNameText() + "\n";
    // Refused operations are part of the picture along with their reason: a partial reread that
    // left an outdated verdict behind would differ here even if the attributes agreed.
    for (auto it = device->UnavailableOperationsBegin(); it != device->UnavailableOperationsEnd();
         ++it)
        text += "  refused " + (*it)->GetAttributeString(ATTR_NAME_OPERATION_NAME) + " " +
                (*it)->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) + "\n";
    for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
        text += TreeDescription(*child);
    return text;
}

// The rereads between the steps leave most of the tree as they found it: what they leave, with
// the reread a next step would make after the last one, is what a full reread finds afterwards,
// boxes, ports, drives and the user's array (numbered again) included.
TEST_F(CreateLogicalDriveOnMachine, OneDriveArraysLeaveTheTreeAFullRereadFinds) {
    configtest::InFreshProcess([&] {
        // The storage operations are registered as well, before Begin builds the tree, because
        // this test compares the boxes with what their own read operation finds.
        STORAGEMOD::RegisterOperations();
        // The boxes are read as the console and the page read them.
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                                                           OPERATION_READ_STORAGE_ENCLOSURE_INFO);
        Begin(kBoxedMachine);
        ASSERT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE).Size(), 3u);
        ASSERT_TRUE(ArrayNumbered("0"));
        // The page has shown the tree: every write operation was evaluated.
        TreeDescription(controller_);
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArrayAndR0());
        // After the loop this holds the device number of the last drive in the request, the one
        // the final step works on.
        std::uint16_t last = 0;
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED)) {
            create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
            last = Common::StringToUInt16(drive->GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
        }
        const Core::OperationReturn result = controller_->PerformOperation(create);
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        // Nine drives less the two in the user's array leave seven, each with an array of its own.
        // With the user's volume there are eight volumes.
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_ARRAYS_CREATED_COUNT), "7");
        ASSERT_EQ(Volumes().size(), 8u);
        ASSERT_EQ(ArrayNumbered("1")->GetAttributeString(ATTR_NAME_ARRAY_LABEL), "B")
            << "the user's array, numbered again at the first step";

        // The partial rereads run between steps, so the last step has none after it. This one
        // makes up for it, naming the last drive as the next step would.
        Operations::QuickConfigurationRereadPredicate next(controller_, {last});
        controller_->Reenumerate(next);
        // The description has to be taken before the full reread, which brings the whole tree up
        // to date and would hide what the partial rereads had missed.
        const std::string left = TreeDescription(controller_);
        Reenumerate();
        EXPECT_EQ(left, TreeDescription(controller_));
    });
}

TEST_F(CreateLogicalDriveOnMachine, AVolumeWhoseLaterStepFailsIsTakenBackOrNamed) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr array = ArrayNumbered("0");
        ASSERT_TRUE(array);
        const configtest::Attributes request = {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1},
                                                {ATTR_NAME_VOLUME_SIZE_KB, "1048576"}};
        // The controller refuses the configuration: its status is the answer, nothing follows.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).Times(1));
        std::uint64_t mark = machine_->Log().Mark();
        Core::OperationReturn result = Create(array, request);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR);
        EXPECT_TRUE(result.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS) ||
                    result.HasAttribute(ATTR_NAME_SCSI_COMMAND_STATUS))
            << "the controller's own answer stays in the result";
        // No count of created drives may appear, since a caller would take it to mean that
        // something stayed on the controller.
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_LOGICAL_DRIVES_CREATED));
        // The refused write itself is in the log, and nothing from the list follows it: no label,
        // no parameters, no cache setting and no delete.
        EXPECT_EQ(Sent(mark, {0x51, 0x54, 0x57, 0x63, 0xC0}), "51/1 ");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 2}));

        // The volume is written but a later step fails (its label, its read-back, its cache):
        // it is deleted again through its own delete operation, and the result says so with
        // the failed step's own answer.
        const struct {
            const char* name;
            sim::FaultRule fault;
            const char* reason;
        } later[] = {
            {"label refused", sim::Fault::Reject().OnBmic(0x57).Times(1), ""},
            {"read-back refused", sim::Fault::Reject().OnBmic(0x50).After(1).Times(1), ""},
            {"cache refused", sim::Fault::Reject().OnBmic(0xC0).Times(1),
             ATTR_VALUE_OPERATION_FAILURE_REASON_CACHE_ERROR},
        };
        // In each round the volume is created, fails and disappears again, so the rounds start
        // from the same two volumes. The array is looked up anew each time, because the tree may
        // have changed with the creation and the deletion.
        for (const auto& step : later) {
            SCOPED_TRACE(step.name);
            machine_->Inject(step.fault);
            result = Create(ArrayNumbered("0"), request);
            // Clearing the faults matters even for rules that apply once: a rule that never fired
            // would otherwise hit the next round.
            machine_->ClearFaults();
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON), step.reason);
            // One drive taken back and no created count: the two attributes tell a failure that
            // was cleaned up from one that left something behind.
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK), "1");
            EXPECT_FALSE(result.HasAttribute(ATTR_NAME_LOGICAL_DRIVES_CREATED));
            EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 2}));
        }

        // The deletion is refused too: the volume stays, named with its array.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x57).Times(1));
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1).Always());
        result = Create(ArrayNumbered("0"), request);
        machine_->ClearFaults();
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK));
        // The opposite of the cases above: a created count and the array's label instead of a
        // taken-back count, so the user can find the volume that remained.
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_LOGICAL_DRIVES_CREATED), "1");
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAY_LABEL), "A");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2}));
    });
}

TEST_F(CreateLogicalDriveOnMachine, ACacheThatCanOnlyBeDisabledKeepsTheNewVolumeOff) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr array = ArrayNumbered("0");
        ASSERT_TRUE(array);
        // Overrides the status field the controller reports, so the creation meets a cache whose
        // setting cannot be switched on. The request below asks for it nevertheless.
        OnController("ctl", [](sim::Controller& c) {
            c.overrides.SetField("CACHE_CONFIG_STATUS", "dwStatus", 0x05);
        });
        const Core::OperationReturn result =
            Create(array, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1},
                           {ATTR_NAME_VOLUME_SIZE_KB, "1048576"},
                           {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}});
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        std::set<std::uint16_t> disabled;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { disabled = hw.controllers[0]->cacheDisabledVolumes; });
        // The whole set is compared, so the new volume 1 is off the cache and the old volumes 0
        // and 2 were not switched off along with it. The creation itself still counts as a
        // success.
        EXPECT_EQ(disabled, (std::set<std::uint16_t>{1})) << "asked for, but only disabling works";
    });
}

// On an SSD-caching controller the tree's reads of the SSD cache units share C1h with the cache
// status, whose reply runs past 512 bytes: the new volume is still set on the controller cache.
TEST_F(CreateLogicalDriveOnMachine, ANewVolumeJoinsTheCacheOfAnSsdCachingController) {
    configtest::InFreshProcess([&] {
        Begin(configtest::ConfigText("ssd-caching.json"));
        const Core::DevicePtr array = NewArray(2);
        ASSERT_TRUE(array);
        const Core::OperationReturn result =
            Create(array, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1},
                           {ATTR_NAME_VOLUME_SIZE_KB, "1048576"},
                           {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}});
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER), "1");
        std::set<std::uint16_t> disabled;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { disabled = hw.controllers[0]->cacheDisabledVolumes; });
        EXPECT_EQ(disabled.count(0), 0u);
        EXPECT_EQ(disabled.count(1), 0u) << "the new volume is on the controller cache";
    });
}

// A controller without a configuration: the first volume turns the cache on for itself only.
constexpr char kEmptyMachine[] = R"({"name": "create-first", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0CRLD02",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128, "cache": {"mib": 1024},
  "enclosures": [{"port": "CN0", "box": 1, "bays": 4}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600, "luns": 2},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600}
  ]}]})";

// The same helpers on a controller that holds no volume yet, where creating the first one has
// effects that later volumes do not have.
class CreateFirstLogicalDrive : public CreateLogicalDriveOnMachine {
protected:
    void BeginEmpty() { Begin(kEmptyMachine); }
};

TEST_F(CreateFirstLogicalDrive, TheCacheMapEnablesOnlyTheNewVolume) {
    configtest::InFreshProcess([&] {
        BeginEmpty();
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArray());
        // The inner search lists the free drives again and lets a drive through only if it is the
        // first of them, so the array gets a single drive. That is enough for the RAID 0 volume
        // below.
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (drive->GetAttributeString(ATTR_NAME_UNIQUE_ID) != "" &&
                Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Begin()->Get() ==
                    drive.Get())
                create->SetAttribute(8, ATTR_NAME_UNIQUE_ID,
                                     drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
        const Core::OperationReturn made = controller_->PerformOperation(create);
        ASSERT_TRUE(made.IsSuccess());
        Operations::LogicalReenumeratePredicate logical;
        controller_->Reenumerate(logical);
        const Core::DevicePtr array =
            ArrayNumbered(made.GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
        ASSERT_TRUE(array);
        // Set after the array was made, so the C0h check covers the creation of the volume alone.
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Create(
            array, {{ATTR_NAME_RAID, ATTR_VALUE_RAID_0}, {ATTR_NAME_VOLUME_SIZE_KB, "1048576"}});
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER), "0");
        EXPECT_NE(Sent(mark, {0xC0}), "");
        std::set<std::uint16_t> disabled;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { disabled = hw.controllers[0]->cacheDisabledVolumes; });
        EXPECT_EQ(disabled.count(0), 0u);
        // The controller allows 32 volumes. With number 0 enabled, the other 31 are marked off the
        // cache, although no volume exists under those numbers yet.
        EXPECT_EQ(disabled.size(), 31u) << "every other volume number stays off the cache";
        // The first volume brings the new array into the controller's tree.
        EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size(), 1u);
    });
}

// A controller with a settable large-write bypass (it reports it with mixed-mode ports): the
// first volume sets the limit to 65 and changes nothing else of the parameters; a later one
// leaves them alone.
TEST_F(CreateFirstLogicalDrive, TheFirstVolumeSetsTheLargeWriteBypassLimit) {
    configtest::InFreshProcess([&] {
        // The machine text is parsed and extended instead of being copied, so this test differs
        // from the empty machine only in the two settings added here.
        nlohmann::json config = nlohmann::json::parse(kEmptyMachine);
        config["controllers"][0]["parameters"] = {{"largeWriteCacheBypass", true}};
        config["controllers"][0]["ports"] = {
            {{"name", "CN0"}, {"kind", "internal"}, {"modeSupport", 7}}};
        Begin(config.dump());
        // A precondition: if the controller did not report the setting as supported, the limit
        // would have nothing to show and the failure further down would be hard to read.
        ASSERT_TRUE(
            controller_->IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED));
        const Core::DevicePtr array = NewArray(1);
        ASSERT_TRUE(array);
        std::vector<std::uint8_t> before, after;
        // The parameters are copied before and after the creation, since the test has to show that
        // the rest of the block was carried over unchanged.
        machine_->Inspect([&](const sim::Hardware& hw) { before = hw.controllers[0]->parameters; });
        const configtest::Attributes request = {{ATTR_NAME_RAID, ATTR_VALUE_RAID_0},
                                                {ATTR_NAME_VOLUME_SIZE_KB, "1048576"}};
        Core::OperationReturn result = Create(array, request);
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        machine_->Inspect([&](const sim::Hardware& hw) { after = hw.controllers[0]->parameters; });
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(Common::GetLe32(after, 224), 65u);
        // The limit occupies the four bytes from 224 to 227. Every other byte must match, because
        // a write of the whole block from a cleared buffer would wipe unrelated settings.
        for (std::size_t i = 0; i < before.size(); ++i)
            if (i < 224 || i > 227) {
                EXPECT_EQ(before[i], after[i]) << "byte " << i;
            }

        // The reread brings the first volume into the tree before the second request, so the
        // second creation can see that it is no longer the first.
        Operations::LogicalReenumeratePredicate logical;
        controller_->Reenumerate(logical);
        const std::uint64_t mark = machine_->Log().Mark();
        result = Create(ArrayNumbered(array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER)), request);
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(Sent(mark, {0x63}), "") << "only the first volume";
    });
}

// The drive in bay 2 is declared with two LUNs, and it is among the three drives chosen. The
// refusal comes while the arrays are built, so the result reports none at all. A refusal during
// the volume write, tested earlier, leaves the finished array in place instead.
TEST_F(CreateFirstLogicalDrive, OneDriveArraysStopAtAMultiActuatorDrive) {
    configtest::InFreshProcess([&] {
        BeginEmpty();
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArrayAndR0());
        int chosen = 0;
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            if (chosen++ < 3)
                create->SetAttribute(8, ATTR_NAME_UNIQUE_ID,
                                     drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
        const Core::OperationReturn result = controller_->PerformOperation(create);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_MULTI_ACTUATOR);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARRAYS_CREATED_COUNT), "0")
            << "the array made before the refusal was taken back";
        EXPECT_TRUE(Volumes().empty()) << "no logical drive after a refused array";
    });
}

// An encrypting controller that allows plaintext volumes; a crypto-officer password is set and
// nobody is logged in.
class CreatePlaintextLogicalDrive : public CreateLogicalDriveOnMachine {
protected:
    static constexpr char kPassword[] = "Officer#Pass1234";
    void BeginEncrypting() {
        // Logins are kept apart from the device tree, so they are cleared explicitly to make sure
        // that the test starts logged out.
        Encryption::ForgetAllLogins();
        Begin(configtest::ConfigText("encryption.json"));
        machine_->Modify(
            [](sim::Hardware& hw) { hw.controllers[0]->encryption->SetPassword(0, kPassword); });
        // The password was set on the simulated hardware, so the tree is reread before the
        // attributes below are set on it. In the other order the reread could replace them.
        Reenumerate();
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-plain");
        controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_ENABLED,
                                            "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE");
        controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                            "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE");
    }
    // The encryption sub-commands (1Eh parameters) sent since mark, the role reads (2) left out.
    std::vector<std::uint32_t> EncryptionCommands(std::uint64_t mark) {
        std::vector<std::uint32_t> out;
        // Role reads are dropped because they change nothing, and their number depends on how
        // often the tree is read. What remains is the sequence of commands that verify or change
        // something.
        for (const auto& r : machine_->Log().BmicSince(0x1E, mark))
            if (r.bmicParameter != 2) out.push_back(r.bmicParameter);
        return out;
    }
};

TEST_F(CreatePlaintextLogicalDrive, PasswordVerifiedBeforeAnyWriteAndForgottenAfter) {
    configtest::InFreshProcess([&] {
        BeginEncrypting();
        const Core::DevicePtr array = ArrayNumbered("0");
        ASSERT_TRUE(array);
        // The requests differ in the password alone, so the different outcomes can have no other
        // cause.
        const auto request = [](const std::string& password) {
            return configtest::Attributes{{ATTR_NAME_RAID, ATTR_VALUE_RAID_1},
                                          {ATTR_NAME_VOLUME_SIZE_KB, "1048576"},
                                          {ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME,
                                           ATTR_VALUE_ENCRYPTION_CREATE_PLAINTEXT_VOLUME_TRUE},
                                          {ATTR_NAME_ENCRYPTION_PASSWORD, password}};
        };
        std::uint64_t mark = machine_->Log().Mark();
        Core::OperationReturn result = Create(array, request("Wrong#Password12"));
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
        EXPECT_EQ(Sent(mark, {0x51}), "");
        // The wrong password costs exactly one command, the check itself (14h). Neither a
        // configuration write nor the step that makes a volume plaintext follows it.
        EXPECT_EQ(EncryptionCommands(mark), (std::vector<std::uint32_t>{0x14}));

        mark = machine_->Log().Mark();
        result = Create(array, request(kPassword));
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        // Verified, written, made plaintext; the login made for it is gone again.
        EXPECT_EQ(EncryptionCommands(mark), (std::vector<std::uint32_t>{0x14, 0x10}));
        EXPECT_NE(Sent(mark, {0x51}), "");
        EXPECT_FALSE(
            Encryption(static_cast<Schema::ArrayController*>(controller_.Get())).IsLoggedIn());
        // The result of an operation may be shown or logged, so the password from the request must
        // not come back in it.
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ENCRYPTION_PASSWORD));

        // Without a password and without a login nothing is written.
        mark = machine_->Log().Mark();
        // The attribute is removed and not left empty, which makes this the case of a missing
        // password and not of a wrong one.
        configtest::Attributes none = request("");
        none.erase(ATTR_NAME_ENCRYPTION_PASSWORD);
        result = Create(array, none);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(Sent(mark, {0x51}), "");
    });
}

// ---- caching volumes ----

// Each controller keeps its own algorithm table: loading one leaves the other's alone.
TEST(CachingAlgorithms, EachControllerItsOwnTable) {
    // The tables outlive a single controller object, so they are cleared at the start and again at
    // the end to keep this test apart from the others that load them.
    Operations::ForgetCachingAlgorithms();
    configtest::Tree first, second;
    configtest::Set(first.controller, {{ATTR_NAME_UNIQUE_ID, "ctl-a"},
                                       {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, "1"},
                                       {ATTR_NAME_SSD_CACHING_ALGO0_FIXED_HEADER_SIZE, "100"},
                                       {ATTR_NAME_SSD_CACHING_ALGO0_BYTES_PER_CACHE_LINE, "16"},
                                       {ATTR_NAME_SSD_CACHING_ALGO0_DIREVIZUVOL_BITS, "20"},
                                       {ATTR_NAME_SSD_CACHING_ALGO1_TYPE, "0"},
                                       {ATTR_NAME_SSD_CACHING_ALGO1_BYTES_PER_CACHE_LINE, "99"},
                                       {ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE, "5100"},
                                       {ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED,
                                        "ATTR_VALUE_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED_TRUE"}});
    configtest::Set(second.controller, {{ATTR_NAME_UNIQUE_ID, "ctl-b"},
                                        {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, "2"},
                                        {ATTR_NAME_SSD_CACHING_ALGO0_BYTES_PER_CACHE_LINE, "40"},
                                        {ATTR_NAME_SSD_CACHING_ALGO0_DIREVIZUVOL_BITS, "64"},
                                        {ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE, "4000"}});
    // Loading starts from an array, and the lookups below name the controller: the table belongs
    // to the controller that owns the array. Loading the second one before the first is read shows
    // that it replaces nothing.
    Operations::LoadCachingAlgorithms(first.AddArray(0));
    Operations::LoadCachingAlgorithms(second.AddArray(0));
    const Operations::CachingAlgorithmTable a = Operations::GetCachingAlgorithms(first.controller);
    EXPECT_EQ(a.entries[0].fixedHeaderSize, 100u);
    EXPECT_EQ(a.entries[1].bytesPerCacheLine, 0u) << "type 0 leaves its entry clear";
    // Entry 0 counts at least 50 bytes a line: (5100 - 100) / 50.
    EXPECT_EQ(Operations::GetCacheLineCapacity(first.controller, 1), 100u);
    // With 256 KiB lines, which are 512 blocks each, and 20 address bits, the bound is 2^20 lines
    // x 512 blocks. The memory limit of 100 lines does not enter into this figure.
    EXPECT_EQ(Operations::GetLargestCacheVolumeBlocksForType(first.controller, 1), 512u << 20);
    // 64 KiB lines: 100 lines of 128 blocks are fewer than the bits allow.
    EXPECT_EQ(Operations::GetLargestCacheVolumeBlocks(first.controller, 1, 64), 12800u);
    // The second controller's type 2 went to entry 1 of its own table.
    EXPECT_EQ(Operations::GetCacheLineCapacity(second.controller, 2), 100u);
    // This controller reported no 256 KiB lines, so 64 KiB lines of 128 blocks count. Its 64
    // address bits are not used in full: the expected line count is 2^56 - 1.
    EXPECT_EQ(Operations::GetLargestCacheVolumeBlocksForType(second.controller, 2),
              128 * ((1ull << 56) - 1));
    Operations::ForgetCachingAlgorithms();
}

// A caching volume on a new two-drive array for data volume 0, on a controller that offers
// version-1 SSD caching.
class CreateCachingLogicalDrive : public CreateLogicalDriveOnMachine {
protected:
    // The caching abilities are set on the tree's controller by hand, since the simulated machine
    // does not describe them. Pass false when a test needs the free drives untouched or must start
    // without a second array.
    void BeginCaching(bool newArray = true) {
        Operations::ForgetCachingAlgorithms();
        Begin();
        configtest::Set(controller_,
                        {{ATTR_NAME_SSD_CACHING_VERSION, "1"},
                         {ATTR_NAME_SSD_CACHING_SUPPORTED, "ATTR_VALUE_SSD_CACHING_SUPPORTED_TRUE"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, "1"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_FIXED_HEADER_SIZE, "64"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_BYTES_PER_CACHE_LINE, "16"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_DIREVIZUVOL_BITS, "24"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_MAXDATAVOL_BITS, "20"},
                         {ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE, "100000000"},
                         {ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED,
                          "ATTR_VALUE_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED_TRUE"}});
        // Volume 0 plays the data volume. Its type is set explicitly, because the cache needs a
        // volume marked as holding data.
        for (const auto& volume : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            if (volume->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, "0")) data_ = volume;
        ASSERT_TRUE(data_);
        data_->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                      ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA);
        // Without a new array cacheArray_ stays null, and CreateCache must then not be used
        // because it performs the operation on that array.
        if (!newArray) return;
        cacheArray_ = NewArray(2);
        ASSERT_TRUE(cacheArray_);
    }
    // 16 GiB, the smallest cache volume, unless the request says otherwise.
    Core::OperationReturn CreateCache(configtest::Attributes request) {
        // Emplace leaves a key alone that the request already has, so these lines fill in defaults
        // and never override what a test asks for.
        request.emplace(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
        request.emplace(ATTR_NAME_VOLUME_SIZE_KB, "16777216");
        request.emplace(ATTR_NAME_PRIMARY_LUN_TO_CACHE,
                        data_->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        Common::shared_ptr<Core::DeviceOperation> create(
            new Operations::WriteCreateCachingLogicalDrive());
        for (const auto& [name, value] : request)
            create->SetAttribute(8, name, Core::AttributeValue(value));
        // The operation is performed directly, without the filter step of Create, so the tests see
        // the checks made by the operation itself.
        return cacheArray_->PerformOperation(create);
    }
    // Empty in two cases: the volume does not exist, or it exists without being a cache. A value
    // therefore proves both that the volume is there and that it is paired.
    std::optional<sim::SsdCacheUnit> Pair(std::uint16_t cache) {
        std::optional<sim::SsdCacheUnit> unit;
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& volumes = hw.controllers[0]->logicalDrives;
            if (volumes.count(cache)) unit = volumes.at(cache).ssdCache;
        });
        return unit;
    }
    // Both are set by BeginCaching and belong to the tree it built.
    Core::DevicePtr data_, cacheArray_;
};

TEST_F(CreateCachingLogicalDrive, TheNewVolumeCachesTheDataVolume) {
    configtest::InFreshProcess([&] {
        BeginCaching();
        const std::uint64_t mark = machine_->Log().Mark();
        // The write policy and the line size are given here, so the pairing must show the
        // requested values: 256 KiB lines are 512 blocks of 512 bytes, and the algorithm is the
        // type 1 loaded for this controller.
        const Core::OperationReturn result =
            CreateCache({{ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK},
                         {ATTR_NAME_CACHE_LINE_SIZE_KB, "256"}});
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME) << "\n"
            << simtest::LogText(*machine_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER), "1");
        const auto pair = Pair(1);
        ASSERT_TRUE(pair);
        EXPECT_EQ(pair->primary, 0u);
        EXPECT_EQ(pair->writePolicy, 3u);
        EXPECT_EQ(pair->lineBlocks, 512u);
        EXPECT_EQ(pair->algorithm, 1u);
        std::set<std::uint16_t> disabled;
        std::vector<std::uint8_t> config;
        machine_->Inspect([&](const sim::Hardware& hw) {
            disabled = hw.controllers[0]->cacheDisabledVolumes;
            config = hw.controllers[0]->logicalDrives.at(1).config;
        });
        // The two volumes are treated in opposite ways: the data volume uses the controller cache,
        // and the volume that serves as SSD cache must stay off it.
        EXPECT_EQ(disabled.count(0), 0u) << "the data volume is on the controller cache";
        EXPECT_EQ(disabled.count(1), 1u) << "the cache volume is not";
        EXPECT_EQ((Field<"bBIOSDisableFlag">(config.data(), config.size())) & 0x02, 0x02u)
            << "a cache volume is kept from the host";
        EXPECT_EQ(
            (Field<"bKVTScratchPadLogicalDriveProperty">(config.data(), config.size())) & 0x04,
            0x04u);
        // The SSD-cache create goes to the data volume's controller after the cache split.
        std::string ssd;
        // Both kinds of request share the opcode C0h. The low byte of the unit tells them apart: 1
        // marks the SSD-cache create, anything else is counted as a setting of the cache split.
        for (const auto& r : machine_->Log().BmicSince(0xC0, mark))
            ssd += (r.bmicUnit & 0xFF) == 1 ? "create " : "split ";
        EXPECT_EQ(ssd, "split split create ");
    });
}

// Whatever stops the cache once the volume is written, the volume goes again and the result
// is a plain failure.
TEST_F(CreateCachingLogicalDrive, AVolumeWithoutItsCacheIsDeletedAgain) {
    configtest::InFreshProcess([&] {
        BeginCaching();
        struct Case {
            const char* what;
            configtest::Attributes request;
            bool rejectCreate;
        };
        const Case cases[] = {
            {"more than 64 write commands", {{ATTR_NAME_MAX_LU_WRITE_COMMANDS, "65"}}, false},
            {"an unknown algorithm", {{ATTR_NAME_CACHE_ALGORITHM, "fastest"}}, false},
            {"the controller refuses the cache", {}, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The unit 0x10001 has 1 in its low byte, the mark of the SSD-cache create. The rule
            // therefore leaves the ordinary cache settings under the same opcode alone.
            if (c.rejectCreate)
                machine_->Inject(sim::Fault::Reject().OnBmic(0xC0, 0x10001).Times(1));
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result = CreateCache(c.request);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON), "");
            EXPECT_FALSE(result.HasAttribute(ATTR_NAME_LOGICAL_DRIVES_CREATED));
            // Two 51h commands for unit 1: the first writes the volume and the second deletes it.
            // A single one would mean that the volume stayed or was never made.
            EXPECT_EQ(Sent(mark, {0x51}), "51/1 51/1 ");
            EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 2}));
            EXPECT_FALSE(Pair(1));
        }
    });
}

// Requests the data volume or the cache line rule out are refused before anything is sent.
TEST_F(CreateCachingLogicalDrive, RefusedBeforeAnythingIsSent) {
    configtest::InFreshProcess([&] {
        BeginCaching();
        struct Case {
            const char* what;
            configtest::Attributes request;
            const char* status;
            const char* named;
        };
        // Apart from the unknown data volume, the rows vary the line size: 0, a size between the
        // supported ones, and one above the largest. The result has to name the argument at fault,
        // which is what a user sees.
        const Case cases[] = {
            {"128 KiB lines",
             {{ATTR_NAME_CACHE_LINE_SIZE_KB, "128"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_CACHE_LINE_SIZE_KB},
            {"a 0 line",
             {{ATTR_NAME_CACHE_LINE_SIZE_KB, "0"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_CACHE_LINE_SIZE_KB},
            {"a line above the largest",
             {{ATTR_NAME_CACHE_LINE_SIZE_KB, "512"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_CACHE_LINE_SIZE_KB},
            {"no data volume",
             {{ATTR_NAME_PRIMARY_LUN_TO_CACHE, "no-such-volume"}},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_PRIMARY_LUN_TO_CACHE},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result = CreateCache(c.request);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), c.status);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME), c.named);
            EXPECT_EQ(Sent(mark, {0x51, 0xC0}), "");
        }
        // Without the data volume's name on the cache array: missing, not invalid.
        Common::shared_ptr<Core::DeviceOperation> bare(
            new Operations::WriteCreateCachingLogicalDrive());
        bare->SetAttribute(8, ATTR_NAME_RAID, Core::AttributeValue(ATTR_VALUE_RAID_0));
        const Core::OperationReturn missing = cacheArray_->PerformOperation(bare);
        EXPECT_EQ(missing.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
        EXPECT_EQ(missing.GetAttributeString(ATTR_NAME_ARGUMENT_NAME),
                  ATTR_NAME_PRIMARY_LUN_TO_CACHE);

        // Caching memory for fewer than 64 lines serves no data volume at all.
        configtest::Set(controller_, {{ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE, "100"}});
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn tooLarge = CreateCache({});
        EXPECT_EQ(tooLarge.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(tooLarge.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_DATA_VOLUME_TOO_LARGE);
        EXPECT_EQ(Sent(mark, {0x51, 0xC0}), "");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 2}));
    });
}

// Performed on the data volume, the cache volume goes to the controller's cache array.
TEST_F(CreateCachingLogicalDrive, FromTheDataVolumeOntoTheCacheArray) {
    configtest::InFreshProcess([&] {
        BeginCaching();
        // The request names no data volume: the volume the operation is performed on takes that
        // part, and the target array has to be found by its type.
        auto perform = [&] {
            Common::shared_ptr<Core::DeviceOperation> create(
                new Operations::WriteCreateCachingLogicalDrive());
            create->SetAttribute(8, ATTR_NAME_RAID, Core::AttributeValue(ATTR_VALUE_RAID_0));
            create->SetAttribute(8, ATTR_NAME_VOLUME_SIZE_KB, Core::AttributeValue("16777216"));
            return data_->PerformOperation(create);
        };
        // No cache array yet: nothing to put the cache volume on.
        Core::OperationReturn result = perform();
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                  ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR);
        // The array had been there before; marking it as a cache array is the one difference
        // between the refused attempt and the successful one.
        cacheArray_->SetAttributeFromString(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
        result = perform();
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        const auto pair = Pair(1);
        ASSERT_TRUE(pair);
        EXPECT_EQ(pair->primary, 0u);
        // No line size was requested, so the default applies: 64 KiB, which is 128 blocks.
        EXPECT_EQ(pair->lineBlocks, 128u);
    });
}

// The caching array is offered for a data volume of at least the smallest cacheable size and an
// unassigned SSD, never beside a caching array; performing it builds the array in the tree only.
TEST_F(CreateCachingLogicalDrive, CachingArrayOfferedForACacheableVolume) {
    configtest::InFreshProcess([&] {
        // No second array is made, because an existing cache array would rule the offer out before
        // the other conditions could be tested.
        BeginCaching(false);
        const auto free = Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
        ASSERT_FALSE(free.Empty());
        const Core::DevicePtr ssd = *free.begin();
        // The drive is a SAS disk in the machine text and becomes an SSD in the tree alone. That
        // is enough, since the offer is decided from the tree's attributes.
        ssd->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD);
        data_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        // A new operation is made for each question, so an answer cannot come from an earlier one.
        // It returns either the word available or the reason, so one comparison covers both
        // outcomes.
        auto verdict = [&](const char* blocks) {
            data_->SetAttributeFromString(ATTR_NAME_USEABLE_BLOCKS, blocks);
            Operations::WriteCreateCachingArray create;
            const Core::FilterReturn offered = create.pFilterImpl()->Apply(controller_);
            return offered.IsAvailable() ? std::string("available")
                                         : offered.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
        };
        // 33554432 blocks of 512 bytes are 16 GiB, the smallest cacheable size; one block less
        // must be refused.
        EXPECT_EQ(verdict("33554432"), "available");
        EXPECT_EQ(verdict("33554431"), ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES);
        data_->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                      ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
        EXPECT_EQ(verdict("33554432"), ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES);
        // The accelerator is set back so that the volume is cacheable again. The last check below
        // can then fail for no other reason than the cache array that exists by that time.
        data_->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                      ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE);

        // Performing it: an array of the SSD in the tree only, nothing sent.
        const std::uint64_t mark = machine_->Log().Mark();
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateCachingArray());
        create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, ssd->GetAttribute(ATTR_NAME_UNIQUE_ID));
        const Core::OperationReturn made = controller_->PerformOperation(create);
        ASSERT_TRUE(made.IsSuccess())
            << made.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
        // The log stays empty: the caching array is a plan in the tree until a volume is written
        // on it.
        EXPECT_TRUE(machine_->Log().Since(mark).empty());
        const Core::DevicePtr array =
            ArrayNumbered(made.GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
        ASSERT_TRUE(array);
        EXPECT_EQ(array->GetAttributeString(ATTR_NAME_ARRAY_TYPE), ATTR_VALUE_ARRAY_TYPE_CACHE);
        // The same question that was answered with available above is now refused, because there
        // is a cache array.
        EXPECT_EQ(verdict("33554432"), ATTR_VALUE_UNAVAILABLE_REASON_CACHE_ARRAY_EXISTS);
    });
}

// A cache array the caching tree offers no layout on (4K drives the controller cannot cache on)
// is refused for want of a RAID level, after every other check passed.
TEST_F(CreateCachingLogicalDrive, NoLayoutOnTheCacheArrayNoCachingVolume) {
    configtest::InFreshProcess([&] {
        BeginCaching();
        // The new array's reread left SSD caching unread; a data volume of the smallest
        // cacheable size.
        configtest::Set(controller_,
                        {{ATTR_NAME_SSD_CACHING_SUPPORTED, "ATTR_VALUE_SSD_CACHING_SUPPORTED_TRUE"},
                         {ATTR_NAME_SSD_CACHING_64KB_CACHE_LINE_SUPPORTED,
                          "ATTR_VALUE_SSD_CACHING_64KB_CACHE_LINE_SUPPORTED_TRUE"}});
        configtest::Set(data_, {{ATTR_NAME_USEABLE_BLOCKS, "33554432"}});
        cacheArray_->SetAttributeFromString(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
        Operations::WriteCreateCachingLogicalDrive create;
        // The offer is first shown to stand, so the refusal after the next line can be put down to
        // the block size alone.
        EXPECT_EQ(configtest::Verdict(create.pFilterImpl()->Apply(cacheArray_)), "available");
        cacheArray_->SetAttributeFromString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "4096");
        // The verdict text joins the reason with the operation's own message, and the comparison
        // covers both, separators and final blank included.
        EXPECT_EQ(configtest::Verdict(create.pFilterImpl()->Apply(cacheArray_)),
                  std::string(ATTR_VALUE_UNAVAILABLE_REASON_NO_VALID_RAID_LEVELS_FOR_THIS_ARRAY) +
                      " | No valid caching LU RAID level for this array. | ");
    });
}

// The version picks the base type, 1 or 2, and the debug mode appends 4 and then 3. The order
// counts, since the whole list is compared.
TEST(CachingAlgorithms, TheDebugModeAddsTheSimpleAndRegionalTypes) {
    configtest::Tree tree;
    struct Case {
        const char* version;
        bool debug;
        std::vector<int> types;
    };
    const Case cases[] = {
        {"1", false, {1}}, {"2", false, {2}}, {"1", true, {1, 4, 3}}, {"2", true, {2, 4, 3}}};
    for (const Case& c : cases) {
        tree.controller->SetAttributeFromString(ATTR_NAME_SSD_CACHING_VERSION, c.version);
        // The flag is static and shared by the whole process, which is why it is switched off
        // again after the loop.
        Operations::WriteSetCapabilityMask::TolvenDebug = c.debug;
        EXPECT_EQ(Operations::CachingAlgorithmTypes(tree.controller), c.types)
            << c.version << (c.debug ? " debug" : "");
    }
    Operations::WriteSetCapabilityMask::TolvenDebug = false;
}

// A controller that offers none of the settings operations is no error: the defaults step skips
// what it cannot find and reports success.
TEST(ControllerDefaults, NothingOfferedNothingDone) {
    configtest::Tree tree;
    EXPECT_EQ(Operations::ApplyDefaultControllerSettings(tree.controller, true)
                  .GetAttributeString(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
}

// Stands in for the array-accelerator settings: refuses every cache ratio and keeps the ratio
// parameters of each run.
class RefusingAccelerator : public Core::DeviceOperation {
public:
    RefusingAccelerator() : Core::DeviceOperation(7) {}
    const char* GetName() const override { return OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // The using declaration above keeps the base class's other visit overloads reachable, which
    // this override would otherwise hide.
    Core::OperationReturn visit(Core::Device&) override {
        // Noted before the refusal is returned. An empty text stands for a run in which no ratio
        // was given.
        runs.push_back(GetAttributeString(ATTR_NAME_CACHE_RATIO));
        Core::OperationReturn result(ATTR_VALUE_STATUS_FAILURE);
        result.SetAttribute(
            ATTR_NAME_OPERATION_FAILURE_REASON,
            Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_CACHE_RATIO));
        return result;
    }
    std::vector<std::string> runs;
};

// A controller whose only settings operation is the refusing accelerator.
class AcceleratorController : public Schema::ArrayController {
public:
    AcceleratorController()
        : Schema::ArrayController("ctl-accelerator", 32, 128, "c1"),
          accelerator(new RefusingAccelerator()) {}
    bool HasOperation(const std::string& name) override {
        return name == OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR;
    }
    // The same object is returned each time, so the runs of a first attempt and of a retry gather
    // in one list. Any other name gets a null pointer.
    Common::shared_ptr<Core::DeviceOperation> GetOperation(const std::string& name) override {
        return HasOperation(name) ? accelerator : Common::shared_ptr<Core::DeviceOperation>();
    }
    // Held by its own type, so the test can read the recorded runs after the defaults step is
    // done.
    Common::shared_ptr<RefusingAccelerator> accelerator;
};

// A refused cache ratio is tried once more with the battery-backed share, only when the last
// volume is going (full) and exactly one remains; the refusal never fails the defaults step.
TEST(ControllerDefaults, ARefusedCacheRatioIsRetriedOnceForTheLastVolume) {
    struct Case {
        bool full;
        const char* volumes;
        std::vector<std::string> runs;
    };
    // 750 of 1000 battery-backed: writes may take 75 %.
    const Case cases[] = {
        {true, "1", {"", "ATTR_VALUE_CACHE_RATIO_25_75"}}, {true, "2", {""}}, {false, "1", {""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volumes) + (c.full ? " full" : ""));
        // The plain pointer gives access to the accelerator member. The handle on the next line
        // owns the controller and deletes it at the end of the round.
        auto* controller = new AcceleratorController();
        const Core::DevicePtr handle(controller);
        configtest::Set(handle, {{ATTR_NAME_CACHE_SIZE_TOTAL, "1000"},
                                 {ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, "250"},
                                 {ATTR_NAME_LOGICAL_DRIVE_COUNT, c.volumes}});
        // Success is required in every row, although the accelerator refused each time: a new
        // volume must not be reported as failed because of a default setting.
        EXPECT_TRUE(Operations::ApplyDefaultControllerSettings(handle, c.full).IsSuccess());
        EXPECT_EQ(controller->accelerator->runs, c.runs);
    }
}

}  // namespace
