// Expanding and shrinking arrays and managing their data drives: the drive-count offers on small
// hand-built trees, and the bodies against the simulated controller of resize.json, whose online
// changes run on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/transform/DriveCountRules.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/Faults.h"

namespace {

// The drives class of one type instance: "minimum/maximum/increment", or the root's reason.
std::string DrivesOffered(const Common::shared_ptr<Core::Capability>& root, const char* typeName,
                          const char* type) {
    const auto types = root->FindCapability(typeName);
    const auto instance = types ? types->FindInstanceByValue(type) : types;
    if (!instance) return root->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    const auto drives = instance->FindCapability(ATTR_NAME_UNIQUE_ID);
    if (!drives) return "no drives class";
    return drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM) + "/" +
           drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM) + "/" +
           drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT);
}

// One array with one logical drive and free drives, on a controller whose limits are generous
// unless a row says otherwise. Blocks of 512 bytes; stripes of 256 KiB.
struct ResizeTree {
    explicit ResizeTree(const std::string& raid, std::uint16_t drives, std::uint16_t groups,
                        std::uint16_t freeDrives, std::uint64_t usable,
                        const configtest::Attributes& controllerAttributes = {}) {
        configtest::Set(tree.controller,
                        {{ATTR_NAME_MAX_DRIVES_PER_ARRAY, "14"},
                         {ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, "32768"},
                         {ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB, "16384"},
                         {ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB, "65536"},
                         {ATTR_NAME_MPG_SUPPORTED, "ATTR_VALUE_MPG_SUPPORTED_TRUE"},
                         {ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE"}});
        // An empty value removes the attribute.
        for (const auto& [name, value] : controllerAttributes) {
            if (value.empty())
                tree.controller->RemoveAttribute(name);
            else
                tree.controller->SetAttributeFromString(name, value);
        }
        static_cast<Schema::ArrayController&>(*tree.controller).SetTransformationCacheSize(65536);
        array = tree.AddArray(0,
                              {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "512"},
                               {ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, "none"},
                               {ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, "1000000"},
                               {ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE, "0"},
                               {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}},
                              drives);
        configtest::Attributes ld = {{ATTR_NAME_RAID, raid},
                                     {ATTR_NAME_STRIPE_SIZE, "512"},
                                     {ATTR_NAME_STRIPE_SIZE_KB, "256"},
                                     {ATTR_NAME_BLOCK_SIZE, "512"},
                                     {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                     {ATTR_NAME_USEABLE_BLOCKS, std::to_string(usable)},
                                     {ATTR_NAME_TOTAL_BLOCKS, std::to_string(usable)}};
        if (groups != 0) ld[ATTR_NAME_PARITY_GROUP_COUNT] = std::to_string(groups);
        tree.AddLogicalDrive(array, 0, ld);
        for (std::uint16_t d = 0; d < freeDrives; ++d)
            tree.AddPhysicalDrive(64 + d, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE},
                                           {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
                                           {ATTR_NAME_UNIQUE_ID, "free" + std::to_string(d)},
                                           {ATTR_NAME_BLOCK_SIZE, "512"},
                                           {ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, "none"},
                                           {ATTR_NAME_TOTAL_BLOCKS, "1000000"},
                                           {ATTR_NAME_RIS_BLOCKS, "0"}});
    }
    configtest::Tree tree;
    Core::DevicePtr array;
};

TEST(ResizeCapability, DriveCountsPerTypeAndWhyNoneIsOffered) {
    struct Row {
        const char* what;
        bool expand;
        std::string raid;
        std::uint16_t drives, groups, freeDrives;
        std::uint64_t usable;
        configtest::Attributes controller;
        const char* type;
        std::string expected;
    };
    const Row rows[] = {
        {"RAID 50 grows group-wise",
         true,
         ATTR_VALUE_RAID_50,
         6,
         2,
         4,
         100000,
         {},
         ATTR_VALUE_EXPAND_TYPE_ORIGINAL,
         "2/4/2"},
        {"RAID 50 grows by a group",
         true,
         ATTR_VALUE_RAID_50,
         6,
         2,
         4,
         100000,
         {},
         ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS,
         "3/3/3"},
        {"no group growth without the controller's support",
         true,
         ATTR_VALUE_RAID_50,
         6,
         2,
         4,
         100000,
         {{ATTR_NAME_MPG_SUPPORTED, "ATTR_VALUE_MPG_SUPPORTED_FALSE"}},
         ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS,
         "2/4/2 only"},
        {"RAID 5 without a safe full-stripe size",
         true,
         ATTR_VALUE_RAID_5,
         3,
         0,
         2,
         100000,
         {{ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, ""}},
         ATTR_VALUE_EXPAND_TYPE_ORIGINAL,
         ATTR_VALUE_UNAVAILABLE_REASON_MAX_PHYSICAL_DRIVE_AND_STRIPE_SIZE_REACHED},
        {"no free drive",
         true,
         ATTR_VALUE_RAID_5,
         3,
         0,
         0,
         100000,
         {},
         ATTR_VALUE_EXPAND_TYPE_ORIGINAL,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE},
        {"RAID 50 without a group count",
         true,
         ATTR_VALUE_RAID_50,
         6,
         0,
         4,
         100000,
         {},
         ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS,
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_ENOUGH_DRIVES_FOR_PARITY_GROUPS},
        {"RAID 10 of 6 a third full",
         false,
         ATTR_VALUE_RAID_10,
         6,
         0,
         0,
         1000000,
         {},
         ATTR_VALUE_SHRINK_TYPE_ORIGINAL,
         "2/4/2"},
        {"RAID 10 of 6 two thirds full",
         false,
         ATTR_VALUE_RAID_10,
         6,
         0,
         0,
         2000000,
         {},
         ATTR_VALUE_SHRINK_TYPE_ORIGINAL,
         "2/2/2"},
        {"RAID 1 of 2",
         false,
         ATTR_VALUE_RAID_1,
         2,
         0,
         0,
         1000,
         {},
         ATTR_VALUE_SHRINK_TYPE_ORIGINAL,
         ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED},
        {"RAID 50 of 9 drops a whole group",
         false,
         ATTR_VALUE_RAID_50,
         9,
         3,
         0,
         1000,
         {},
         ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS,
         "3/3/3"},
        {"RAID 50 without a group count never shrinks",
         false,
         ATTR_VALUE_RAID_50,
         6,
         0,
         0,
         1000,
         {},
         ATTR_VALUE_SHRINK_TYPE_ORIGINAL,
         ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ResizeTree t(row.raid, row.drives, row.groups, row.freeDrives, row.usable, row.controller);
        if (row.expand) {
            Operations::WriteExpandArray expand;
            const auto root = expand.GetCapability(t.array);
            if (row.expected == "2/4/2 only") {
                EXPECT_EQ("2/4/2", DrivesOffered(root, ATTR_NAME_EXPAND_TYPE,
                                                 ATTR_VALUE_EXPAND_TYPE_ORIGINAL));
                EXPECT_EQ(1u, root->FindCapability(ATTR_NAME_EXPAND_TYPE)->ChildCount());
            } else {
                EXPECT_EQ(row.expected, DrivesOffered(root, ATTR_NAME_EXPAND_TYPE, row.type));
            }
        } else {
            Operations::WriteShrinkArray shrink;
            EXPECT_EQ(row.expected, DrivesOffered(shrink.GetCapability(t.array),
                                                  ATTR_NAME_SHRINK_TYPE, row.type));
        }
    }
}

TEST(ResizeCapability, AGroupShrinkAloneIsTheDefaultAndTheFilterFollowsTheCapability) {
    ResizeTree groups(ATTR_VALUE_RAID_50, 9, 3, 0, 1000);
    Operations::WriteShrinkArray shrink;
    const auto root = shrink.GetCapability(groups.array);
    const auto types = root->FindCapability(ATTR_NAME_SHRINK_TYPE);
    ASSERT_TRUE(types);
    ASSERT_EQ(1u, types->ChildCount());
    EXPECT_TRUE((*types->ChildrenBegin())->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE));
    EXPECT_FALSE(root->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));

    ResizeTree mirror(ATTR_VALUE_RAID_1, 2, 0, 0, 1000);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_MINIMUM_PHYSICAL_DRIVES_REACHED,
              configtest::Reason(Operations::AllowShrinkArrayFilter().Apply(mirror.array)));
}

