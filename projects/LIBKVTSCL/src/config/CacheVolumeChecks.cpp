// The refusal every command that changes an array's drives or a logical drive's layout makes
// first: an SSD cache volume, and an array that holds one, are not theirs to change
// (StorageCLI::RejectCacheVolumeTarget). At most one error per call; nothing is changed.

#include <string>

#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"

bool StorageCLI::RejectCacheVolumeTarget(Common::shared_ptr<Core::Device> device) {
    if (!device) return false;
    if (KVTSCL_PRIVATE::IsDeviceType(device, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        if (!device->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                     "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"))
            return false;
        printer_.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_NOT_APPLICABLE_TO_LUMBREL),
            std::string(), 1);
        return true;
    }
    if (KVTSCL_PRIVATE::IsDeviceType(device, "ATTR_VALUE_TYPE_ARRAY") &&
        KVTSCL_PRIVATE::HasCacheLogicalDrive(device)) {
        printer_.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_ARRAY_CONTAINS_LUMBREL),
            std::string(), 1);
        return true;
    }
    return false;
}
