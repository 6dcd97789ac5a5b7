/*
 * Works out four cache abilities of the controller and publishes them as rows. The facts come from
 * the cache feature pages when these are supported, otherwise from the identify flags if the data
 * has them; whatever neither source provides stays false. PublishBackupPowerStatus reads the
 * backup row written here, so this step has to come before it.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"

namespace Operations {

namespace {

constexpr auto kCacheFlags = &CatalogueField<"SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_1", "bFlags">;
constexpr auto kOverrideFlags = &CatalogueField<"SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_3", "bFlags">;

}  // namespace

void PublishCacheFeatureSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                const FeaturePageData& featurePages, bool featurePagesSupported) {
    bool split = false;
    bool readAllocationError = false;
    bool backupPowerStatus = false;
    bool sizeOverride = false;
    if (featurePagesSupported) {
        const FeaturePageView cache(featurePages, 0x01, 0x01);
        if (cache.HasData(0)) {
            const std::uint64_t flags = cache.Number(kCacheFlags());
            split = flags & 0x02;
            // The error bit counts just together with the split bit: 0x03 reports an error, 0x01
            // alone does not. The identify path applies the same rule.
            readAllocationError = (flags & 0x03) == 0x03;
            backupPowerStatus = flags & 0x10;
        }
        const FeaturePageView override(featurePages, 0x01, 0x03);
        if (override.HasData(0)) sizeOverride = override.Number(kOverrideFlags()) & 0x01;
    } else if (IdentifyHasEvenMoreControllerFlags(identify)) {
        // This source yields the split and error facts alone; backup power status and size
        // override stay false on this path.
        const std::uint32_t flags = EvenMoreControllerFlags(identify);
        split = flags & 0x2000;
        readAllocationError = split && (flags & 0x4000000);
    }
    // Only ever TRUE: absent means no error.
    if (readAllocationError)
        controller.SetAttributeFromString(
            ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR,
            Rows::YesNo(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR, true));
    // Outside RAID mode the split row is not touched, whereas the two rows below are written in
    // either mode.
    if (controller.IsRaidModeActive()) Rows::SetYesNo(controller, ATTR_NAME_HAS_SPLITCACHE, split);
    Rows::SetYesNo(controller, ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED,
                   backupPowerStatus);
    Rows::SetYesNo(controller, ATTR_NAME_CACHE_READ_WRITE_OVERRIDE_SUPPORTED, sizeOverride);
}

}  // namespace Operations
