// The names the report gives devices (section headings, progress texts, error messages).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"

namespace Core {
class Device;
}

namespace KVTSDL_PRIVATE {

using ReportDevice = Common::shared_ptr<Core::Device>;

// By the device's type; empty for a type without a rule.
std::string DeviceDisplayName(const ReportDevice& device);
// An array controller or a host bus adapter (a failed controller is neither).
bool IsControllerOrHBA(const ReportDevice& device);
// The nearest controller or host bus adapter from the device upwards, else the device itself.
ReportDevice OwningController(const ReportDevice& device);
// The name of the device below the owning controller that carries every attribute of the map.
std::string AssociatedDeviceName(const Common::map<std::string, Core::AttributeValue>& association,
                                 const ReportDevice& device);
// The report's word for a device type ("ArrayController", "PhysicalDrive", ...); a failed
// controller reads as an array controller.
std::string DeviceTypeWord(const std::string& type);

}  // namespace KVTSDL_PRIVATE
