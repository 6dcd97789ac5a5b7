// The cache volume's parameter tree, on a device tree without a machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"

namespace {

using Cap = Common::shared_ptr<Core::Capability>;

Cap Class(const char* name) {
    return Cap(new Core::CapabilityClass(Core::AttributeValue(name),
                                         Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
                                         Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                         Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                         Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

// The controller's levels, each with one 64 KiB stripe.
Cap ControllerLevels(std::initializer_list<const char*> levels) {
    // The nesting runs from the RAID class to a level, from the level to its own stripe class, and
    // from there to the one stripe size. Two levels therefore give two separate stripe classes.
    Cap raid = Class(ATTR_NAME_RAID);
    for (const char* level : levels) {
        Cap instance(new Core::CapabilityInstance(Core::AttributeValue(level), false, false));
        // The value is stored under the name of its class, which is the key Values uses when it
        // reads an instance.
        instance->SetAttribute(ATTR_NAME_RAID, Core::AttributeValue(level));
        Cap stripes = Class(ATTR_NAME_STRIPE_SIZE_KB);
        Cap stripe(new Core::CapabilityInstance(Core::AttributeValue("64"), true, false));
        stripe->SetAttribute(ATTR_NAME_STRIPE_SIZE_KB, Core::AttributeValue("64"));
        stripes->ReceiveCapability(stripe);
        instance->ReceiveCapability(stripes);
        raid->ReceiveCapability(instance);
    }
    return raid;
}

// The first class named name at any depth below node.
Cap Below(const Cap& node, const char* name) {
    // Depth first: an earlier child's whole subtree is searched before a later child is looked at,
    // so a deep match can win over a shallow one. The starting node itself is not tested, and it
    // must not be null.
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        if ((*it)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) == name) return *it;
        if (Cap found = Below(*it, name)) return found;
    }
    return Cap();
}

std::vector<std::string> Values(const Cap& cls) {
    std::vector<std::string> out;
    // Below returns an empty pointer when it finds nothing. Turning that into an empty list lets a
    // comparison with the expected values fail normally instead of dereferencing null.
    if (!cls) return out;
    for (auto it = cls->ChildrenBegin(); it != cls->ChildrenEnd(); ++it)
        out.push_back((*it)->GetAttributeString(cls->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME)));
    return out;
}

// A controller with one data volume on array 0 and an empty cache array 1. Tests pass either the
// volume or the cache array to BuildCachingCapability, and the two starting points lead to
// different choices.
struct CachingTree {
    configtest::Tree tree;
    Core::DevicePtr cacheArray, volume;

    CachingTree(const char* version, const char* blocks) {
        // Called before the controller is described and again on destruction, so that algorithms
        // belonging to one tree's controller do not carry over to the next tree in the same
        // process.
        Operations::ForgetCachingAlgorithms();
        // The id joins version and size, for example "ctl-2209715200", so the trees built in these
        // tests have distinct controller ids.
        configtest::Set(tree.controller,
                        {{ATTR_NAME_UNIQUE_ID, std::string("ctl-") + version + blocks},
                         {ATTR_NAME_SSD_CACHING_VERSION, version},
                         {ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED,
                          "ATTR_VALUE_SSD_CACHING_RAID1_RAID10_ENABLED_TRUE"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, "1"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_BYTES_PER_CACHE_LINE, "16"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_DIREVIZUVOL_BITS, "32"},
                         {ATTR_NAME_SSD_CACHING_ALGO0_MAXDATAVOL_BITS, "32"},
                         {ATTR_NAME_SSD_CACHING_ALGO1_TYPE, "2"},
                         {ATTR_NAME_SSD_CACHING_ALGO1_BYTES_PER_CACHE_LINE, "16"},
                         {ATTR_NAME_SSD_CACHING_ALGO1_DIREVIZUVOL_BITS, "32"},
                         {ATTR_NAME_SSD_CACHING_ALGO1_MAXDATAVOL_BITS, "32"},
                         {ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE, "2000000000"}});
        const Core::DevicePtr data =
            tree.AddArray(0, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA}});
        volume = tree.AddLogicalDrive(
            data, 0,
            {{ATTR_NAME_UNIQUE_ID, "data-0"},
             {ATTR_NAME_USEABLE_BLOCKS, blocks},
             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
             {ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE},
             {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA}});
        // The free space is far above the largest default expected below, 214748364 blocks, so it
        // does not limit the size. Two drives are enough for RAID 1.
        cacheArray = tree.AddArray(1,
                                   {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE},
                                    {ATTR_NAME_FREE_BLOCKS, "3000000000"},
                                    {ATTR_NAME_USED_KB, "0"},
                                    {ATTR_NAME_NEXT_DATA_OFFSET, "0"}},
                                   2);
    }
    // The destructor body runs before the members are destroyed, so the tree still exists during
    // this call.
    ~CachingTree() { Operations::ForgetCachingAlgorithms(); }
};

// The default cache is a tenth of the data volume, never below the smallest cache volume.
TEST(CachingParameters, DefaultSizeIsATenthOfTheDataVolumeAtLeastTheSmallest) {
    // A tenth of 209715200 is 20971520, which is below the minimum, so 33554432 is expected. A
    // tenth of 2147483648 is 214748364.8, which is above it and is cut to whole blocks.
    const struct {
        const char* blocks;
        const char* byDefault;
    } cases[] = {{"209715200", "33554432"}, {"2147483648", "214748364"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        CachingTree t("2", c.blocks);
        const Cap root = Operations::BuildCachingCapability(
            t.volume, ControllerLevels({ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1}));
        const Cap raid = Below(root, ATTR_NAME_RAID);
        ASSERT_TRUE(raid);
        EXPECT_EQ(Values(raid), (std::vector<std::string>{ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1}));
        const Cap blocks = Below(root, ATTR_NAME_USEABLE_BLOCKS);
        ASSERT_TRUE(blocks);
        // The whole list is compared, so the default must be the only size offered.
        EXPECT_EQ(Values(blocks), (std::vector<std::string>{c.byDefault}));
        // Version 2 offers its write policies, write-back first.
        EXPECT_EQ(Values(Below(root, ATTR_NAME_CACHE_WRITE_POLICY)).front(),
                  ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK);
    }
}

// Version 1: RAID 0 only, no write policy; on the cache array the data volume is the choice.
TEST(CachingParameters, VersionOneOffersRaidZeroOnly) {
    CachingTree t("1", "209715200");
    // RAID 1 would fit the two-drive cache array and is offered for version 2 above, so its
    // absence from the result comes from the version and not from the drive count.
    const Cap levels = ControllerLevels({ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_5});
    const Cap root = Operations::BuildCachingCapability(t.cacheArray, levels);
    EXPECT_EQ(Values(Below(root, ATTR_NAME_PRIMARY_LUN_TO_CACHE)),
              (std::vector<std::string>{"data-0"}));
    EXPECT_EQ(Values(Below(root, ATTR_NAME_RAID)), (std::vector<std::string>{ATTR_VALUE_RAID_0}));
    EXPECT_FALSE(Below(root, ATTR_NAME_CACHE_WRITE_POLICY));
    // A data volume below the smallest cacheable size is not offered at all.
    t.volume->SetAttributeFromString(ATTR_NAME_USEABLE_BLOCKS, "33554431");
    // 33554431 is one block under the limit. With the only data volume ruled out, the root has no
    // children at all, so no RAID class is left either.
    EXPECT_EQ(Operations::BuildCachingCapability(t.cacheArray, levels)->ChildCount(), 0u);
}

}  // namespace
