// Ordering device lists by a numeric attribute for the configuration operations (volumes by
// drive number, drives by offset): the schema's neighbour-exchange sort with its 64-bit number
// compare, so every caller gets the same order for equal keys.
//
// Thread-safety: reads attributes directly; callers hold the tree mutex.
#pragma once

#include "STORAGEMOD/schema/src/common/DeviceSort.h"

namespace Operations {

// (attribute name, descending); a device without the attribute sorts as 0.
using DeviceAttributeOrder = Schema::AttributeNumberCompare;

template <class Iterator>
void SortDevices(Iterator first, Iterator end, const DeviceAttributeOrder& order) {
    SortDevicesBy(first, end, order);
}

}  // namespace Operations
