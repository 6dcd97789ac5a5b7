// The schema's searches of the device tree: the controller, adapter or array a device belongs to,
// the devices below it carrying given attributes, two numeric attributes, and the kinds of array
// and drive the layers above ask about. Every search starts at the device itself and follows
// Core::DeviceFinder's order (upward to the root; downward depth first, each device before its
// children in their parent's order); a device marked deleted is neither matched nor passed. An
// owning search answers an empty handle when nothing matches, a descendant search an empty list.
// Thread-safety: each search holds the start device's tree mutex; the numeric readers take no lock
// (callers run under it).
#pragma once

#include <cstdint>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"
#include "VELDMOD/core/src/CallRef.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {
class Device;
class AttributeSource;
}  // namespace Core

namespace Schema {

using DeviceHandleList = Common::list<Common::shared_ptr<Core::Device>>;

// Nearest array controller at or above device; a failed array controller as fallback.
Core::DevicePtr FindOwningController(Core::DevicePtr device);
// Nearest array controller at or above device, never a failed one; null when there is none.
Core::DevicePtr FindArrayControllerAbove(Core::DevicePtr device);
// Nearest array controller, else host bus adapter, else failed array controller, at or above
// device.
Core::DevicePtr FindOwningAdapter(Core::DevicePtr device);
// Nearest array at or above device.
Core::DevicePtr FindOwningArray(Core::DevicePtr device);
// Nearest device at or above device that carries ATTR_NAME_CONTROLLER_NAME, else the topmost
// device reached. A plain walk up the parents: deleted devices count like the others. Empty for an
// empty handle.
Core::DevicePtr FindNamedControllerOrTop(Core::DevicePtr device);
// Every device at or below root that carries the criterion.
DeviceHandleList FindDescendants(Core::DevicePtr root, Core::Attribute criterion);
// Every device at or below root that carries both criteria (the second replaces a first of the same
// name).
DeviceHandleList FindDescendantsMatching(Core::DevicePtr root, Core::Attribute first,
                                         Core::Attribute second);
// The logical drives at or below root.
DeviceHandleList FindLogicalDrives(Core::DevicePtr root);
// The physical drives at or below root.
DeviceHandleList FindPhysicalDrives(Core::DevicePtr root);
// The devices at or below root whose ATTR_NAME_TYPE is type (an ATTR_VALUE_TYPE_* text).
DeviceHandleList FindDevicesOfType(Core::DevicePtr root, const char* type);
// The same as a vector: for a caller that walks them several times or only reads them.
std::vector<Core::DevicePtr> DevicesOfType(const Core::DevicePtr& root, const char* type);
// Each of them in turn, in the same order, without a list: for a caller that reads each once.
void EachDeviceOfType(const Core::DevicePtr& root, const char* type,
                      Core::CallRef<void(const Core::DevicePtr&)> visit);
// The arrays below controller that DevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY) finds, in its
// order, read off the controller's children (arrays lie nowhere else) instead of the devices
// below it.
void EachArrayOf(const Core::DevicePtr& controller,
                 Core::CallRef<void(const Core::DevicePtr&)> visit);
// The ports (ATTR_VALUE_TYPE_PORT) at or below root.
DeviceHandleList FindPorts(Core::DevicePtr root);
// The device is an array of ATTR_VALUE_ARRAY_TYPE_CACHE (an SSD cache's array); false for none.
// The one test of it: no layer compares the array type to the cache value itself.
bool IsCacheArray(const Core::DevicePtr& device);
bool IsCacheArray(const Core::AttributeSource& device);
// The device is an array the tree holds alone, planned: a Schema::Array holding no logical drive
// (the controller holds an array only through its logical drives). False for none. The one test.
bool IsPlannedArray(const Core::DevicePtr& device);
// The device is a drive of ATTR_VALUE_DRIVE_TYPE_UNASSIGNED; false for none. The one test of it.
bool IsUnassignedDrive(const Core::DevicePtr& device);
bool IsUnassignedDrive(const Core::AttributeSource& device);
// ATTR_NAME_DRIVE_NUMBER as an unsigned 16-bit number (Common::ParseUInt16; 0 when absent).
std::uint16_t GetDriveNumber(const Core::AttributeSource& device);
// ATTR_NAME_BLOCK_SIZE likewise; 512 when absent or without digits.
std::uint16_t GetBlockSize(const Core::AttributeSource& device);

}  // namespace Schema
