/*
 * Publishes the manufacturing data format, which is either OEM1 or the default, from the OEM ID in
 * feature page 0Eh, sub-page 08h.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishManufacturingDataFormat(Schema::ArrayController& controller, const IdentifyData&,
                                    const FeaturePageData& featurePages,
                                    bool featurePagesSupported) {
    const auto& oemId =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA", "bOEMID">();
    // Only an ID of exactly 1 selects OEM1; an ID of 2, say, gives the default. The support test
    // comes first, so the page is not looked at when the controller has none.
    const bool oem1 =
        featurePagesSupported && FeaturePageView(featurePages, 0x0E, 0x08).NumberInPage(oemId) == 1;
    // Written on each call, so an earlier OEM1 falls back to the default when the page no longer
    // says so.
    controller.SetAttribute(
        ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
        Core::AttributeValue(oem1 ? ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1
                                  : ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT));
}

}  // namespace Operations
