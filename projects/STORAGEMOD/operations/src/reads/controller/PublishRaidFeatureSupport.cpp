/*
 * Publishes which RAID features a controller supports. One of two readers fills a RaidFeatures
 * value, from feature page 0x02/0x01 or from the identify data, and the publisher turns it into
 * attributes without caring which source was used. Old values are removed first. Most features are
 * then written only while RAID mode is active, so outside it they are absent rather than false.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

constexpr char kRaidPage[] = "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1";

// The defaults matter: RaidFromIdentify does not set spindownSpares or raid4k, so both are false
// for a controller without feature pages.
struct RaidFeatures {
    bool overprovisioning = false, roamingSpares = false, spindownSpares = false;
    bool reorder = false, mpg = false, parityRaid = false, nwayMirroring = false;
    bool splitMirror = false, onlineSplitMirror = false, kpw = false, raid50 = false;
    bool raid60 = false, raid4k = false, minStripSize = false, clearConfig = false;
};

// The same mask means different things in different fields, so each test must keep its own
// variable: 0x10 is reorder in f, parity RAID in f2 and kpw in l. As an example, f = 0x52 gives
// split mirror, reorder and clear configuration.
RaidFeatures RaidFromPages(const FeaturePageData& featurePages) {
    const auto& flags = CatalogueField<kRaidPage, "bFlags">();
    const auto& flags2 = CatalogueField<kRaidPage, "bFlags2">();
    const auto& spares = CatalogueField<kRaidPage, "bFlagsForSpares">();
    const auto& levels = CatalogueField<kRaidPage, "dwRAIDLevelSupportBitmap">();
    const FeaturePageView page(featurePages, 0x02, 0x01);
    const std::uint64_t f = page.NumberInPage(flags);
    const std::uint64_t f2 = page.NumberInPage(flags2);
    const std::uint64_t s = page.NumberInPage(spares);
    const std::uint64_t l = page.NumberInPage(levels);
    RaidFeatures r;
    r.overprovisioning = (f2 & 0x04) != 0;
    r.roamingSpares = (s & 0x01) != 0;
    r.spindownSpares = (s & 0x08) != 0;
    r.reorder = (f & 0x10) != 0;
    r.mpg = (f & 0x01) != 0;
    r.parityRaid = (f2 & 0x10) != 0;
    // The RAID level bits are independent of each other: l = 0x180 sets both raid50 and raid60.
    r.nwayMirroring = (l & 0x400) != 0;
    r.splitMirror = (f & 0x40) != 0;
    r.onlineSplitMirror = (f & 0x80) != 0;
    r.kpw = (l & 0x10) != 0;
    r.raid50 = (l & 0x80) != 0;
    r.raid60 = (l & 0x100) != 0;
    r.raid4k = (f2 & 0x20) != 0;
    r.minStripSize = (f2 & 0x40) != 0;
    r.clearConfig = (f & 0x02) != 0;
    return r;
}

// Collects the same features from several identify fields. The bit positions have nothing in
// common with those of the page, so masks cannot be copied between the two readers.
RaidFeatures RaidFromIdentify(const Schema::ArrayController& controller,
                              const IdentifyData& identify) {
    const auto& raid6 = CatalogueField<"IDENTIFY_CONTROLLER", "bRAID6Support">();
    // Software RAID switches off both split mirror features below, even where the identify bits
    // are set. RaidFromPages makes no such exception.
    const bool softwareRaid = Rows::EqualsTrue(controller, ATTR_NAME_IS_SOFTWARE_RAID);
    const std::uint32_t yetMore = YetMoreControllerFlags(identify);
    const std::uint32_t evenMore = EvenMoreControllerFlags(identify);
    const std::uint32_t extra = ExtraControllerFlags(identify);
    const std::uint64_t raid6Level = raid6.Number(identify);
    RaidFeatures r;
    r.overprovisioning = (extra & 0x04) != 0;
    r.roamingSpares = (evenMore & 0x40000) != 0;
    r.reorder = (yetMore & 0x04) != 0;
    r.mpg = (yetMore & 0x10) != 0;
    // Unlike its neighbours this bit is inverted: a field of 0 means that parity RAID is
    // supported.
    r.parityRaid = (yetMore & 0x01) == 0;  // set: no RAID with parity
    r.nwayMirroring = (FeaturesSupportedByte(identify, 5) & 0x01) != 0;
    r.splitMirror = (FeaturesSupportedByte(identify, 0) & 0x40) != 0 && !softwareRaid;
    r.onlineSplitMirror = (FeaturesSupportedByte(identify, 4) & 0x40) != 0 && !softwareRaid;
    // This is a range of values and not a bit test, with both ends included: 0xC0 and 0xC9 count,
    // 0xBF and 0xCA do not.
    r.kpw = raid6Level >= 0xC0 && raid6Level <= 0xC9;
    r.raid50 = (FeaturesSupportedByte(identify, 1) & 0x04) != 0;
    r.raid60 = (FeaturesSupportedByte(identify, 1) & 0x10) != 0;
    r.minStripSize = (extra & 0x1000000) != 0;
    r.clearConfig = (extra & 0x08) != 0;
    return r;
}

}  // namespace

void PublishRaidFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                               const FeaturePageData& featurePages, bool featurePagesSupported) {
    // No value of an earlier read survives a call that does not write it again.
    RemoveAttributes(
        controller,
        {ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED, ATTR_NAME_ROAMING_SPARES_SUPPORTED,
         ATTR_NAME_SPINDOWN_SPARES_SUPPORTED, ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND,
         ATTR_NAME_MPG_SUPPORTED, ATTR_NAME_PARITY_RAID_SUPPORTED,
         ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED, ATTR_NAME_NWAY_MIRRORING_SUPPORTED,
         ATTR_NAME_SPLIT_MIRROR_SUPPORTED, ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED,
         ATTR_NAME_IS_KPW_SUPPORTED, ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED,
         ATTR_NAME_RAID_50_SUPPORTED, ATTR_NAME_RAID_60_SUPPORTED, ATTR_NAME_4K_RAID_SUPPORTED,
         ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED, ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED});
    // One source supplies the whole set; a feature missing from the page is not looked up in the
    // identify data.
    const RaidFeatures r = featurePagesSupported ? RaidFromPages(featurePages)
                                                 : RaidFromIdentify(controller, identify);
    // parityRaid and r.kpw each feed two attributes, so a change to how either is derived alters
    // both. An attribute added to this list also belongs in the removal list above, or its old
    // value would remain once RAID mode is off.
    if (controller.IsRaidModeActive()) {
        SetFlags(controller,
                 {{ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED, r.overprovisioning},
                  {ATTR_NAME_ROAMING_SPARES_SUPPORTED, r.roamingSpares},
                  {ATTR_NAME_SPINDOWN_SPARES_SUPPORTED, r.spindownSpares},
                  {ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND, r.reorder},
                  {ATTR_NAME_MPG_SUPPORTED, r.mpg},
                  {ATTR_NAME_PARITY_RAID_SUPPORTED, r.parityRaid},
                  {ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED, r.parityRaid},
                  {ATTR_NAME_NWAY_MIRRORING_SUPPORTED, r.nwayMirroring},
                  {ATTR_NAME_SPLIT_MIRROR_SUPPORTED, r.splitMirror},
                  {ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED, r.onlineSplitMirror},
                  {ATTR_NAME_IS_KPW_SUPPORTED, r.kpw},
                  {ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED, r.kpw},
                  {ATTR_NAME_RAID_50_SUPPORTED, r.raid50},
                  {ATTR_NAME_RAID_60_SUPPORTED, r.raid60},
                  {ATTR_NAME_4K_RAID_SUPPORTED, r.raid4k},
                  {ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED, r.minStripSize}});
    }
    // Clearing the configuration does not depend on RAID mode, so this one is written on each
    // call.
    Rows::SetYesNo(controller, ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED, r.clearConfig);
}

}  // namespace Operations
