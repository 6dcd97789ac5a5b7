#include "browser/src/views/DeviceOrdering.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

using DeviceHandle = Common::shared_ptr<Core::Device>;

// Bytes as unsigned over the common length, then the shorter first; equal texts are not before.
bool TextBefore(const std::string& a, const std::string& b) {
    return a < b;
}

std::uint64_t Number(const DeviceHandle& device, const std::string& name) {
    std::uint64_t value = 0;
    Common::ParseUInt64(value, device->GetAttributeString(name));
    return value;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Stage 1 of the location order: 1 a first, 0 b first, -1 equal ports (go on).
int ComparePorts(const std::string& pa, const std::string& pb) {
    if (pa == pb) return -1;
    if (pa.size() == 2 && pb.size() == 2) {
        const bool digitA = IsDigit(pa[1]);
        const bool digitB = IsDigit(pb[1]);
        if (digitA && digitB) return TextBefore(pa, pb);
        if (digitA) return 0;
        if (digitB) return 1;
        if (pa[1] == pb[1])
            return static_cast<signed char>(pa[0]) < static_cast<signed char>(pb[0]);
        return pa[1] != 'E';
    }
    if (pa.size() == pb.size()) return TextBefore(pa, pb);
    return pa.size() < pb.size();
}

DeviceHandle FindDevice(const DeviceIdList& ids, std::uint64_t index) {
    if (index >= ids.Size()) return DeviceHandle();
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(ids[index]);
}

// Both devices have a bay: by number; the two actuators of one multi-actuator drive by LUN.
bool BayBefore(const DeviceHandle& a, const DeviceHandle& b) {
    const std::uint64_t bayA = Number(a, ATTR_NAME_BAY);
    const std::uint64_t bayB = Number(b, ATTR_NAME_BAY);
    if (bayA != bayB) return bayA < bayB;
    if (a->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE) &&
        b->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE))
        return Number(a, ATTR_NAME_LUN_NUMBER) < Number(b, ATTR_NAME_LUN_NUMBER);
    return false;
}

bool IdTextBefore(const DeviceIdList& ids, std::uint64_t a, std::uint64_t b) {
    const std::string idA = a < ids.Size() ? ids[a] : std::string();
    const std::string idB = b < ids.Size() ? ids[b] : std::string();
    return TextBefore(idA, idB);
}

// Both devices carry name: by its text; else true, so the pair stays as it is.
bool CompareText(const DeviceHandle& a, const DeviceHandle& b, const char* name) {
    if (!a || !b || !a->HasAttribute(name) || !b->HasAttribute(name)) return true;
    return TextBefore(a->GetAttributeString(name), b->GetAttributeString(name));
}

}  // namespace

bool ComparePortBoxBay(DeviceHandle a, DeviceHandle b) {
    if (!a || !b) return true;
    if (!a->HasAttribute(ATTR_NAME_PORT) || !b->HasAttribute(ATTR_NAME_PORT)) return true;
    const int port =
        ComparePorts(a->GetAttributeString(ATTR_NAME_PORT), b->GetAttributeString(ATTR_NAME_PORT));
    if (port >= 0) return port == 1;

    if (!a->HasAttribute(ATTR_NAME_BOX) || !b->HasAttribute(ATTR_NAME_BOX)) return true;
    const std::string boxA = a->GetAttributeString(ATTR_NAME_BOX);
    const std::string boxB = b->GetAttributeString(ATTR_NAME_BOX);
    if (boxA != boxB) return Common::StringToInt(boxA) < Common::StringToInt(boxB);

    if (!a->HasAttribute(ATTR_NAME_BAY) || !b->HasAttribute(ATTR_NAME_BAY)) return true;
    return BayBefore(a, b);
}

