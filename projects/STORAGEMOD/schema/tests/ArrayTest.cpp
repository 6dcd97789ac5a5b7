// Schema::Array: construction and identity, copies and refreshes, the logical-drive bits, the NVMe
// stripe-size default, and the default cache ratio written to a simulated controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace {

using namespace schematest;
using Schema::Array;

// Checks arrays on three levels: standing alone, attached under a ModRoot and an adapter, and
// sending commands to a simulated machine. The table tests build fresh objects for each row, so no
// row sees what an earlier one left behind. The stripe-size test takes its input from attributes
// on the controller and on associated drives. The CacheRatio tests work through a fixture in which
// Load must run before Limit, because Load creates the controller that Limit writes to. They judge
// the outcome from the machine's command log and from the sizes the controller then reports.
TEST(Array, ConstructionPublishesTypeNumberAndSpareMode) {
    struct Case {
        std::uint32_t mode;
        const char* published;  // null: none
    };
    // Mode 2 has no text of its own, so the attribute is left out altogether, while the getter
    // still returns the raw 2.
    const Case cases[] = {{0, "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED"},
                          {1, "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING"},
                          {2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Array::LogicalDeviceList devices;
        devices.PushBack(Array::LogicalDevice("address-of-ld-3", 3));
        // After the number come the logical-drive map and five drive maps: data, transient, spare,
        // active spare and failed. The device list, spare rebuild mode and acceleration mode
        // follow. The five share one type, so a swapped pair would still compile; bit 5 is set
        // only in the spare map for that reason.
        Array array(12, LogicalBits({3}), DriveBits({0, 1}), DriveBits({}), DriveBits({5}),
                    DriveBits({}), DriveBits({}), devices, c.mode, 1);
        EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY, array.GetAttributeString(ATTR_NAME_TYPE));
        EXPECT_EQ("12", array.GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
        EXPECT_EQ(c.published != nullptr, array.HasAttribute(ATTR_NAME_SPARE_REBUILD_MODE));
        if (c.published) {
            EXPECT_EQ(c.published, array.GetAttributeString(ATTR_NAME_SPARE_REBUILD_MODE));
        }
        EXPECT_EQ(c.mode, array.GetSpareRebuildMode());
        EXPECT_EQ(1, array.GetAccelerationMode());
        EXPECT_FALSE(array.IsConfigurationChanged());
        EXPECT_TRUE(array.GetSpareDriveMap().IsBitSet(5));
        // Fatal on a mismatch, since the next line dereferences Begin() and an empty list has
        // nothing there.
        ASSERT_EQ(1u, array.GetLogicalDevices().Size());
        EXPECT_EQ(3, array.GetLogicalDevices().Begin()->second);
    }
}

// The id text is the owning adapter's id text, a comma, then "A:" and the array number. Controller
// "AC:77" with array 2 gives "AC:77,A:2". The text therefore depends on where the array is
// attached, and the checks on owned arrays come after Add.
TEST(Array, IdTextBuildsOnTheOwningAdapter) {
    auto root = Schema::ModRoot::Create();
    auto controller = Add(root, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "77")));
    auto array = Add(controller, MakeArray(2, {0}, {0}));
    EXPECT_EQ("AC:77,A:2", array->GetIdText());
    EXPECT_EQ("AC:77,A:2", array->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    auto hba = Add(root, Typed(ATTR_VALUE_TYPE_HBA, "HBA:1"));
    EXPECT_EQ("HBA:1,A:0", Add(hba, MakeArray(0, {0}, {0}))->GetIdText());
    // With no owner the prefix and its comma both drop out, leaving just the array's own part.
    EXPECT_EQ("A:4", MakeArray(4, {0}, {0})->GetIdText()) << "no adapter";
}