TEST(ResizeRules, CountsBlocksAndAlignment) {
    ResizeTree t(ATTR_VALUE_RAID_5, 4, 0, 0, 1000);
    const Core::DevicePtr ld = *Schema::FindLogicalDrives(t.array).Begin();
    struct Row {
        const char* raid;
        std::uint16_t groups, current, next;
        bool removeGroups;
        std::uint64_t blocks;
        std::uint16_t minimum, increment;
    };
    const Row rows[] = {
        {ATTR_VALUE_RAID_5, 0, 4, 3, false, 1500, 3, 1},
        {ATTR_VALUE_RAID_6, 0, 5, 4, false, 2000, 4, 1},
        {ATTR_VALUE_RAID_50, 2, 8, 6, false, 1500, 6, 2},
        {ATTR_VALUE_RAID_50, 3, 12, 8, true, 1336, 8, 4},
        {ATTR_VALUE_RAID_10, 0, 6, 4, false, 2000, 2, 2},
        // A grouped level without groups: no layout, no step, never enough room.
        {ATTR_VALUE_RAID_50, 0, 6, 4, false, ~std::uint64_t{0}, 0xFFFF, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.raid) + " to " + std::to_string(row.next));
        configtest::Set(ld, {{ATTR_NAME_RAID, row.raid},
                             {ATTR_NAME_PARITY_GROUP_COUNT, std::to_string(row.groups)}});
        EXPECT_EQ(row.blocks, Operations::GetRequiredArrayBlocks(t.array, row.current, row.next,
                                                                 row.removeGroups));
        EXPECT_EQ(row.minimum, Operations::GetMinimumDataDrives(ld, row.current, row.removeGroups));
        EXPECT_EQ(row.increment,
                  Operations::GetDataDriveIncrement(ld, row.current, row.removeGroups));
    }

    struct Align {
        std::uint32_t alignment;
        std::uint64_t native;
        bool fits;
        std::uint32_t result;
    };
    const Align aligns[] = {{0, 4096, true, 4096},
                            {4096, 512, true, 4096},
                            {1536, 4096, true, 12288},
                            {1048576, 4096, true, 1048576},
                            {0xFFFFFFFF, 2, false, 0xFFFFFFFF}};
    for (const Align& a : aligns) {
        SCOPED_TRACE(std::to_string(a.alignment) + " with " + std::to_string(a.native));
        std::uint32_t alignment = a.alignment;
        EXPECT_EQ(a.fits, Operations::AlignForDrive(alignment, a.native));
        EXPECT_EQ(a.result, alignment);
    }
}

