// The names the report gives devices (section headings, progress texts, error messages).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {
class Device;
}

namespace KVTSDL_PRIVATE {

// By the device's type; empty for a type without a rule.
std::string DeviceDisplayName(const Core::DevicePtr& device);
// An array controller or a host bus adapter (a failed controller is neither).
bool IsControllerOrHBA(const Core::DevicePtr& device);
// The nearest controller or host bus adapter from the device upwards, else the device itself.
Core::DevicePtr OwningController(const Core::DevicePtr& device);
// The name of the device below the owning controller that carries every attribute of the map.
std::string AssociatedDeviceName(const Common::map<std::string, Core::AttributeValue>& association,
                                 const Core::DevicePtr& device);
// The report's word for a device type ("ArrayController", "PhysicalDrive", ...); a failed
// controller reads as an array controller.
std::string DeviceTypeWord(const std::string& type);

}  // namespace KVTSDL_PRIVATE