// Two arrays match if their data-drive maps are equal, or if their logical-drive maps are equal
// and they share at least one data drive. The array number plays no part: 0 and 5 match in the
// first row.
TEST(Array, SameDeviceByDataDrivesOrByLogicalDrivesWithADriveInCommon) {
    struct Case {
        const char* name;
        Common::shared_ptr<Array> other;
        bool same;
    };
    // Logical drives 0 and 1 on data drives 0, 1 and 2. In the second row drive 2 is the shared
    // one; the fourth row shares it too but fails because its logical map holds only 0.
    auto mine = MakeArray(0, {0, 1}, {0, 1, 2});
    const Case cases[] = {
        {"equal data drives, other logical drives", MakeArray(5, {7}, {0, 1, 2}), true},
        {"equal logical drives, one drive in common", MakeArray(1, {0, 1}, {2, 3, 4}), true},
        {"equal logical drives, disjoint drives", MakeArray(1, {0, 1}, {3, 4, 5}), false},
        {"other logical drives, one drive in common", MakeArray(1, {0}, {2, 3}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.same, mine->IsSameDevice(*c.other));
    }
    // The type value and "A:0" are what an unowned array number 0 would show, yet they are not
    // enough for a match.
    EXPECT_FALSE(mine->IsSameDevice(*Typed(ATTR_VALUE_TYPE_ARRAY, "A:0")));
}

// Clone reproduces the changed flag along with the other fields, whereas UpdateFrom takes over the
// other array's fields and resets the flag.
TEST(Array, CopiesCarryEveryFieldAndRefreshesClearTheChangedFlag) {
    auto array = MakeArray(1, {0}, {0, 1});
    array->MarkConfigurationChanged();
    array->SetAccelerationMode(1);
    auto copy = Common::DynamicPointerCast<Array>(array->Clone());
    // The cast gives null if Clone returned some other type, so stop before the pointer is used.
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsConfigurationChanged());
    EXPECT_TRUE(copy->GetDataDriveMap().SameBits(array->GetDataDriveMap()));
    EXPECT_EQ(1, copy->GetAccelerationMode());

    Array::LogicalDeviceList devices;
    devices.PushBack(Array::LogicalDevice("ld", 4));
    // Every value differs from what the array holds so far, so each getter below can tell a copied
    // field from a stale one.
    Common::shared_ptr<Array> found(new Array(3, LogicalBits({0, 4}), DriveBits({0, 1, 2}),
                                              DriveBits({2}), DriveBits({6}), DriveBits({6}),
                                              DriveBits({1}), devices, 1, 0));
    // Set on the source so that a plain copy of the flag would show up as true below.
    found->MarkConfigurationChanged();
    array->SetAttribute("ATTR_NAME_KEEP", Core::AttributeValue("1"));
    array->UpdateFrom(found);
    EXPECT_FALSE(array->IsConfigurationChanged()) << "even though the other carries it";
    EXPECT_EQ(3, array->GetArrayNumber());
    EXPECT_TRUE(array->GetLogicalDriveMap().IsBitSet(4));
    EXPECT_TRUE(array->GetTransientDriveMap().IsBitSet(2));
    EXPECT_TRUE(array->GetActiveSpareDriveMap().IsBitSet(6));
    EXPECT_TRUE(array->GetFailedDriveMap().IsBitSet(1));
    EXPECT_EQ(1u, array->GetSpareRebuildMode());
    EXPECT_EQ(0, array->GetAccelerationMode());
    EXPECT_EQ(1u, array->GetLogicalDevices().Size());
    EXPECT_TRUE(array->HasAttribute("ATTR_NAME_KEEP")) << "attributes are not touched";
    // Fields and published attributes part ways here: the number field is now 3, but the attribute
    // keeps the "1" it got at construction.
    EXPECT_EQ("1", array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
}

// The map has 32 bits, numbered 0 to 31. Setting bit 32 is ignored and must not spill over or wrap
// round to bit 0.
TEST(Array, LogicalDriveBitsStayInsideTheMap) {
    auto array = MakeArray(0, {}, {0});
    array->SetLogicalDriveBit(32);
    EXPECT_EQ(0u, array->GetLogicalDriveMap().CountSetBits());
    array->SetLogicalDriveBit(31);
    // Bits count from the low end of each byte: 31 / 8 is byte 3 and 31 % 8 is bit 7, hence 0x80.
    EXPECT_EQ(0x80, array->GetLogicalDriveMap().GetBytes()[3]);
    array->ClearLogicalDriveBit(31);
    EXPECT_EQ(0u, array->GetLogicalDriveMap().CountSetBits());
    PhysicalDriveMap spares = DriveBits({9});
    array->SetSpareDriveMap(spares);
    EXPECT_TRUE(array->GetSpareDriveMap().IsBitSet(9));
}

// A stripe-size class with instances of the given sizes in KiB.
Common::shared_ptr<Core::Capability> StripeSizes(std::initializer_list<const char*> sizes) {
    Common::shared_ptr<Core::Capability> sizesClass(new Core::CapabilityClass(
        ATTR_NAME_STRIPE_SIZE_KB, ATTR_VALUE_INSTANCE_TYPE_NUMERIC, ATTR_VALUE_CARDINALITY_SINGLE,
        ATTR_VALUE_ACTION_ABSOLUTE, ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    for (const char* size : sizes)
        sizesClass->ReceiveCapability(
            Common::shared_ptr<Core::Capability>(new Core::CapabilityInstance(size, false, false)));
    return sizesClass;
}

// Collects the marked sizes in child order. Comparing the whole list catches a second marked size
// as well as a missing one, and an empty list means nothing was marked.
std::vector<std::string> Defaults(const Common::shared_ptr<Core::Capability>& sizes) {
    std::vector<std::string> marked;
    for (auto it = sizes->ChildrenBegin(); it != sizes->ChildrenEnd(); ++it)
        if ((*it)->HasAttribute(ATTR_NAME_DEFAULT_VALUE))
            marked.push_back((*it)->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB));
    return marked;
}

// The smallest nonzero MDTS over data and spare drives wins if the class has an instance of that
// size. Otherwise the controller's maximum is tried, and if that has no instance either, nothing
// is marked. With no MDTS at all the default is 128.
TEST(Array, DefaultStripeSizeFollowsTheSmallestNvmeTransferSize) {
    struct Case {
        const char* name;
        std::vector<const char*> dataMdts, spareMdts;  // null: no attribute
        const char* controllerMax;
        std::uint32_t smallest;
        std::vector<std::string> marked;
    };
    // In the second row 256 wins although the controller's maximum is 64, so that maximum is a
    // fallback and not a cap. In the last row neither 1024 nor 2048 is among the offered sizes, so
    // the list stays empty.
    const std::vector<Case> cases = {
        {"no NVMe drive", {nullptr, nullptr}, {}, "256", 0, {"128"}},
        {"an MDTS with its instance", {"512", "256"}, {}, "64", 256, {"256"}},
        {"a spare's smaller MDTS", {"512"}, {"64"}, "256", 64, {"64"}},
        {"zero counts as none", {"0", "512"}, {}, "256", 512, {"512"}},
        {"no instance: the controller's maximum", {"1024"}, {}, "256", 1024, {"256"}},
        {"neither", {"1024"}, {}, "2048", 1024, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = Schema::ModRoot::Create();
        auto controller = Add(root, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "1")));
        controller->SetAttribute(ATTR_NAME_NVME_MAX_STRIPSIZE_KB,
                                 Core::AttributeValue(c.controllerMax));
        auto array = MakeArray(0, {0}, {0, 1});
        Add(controller, array);
        auto associate = [&](const char* name, const std::vector<const char*>& mdts) {
            // An empty list adds no association at all, so those rows also cover an array without
            // any spare association.
            if (mdts.empty()) return;
            Common::shared_ptr<Core::DeviceAssociation> association(
                new Core::DeviceAssociation(name));
            int i = 0;
            for (const char* value : mdts) {
                auto drive = Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "pd" + std::to_string(i++));
                // Null leaves the attribute absent, which differs from the "0" row, where it is
                // present but must be skipped when looking for the minimum.
                if (value)
                    drive->SetAttribute(ATTR_NAME_NVME_MDTS_VALUE_KB, Core::AttributeValue(value));
                association->ReceiveDevice(drive);
            }
            array->AddAssociation(association);
        };
        associate(ASSOCIATION_DATA_DRIVE, c.dataMdts);
        associate(ASSOCIATION_SPARE_DRIVE, c.spareMdts);
        EXPECT_EQ(c.smallest, array->GetMinNvmeMdtsKB());
        // Built anew for each row, because marking writes to the instances and an old mark would
        // show up in the next result.
        auto sizes = StripeSizes({"64", "128", "256", "512"});
        Array::MarkDefaultStripeSize(controller, *array, sizes);
        EXPECT_EQ(c.marked, Defaults(sizes));
    }
}

