// The parameter tree of a new cache volume: for each data volume it may cache (on the cache
// array) or for the one data volume (on that volume), the RAID layouts of the cache array, their
// cache lines, sizes and write policies.
#include <algorithm>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using CacheCap = Common::shared_ptr<Core::Capability>;

constexpr std::uint64_t kSmallestCacheBlocks = 33554432;

CacheCap CacheClass(const char* name, const char* type) {
    return CacheCap(
        new Core::CapabilityClass(Core::AttributeValue(name), Core::AttributeValue(type),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

CacheCap CacheInstance(const std::string& value, bool isDefault) {
    return CacheCap(new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false));
}

std::uint64_t Number(const Core::Device& device, const char* name) {
    return static_cast<std::uint64_t>(Common::ParseInt64Value(device.GetAttributeString(name)));
}

bool IsMirrorOrStriped(const std::string& level) {
    return level == ATTR_VALUE_RAID_0 || level == ATTR_VALUE_RAID_1 ||
           level == ATTR_VALUE_RAID_10 || level == ATTR_VALUE_RAID_1TVL ||
           level == ATTR_VALUE_RAID_10TVL;
}

bool LevelAllowed(const Core::Device& c, const std::string& level) {
    if (c.AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1")) return level == ATTR_VALUE_RAID_0;
    if (level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL) return false;
    if (level == ATTR_VALUE_RAID_5)
        return !(c.AttributeEquals(ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED,
                                   ATTR_VALUE_SSD_CACHING_RAID5_RAID50_ENABLED_FALSE) &&
                 c.AttributeEquals(ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED,
                                   ATTR_VALUE_SSD_CACHING_RAID5_WRITEBACK_ENABLED_FALSE));
    if (level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10)
        return c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED);
    if (level == ATTR_VALUE_RAID_50)
        return c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED);
    if (level == ATTR_VALUE_RAID_6 || level == ATTR_VALUE_RAID_60)
        return c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED);
    return true;
}

// The level's smallest and largest strip in KiB; 0 and 0 without stripe sizes.
void StripRangeKB(const Core::Device& c, const CacheCap& level, std::uint32_t& low,
                  std::uint32_t& high) {
    low = high = 0;
    const CacheCap stripes = level->FindCapability(ATTR_NAME_STRIPE_SIZE_KB);
    if (!stripes) return;
    for (auto it = stripes->ChildrenBegin(); it != stripes->ChildrenEnd(); ++it) {
        const std::uint32_t kb =
            Common::StringToUInt16((*it)->GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB));
        if (kb == 0) continue;
        if (low == 0 || kb < low) low = kb;
        if (kb > high) high = kb;
    }
    const std::uint32_t floor =
        Common::StringToUInt16(c.GetAttributeString(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB));
    if (low != 0 && floor != 0 && floor < low) low = floor;
}

bool LineSupported(const Core::Device& c, std::uint64_t line, std::uint32_t strip) {
    if (c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_CONFIG_CACHE_LINE_SUPPORTED))
        return (line == 64 && c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_64KB_CACHE_LINE_SUPPORTED)) ||
               (line == 128 &&
                c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED)) ||
               (line == 256 && c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED));
    auto limit = [&](const char* name) {
        return c.HasAttribute(name) ? Number(c, name) : std::uint64_t{64};
    };
    return line == 64 && strip <= limit(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB) &&
           strip >= limit(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB);
}

void AddWritePolicies(const Core::Device& c, const std::string& level, const CacheCap& raid) {
    if (!c.AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "2")) return;
    CacheCap policy = CacheClass(ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_INSTANCE_TYPE_STRING);
    const bool writeBack =
        !(level == ATTR_VALUE_RAID_5 &&
          c.AttributeEquals(ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED,
                            ATTR_VALUE_SSD_CACHING_RAID5_WRITEBACK_ENABLED_FALSE));
    if (writeBack)
        policy->ReceiveCapability(CacheInstance(ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, true));
    if (!((level == ATTR_VALUE_RAID_5 || level == ATTR_VALUE_RAID_50) &&
          c.AttributeEquals(ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED,
                            ATTR_VALUE_SSD_CACHING_RAID5_RAID50_ENABLED_FALSE)))
        policy->ReceiveCapability(
            CacheInstance(ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH, !writeBack));
    raid->ReceiveCapability(policy);
}

}  // namespace

