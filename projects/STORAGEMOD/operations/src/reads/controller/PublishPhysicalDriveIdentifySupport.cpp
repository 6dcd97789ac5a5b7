/*
 * Turns three bits of one field in feature page 0x0E/0x0F into three support attributes, each
 * independent of the others. Flags 0x09 make the drive information and MDTS attributes true and
 * the PCIe one false; bit 2 is not looked at. Without feature pages all three are false.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishPhysicalDriveIdentifySupport(Schema::ArrayController& controller, const IdentifyData&,
                                         const FeaturePageData& featurePages,
                                         bool featurePagesSupported) {
    const auto& flagsField =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND", "bFlags">();
    const std::uint64_t flags =
        featurePagesSupported ? FeaturePageView(featurePages, 0x0E, 0x0F).NumberInPage(flagsField)
                              : 0;
    SetFlags(controller, {{ATTR_NAME_ID_PHYS_DRIVE_INFO_SUPPORTED, (flags & 0x01) != 0},
                          {ATTR_NAME_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED, (flags & 0x02) != 0},
                          {ATTR_NAME_NVME_MDTS_VALUE_SUPPORTED, (flags & 0x08) != 0}});
}

}  // namespace Operations
