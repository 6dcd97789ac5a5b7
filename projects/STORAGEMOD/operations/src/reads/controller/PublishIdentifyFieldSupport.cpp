/*
 * Publishes four flag attributes from one flags byte of feature page 0Eh, sub-page 04h. The
 * identify data takes no part, so a controller without feature pages gets false for all four.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishIdentifyFieldSupport(Schema::ArrayController& controller, const IdentifyData&,
                                 const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& flags1Field =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER", "bFlags1">();
    // Only the page tells; without pages no later field is filled.
    const std::uint64_t flags1 =
        featurePagesSupported ? FeaturePageView(featurePages, 0x0E, 0x04).NumberInPage(flags1Field)
                              : 0;
    // All four rows are written on either path, so an earlier yes does not outlive a pass without
    // pages. A flags value of 0x24, for instance, sets the marketing revision and NAND rows and
    // clears the other two.
    SetFlags(controller,
             {{ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS, (flags1 & 0x02) != 0},
              {ATTR_NAME_CONTROLLER_SUPPORTS_MARKETING_REV_MINOR_FIELD, (flags1 & 0x04) != 0},
              {ATTR_NAME_CONTROLLER_SUPPORTS_NAND_FIELD, (flags1 & 0x20) != 0},
              {ATTR_NAME_CONTROLLER_SUPPORTS_NOR_FIELD, (flags1 & 0x40) != 0}});
}

}  // namespace Operations