void AddCachingRaidCapability(const CacheCap& controllerRaid, const Core::DevicePtr& controller,
                              const Core::DevicePtr& cacheArray, const Core::DevicePtr& dataVolume,
                              const CacheCap& target) {
    if (!controllerRaid || !controller || !cacheArray || !dataVolume) return;
    const Core::Device& c = *controller;
    auto* array = dynamic_cast<Schema::Array*>(cacheArray.Get());
    if (array == nullptr) return;
    const std::uint64_t freeBlocks = Number(*cacheArray, ATTR_NAME_FREE_BLOCKS);
    const auto driveCount = static_cast<std::uint16_t>(array->GetDataDriveMap().CountSetBits());
    std::uint16_t blockSize =
        Common::StringToUInt16(cacheArray->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    if (blockSize == 0) blockSize = 512;
    bool allowed =
        !(blockSize == 4096 && !c.IsAttributeTrue(ATTR_NAME_SSD_CACHING_4K_CACHE_VOLS_SUPPORTED));
    if (c.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        Number(*cacheArray, ATTR_NAME_NEXT_DATA_OFFSET) != 0 &&
        dataVolume->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED) !=
            cacheArray->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED))
        allowed = false;
    const Core::DevicePtr dataArray = dataVolume->GetParent();
    if (dataArray && dataArray->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR)) allowed = false;
    if (!allowed) return;

    const int type = c.AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1") ? 1 : 2;
    const std::uint64_t volumeBlocks = Number(*dataVolume, ATTR_NAME_USEABLE_BLOCKS);
    const auto* controllerObject = dynamic_cast<const Schema::ArrayController*>(&c);
    const bool large = controllerObject != nullptr && controllerObject->IsLargeVolumeSupported();
    CacheCap raidClass = CacheClass(ATTR_NAME_RAID, ATTR_VALUE_INSTANCE_TYPE_STRING);
    CacheCap lastRaid;
    for (auto it = controllerRaid->ChildrenBegin(); it != controllerRaid->ChildrenEnd(); ++it) {
        const CacheCap& levelCap = *it;
        const std::string level = levelCap->GetAttributeString(ATTR_NAME_RAID);
        if (!LevelAllowed(c, level)) continue;
        const bool grouped = level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
        for (std::uint16_t k = 0; k < driveCount && k < 255 && (grouped || k == 0); ++k) {
            std::uint16_t dataDrives = 0;
            if (!ValidateRaidDriveCount(level, driveCount, k, dataDrives) || dataDrives == 0)
                continue;
            CacheCap raid = CacheInstance(level, false);
            CacheCap lines =
                CacheClass(ATTR_NAME_CACHE_LINE_SIZE_KB, ATTR_VALUE_INSTANCE_TYPE_BLOCK);
            std::uint32_t low = 0, high = 0;
            StripRangeKB(c, levelCap, low, high);
            bool offered = false;
            // 32-bit doubling from a non-zero start always ends; a level without strips is
            // skipped.
            for (std::uint32_t strip = low; low != 0 && strip <= high; strip *= 2) {
                const std::int64_t perGroup = RaidDataDrivesPerGroup(driveCount, level, k);
                const std::uint64_t line =
                    IsMirrorOrStriped(level)
                        ? strip
                        : strip * static_cast<std::uint64_t>(std::max<std::int64_t>(perGroup, 0));
                if (!LineSupported(c, line, strip)) continue;
                CacheCap lineInstance = CacheInstance(std::to_string(line), !offered);
                const std::uint64_t avail = Schema::LogicalDrive::ComputeSizeBlocks(
                    freeBlocks, driveCount, 512, dataDrives, 32, large);
                const std::uint64_t cacheLimit =
                    GetLargestCacheVolumeBlocks(controller, type, line);
                const std::uint64_t dataLimit =
                    GetMaxCacheableBlocksForLine(controller, type, line);
                if (avail >= kSmallestCacheBlocks &&
                    std::min(avail, cacheLimit) >= kSmallestCacheBlocks &&
                    volumeBlocks <= dataLimit) {
                    const std::uint64_t largest = std::min({avail, cacheLimit, volumeBlocks});
                    const std::uint64_t byDefault =
                        std::min(largest, std::max(volumeBlocks / 10, kSmallestCacheBlocks));
                    CacheCap blocks =
                        CacheClass(ATTR_NAME_USEABLE_BLOCKS, ATTR_VALUE_INSTANCE_TYPE_BLOCK);
                    blocks->SetAttribute(ATTR_NAME_MAXIMUM_VALUE,
                                         Core::AttributeValue(std::to_string(largest)));
                    blocks->SetAttribute(
                        ATTR_NAME_MINIMUM_VALUE,
                        Core::AttributeValue(std::to_string(kSmallestCacheBlocks)));
                    blocks->ReceiveCapability(CacheInstance(std::to_string(byDefault), true));
                    lineInstance->ReceiveCapability(blocks);
                    CacheCap kb =
                        CacheClass(ATTR_NAME_VOLUME_SIZE_KB, ATTR_VALUE_INSTANCE_TYPE_BLOCK);
                    kb->SetAttribute(
                        ATTR_NAME_MAXIMUM_VALUE,
                        Core::AttributeValue(std::to_string(largest * blockSize / 1024)));
                    kb->SetAttribute(ATTR_NAME_MINIMUM_VALUE,
                                     Core::AttributeValue(
                                         std::to_string(kSmallestCacheBlocks * blockSize / 1024)));
                    kb->ReceiveCapability(
                        CacheInstance(std::to_string(byDefault * blockSize / 1024), true));
                    lineInstance->ReceiveCapability(kb);
                    offered = true;
                    lines->ReceiveCapability(lineInstance);
                } else if (offered) {
                    lines->ReceiveCapability(lineInstance);
                }
            }
            if (offered) {
                raid->ReceiveCapability(lines);
                raidClass->ReceiveCapability(raid);
                lastRaid = raid;
            }
            AddWritePolicies(c, level, raid);
        }
    }
    if (!lastRaid) return;
    lastRaid->SetAttribute(ATTR_NAME_DEFAULT_VALUE,
                           Core::AttributeValue(ATTR_VALUE_DEFAULT_VALUE_TRUE));
    target->ReceiveCapability(raidClass);
}

