#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishSmrVirtualizationSupport(Schema::ArrayController& controller, const IdentifyData&,
                                     const FeaturePageData& featurePages,
                                     bool featurePagesSupported) {
    const auto& flags1 = CatalogueField<"SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1", "bFlags1">();
    // The identify data has no bit for it.
    const bool supported =
        featurePagesSupported &&
        (FeaturePageView(featurePages, 0x0B, 0x01).NumberInPage(flags1) & 0x01) != 0;
    Rows::SetYesNo(controller, ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED, supported);
}

}  // namespace Operations
