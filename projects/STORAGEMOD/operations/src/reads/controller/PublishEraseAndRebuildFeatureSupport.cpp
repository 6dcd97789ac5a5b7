#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

namespace {

constexpr char kBackgroundPage[] = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1";
constexpr char kErasePage[] = "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE";

struct EraseFeatures {
    bool sanitize = false, driveErase = false, logicalDriveErase = false, rebuildMode = false;
    bool rollback = false, rapidParityInit = false, enhancedRpi = false, rapidRebuild = false;
    bool allRaidRpi = false, scanCompletionTime = false, sensor = false;
};

EraseFeatures EraseFromPages(const FeaturePageData& featurePages) {
    const auto& flags1Field = CatalogueField<kBackgroundPage, "bFlags1">();
    const auto& monitoringField = CatalogueField<kBackgroundPage, "bMonitoringFlags">();
    const auto& flags2Field = CatalogueField<kBackgroundPage, "bFlags2">();
    const FeaturePageView page(featurePages, 0x04, 0x01);
    const std::uint64_t flags1 = page.NumberInPage(flags1Field);
    const std::uint64_t monitoring = page.NumberInPage(monitoringField);
    const std::uint64_t flags2 = page.NumberInPage(flags2Field);
    EraseFeatures e;
    e.sanitize = (flags1 & 0x04) != 0;
    e.driveErase = (flags1 & 0x80) != 0;
    e.logicalDriveErase = (flags1 & 0x10) != 0;
    e.rebuildMode = (flags1 & 0x08) != 0;
    e.rollback = (flags1 & 0x40) != 0;
    e.rapidParityInit = (flags1 & 0x02) != 0;
    e.enhancedRpi = e.rapidParityInit;
    e.rapidRebuild = (flags1 & 0x20) != 0;
    e.allRaidRpi = (flags2 & 0x01) != 0;
    e.scanCompletionTime = (flags2 & 0x02) != 0;
    e.sensor = (monitoring & 0x02) != 0;
    return e;
}

EraseFeatures EraseFromIdentify(const IdentifyData& identify) {
    const std::uint32_t evenMore = EvenMoreControllerFlags(identify);
    const std::uint32_t extra = ExtraControllerFlags(identify);
    EraseFeatures e;
    e.sanitize = (extra & 0x800) != 0;
    e.driveErase = (FeaturesSupportedByte(identify, 0) & 0x01) != 0;
    // The bit says the controller lacks it; identify data too short to hold it says nothing.
    e.logicalDriveErase = IdentifyHasExtraControllerFlags(identify) && (extra & 0x40) == 0;
    e.rebuildMode = (extra & 0x400) != 0;
    e.rollback = (evenMore & 0x400000) != 0;
    e.rapidParityInit = (evenMore & 0x10000) != 0;
    e.enhancedRpi = (evenMore & 0x800000) != 0;
    e.rapidRebuild = (evenMore & 0x20000000) != 0;
    e.allRaidRpi = (extra & 0x40000) != 0;
    e.sensor = (extra & 0x20000) != 0;
    return e;
}

// The erase page's rows, written only from feature pages and only when the page is there.
void PublishErasePage(Schema::ArrayController& controller, const FeaturePageData& featurePages,
                      const EraseFeatures& e) {
    const auto& writeErase = CatalogueField<kErasePage, "bWriteEraseSupport">();
    const auto& sanitizeErase = CatalogueField<kErasePage, "bSanitizeEraseSupport">();
    const auto& sanitizeLock = CatalogueField<kErasePage, "bSanitizeLockSupport">();
    const FeaturePageView page(featurePages, 0x04, 0x02);
    if (!page.IsPresent()) return;
    SetFlags(controller, {{ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, e.sanitize},
                          {ATTR_NAME_DRIVE_ERASE_SUPPORTED, e.driveErase}});
    if (page.HasData(0)) {
        const std::uint64_t modes = page.NumberInPage(writeErase);
        SetFlags(controller, {{ATTR_NAME_DRIVE_ERASE_ON_RAID, (modes & 0x01) != 0},
                              {ATTR_NAME_DRIVE_ERASE_ON_HBA, (modes & 0x02) != 0},
                              {ATTR_NAME_DRIVE_ERASE_ON_MIXED, (modes & 0x04) != 0}});
    }
    if (page.HasData(1)) {
        const std::uint64_t modes = page.NumberInPage(sanitizeErase);
        SetFlags(controller, {{ATTR_NAME_SANITIZE_ON_RAID, (modes & 0x01) != 0},
                              {ATTR_NAME_SANITIZE_ON_HBA, (modes & 0x02) != 0},
                              {ATTR_NAME_SANITIZE_ON_MIXED, (modes & 0x04) != 0}});
    }
    // Freeze is bit 0 and antifreeze bit 1; a page too short for the byte reads both clear.
    const std::uint64_t lock = page.NumberInPage(sanitizeLock);
    SetFlags(controller, {{ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED, (lock & 0x01) != 0},
                          {ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED, (lock & 0x02) != 0}});
}

}  // namespace

void PublishEraseAndRebuildFeatureSupport(Schema::ArrayController& controller,
                                          const IdentifyData& identify,
                                          const FeaturePageData& featurePages,
                                          bool featurePagesSupported) {
    EraseFeatures e =
        featurePagesSupported ? EraseFromPages(featurePages) : EraseFromIdentify(identify);
    e.sanitize = e.sanitize && WriteSetCapabilityMask::SanitizeSupport;
    if (featurePagesSupported) {
        PublishErasePage(controller, featurePages, e);
    } else {
        // Without pages the firmware erases drives on RAID controllers only.
        SetFlags(controller, {{ATTR_NAME_DRIVE_ERASE_ON_RAID, true},
                              {ATTR_NAME_DRIVE_ERASE_ON_HBA, false},
                              {ATTR_NAME_DRIVE_ERASE_ON_MIXED, false}});
    }
    Rows::SetYesNo(controller, ATTR_NAME_BMIC_SENSOR_SUPPORTED, e.sensor);
    if (!controller.IsRaidModeActive()) return;
    SetFlags(controller,
             {{ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, e.sanitize},
              {ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED, e.logicalDriveErase},
              {ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED, e.rebuildMode},
              {ATTR_NAME_IS_ROLLBACK_SUPPORTED, e.rollback},
              {ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED, e.rapidParityInit},
              {ATTR_NAME_ENHANCED_RPI_SUPPORTED, e.enhancedRpi},
              {ATTR_NAME_RAPID_REBUILD_SUPPORTED, e.rapidRebuild},
              {ATTR_NAME_ALL_RAID_RPI_SUPPORTED, e.allRaidRpi},
              {ATTR_NAME_DRIVE_ERASE_SUPPORTED, e.driveErase},
              {ATTR_NAME_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED, e.scanCompletionTime}});
}

}  // namespace Operations
