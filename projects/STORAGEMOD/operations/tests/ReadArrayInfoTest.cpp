// The array information read over a simulated controller: labels, layout and gaps, drive sizes
// above 2 TiB, an unusable drive, spares too small, a failing logical-drive read, and the array
// types of the bottom-up pass.

#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadLogicalDriveInfo.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// Six 300 GB drives at bays 1I:1:1 to 1I:1:6, the first ones with more members.
std::string ArrayDrives(const std::vector<std::string>& more = {}) {
    std::string list;
    for (int bay = 1; bay <= 6; ++bay) {
        const std::string extra = bay <= static_cast<int>(more.size()) ? more[bay - 1] : "";
        list += std::string(bay > 1 ? ", " : "") + R"({"at": "1I:1:)" + std::to_string(bay) +
                R"(", "gb": 300)" + (extra.empty() ? "" : ", " + extra) + "}";
    }
    return list;
}

class ArrayRead : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    void Start(const std::string& drives, const std::string& logicalDrives,
               const std::string& more = "", const std::string& top = "") {
        // A machine of an earlier start goes first, so that its services are not restored over
        // the new ones.
        root_ = Core::DevicePtr();
        controller_ = Core::DevicePtr();
        scope_.reset();
        machine_.reset();
        LoadConfig(R"({"controllers": [)" +
                   PervanController("ctl", 2,
                                    R"("drives": [)" + drives + R"(], "logicalDrives": [)" +
                                        logicalDrives + "]" + more) +
                   "]" + top + "}");
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 64, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        Operations::DiscoverArray arrays;
        const Core::OperationReturn found = arrays.visit(Controller());
        ASSERT_TRUE(found.IsSuccess()) << found.GetAttributeString(ATTR_NAME_STATUS);
        for (Schema::Array* array : Arrays()) {
            Operations::DiscoverLogicalDrive discover;
            ASSERT_TRUE(discover.visit(*array).IsSuccess());
        }
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    std::vector<Schema::Array*> Arrays() {
        std::vector<Schema::Array*> arrays;
        for (auto c = controller_->ChildrenBegin(); c != controller_->ChildrenEnd(); ++c)
            if (auto* a = dynamic_cast<Schema::Array*>(c->Get())) arrays.push_back(a);
        std::stable_sort(arrays.begin(), arrays.end(), [](Schema::Array* a, Schema::Array* b) {
            return a->GetArrayNumber() < b->GetArrayNumber();
        });
        return arrays;
    }
    Schema::Array& First() {
        auto arrays = Arrays();
        EXPECT_FALSE(arrays.empty());
        return *arrays.front();
    }
    Core::OperationReturn Read(Schema::Array& array, int phase = 1) {
        Operations::ReadArrayInfo operation;
        operation.SetReenumerateContext(
            Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(phase)));
        return operation.visit(array);
    }
    // The bottom-up pass as reenumeration runs it: each array's logical drives, the array, and
    // last the controller.
    void BottomUp() {
        const Common::shared_ptr<Core::ReenumerateContext> phase2(new Core::ReenumerateContext(2));
        for (Schema::Array* array : Arrays()) {
            for (const Core::DevicePtr& ld : LogicalDrives(*array)) {
                Operations::ReadLogicalDriveInfo read;
                read.SetReenumerateContext(phase2);
                ASSERT_TRUE(read.visit(static_cast<Schema::LogicalDrive&>(*ld)).IsSuccess());
            }
            ASSERT_TRUE(Read(*array, 2).IsSuccess());
        }
        Operations::ReadArrayControllerInfo controllerRead;
        controllerRead.SetReenumerateContext(phase2);
        ASSERT_TRUE(controllerRead.visit(Controller()).IsSuccess());
    }
    std::string ControllerAttr(const char* name) { return controller_->GetAttributeString(name); }
    static std::vector<Core::DevicePtr> LogicalDrives(Schema::Array& array) {
        std::vector<Core::DevicePtr> lds;
        for (const Core::DevicePtr& ld : Schema::FindLogicalDrives(array.GetSelf()))
            lds.push_back(ld);
        return lds;
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
};

constexpr char kMirror[] = R"({"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]})";
// 300 GB of 512-byte blocks.
constexpr std::uint64_t kDriveBlocks = 585937500;
// The blocks per drive of kMirror: 10 GB in whole 256 KiB strips.
constexpr std::uint64_t kMirrorBlocks = 19530752;

