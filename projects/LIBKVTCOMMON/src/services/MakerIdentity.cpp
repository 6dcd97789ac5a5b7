/*
 * Finds the controller a device belongs to, reads its trimmed vendor id and compares that with the
 * maker's ids.
 */
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

std::string GetControllerVendorId(Common::shared_ptr<Core::Device> device) {
    if (!device) return std::string();
    // Covers both the search and the reads, so the controller cannot change between them.
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*device->GetTreeMutex());
    const Common::shared_ptr<Core::Device> controller = Schema::FindNamedControllerOrTop(device);
    if (!controller->HasAttribute(ATTR_NAME_CONTROLLER_VENDOR_ID)) return std::string();
    return Common::Trim(controller->GetAttributeString(ATTR_NAME_CONTROLLER_VENDOR_ID));
}

bool IsVantorVendorDevice(Common::shared_ptr<Core::Device> device) {
    if (!device) return false;
    // No lock is taken here, as the called function takes it. A missing id comes back empty and
    // matches no maker; " ZL " matches after trimming, "zl" does not.
    const std::string vendor = GetControllerVendorId(device);
    for (const char* maker : kMakerVendorIds)
        if (vendor == maker) return true;
    return false;
}

}  // namespace KVTCOMMON
