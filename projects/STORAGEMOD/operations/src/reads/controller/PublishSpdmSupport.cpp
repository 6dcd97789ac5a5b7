#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishSpdmSupport(Schema::ArrayController& controller, const IdentifyData&,
                        const FeaturePageData& featurePages, bool featurePagesSupported) {
    const auto& flagsField =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM", "bFlags">();
    const std::uint64_t flags =
        featurePagesSupported ? FeaturePageView(featurePages, 0x0E, 0x0D).NumberInPage(flagsField)
                              : 0;
    SetFlags(controller, {{ATTR_NAME_SPDM_GET_CONTROLLER_INFO_SUPPORTED, (flags & 0x01) != 0},
                          {ATTR_NAME_SPDM_GET_SLOT_INFO_SUPPORTED, (flags & 0x02) != 0},
                          {ATTR_NAME_SPDM_GET_CERT_CHAIN_SUPPORTED, (flags & 0x04) != 0},
                          {ATTR_NAME_SPDM_GET_AUTHORITY_KEY_ID_SUPPORTED, (flags & 0x20) != 0},
                          {ATTR_NAME_SPDM_SET_SECURITY_CERT_SUPPORTED, (flags & 0x08) != 0},
                          {ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_SUPPORTED, (flags & 0x10) != 0}});
}

}  // namespace Operations