bool CompareSerialNumber(DeviceHandle a, DeviceHandle b) {
    if (!a || !b || !a->HasAttribute(ATTR_NAME_SERIAL_NUMBER) ||
        !b->HasAttribute(ATTR_NAME_SERIAL_NUMBER))
        return true;
    return TextBefore(a->GetAttributeString(ATTR_NAME_SERIAL_NUMBER),
                      b->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
}

bool CompareArrayNumber(DeviceHandle a, DeviceHandle b) {
    if (!a || !b || !a->HasAttribute(ATTR_NAME_ARRAY_NUMBER) ||
        !b->HasAttribute(ATTR_NAME_ARRAY_NUMBER))
        return true;
    return TextBefore(a->GetAttributeString(ATTR_NAME_ARRAY_NUMBER),
                      b->GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
}

bool CompareUniqueId(DeviceHandle a, const DeviceHandle& b) {
    return CompareText(a, b, ATTR_NAME_UNIQUE_ID);
}

bool CompareSlot(DeviceHandle a, const DeviceHandle& b) {
    return CompareText(a, b, ATTR_NAME_SLOT);
}

void SortDevicesByPortBoxBay(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, [](const DeviceHandle& a, const DeviceHandle& b) {
        return ComparePortBoxBay(a, b);
    });
}

void SortDevicesBySerialNumber(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, [](const DeviceHandle& a, const DeviceHandle& b) {
        return CompareSerialNumber(a, b);
    });
}

void SortDevicesByUniqueId(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, &CompareUniqueId);
}

void SortDevicesBySlot(Core::DeviceList::iterator first, Core::DeviceList::iterator end) {
    SortDevicesBy(first, end, &CompareSlot);
}

// An index or id that names no device keeps its place (true), as a missing attribute does.
bool LocationIndexPredicate::Compare(std::uint64_t i, std::uint64_t j) const {
    return ComparePortBoxBay(FindDevice(ids_, i), FindDevice(ids_, j));
}

bool ArrayNumberIndexPredicate::Compare(std::uint64_t i, std::uint64_t j) const {
    return CompareArrayNumber(FindDevice(ids_, i), FindDevice(ids_, j));
}

bool LogicalDriveFirstIndexPredicate::Compare(std::uint64_t i, std::uint64_t j) const {
    const DeviceHandle a = FindDevice(ids_, i);
    const DeviceHandle b = FindDevice(ids_, j);
    if (!a || !b) return true;
    const bool logicalA = a->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_LOGICAL_DRIVE;
    const bool logicalB = b->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_LOGICAL_DRIVE;
    if (logicalA != logicalB) return logicalA;
    if (logicalA) {
        const DeviceHandle arrayA = a->GetParent();
        const DeviceHandle arrayB = b->GetParent();
        const std::string idA = arrayA ? arrayA->GetAttributeString(ATTR_NAME_UNIQUE_ID) : "";
        const std::string idB = arrayB ? arrayB->GetAttributeString(ATTR_NAME_UNIQUE_ID) : "";
        if (idA != idB) return CompareArrayNumber(arrayA, arrayB);
        if (a->HasAttribute(ATTR_NAME_DATA_OFFSET) && b->HasAttribute(ATTR_NAME_DATA_OFFSET))
            return Number(a, ATTR_NAME_DATA_OFFSET) < Number(b, ATTR_NAME_DATA_OFFSET);
        return true;
    }
    const bool dataA = a->GetAttributeString(ATTR_NAME_DRIVE_TYPE) == ATTR_VALUE_DRIVE_TYPE_DATA;
    const bool dataB = b->GetAttributeString(ATTR_NAME_DRIVE_TYPE) == ATTR_VALUE_DRIVE_TYPE_DATA;
    if (dataA != dataB) return dataA;
    return ComparePortBoxBay(a, b);
}

bool CompareDriveSize(const DeviceIdList& ids, std::uint64_t a, std::uint64_t b) {
    const DeviceHandle da = FindDevice(ids, a);
    const DeviceHandle db = FindDevice(ids, b);
    if (da && db && da->HasAttribute(ATTR_NAME_TOTAL_KB) && db->HasAttribute(ATTR_NAME_TOTAL_KB)) {
        const std::uint64_t sizeA = Number(da, ATTR_NAME_TOTAL_KB);
        const std::uint64_t sizeB = Number(db, ATTR_NAME_TOTAL_KB);
        if (sizeA == sizeB) return ComparePortBoxBay(da, db);
        return sizeA < sizeB;
    }
    return IdTextBefore(ids, a, b);
}