CacheCap BuildCachingCapability(const Core::DevicePtr& device, const CacheCap& controllerRaid) {
    CacheCap root(new Core::Capability());
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!device || !controller) return root;
    LoadCachingAlgorithms(controller);
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_ARRAY_TYPE,
                            Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        if (!found.Empty())
            AddCachingRaidCapability(controllerRaid, controller, *found.begin(), device, root);
        return root;
    }
    if (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) return root;
    const bool arrayEmpty = device->AttributeEquals(ATTR_NAME_USED_KB, "0");
    const bool sedNone = device->AttributeEquals(ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                                                 ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_NONE);
    const bool arraySecured = device->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    CacheCap volumes = CacheClass(ATTR_NAME_PRIMARY_LUN_TO_CACHE, ATTR_VALUE_INSTANCE_TYPE_STRING);
    bool first = true;
    for (const Core::DevicePtr& candidate : CollectCacheableDataVolumes(controller)) {
        CacheCap instance =
            CacheInstance(candidate->GetAttributeString(ATTR_NAME_UNIQUE_ID), first);
        AddCachingRaidCapability(controllerRaid, controller, device, candidate, instance);
        if (instance->ChildCount() == 0) continue;
        const bool secured = candidate->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
        if ((!arrayEmpty && secured != arraySecured) || (sedNone && secured)) continue;
        volumes->ReceiveCapability(instance);
        first = false;
    }
    if (volumes->ChildCount() > 0) root->ReceiveCapability(volumes);
    return root;
}

std::vector<Core::DevicePtr> CollectCacheableDataVolumes(const Core::DevicePtr& controller) {
    std::vector<Core::DevicePtr> kept;
    if (!controller) return kept;
    const int type = controller->AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1") ? 1 : 2;
    const std::uint64_t largest = GetMaxCacheableBlocksForType(controller, type);
    bool securable = false;
    for (const Core::DevicePtr& array :
         Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY))
        if (Schema::IsCacheArray(array) &&
            (array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED) ||
             Number(*array, ATTR_NAME_NEXT_DATA_OFFSET) == 0)) {
            securable = true;
            break;
        }
    for (const Core::DevicePtr& volume : Schema::FindLogicalDrives(controller)) {
        const std::uint64_t blocks = Number(*volume, ATTR_NAME_USEABLE_BLOCKS);
        if (volume->AttributeEquals(ATTR_NAME_BLOCK_SIZE, "4096") &&
            !controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_4K_DATA_VOLS_SUPPORTED))
            continue;
        if (!securable && volume->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED)) continue;
        if (IsUncachedDataVolume(*volume) && blocks <= largest && blocks >= kSmallestCacheBlocks)
            kept.push_back(volume);
    }
    return kept;
}

Common::shared_ptr<Core::Capability> WriteCreateCachingLogicalDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    CacheCap controllerRaid;
    if (controller)
        if (const auto info = controller->GetOperation(OPERATION_READ_ARRAY_CONTROLLER_INFO))
            if (const auto levels = info->GetCapability(controller))
                controllerRaid = levels->FindCapability(ATTR_NAME_RAID);
    return BuildCachingCapability(device, controllerRaid);
}

}  // namespace Operations