TEST_F(ArrayRead, ArrayNumbersGiveLetterLabels) {
    Start(ArrayDrives(), kMirror);
    const std::pair<const char*, const char*> cases[] = {
        {"0", "A"}, {"25", "Z"}, {"26", "AA"}, {"27", "AB"}, {"701", "ZZ"}, {"702", "AAA"}};
    for (const auto& [number, label] : cases) {
        First().SetAttributeFromString(ATTR_NAME_ARRAY_NUMBER, number);
        ASSERT_TRUE(Read(First()).IsSuccess());
        EXPECT_EQ(label, First().GetAttributeString(ATTR_NAME_ARRAY_LABEL)) << number;
    }
}

TEST_F(ArrayRead, OneLogicalDriveAtTheStartLeavesNoGap) {
    Start(ArrayDrives(), kMirror);
    Schema::Array& array = First();
    const std::uint64_t mark = machine_->Log().Mark();
    ASSERT_TRUE(Read(array).IsSuccess());

    EXPECT_EQ(std::to_string(kDriveBlocks),
              array.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE));
    EXPECT_EQ("512", array.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    EXPECT_EQ("512", array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    EXPECT_EQ(ATTR_VALUE_INTERFACE_SAS, array.GetAttributeString(ATTR_NAME_INTERFACE));
    EXPECT_FALSE(array.HasAttribute(ATTR_NAME_ARRAY_HAS_GAPS));
    EXPECT_EQ(Core::AttributeValue(std::uint64_t{0}),
              array.GetAttribute(ATTR_NAME_ALIGNMENT_LARGEST_GAP_BLOCKS));
    EXPECT_EQ("0", array.GetAttributeString(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE));
    EXPECT_EQ(std::to_string(kMirrorBlocks), array.GetAttributeString(ATTR_NAME_NEXT_DATA_OFFSET));
    EXPECT_EQ(std::to_string(2 * (kDriveBlocks - kMirrorBlocks)),
              array.GetAttributeString(ATTR_NAME_FREE_BLOCKS));
    EXPECT_EQ("3.33", array.GetAttributeString(ATTR_NAME_PERCENT_USED));
    EXPECT_EQ("96.67", array.GetAttributeString(ATTR_NAME_PERCENT_FREE));
    EXPECT_EQ(ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE,
              array.GetAttributeString(ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE));
    EXPECT_EQ(ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_FALSE,
              array.GetAttributeString(ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES));
    EXPECT_EQ(ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_NONE,
              array.GetAttributeString(ATTR_NAME_ARRAY_MANAGED_SED_TYPE));
    EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
              array.GetAttributeString(ATTR_NAME_ACCELERATION_MODE));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, array.GetAttributeString(ATTR_NAME_STATUS));

    // Status then configuration of the one logical drive; the data drives identified.
    std::vector<int> units;
    for (const auto& r : machine_->Log().BmicSince(0x12, mark)) units.push_back(r.bmicUnit);
    EXPECT_EQ((std::vector<int>{0}), units);
    EXPECT_FALSE(machine_->Log().BmicSince(0x50, mark).empty());
    EXPECT_FALSE(machine_->Log().BmicSince(0x15, mark).empty());
}

TEST_F(ArrayRead, SpaceBeyondTheAlignmentPaddingIsAGap) {
    // 2 MiB alignment: 4096 blocks, padding 4095. The next multiple of 4096 after the first
    // logical drive lies 3072 blocks on.
    const std::uint64_t aligned = (kMirrorBlocks / 4096 + 1) * 4096;
    Start(ArrayDrives(),
          std::string(kMirror) +
              R"(, {"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"], "start": )" +
              std::to_string(aligned) + R"(, "alignExponent": 12})");
    ASSERT_TRUE(Read(First()).IsSuccess());
    EXPECT_FALSE(First().HasAttribute(ATTR_NAME_ARRAY_HAS_GAPS));
    EXPECT_EQ(Core::AttributeValue(aligned - kMirrorBlocks),
              First().GetAttribute(ATTR_NAME_ALIGNMENT_LARGEST_GAP_BLOCKS));
    EXPECT_EQ("1", First().GetAttributeString(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, First().GetAttributeString(ATTR_NAME_STATUS));

    // A first logical drive further from block 0 than its padding.
    Start(ArrayDrives(), R"({"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"], "start": 8})");
    ASSERT_TRUE(Read(First()).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_ARRAY_HAS_GAPS_TRUE, First().GetAttributeString(ATTR_NAME_ARRAY_HAS_GAPS));
    EXPECT_EQ(ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS,
              First().GetAttributeString(ATTR_NAME_STATUS));
    // Free space counts from the end of that logical drive.
    EXPECT_EQ(std::to_string(2 * (kDriveBlocks - 8 - kMirrorBlocks)),
              First().GetAttributeString(ATTR_NAME_FREE_BLOCKS));
}

TEST_F(ArrayRead, SizesAbove32BitsNeedTheControllersLargeDriveSupport) {
    const std::string big = R"("blocks": 5000000000)";
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large);
        Start(ArrayDrives({big, big}), kMirror);
        if (large)
            controller_->SetAttributeFromString(
                ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);
        ASSERT_TRUE(Read(First()).IsSuccess());
        EXPECT_EQ(large ? "5000000000" : "4294967295",
                  First().GetAttributeString(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE));
    }
}