bool CompareDriveBay(const DeviceIdList& ids, std::uint64_t a, std::uint64_t b) {
    const DeviceHandle da = FindDevice(ids, a);
    const DeviceHandle db = FindDevice(ids, b);
    if (da && db && da->HasAttribute(ATTR_NAME_BAY) && db->HasAttribute(ATTR_NAME_BAY))
        return BayBefore(da, db);
    return IdTextBefore(ids, a, b);
}

std::string GetDriveParentId(DeviceHandle drive) {
    if (!drive) return std::string();
    DeviceHandle holder = drive;
    if (const DeviceHandle parent = drive->GetParent()) {
        holder = parent;
        const DeviceHandle grandparent = parent->GetParent();
        if (grandparent && parent->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_DRIVE_CAGE)
            holder = grandparent;
    }
    return holder->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

std::string GetEnclosureLabel(const std::string& id) {
    const DeviceHandle device = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    std::string base = "Storage Enclosure";
    if (!device) return base;
    if (device->HasAttribute(ATTR_NAME_MARKETING_NAME) &&
        device->GetAttributeString(ATTR_NAME_MARKETING_NAME) != base) {
        base = device->GetAttributeString(ATTR_NAME_MARKETING_NAME);
    } else if (device->HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        base = device->GetAttributeString(ATTR_NAME_PRODUCT_ID);
    } else if (device->GetAttributeString(ATTR_NAME_LOCATION) == ATTR_VALUE_LOCATION_INTERNAL &&
               !device->GetAttributeString(ATTR_NAME_SERIAL_NUMBER).empty()) {
        base = "Internal Drive Cage";
    }
    const std::string port = device->GetAttributeString(ATTR_NAME_PORT);
    const std::string box = device->GetAttributeString(ATTR_NAME_BOX);
    if (port.empty()) return base;
    return box.empty() ? base + ":" + port : base + ":" + port + ":" + box;
}

std::string GetDrivePortId(DeviceHandle drive) {
    const std::string unknown = "STR_UNKNOWN";
    if (!drive) return unknown;
    if (drive->HasAttribute(ATTR_NAME_PORT)) {
        if (const DeviceHandle master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice()) {
            const std::string name = drive->GetAttributeString(ATTR_NAME_PORT);
            Core::DeviceFinder finder(master);
            finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
            Core::DeviceList ports;
            finder.FindAll(ports, 2);
            for (const DeviceHandle& port : ports)
                if (port && port->AttributeEquals(ATTR_NAME_PORT_NAME, name))
                    return port->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        }
    }
    const char* const connectors[] = {
        ATTR_NAME_DRIVE_CONNECTOR_PHY0, ATTR_NAME_DRIVE_CONNECTOR_PHY1,
        ATTR_NAME_DRIVE_CONNECTOR_PHY2, ATTR_NAME_DRIVE_CONNECTOR_PHY3};
    const std::string path = drive->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH);
    std::string connection;
    if (path.size() == 1 && path[0] >= '0' && path[0] <= '3' &&
        drive->HasAttribute(connectors[path[0] - '0']))
        connection = drive->GetAttributeString(connectors[path[0] - '0']);
    // A drive holds one port association (a second of the name replaces the first), listing
    // every port it is reached through: each of them is tried against the active path.
    DeviceHandle first;
    for (auto it = drive->AssociationsBegin(); it != drive->AssociationsEnd(); ++it) {
        const Common::shared_ptr<Core::DeviceAssociation>& association = *it;
        if (!association || association->GetName() != ASSOCIATION_PORT_DEVICE) continue;
        for (auto port = association->DevicesBegin(); port != association->DevicesEnd(); ++port) {
            if (!*port) continue;
            if (!first) first = *port;
            if (!connection.empty() &&
                (*port)->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER) == connection)
                return (*port)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        }
    }
    return first ? first->GetAttributeString(ATTR_NAME_UNIQUE_ID) : unknown;
}

bool CompareEnclosureLabels(const std::string& a, const std::string& b) {
    return !TextBefore(GetEnclosureLabel(b), GetEnclosureLabel(a));
}

}  // namespace KVTSAL
