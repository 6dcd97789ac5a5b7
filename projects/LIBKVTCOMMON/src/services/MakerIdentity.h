// Whether a device belongs to a controller of the system's maker.
//
// The device's controller is the nearest device at or above it that carries
// ATTR_NAME_CONTROLLER_NAME (the topmost device when none does); its ATTR_NAME_CONTROLLER_VENDOR_ID
// without leading and trailing white space is the vendor id. The maker's vendor ids are exactly
// kMakerVendorIds (case-sensitive, whole text).
//
// Thread-safety: reads the device's attributes under its tree mutex.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

inline constexpr const char* kMakerVendorIds[] = {"ZL", "Vantor"};

// The controller's trimmed vendor id; empty without a vendor id or for an empty handle.
std::string GetControllerVendorId(Common::shared_ptr<Core::Device> device);
// The vendor id is one of the maker's; false for an empty handle.
bool IsVantorVendorDevice(Common::shared_ptr<Core::Device> device);

}  // namespace KVTCOMMON