// The default cache ratio against a controller with 1 MiB of cache (1024 KiB, shift 0).
class CacheRatio : public SchemaSimTest {
protected:
    // Starts a machine with the given default percentages and a two-drive RAID 1 volume, then
    // attaches a matching array to the controller so that the ratio call has somewhere to send its
    // commands.
    void Load(int defaultRead, int defaultWrite) {
        LoadText(
            R"({"controllers": [{"id": "ctl1", "slot": 1, "model": "ZK RA-1", "serial": "S1", "firmware": "1.00",
            "pci": {"vendor": "0xC1A0", "device": "0x0301"},
            "cache": {"mib": 1, "defaultReadPercent": )" +
            std::to_string(defaultRead) + R"(, "defaultWritePercent": )" +
            std::to_string(defaultWrite) + R"(},
            "drives": [{"at": "1I:1:1", "gb": 10}, {"at": "1I:1:2", "gb": 10}],
            "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 1}]}]})");
        controller_ = AddController("ctl1", "1");
        array_ = MakeArray(0, {0}, {0, 1});
        controller_->ReceiveDevice(array_);
    }
    // The controller's limit: the battery-backed share of its cache.
    void Limit(const char* total, const char* nonBacked) {
        // Only the proportion counts, so the total need not agree with the simulated 1 MiB. With
        // 4096 in total and 1024 not backed, 3072 / 4096 gives a write limit of 75 percent.
        controller_->SetAttribute(ATTR_NAME_CACHE_SIZE_TOTAL, Core::AttributeValue(total));
        controller_->SetAttribute(ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC,
                                  Core::AttributeValue(nonBacked));
    }
    // Reads the simulator's own state instead of sending a command, so it confirms the result
    // independently and adds nothing to the log.
    std::uint32_t ReadPercent() {
        std::uint32_t percent = 0;
        OnController("ctl1", [&](sim::Controller& c) { percent = c.cacheReadPercent; });
        return percent;
    }
    // Both pointers are null until Load has run, and each further Load replaces them.
    Common::shared_ptr<Schema::ArrayController> controller_;
    Common::shared_ptr<Array> array_;
};

