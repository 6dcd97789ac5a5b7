#include <algorithm>
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using CapabilityHandle = Common::shared_ptr<Core::Capability>;

// The two controller models whose defaults stand apart from their families'.
constexpr char kModelM1[] = "ATTR_VALUE_CONTROLLER_NAME_GRELL_001";
constexpr char kModelM2[] = "ATTR_VALUE_CONTROLLER_NAME_GRELL_002";
// Strip sizes are in 512-byte blocks; a list starts here when the firmware gives no minimum.
constexpr std::uint64_t kSmallestStrip = 16;

CapabilityHandle StripeSizeClass(const char* name) {
    return CapabilityHandle(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_NONE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

struct Defaults {
    const char* mirror = "256";
    const char* raid5 = "32";
    const char* raid6 = "32";
    const char* raid50 = "32";
    const char* raid60 = "32";
    bool wideMirror = false;
    bool largeParityFallback = false;
};

Defaults ChooseDefaults(const std::string& name, const std::string& family) {
    auto familyIs = [&](std::initializer_list<const char*> families) {
        for (const char* f : families)
            if (family == f) return true;
        return false;
    };
    if (name == kModelM1) return {"256", "128", "32", "32", "32", false, true};
    if (familyIs({ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER}))
        return {"512", "128", "128", "32", "32", false, true};
    if (familyIs({ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK}))
        return {"512", "512", "512", "512", "512", false, true};
    if (familyIs({ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
                  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN}))
        return {"512", "512", "512", "512", "512", true, true};
    if (name == kModelM2 || familyIs({ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VORTANE,
                                      ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR,
                                      ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_CALDRUN}))
        return {"256", "128", "32", "32", "32", false, true};
    return {};
}

void PublishRaidLevelStripeSizes(Core::Capability& raidClass, const char* level,
                                 std::uint16_t minimum, std::uint16_t maximum,
                                 const std::string& defaultText) {
    const CapabilityHandle instance(
        new Core::CapabilityInstance(Core::AttributeValue(level), false, false));
    Core::CapabilitySubscriber::AddCapability(raidClass, instance);
    const CapabilityHandle blocks = StripeSizeClass(ATTR_NAME_STRIPE_SIZE);
    const CapabilityHandle kib = StripeSizeClass(ATTR_NAME_STRIPE_SIZE_KB);
    Core::CapabilitySubscriber::AddCapability(*instance, blocks);
    Core::CapabilitySubscriber::AddCapability(*instance, kib);
    // A minimum of 0 would double forever; such a list starts at the smallest strip instead.
    for (std::uint64_t n = minimum == 0 ? kSmallestStrip : minimum; n <= maximum; n *= 2) {
        const bool isDefault = Common::UInt64ToString(n) == defaultText;
        Core::CapabilitySubscriber::AddCapability(
            *blocks, CapabilityHandle(
                         new Core::CapabilityInstance(Core::AttributeValue(n), isDefault, false)));
        Core::CapabilitySubscriber::AddCapability(
            *kib, CapabilityHandle(
                      new Core::CapabilityInstance(Core::AttributeValue(n / 2), isDefault, false)));
    }
}

}  // namespace

Common::shared_ptr<Core::Capability> PublishStripeSizeCapability(
    Common::shared_ptr<Core::Device> device) {
    const CapabilityHandle root(new Core::Capability());
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(device);
    if (!adapter) return root;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const Common::shared_ptr<Core::Device> found =
        finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    auto* controller = dynamic_cast<Schema::ArrayController*>(found.Get());
    if (!controller) return root;

    const Defaults defaults =
        ChooseDefaults(controller->GetAttributeString(ATTR_NAME_CONTROLLER_NAME),
                       controller->GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY));
    const std::uint16_t raid01 =
        controller->GetAttribute(ATTR_NAME_RAID_01_STRIPE_SIZE).HeldUInt16();
    std::uint16_t mirrorMax = 512, raid5Max = 0, raid6Max = 0;
    if (raid01 != 0) {
        mirrorMax = std::min<std::uint16_t>(raid01, defaults.wideMirror ? 2048 : 512);
        raid5Max = std::min<std::uint16_t>(
            controller->GetAttribute(ATTR_NAME_RAID_45_STRIPE_SIZE).HeldUInt16(), 2048);
        raid6Max = std::min<std::uint16_t>(
            controller->GetAttribute(ATTR_NAME_RAID_6_STRIPE_SIZE).HeldUInt16(), 2048);
    } else {
        raid5Max = raid6Max = defaults.largeParityFallback ? 512 : 128;
    }
    std::uint16_t mirrorMin = kSmallestStrip, parityMin = kSmallestStrip;
    if (controller->IsAttributeTrue(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED)) {
        if (controller->HasAttribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE))
            mirrorMin = controller->GetAttribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE).HeldUInt16();
        if (controller->HasAttribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE))
            parityMin = controller->GetAttribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE).HeldUInt16();
    }

    const CapabilityHandle raid = StripeSizeClass(ATTR_NAME_RAID);
    Core::CapabilitySubscriber::AddCapability(*root, raid);
    const bool tripleMirror = controller->IsRaid1TvlSupported();
    const bool parity = controller->IsParityRaidSupported();
    PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_0, mirrorMin, mirrorMax, defaults.mirror);
    PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_1, mirrorMin, mirrorMax, defaults.mirror);
    if (tripleMirror)
        PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_1TVL, mirrorMin, mirrorMax,
                                    defaults.mirror);
    PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_10, mirrorMin, mirrorMax, defaults.mirror);
    if (tripleMirror)
        PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_10TVL, mirrorMin, mirrorMax,
                                    defaults.mirror);
    if (parity && controller->IsRaid5Allowed())
        PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_5, parityMin, raid5Max, defaults.raid5);
    if (parity && controller->IsAttributeTrue(ATTR_NAME_IS_KPW_SUPPORTED))
        PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_6, parityMin, raid6Max, defaults.raid6);
    if (parity && controller->IsAttributeTrue(ATTR_NAME_RAID_50_SUPPORTED))
        PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_50, parityMin, raid5Max,
                                    defaults.raid50);
    if (parity && controller->IsAttributeTrue(ATTR_NAME_RAID_60_SUPPORTED))
        PublishRaidLevelStripeSizes(*raid, ATTR_VALUE_RAID_60, parityMin, raid6Max,
                                    defaults.raid60);
    return root;
}

}  // namespace Operations