constexpr std::uint8_t kResizeChange = 0x54;

// resize.json: logical drive 0 RAID 10 on CN0:1:1-4, 1 RAID 10 on CN0:1:5-10 under a third full,
// 2 RAID 0 on CN0:1:11, 3 RAID 0 on CN0:1:12-13; CN0:1:14-18 free. Mixed mode.
class ResizeOnMachine : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { StartResize(configtest::ConfigText("resize.json")); }
    void StartResize(const std::string& config) {
        Start(config, 32, 128);
        machine_->Log().Clear();
    }
    Core::DevicePtr LogicalDrive(std::uint16_t number) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(std::to_string(number)));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    Core::DevicePtr ArrayOf(std::uint16_t number) {
        return Schema::FindOwningArray(LogicalDrive(number));
    }
    std::vector<Core::DevicePtr> Drives(const char* driveType) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(driveType));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return std::vector<Core::DevicePtr>(found.Begin(), found.End());
    }
    // The data drives of an array in association order.
    std::vector<Core::DevicePtr> DataDrivesOf(const Core::DevicePtr& array) {
        std::vector<Core::DevicePtr> drives;
        if (const auto association = array->GetAssociation(ASSOCIATION_DATA_DRIVE))
            for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
                drives.push_back(*it);
        return drives;
    }
    std::string Id(const Core::DevicePtr& drive) {
        return drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    }
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& array,
                              const std::vector<std::pair<std::string, std::string>>& arguments) {
        Common::shared_ptr<Operation> operation(new Operation());
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(8, name, Core::AttributeValue(value));
        return array->PerformOperation(operation);
    }
    std::size_t Sent(std::uint8_t opcode) { return machine_->Log().BmicSince(opcode).size(); }
    void ExpectNoRefusal() {
        machine_->Inspect([](const sim::Hardware& hw) {
            for (const auto& r : hw.controllers[0]->transformRefusals) ADD_FAILURE() << r;
        });
    }
    std::vector<std::uint8_t> BootEntry() {
        std::vector<std::uint8_t> entry;
        OnController("ctl", [&](sim::Controller& c) {
            entry.assign(c.parameters.begin() + 156, c.parameters.begin() + 172);
        });
        return entry;
    }
    void SetBootEntry(const Core::DevicePtr& drive) {
        const std::string hex = drive->GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
        ASSERT_EQ(32u, hex.size());
        OnController("ctl", [&](sim::Controller& c) {
            for (std::size_t i = 0; i < 16; ++i)
                c.parameters[156 + i] =
                    static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        });
    }
};