TEST_F(CacheRatio, TheDefaultSplitWithinTheControllersLimit) {
    struct Case {
        int defaultRead, defaultWrite;
        const char* nonBacked;  // of 4096
        std::uint16_t read, write;
    };
    // The write share is rounded down and read gets the rest: 90 percent of 1024 is 921.6, so 921
    // and 103. Defaults of 0/0 count as unset and become 10/90, but 0/100 is taken as given.
    const Case cases[] = {
        {0, 0, "0", 103, 921},     // 10 / 90
        {0, 0, "1024", 256, 768},  // limit 75: 25 / 75
        {0, 100, "0", 0, 1024},    // 0 / 100
        {0, 100, "1024", 256, 768}, {40, 60, "0", 410, 614},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.defaultRead) + "/" + std::to_string(c.defaultWrite) +
                     " non-backed " + c.nonBacked);
        Load(c.defaultRead, c.defaultWrite);
        Limit("4096", c.nonBacked);
        // Marked after Load and Limit so that setup traffic is not counted.
        const auto mark = machine_->Log().Mark();
        Core::OperationReturn result;
        array_->ApplyDefaultCacheRatio(result);
        EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
        // The sense (a first one learns the reply's size), then one write.
        const auto sent = machine_->Log().Since(mark);
        // Fatal, because the checks below need a last entry and at least one sense before it.
        ASSERT_GE(sent.size(), 2u) << simtest::LogText(*machine_);
        for (std::size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ("26 C1 u0 p0", Brief(sent[i]));
        EXPECT_EQ("27 C0 u0 p0", Brief(sent.back()));
        // Of everything sent, only the write may change the controller's state.
        EXPECT_EQ(1u, machine_->Log().StateChangesSince(mark).size());
        // The sizes as the controller now reports them, at CACHE_CONFIG_STATUS's literal offsets.
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> check;
        ASSERT_TRUE(check.Execute(*controller_));
        const std::span<const std::uint8_t> b(check.GetBytes(), check.GetBufferSize());
        EXPECT_EQ(c.read, Common::GetLe16(b, 4));
        EXPECT_EQ(c.write, Common::GetLe16(b, 6));
        // Adding half the divisor rounds to the nearest percent: (103 * 100 + 512) / 1024 is 10,
        // and 410 gives 40.
        EXPECT_EQ((c.read * 100u + 512) / 1024, ReadPercent());
    }
}

// Goes through the three places where the call can stop: before sending, at the sense, and at the
// write.
TEST_F(CacheRatio, FailuresAreRecordedAndAFailedSenseWritesNothing) {
    Load(0, 0);
    Limit("4096", "0");
    Core::OperationReturn failed(ATTR_VALUE_STATUS_FAILURE);
    auto mark = machine_->Log().Mark();
    array_->ApplyDefaultCacheRatio(failed);
    EXPECT_TRUE(machine_->Log().Since(mark).empty())
        << "a result that failed already sends nothing";

    // Without the current configuration there is nothing to base a write on, so the failure must
    // end the call there.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xC1));
    Core::OperationReturn result;
    mark = machine_->Log().Mark();
    array_->ApplyDefaultCacheRatio(result);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    // The sense has to work again, or the next call would stop before reaching the write that is
    // to be rejected.
    machine_->ClearFaults();

    machine_->Inject(sim::Fault::Reject().OnBmic(0xC0));
    Core::OperationReturn setFails;
    array_->ApplyDefaultCacheRatio(setFails);
    EXPECT_FALSE(setFails.IsSuccess());
    EXPECT_TRUE(setFails.HasAttribute(ATTR_NAME_SCSI_STATUS));
    // Neither earlier call changed any state, so this is still the split the controller had after
    // Load.
    EXPECT_EQ(10u, ReadPercent()) << "the earlier split stays";
}

}  // namespace
