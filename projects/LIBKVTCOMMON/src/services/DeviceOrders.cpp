/*
 * Decides which of two devices comes first, by location or by a text attribute, and puts a range
 * of a device list in that order. For the location, a LocationKey gathers a device's port, box and
 * bay, and LocationKeyBefore compares two keys part by part until one differs. ComparePortBoxBay
 * builds both keys for a single question, while SortDevicesByPortBoxBay builds one per device and
 * sorts the keys in place of the list. The other tests read their attribute afresh at each
 * comparison.
 */
#include "LIBKVTCOMMON/src/services/DeviceOrders.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSAL {

namespace {

// Bytes as unsigned over the common length, then the shorter first; equal texts are not before.
bool OrderTextBefore(const std::string& a, const std::string& b) {
    return a < b;
}

std::uint64_t OrderNumber(const Core::DevicePtr& device, const std::string& name) {
    std::uint64_t value = 0;
    Common::ParseUInt64(value, device->GetAttributeString(name));
    return value;
}

bool IsPortDigit(char c) {
    return c >= '0' && c <= '9';
}

// Stage 1 of the location order: 1 a first, 0 b first, -1 equal ports (go on).
int ComparePorts(const std::string& pa, const std::string& pb) {
    // Only equal texts give -1; the later returns are 0 or 1, which LocationKeyBefore takes as
    // final.
    if (pa == pb) return -1;
    if (pa.size() == 2 && pb.size() == 2) {
        const bool digitA = IsPortDigit(pa[1]);
        const bool digitB = IsPortDigit(pb[1]);
        if (digitA && digitB) return OrderTextBefore(pa, pb);
        // A port ending in a letter goes before one ending in a digit: "E1" against "1I" gives 0,
        // so "1I" comes first.
        if (digitA) return 0;
        if (digitB) return 1;
        // With the same letter the first character decides, so "1I" goes before "2I".
        if (pa[1] == pb[1])
            return static_cast<signed char>(pa[0]) < static_cast<signed char>(pb[0]);
        return pa[1] != 'E';
    }
    // Length stands in for numeric size: "9" goes before "10", which a comparison by bytes alone
    // would reverse.
    if (pa.size() == pb.size()) return OrderTextBefore(pa, pb);
    return pa.size() < pb.size();
}

// Both devices carry name: by its text; else true, so the pair stays as it is.
bool CompareText(const Core::DevicePtr& a, const Core::DevicePtr& b, const char* name) {
    if (!a || !b || !a->HasAttribute(name) || !b->HasAttribute(name)) return true;
    return OrderTextBefore(a->GetAttributeString(name), b->GetAttributeString(name));
}

}  // namespace

LocationKey::LocationKey(const Core::DevicePtr& d) : device(d) {
    // A null device leaves the flags false and the texts empty; LocationKeyBefore tests the
    // pointer before it reads them.
    if (!device) return;
    hasPort = device->HasAttribute(ATTR_NAME_PORT);
    hasBox = device->HasAttribute(ATTR_NAME_BOX);
    hasBay = device->HasAttribute(ATTR_NAME_BAY);
    if (hasPort) port = device->GetAttributeString(ATTR_NAME_PORT);
    if (hasBox) {
        box = device->GetAttributeString(ATTR_NAME_BOX);
        boxNumber = Common::StringToInt(box);
    }
    if (hasBay) {
        bay = OrderNumber(device, ATTR_NAME_BAY);
        multiActuator = device->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE);
        // lun stays 0 for other drives, so it is compared only when both keys have multiActuator
        // set.
        if (multiActuator) lun = OrderNumber(device, ATTR_NAME_LUN_NUMBER);
    }
}

// ComparePortBoxBay's tests in the same order.
bool LocationKeyBefore(const LocationKey& a, const LocationKey& b) {
    if (!a.device || !b.device) return true;
    if (!a.hasPort || !b.hasPort) return true;
    const int port = ComparePorts(a.port, b.port);
    if (port >= 0) return port == 1;
    if (!a.hasBox || !b.hasBox) return true;
    // Box texts that differ are settled here by number, "2" before "10", and the bays are not
    // looked at.
    if (a.box != b.box) return a.boxNumber < b.boxNumber;
    if (!a.hasBay || !b.hasBay) return true;
    if (a.bay != b.bay) return a.bay < b.bay;
    if (a.multiActuator && b.multiActuator) return a.lun < b.lun;
    return false;
}

bool ComparePortBoxBay(Core::DevicePtr a, Core::DevicePtr b) {
    return LocationKeyBefore(LocationKey(a), LocationKey(b));
}

bool CompareSerialNumber(Core::DevicePtr a, Core::DevicePtr b) {
    if (!a || !b || !a->HasAttribute(ATTR_NAME_SERIAL_NUMBER) ||
        !b->HasAttribute(ATTR_NAME_SERIAL_NUMBER))
        return true;
    return OrderTextBefore(a->GetAttributeString(ATTR_NAME_SERIAL_NUMBER),
                           b->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
}

bool CompareArrayNumber(Core::DevicePtr a, Core::DevicePtr b) {
    if (!a || !b || !a->HasAttribute(ATTR_NAME_ARRAY_NUMBER) ||
        !b->HasAttribute(ATTR_NAME_ARRAY_NUMBER))
        return true;
    return OrderTextBefore(a->GetAttributeString(ATTR_NAME_ARRAY_NUMBER),
                           b->GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
}

bool CompareUniqueId(Core::DevicePtr a, const Core::DevicePtr& b) {
    return CompareText(a, b, ATTR_NAME_UNIQUE_ID);
}

bool CompareSlot(Core::DevicePtr a, const Core::DevicePtr& b) {
    return CompareText(a, b, ATTR_NAME_SLOT);
}

void SortDevicesByPortBoxBay(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    std::vector<LocationKey> keys;
    for (auto it = first; it != end; ++it) keys.emplace_back(*it);
    SortDevicesBy(keys.begin(), keys.end(), &LocationKeyBefore);
    // The keys hold their own device pointers, so the list can be overwritten slot by slot without
    // losing a device still to be placed.
    for (auto it = first; it != end; ++it)
        *it = keys[static_cast<std::size_t>(std::distance(first, it))].device;
}

void SortDevicesBySerialNumber(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, [](const Core::DevicePtr& a, const Core::DevicePtr& b) {
        return CompareSerialNumber(a, b);
    });
}

void SortDevicesByUniqueId(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, &CompareUniqueId);
}

void SortDevicesBySlot(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, &CompareSlot);
}

}  // namespace KVTSAL