TEST_F(ResizeOnMachine, OffersAndFiltersSendNoWrite) {
    for (std::uint16_t n = 0; n < 4; ++n) {
        const Core::DevicePtr array = ArrayOf(n);
        Operations::WriteExpandArray expand;
        Operations::WriteShrinkArray shrink;
        Operations::WriteManageDataDrives manage;
        expand.pFilterImpl()->Apply(array);
        shrink.pFilterImpl()->Apply(array);
        manage.pFilterImpl()->Apply(array);
        manage.GetCapability(array);
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(ResizeOnMachine, AMirrorGrownByOneDriveBecomesRaid6AndReleasesTheDriveAfterSuccessOnly) {
    controller_->SetAttributeFromString(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                        "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE");
    const Core::DevicePtr array = ArrayOf(0);
    const std::uint16_t raid6Stripe = Operations::VirtualArray(array).raid6DefaultStripe;
    ASSERT_NE(0u, raid6Stripe);
    const Core::DevicePtr added = Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).front();
    SetBootEntry(added);
    const std::vector<std::uint8_t> entry = BootEntry();
    const std::vector<std::pair<std::string, std::string>> request = {
        {ATTR_NAME_EXPAND_TYPE, ATTR_VALUE_EXPAND_TYPE_ORIGINAL}, {ATTR_NAME_UNIQUE_ID, Id(added)}};

    machine_->Inject(sim::Fault::Reject().OnBmic(kResizeChange));
    EXPECT_FALSE(Run<Operations::WriteExpandArray>(array, request).IsSuccess());
    EXPECT_EQ(entry, BootEntry());
    machine_->ClearFaults();

    const auto result = Run<Operations::WriteExpandArray>(array, request);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), BootEntry());
    FinishJobs();
    const Core::DevicePtr ld = LogicalDrive(0);
    EXPECT_EQ(ATTR_VALUE_RAID_6, ld->GetAttributeString(ATTR_NAME_RAID));
    EXPECT_EQ(std::to_string(raid6Stripe), ld->GetAttributeString(ATTR_NAME_STRIPE_SIZE));
    EXPECT_EQ(5u, DataDrivesOf(ArrayOf(0)).size());
}