TEST_F(ArrayRead, AnUnusableDataDriveEmptiesTheSizes) {
    Start(ArrayDrives({R"("failed": true)"}),
          R"({"raid": "1", "gb": 10, "drives": ["1I:1:2", "1I:1:1"]})");
    ASSERT_TRUE(Read(First()).IsSuccess());
    EXPECT_EQ("0", First().GetAttributeString(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE));
    EXPECT_EQ("0", First().GetAttributeString(ATTR_NAME_FREE_BLOCKS));
    EXPECT_EQ("0", First().GetAttributeString(ATTR_NAME_PERCENT_USED));
    EXPECT_EQ("0", First().GetAttributeString(ATTR_NAME_PERCENT_FREE));
    // The block size of the first drive that still answers as a disk.
    EXPECT_EQ("512", First().GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    EXPECT_FALSE(First().HasAttribute(ATTR_NAME_ARRAY_MANAGED_SED_TYPE));
    EXPECT_EQ(ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE,
              First().GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_FALSE(First().HasAttribute(ATTR_NAME_ARRAY_HAS_HOTPLUG_ERROR_DRIVE));

    Start(ArrayDrives({R"("failed": true, "failureReason": 37)"}), kMirror);
    ASSERT_TRUE(Read(First()).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_ARRAY_HAS_HOTPLUG_ERROR_DRIVE_TRUE,
              First().GetAttributeString(ATTR_NAME_ARRAY_HAS_HOTPLUG_ERROR_DRIVE));
}

TEST_F(ArrayRead, ASpareOneBlockTooSmallIsReported) {
    for (const std::uint64_t spareBlocks : {kDriveBlocks - 1, kDriveBlocks}) {
        SCOPED_TRACE(spareBlocks);
        Start(ArrayDrives(), kMirror, R"(, "spares": [{"drive": "1I:1:3", "for": ["1I:1:1"]}])");
        // The physical-drive read would publish the spare's size; the test stands in for it.
        Core::DevicePtr spare(
            new Schema::PhysicalDrive(AdapterAddress("ctl"), 2, PhysicalDriveType::Spare, 0));
        spare->SetAttributeFromString(ATTR_NAME_TOTAL_BLOCKS, std::to_string(spareBlocks));
        controller_->ReceiveDevice(spare);
        ASSERT_TRUE(Read(First()).IsSuccess());
        EXPECT_EQ(spareBlocks < kDriveBlocks ? ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL
                                             : ATTR_VALUE_STATUS_OK,
                  First().GetAttributeString(ATTR_NAME_STATUS));
    }
}

TEST_F(ArrayRead, LayoutAndFlagsFromTheLogicalDrives) {
    Start(ArrayDrives({R"("reservedBlocks": 1000, "physicalBlockExponent": 3)"}),
          R"({"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"], "moreUnitFlags": 9,)"
          R"( "redundantCablingFlags": 2, "status": "expanding"})");
    controller_->SetAttributeFromString(ATTR_NAME_MULTI_PATH_SUPPORTED,
                                        ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE);
    controller_->SetAttributeFromString(ATTR_NAME_IO_BYPASS_SUPPORTED,
                                        ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE);
    ASSERT_TRUE(Read(First()).IsSuccess());
    Schema::Array& array = First();
    // 512e: 4096-byte physical blocks align the array.
    EXPECT_EQ("4096", array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    EXPECT_EQ("1000", array.GetAttributeString(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE));
    EXPECT_EQ(ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING,
              array.GetAttributeString(ATTR_NAME_SPARE_REBUILD_MODE));
    EXPECT_EQ(ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE,
              array.GetAttributeString(ATTR_NAME_MULTI_DOMAIN_STATUS));
    EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH,
              array.GetAttributeString(ATTR_NAME_ACCELERATION_MODE));
    EXPECT_EQ(ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE,
              array.GetAttributeString(ATTR_NAME_IS_ARRAY_TRANSFORMING));
}

TEST_F(ArrayRead, SolidStateDrivesOf4KiBBlocksCountAsDisks) {
    // Solid-state drives answer with the disk-present flag too; 4Kn blocks align by themselves.
    const std::string ssd = R"("kind": "sata-ssd", "block": 4096)";
    Start(ArrayDrives({ssd, ssd}), kMirror);
    ASSERT_TRUE(Read(First()).IsSuccess());
    Schema::Array& array = First();
    EXPECT_EQ("4096", array.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    EXPECT_EQ("4096", array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    EXPECT_EQ(std::string(ATTR_VALUE_INTERFACE_SATA_SSD) + "_4K",
              array.GetAttributeString(ATTR_NAME_INTERFACE));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, array.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_NE("0", array.GetAttributeString(ATTR_NAME_FREE_BLOCKS));
}

TEST_F(ArrayRead, AFailingLogicalDriveReadLeavesTheSpaceAndStatusUnpublished) {
    Start(ArrayDrives(), kMirror);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x50));
    const Core::OperationReturn result = Read(First());
    EXPECT_FALSE(result.IsSuccess());
    Schema::Array& array = First();
    EXPECT_FALSE(array.HasAttribute(ATTR_NAME_STATUS));
    EXPECT_FALSE(array.HasAttribute(ATTR_NAME_FREE_BLOCKS));
    EXPECT_FALSE(array.HasAttribute(ATTR_NAME_NEXT_DATA_OFFSET));
    // These still stand.
    EXPECT_EQ(ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED,
              array.GetAttributeString(ATTR_NAME_SPARE_REBUILD_MODE));
    EXPECT_EQ(ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
              array.GetAttributeString(ATTR_NAME_ACCELERATION_MODE));
    EXPECT_EQ(ATTR_VALUE_ARRAY_ON_BOOT_CONNECTOR_FALSE,
              array.GetAttributeString(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR));
}

TEST_F(ArrayRead, AbsurdFirmwareGeometryStaysBounded) {
    // Exponents far past any width, and reserved blocks that leave no usable space.
    const std::string odd =
        R"("blocks": 600000000, "reservedBlocks": 600000000, "physicalBlockExponent": 255)";
    Start(ArrayDrives({odd, odd}), R"({"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"],)"
                                   R"( "alignExponent": 255})");
    ASSERT_TRUE(Read(First()).IsSuccess());
    Schema::Array& array = First();
    EXPECT_EQ("512", array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    EXPECT_EQ("0", array.GetAttributeString(ATTR_NAME_FREE_BLOCKS));
    // No usable space: no share to speak of.
    EXPECT_EQ("0", array.GetAttributeString(ATTR_NAME_PERCENT_USED));
    EXPECT_EQ("0", array.GetAttributeString(ATTR_NAME_PERCENT_FREE));
    EXPECT_FALSE(array.HasAttribute(ATTR_NAME_ARRAY_HAS_GAPS));
}

TEST_F(ArrayRead, TheBottomUpPassTypesCacheArraysAndTheControllerCountsThem) {
    // Two data logical drives, each with an SSD cache logical drive on a drive set of its own.
    Start(ArrayDrives(), std::string(kMirror) +
                             R"(, {"raid": "0", "gb": 1, "drives": ["1I:1:3"], "cacheFor": 0},)"
                             R"( {"raid": "1", "gb": 10, "drives": ["1I:1:4", "1I:1:5"]},)"
                             R"( {"raid": "0", "gb": 1, "drives": ["1I:1:6"], "cacheFor": 2})");
    ASSERT_EQ(4u, Arrays().size());
    BottomUp();
    std::vector<std::string> types;
    for (Schema::Array* array : Arrays())
        types.push_back(array->GetAttributeString(ATTR_NAME_ARRAY_TYPE));
    std::sort(types.begin(), types.end());
    EXPECT_EQ((std::vector<std::string>{ATTR_VALUE_ARRAY_TYPE_CACHE, ATTR_VALUE_ARRAY_TYPE_CACHE,
                                        ATTR_VALUE_ARRAY_TYPE_DATA, ATTR_VALUE_ARRAY_TYPE_DATA}),
              types);
    EXPECT_EQ("4", ControllerAttr(ATTR_NAME_ARRAY_COUNT));
    EXPECT_EQ("2", ControllerAttr(ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT));
    EXPECT_EQ("2", ControllerAttr(ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT));
    EXPECT_EQ("2", ControllerAttr(ATTR_NAME_CACHE_ARRAY_COUNT));
    EXPECT_EQ(ATTR_VALUE_CACHE_ARRAY_COUNT_ERROR_TRUE,
              ControllerAttr(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR));

    // One cache array: no error.
    Start(ArrayDrives(), std::string(kMirror) +
                             R"(, {"raid": "0", "gb": 1, "drives": ["1I:1:3"], "cacheFor": 0})");
    BottomUp();
    EXPECT_EQ("1", ControllerAttr(ATTR_NAME_CACHE_ARRAY_COUNT));
    EXPECT_FALSE(controller_->HasAttribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR));
}

class ArrayTypes : public ArrayRead {
protected:
    // Array 0: logical drive 0 on bays 1 and 2; array 1: logical drives 1 and 2 on bays 3 and 4;
    // array 2: logical drive 3 on bays 5 and 6.
    void SetUp() override {
        ArrayRead::SetUp();
        Start(ArrayDrives(), std::string(kMirror) +
                                 R"(, {"raid": "1", "gb": 10, "drives": ["1I:1:3", "1I:1:4"]},)"
                                 R"( {"raid": "1", "gb": 10, "drives": ["1I:1:3", "1I:1:4"]},)"
                                 R"( {"raid": "1", "gb": 10, "drives": ["1I:1:5", "1I:1:6"]})");
        ASSERT_EQ(3u, Arrays().size());
    }
    static void Type(const Core::DevicePtr& ld, const char* type, const char* signature,
                     const char* other) {
        ld->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_TYPE, type);
        ld->SetAttributeFromString(ATTR_NAME_SIGNATURE, signature);
        ld->SetAttributeFromString(ATTR_NAME_SIGNATURE_OTHER, other);
    }
};

TEST_F(ArrayTypes, APrimaryWhosePartnerHoldsAnotherCountBecomesData) {
    Schema::Array& primary = *Arrays()[0];
    Schema::Array& other = *Arrays()[1];
    Type(LogicalDrives(primary)[0], ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY, "P",
         "B");
    for (const Core::DevicePtr& ld : LogicalDrives(other))
        Type(ld, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP, "B", "P");
    const std::uint64_t mark = machine_->Log().Mark();
    ASSERT_TRUE(Read(primary, 2).IsSuccess());
    EXPECT_TRUE(machine_->Log().BmicSince(0x12, mark).empty()) << "no command in this pass";
    EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_DATA, primary.GetAttributeString(ATTR_NAME_ARRAY_TYPE));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA,
              LogicalDrives(primary)[0]->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_TYPE));
}

