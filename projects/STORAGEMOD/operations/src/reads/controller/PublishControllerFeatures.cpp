#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishControllerFeatures(Schema::ArrayController& controller, const IdentifyData& identify,
                               const FeaturePageData& featurePages, bool featurePagesSupported) {
    PublishCacheFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishSsdCachingSupport(controller, identify, featurePages, featurePagesSupported);
    PublishSoftwareRaidSupport(controller, identify, featurePages, featurePagesSupported);
    PublishRaidFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishNoBatteryWriteCacheSupport(controller, identify, featurePages, featurePagesSupported);
    PublishConnectivityFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishIoFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishPowerModes(controller, identify, featurePages, featurePagesSupported);
    PublishSmrVirtualizationSupport(controller, identify, featurePages, featurePagesSupported);
    PublishDriveFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishEraseAndRebuildFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishMiscellaneousFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishRequeryCommandSupport(controller, identify, featurePages, featurePagesSupported);
    PublishManagementInterfaceSupport(controller, identify, featurePages, featurePagesSupported);
    PublishIdentifyFieldSupport(controller, identify, featurePages, featurePagesSupported);
    PublishControllerParameterFeatureSupport(controller, identify, featurePages,
                                             featurePagesSupported);
    PublishOnlineFirmwareActivation(controller, identify, featurePages, featurePagesSupported);
    PublishNVMeFeatureSupport(controller, identify, featurePages, featurePagesSupported);
    PublishBackplaneDiscoveryProtocolSupport(controller, identify, featurePages,
                                             featurePagesSupported);
    PublishManufacturingDataFormat(controller, identify, featurePages, featurePagesSupported);
    PublishManagedSedStatus(controller, identify, featurePages, featurePagesSupported);
    PublishSpdmSupport(controller, identify, featurePages, featurePagesSupported);
    PublishPhysicalDriveIdentifySupport(controller, identify, featurePages, featurePagesSupported);
}

}  // namespace Operations