TEST_F(ResizeOnMachine, AShrinkTakesDrivesInPairsAndDropsThemWhenTheJobEnds) {
    const Core::DevicePtr array = ArrayOf(1);
    const std::vector<Core::DevicePtr> data = DataDrivesOf(array);
    ASSERT_EQ(6u, data.size());
    const auto remove = [&](std::size_t count) {
        std::vector<std::pair<std::string, std::string>> request = {
            {ATTR_NAME_SHRINK_TYPE, ATTR_VALUE_SHRINK_TYPE_ORIGINAL}};
        for (std::size_t i = 0; i < count; ++i)
            request.emplace_back(ATTR_NAME_UNIQUE_ID, Id(data[i]));
        return Run<Operations::WriteShrinkArray>(array, request);
    };
    for (std::size_t count : {1u, 3u}) {
        SCOPED_TRACE(count);
        const auto refused = remove(count);
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, refused.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS,
                  refused.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    }
    EXPECT_EQ(0u, Sent(kResizeChange));

    const auto result = remove(2);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(1u, Sent(kResizeChange));
    const auto consumed =
        StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "wDrivesConsumedForFaultTolerance");
    ASSERT_TRUE(consumed);
    EXPECT_EQ(14u, *consumed);
    machine_->Inspect([&](const sim::Hardware& hw) {
        const sim::LogicalDrive& ld = hw.controllers[0]->logicalDrives.at(1);
        EXPECT_EQ(4u, ld.geometry.dataDrives.size());
        EXPECT_EQ(2u, Common::GetLe16(ld.config, *consumed));
    });

    // During the job the two leaving drives are still the array's, as transient data drives.
    clock_.Advance(std::chrono::milliseconds(1));
    Reenumerate();
    std::vector<std::string> transient;
    for (const Core::DevicePtr& drive : Drives(ATTR_VALUE_DRIVE_TYPE_DATA))
        if (drive->IsAttributeTrue(ATTR_NAME_TRANSIENT_DATA_DRIVE)) transient.push_back(Id(drive));
    EXPECT_EQ((std::vector<std::string>{Id(data[0]), Id(data[1])}), transient);

    FinishJobs();
    std::vector<std::string> unassigned;
    for (const Core::DevicePtr& drive : Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
        unassigned.push_back(Id(drive));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(unassigned.end(), std::find(unassigned.begin(), unassigned.end(), Id(data[i])));
    EXPECT_EQ(4u, DataDrivesOf(ArrayOf(1)).size());
}

