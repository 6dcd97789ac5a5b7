/*
 * Decodes a flag field of feature page 0x0D/0x01 into the controller's two NVMe support attributes
 * and, where configuration is supported, adds the maximum strip size. Without feature pages the
 * flags count as 0, so both attributes are false and no strip size is written.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishNVMeFeatureSupport(Schema::ArrayController& controller, const IdentifyData&,
                               const FeaturePageData& featurePages, bool featurePagesSupported) {
    static constexpr char kNvmePage[] = "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1";
    const auto& nvmeFlags = CatalogueField<kNvmePage, "bNVMeFlags">();
    const auto& maxStripSize = CatalogueField<kNvmePage, "wMaxNVMeStripSize">();
    const FeaturePageView page(featurePages, 0x0D, 0x01);
    const std::uint64_t flags = featurePagesSupported ? page.NumberInPage(nvmeFlags) : 0;
    const bool nvme = (flags & 0x01) != 0;
    // Bit 1 counts only together with bit 0: flags 0x03 make both attributes true, 0x02 alone
    // makes both false.
    const bool configuration = nvme && (flags & 0x02) != 0;
    SetFlags(controller, {{ATTR_NAME_CONTROLLER_SUPPORTS_NVME, nvme},
                          {ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION, configuration}});
    // As the page states it, with no conversion.
    if (configuration)
        controller.SetAttribute(
            ATTR_NAME_NVME_MAX_STRIPSIZE_KB,
            Core::AttributeValue(static_cast<std::uint16_t>(page.NumberInPage(maxStripSize))));
}

}  // namespace Operations