TEST_F(ArrayTypes, AMatchingPairStaysASplitMirror) {
    Schema::Array& primary = *Arrays()[0];
    Schema::Array& backup = *Arrays()[2];
    Type(LogicalDrives(primary)[0], ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY, "P",
         "B");
    Type(LogicalDrives(backup)[0], ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP, "B", "P");
    ASSERT_TRUE(Read(primary, 2).IsSuccess());
    ASSERT_TRUE(Read(backup, 2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
              primary.GetAttributeString(ATTR_NAME_ARRAY_TYPE));
    EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP,
              backup.GetAttributeString(ATTR_NAME_ARRAY_TYPE));
}

TEST_F(ArrayTypes, ABackupWithoutPartnerIsOrphanedAndACacheArrayStays) {
    Schema::Array& backup = *Arrays()[1];
    for (const Core::DevicePtr& ld : LogicalDrives(backup))
        Type(ld, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP, "B", "nobody");
    ASSERT_TRUE(Read(backup, 2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
              backup.GetAttributeString(ATTR_NAME_ARRAY_TYPE));
    for (const Core::DevicePtr& ld : LogicalDrives(backup))
        EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
                  ld->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_TYPE));

    Schema::Array& cache = *Arrays()[0];
    cache.SetAttributeFromString(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);
    Type(LogicalDrives(cache)[0], ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, "C", "");
    ASSERT_TRUE(Read(cache, 2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_ARRAY_TYPE_CACHE, cache.GetAttributeString(ATTR_NAME_ARRAY_TYPE));
}

TEST_F(ArrayTypes, PartnerSearchNeedsBothSignatures) {
    const Core::DevicePtr a = LogicalDrives(*Arrays()[0])[0];
    const Core::DevicePtr b = LogicalDrives(*Arrays()[1])[0];
    Type(a, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, "A", "B");
    Type(b, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, "B", "A");
    EXPECT_EQ(b.Get(), Operations::FindPartnerLogicalDrive(a).Get());
    a->RemoveAttribute(ATTR_NAME_SIGNATURE);
    EXPECT_FALSE(Operations::FindPartnerLogicalDrive(a));
    EXPECT_FALSE(Operations::FindPartnerLogicalDrive(Core::DevicePtr()));
}

}  // namespace
