#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/FeatureSupportRows.h"

namespace Operations {

void PublishControllerParameterFeatureSupport(Schema::ArrayController& controller,
                                              const IdentifyData&,
                                              const FeaturePageData& featurePages,
                                              bool featurePagesSupported) {
    const auto& flags1Field =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS",
                       "bFlags1">();
    const std::uint64_t flags1 =
        featurePagesSupported ? FeaturePageView(featurePages, 0x0E, 0x05).NumberInPage(flags1Field)
                              : 0;
    SetFlags(controller, {{ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED, (flags1 & 0x01) != 0},
                          {ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED, (flags1 & 0x02) != 0},
                          {ATTR_NAME_PCIE_RELAXED_ORDERING_SUPPORTED, (flags1 & 0x04) != 0},
                          {ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED, (flags1 & 0x08) != 0},
                          {ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED, (flags1 & 0x10) != 0}});
}

}  // namespace Operations
