/*
 * Rebuilds the controller's online firmware activation attributes from feature page 0x0E/0x06. The
 * delay times and the status are removed first, then the support flag is written. Only a
 * controller with support goes on to the enabled, soft reset and version attributes and to
 * PublishOFAProgress, which comes last.
 */
#include "STORAGEMOD/operations/src/reads/PublishOFAProgress.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishOnlineFirmwareActivation(Schema::ArrayController& controller, const IdentifyData&,
                                     const FeaturePageData& featurePages,
                                     bool featurePagesSupported) {
    static constexpr char kOfaPage[] = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA";
    const auto& supportField = CatalogueField<kOfaPage, "bOFASupport">();
    const auto& versionField = CatalogueField<kOfaPage, "bOFAVersion">();
    // This must stay ahead of the early return below, or a controller without support would keep
    // the delay times and status of an earlier read.
    RemoveAttributes(controller, {ATTR_NAME_OFA_DELAY_TIME_SET, ATTR_NAME_OFA_DELAY_TIME_REMAINING,
                                  ATTR_NAME_OFA_STATUS});
    // Without feature pages, or with a page too short for the version, no online activation.
    std::uint64_t support = 0;
    std::uint8_t version = 0;
    const FeaturePageView page(featurePages, 0x0E, 0x06);
    if (featurePagesSupported && page.HasData(2)) {
        support = page.NumberInPage(supportField);
        version = static_cast<std::uint8_t>(page.NumberInPage(versionField));
    }
    // Bit 0 gates the rest: support 0x06 publishes no and stops, while 0x07 also publishes enabled
    // and soft reset as true.
    const bool supported = (support & 0x01) != 0;
    Rows::SetYesNo(controller, ATTR_NAME_CONTROLLER_OFA_SUPPORTED, supported);
    if (!supported) return;
    SetFlags(controller, {{ATTR_NAME_CONTROLLER_OFA_ENABLED, (support & 0x02) != 0},
                          {ATTR_NAME_CONTROLLER_OFA_SOFT_RESET_SUPPORTED, (support & 0x04) != 0}});
    controller.SetAttribute(ATTR_NAME_CONTROLLER_OFA_VERSION, Core::AttributeValue(version));
    // Its outcome is not the read's: a failed status read only leaves the status absent.
    Core::OperationReturn own;
    PublishOFAProgress(controller, own);
}

}  // namespace Operations
