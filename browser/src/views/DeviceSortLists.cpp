#include "browser/src/views/DeviceSortLists.h"

#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/SortListBuilders.h"

namespace KVTSAL {

DeviceFilter GetDeviceSortLists(const std::string& typeName) {
    DeviceFilter filter;
    filter.NAME = kEmptyFilter;
    if (typeName == kTypeUnassignedDrive) {
        Common::vector<std::string> ids;
        RegisterUnassignedDrivesOfSingleController(ids);
        BuildDriveInterfaceFilter(ids, filter);
    } else if (typeName == kTypeAssignedDrive) {
        BuildAssignedDriveSortLists(filter);
    } else if (typeName == kTypeConfiguredDrive) {
        GetConfiguredDriveSortLists(filter);
    } else if (typeName == kTypeLogicalArray) {
        GetArraySortLists(filter);
    } else if (typeName == kTypePhysicalDevices) {
        BuildPhysicalDeviceSortLists(filter);
    } else if (typeName == kTypeLogicalDrive) {
        GetLogicalDriveSortLists(filter);
    } else if (typeName == kTypeCache) {
        GetCacheSortLists(filter);
    }
    KVTSAL_PRIVATE::LogSALEvent({}, 7);
    return filter;
}

}  // namespace KVTSAL
