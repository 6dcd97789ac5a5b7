#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishSoftwareRaidSupport(Schema::ArrayController& controller, const IdentifyData& identify,
                                const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& flags1 =
        CatalogueField<"SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1", "bFlags1">();
    bool softwareRaid = false;
    if (featurePagesSupported)
        softwareRaid = (FeaturePageView(featurePages, 0x0A, 0x01).NumberInPage(flags1) & 0x01) != 0;
    else
        softwareRaid = (YetMoreControllerFlags(identify) & 0x04000000) != 0;
    Rows::SetYesNo(controller, ATTR_NAME_IS_SOFTWARE_RAID, softwareRaid);
}

}  // namespace Operations
