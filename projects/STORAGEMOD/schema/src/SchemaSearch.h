// The searches for the controller or adapter that owns a device: the nearest device at or above
// the given one of a type, in a fixed order of types.
//
// This is the least of the schema's search helpers that the device classes' id texts need
// (FindOwningController, FindOwningAdapter); the rest of the helpers complete this header.
//
// Thread-safety: each search holds the start device's tree mutex (Core::DeviceFinder).
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Schema {

// The nearest array controller at or above device, else the nearest failed array controller;
// empty when there is neither (or device is empty).
Common::shared_ptr<Core::Device> FindOwningController(Common::shared_ptr<Core::Device> device);
// The nearest array controller at or above device, else the nearest host bus adapter, else the
// nearest failed array controller; empty when there is none.
Common::shared_ptr<Core::Device> FindOwningAdapter(Common::shared_ptr<Core::Device> device);

}  // namespace Schema
