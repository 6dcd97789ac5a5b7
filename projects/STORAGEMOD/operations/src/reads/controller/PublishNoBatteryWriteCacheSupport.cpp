/*
 * Derives one yes/no attribute from bit 0 of a field in feature page 0x03/0x01, or from bit 27 of
 * an identify field when the controller has no feature pages. The sources are not combined: a page
 * without data gives no, even if the identify bit is set.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"

namespace Operations {

namespace {

// These hold the accessor functions' addresses, so the lookup runs when the publisher calls them.
constexpr auto kBackupFlags = &CatalogueField<"SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1", "bFlags">;
constexpr auto kYetMoreFlags = &CatalogueField<"IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags">;

}  // namespace

void PublishNoBatteryWriteCacheSupport(Schema::ArrayController& controller,
                                       const IdentifyData& identify,
                                       const FeaturePageData& featurePages,
                                       bool featurePagesSupported) {
    bool supported = false;
    if (featurePagesSupported) {
        const FeaturePageView backup(featurePages, 0x03, 0x01);
        supported = backup.HasData(0) && (backup.Number(kBackupFlags()) & 0x01);
    } else {
        supported = kYetMoreFlags().Number(identify) & 0x8000000;
    }
    Rows::SetYesNo(controller, ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE, supported);
}

}  // namespace Operations