TEST_F(ResizeOnMachine, RequestsThatNameNoUsableDriveOrTypeChangeNothing) {
    const Core::DevicePtr array = ArrayOf(0);
    const std::string free = Id(Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).front());
    const std::string other = Id(DataDrivesOf(ArrayOf(1)).front());
    const std::string own = Id(DataDrivesOf(array).front());
    struct Row {
        const char* what;
        bool expand;
        std::vector<std::pair<std::string, std::string>> arguments;
        const char* status;
        const char* argument;
    };
    const Row rows[] = {
        {"expand without a type",
         true,
         {{ATTR_NAME_UNIQUE_ID, free}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_EXPAND_TYPE},
        {"expand of an unknown type",
         true,
         {{ATTR_NAME_EXPAND_TYPE, "SIDEWAYS"}, {ATTR_NAME_UNIQUE_ID, free}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_EXPAND_TYPE},
        {"expand without drives",
         true,
         {{ATTR_NAME_EXPAND_TYPE, ATTR_VALUE_EXPAND_TYPE_ORIGINAL}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_UNIQUE_ID},
        {"expand onto another array's drive",
         true,
         {{ATTR_NAME_EXPAND_TYPE, ATTR_VALUE_EXPAND_TYPE_ORIGINAL}, {ATTR_NAME_UNIQUE_ID, other}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"expand with an unknown and a free drive",
         true,
         {{ATTR_NAME_EXPAND_TYPE, ATTR_VALUE_EXPAND_TYPE_ORIGINAL},
          {ATTR_NAME_UNIQUE_ID, "nothing"},
          {ATTR_NAME_UNIQUE_ID, free}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"shrink without drives",
         false,
         {{ATTR_NAME_SHRINK_TYPE, ATTR_VALUE_SHRINK_TYPE_ORIGINAL}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_UNIQUE_ID},
        {"shrink of another array's drive",
         false,
         {{ATTR_NAME_SHRINK_TYPE, ATTR_VALUE_SHRINK_TYPE_ORIGINAL}, {ATTR_NAME_UNIQUE_ID, other}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"shrink of a free drive",
         false,
         {{ATTR_NAME_SHRINK_TYPE, ATTR_VALUE_SHRINK_TYPE_ORIGINAL}, {ATTR_NAME_UNIQUE_ID, free}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
        {"shrink of an unknown type",
         false,
         {{ATTR_NAME_SHRINK_TYPE, "SIDEWAYS"}, {ATTR_NAME_UNIQUE_ID, own}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SHRINK_TYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result = row.expand ? Run<Operations::WriteExpandArray>(array, row.arguments)
                                       : Run<Operations::WriteShrinkArray>(array, row.arguments);
        EXPECT_EQ(row.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(row.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(ResizeOnMachine, MirroringRaid0GivesRaid1OnOneDriveAndRaid10OnTwo) {
    std::vector<Core::DevicePtr> free = Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    ASSERT_GE(free.size(), 3u);
    const auto mirror = [&](std::uint16_t number, std::vector<std::string> ids) {
        std::vector<std::pair<std::string, std::string>> request = {
            {ATTR_NAME_TRANSFORMATION_TYPE, ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY}};
        for (const std::string& id : ids) request.emplace_back(ATTR_NAME_UNIQUE_ID, id);
        return Run<Operations::WriteManageDataDrives>(ArrayOf(number), request);
    };
    // The pair's choice offers only as many drives as it has.
    const auto tooFew = mirror(3, {Id(free[0])});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS,
              tooFew.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    const auto single = mirror(2, {Id(free[0])});
    EXPECT_TRUE(single.IsSuccess()) << single.GetAttributeString(ATTR_NAME_STATUS);
    const auto pair = mirror(3, {Id(free[1]), Id(free[2])});
    EXPECT_TRUE(pair.IsSuccess()) << pair.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(2u, Sent(kResizeChange));
    FinishJobs();
    EXPECT_EQ(ATTR_VALUE_RAID_1, LogicalDrive(2)->GetAttributeString(ATTR_NAME_RAID));
    EXPECT_EQ(ATTR_VALUE_RAID_10, LogicalDrive(3)->GetAttributeString(ATTR_NAME_RAID));
    EXPECT_EQ(4u, DataDrivesOf(ArrayOf(3)).size());
}

// Through manage data drives a shrink names the drives that stay, an expansion those it adds.
TEST_F(ResizeOnMachine, ManageDataDrivesShrinksToTheDrivesThatStayAndExpandsByThoseAdded) {
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    const std::vector<Core::DevicePtr> stay = DataDrivesOf(ArrayOf(1));
    ASSERT_EQ(6u, stay.size());
    std::vector<std::pair<std::string, std::string>> shrink = {
        {ATTR_NAME_TRANSFORMATION_TYPE, ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY}};
    for (std::size_t i = 0; i < 4; ++i) shrink.emplace_back(ATTR_NAME_UNIQUE_ID, Id(stay[i]));
    const auto shrunk = Run<Operations::WriteManageDataDrives>(ArrayOf(1), shrink);
    EXPECT_TRUE(shrunk.IsSuccess()) << shrunk.GetAttributeString(ATTR_NAME_STATUS);

    const std::vector<Core::DevicePtr> free = Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    ASSERT_GE(free.size(), 2u);
    const auto grown = Run<Operations::WriteManageDataDrives>(
        ArrayOf(0), {{ATTR_NAME_TRANSFORMATION_TYPE, ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY},
                     {ATTR_NAME_UNIQUE_ID, Id(free[0])},
                     {ATTR_NAME_UNIQUE_ID, Id(free[1])}});
    EXPECT_TRUE(grown.IsSuccess()) << grown.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(2u, Sent(kResizeChange));
    FinishJobs();
    EXPECT_EQ(4u, DataDrivesOf(ArrayOf(1)).size());
    EXPECT_EQ(6u, DataDrivesOf(ArrayOf(0)).size());
    EXPECT_EQ(ATTR_VALUE_RAID_10, LogicalDrive(0)->GetAttributeString(ATTR_NAME_RAID));
}

// Each offered type with its marks: "value d c" for default and current.
TEST_F(ResizeOnMachine, ManageDataDrivesOffersWhatTheFiltersAllowWithTheirDefaults) {
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    const auto offered = [&](std::uint16_t number) {
        Operations::WriteManageDataDrives manage;
        const auto types =
            manage.GetCapability(ArrayOf(number))->FindCapability(ATTR_NAME_TRANSFORMATION_TYPE);
        std::vector<std::string> found;
        if (!types) return found;
        for (auto it = types->ChildrenBegin(); it != types->ChildrenEnd(); ++it)
            found.push_back((*it)->GetAttributeString(ATTR_NAME_TRANSFORMATION_TYPE) +
                            ((*it)->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE) ? " d" : "") +
                            ((*it)->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE) ? " c" : ""));
        return found;
    };
    EXPECT_EQ(
        (std::vector<std::string>{std::string(ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY) + " d",
                                  std::string(ATTR_VALUE_TRANSFORMATION_TYPE_MOVE_ARRAY) + " d c",
                                  ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY,
                                  ATTR_VALUE_TRANSFORMATION_TYPE_REPLACE_ARRAY}),
        offered(0));
    // A one-drive RAID 0 cannot shrink; it may be mirrored.
    const std::vector<std::string> single = offered(2);
    EXPECT_EQ(std::string(ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY), single.back());
    EXPECT_EQ(single.end(), std::find(single.begin(), single.end(),
                                      std::string(ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY)));
}

TEST_F(ResizeOnMachine, ManageDataDrivesRefusesWhatItDoesNotOffer) {
    const Core::DevicePtr array = ArrayOf(2);
    const std::string own = Id(DataDrivesOf(array).front());
    const std::string other = Id(DataDrivesOf(ArrayOf(1)).front());
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> arguments;
        const char* status;
        const char* argument;
    };
    const Row rows[] = {
        {"nothing named", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_UNIQUE_ID},
        {"no type",
         {{ATTR_NAME_UNIQUE_ID, own}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_TRANSFORMATION_TYPE},
        {"an unknown type",
         {{ATTR_NAME_TRANSFORMATION_TYPE, "SIDEWAYS"}, {ATTR_NAME_UNIQUE_ID, own}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_TRANSFORMATION_TYPE},
        {"mirror onto another array's drive",
         {{ATTR_NAME_TRANSFORMATION_TYPE, ATTR_VALUE_TRANSFORMATION_TYPE_MIRROR_ARRAY},
          {ATTR_NAME_UNIQUE_ID, other}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result = Run<Operations::WriteManageDataDrives>(array, row.arguments);
        EXPECT_EQ(row.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(row.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(ResizeOnMachine, WithNoFreeDriveAOneDriveRaid0OffersNothing) {
    StartResize(configtest::EditedConfig("resize.json", [](nlohmann::json& c) {
        c["drives"].erase(c["drives"].begin() + 13, c["drives"].end());
    }));
    Operations::WriteManageDataDrives manage;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(manage.pFilterImpl()->Apply(ArrayOf(2))));
    EXPECT_EQ(0u, manage.GetCapability(ArrayOf(2))->ChildCount());
    // The two-drive RAID 0 may still give up a drive where the controller can shrink.
    controller_->SetAttributeFromString(ATTR_NAME_ACE_SUPPORTED, "ATTR_VALUE_ACE_SUPPORTED_TRUE");
    EXPECT_EQ("available", configtest::Reason(manage.pFilterImpl()->Apply(ArrayOf(3))));
}

// xform-big.json: 200 drives, 64 logical drives; logical drives 62 and 63 share a RAID 5 array of
// 14 drives above drive 128.
TEST_F(ResizeOnMachine, FourteenOfSixteenDrivesTakeTwoMoreButNotThree) {
    std::ifstream in(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/xform-big.json");
    std::stringstream text;
    text << in.rdbuf();
    Start(text.str(), 64, 256);
    machine_->Log().Clear();
    controller_->SetAttributeFromString(ATTR_NAME_MAX_DRIVES_PER_ARRAY, "16");
    const Core::DevicePtr array = ArrayOf(62);
    ASSERT_EQ(14u, DataDrivesOf(array).size());
    const std::vector<Core::DevicePtr> free = Drives(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
    ASSERT_GE(free.size(), 3u);
    const auto expand = [&](std::size_t count) {
        std::vector<std::pair<std::string, std::string>> request = {
            {ATTR_NAME_EXPAND_TYPE, ATTR_VALUE_EXPAND_TYPE_ORIGINAL}};
        for (std::size_t i = 0; i < count; ++i)
            request.emplace_back(ATTR_NAME_UNIQUE_ID, Id(free[i]));
        return Run<Operations::WriteExpandArray>(array, request);
    };
    const auto refused = expand(3);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, refused.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_EXCEEDED_MAXIMUM_PHYSICAL_DRIVES_PER_ARRAY,
              refused.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());

    const auto result = expand(2);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    ExpectNoRefusal();
    EXPECT_EQ(2u, Sent(kResizeChange));
    machine_->Inspect([](const sim::Hardware& hw) {
        for (std::uint16_t n : {62, 63})
            EXPECT_EQ(16u, hw.controllers[0]->logicalDrives.at(n).geometry.dataDrives.size());
    });
}

}  // namespace
