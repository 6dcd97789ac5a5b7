#include "browser/src/views/DeviceOrdering.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Bytes as unsigned over the common length, then the shorter first; equal texts are not before.
bool TextBefore(const std::string& a, const std::string& b) {
    return a < b;
}

std::uint64_t Number(const Core::DevicePtr& device, const std::string& name) {
    std::uint64_t value = 0;
    Common::ParseUInt64(value, device->GetAttributeString(name));
    return value;
}

Core::DevicePtr FindDevice(const DeviceIdList& ids, std::uint64_t index) {
    if (index >= ids.Size()) return Core::DevicePtr();
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(ids[index]);
}

// Both devices have a bay: by number; the two actuators of one multi-actuator drive by LUN.
bool BayBefore(const Core::DevicePtr& a, const Core::DevicePtr& b) {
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

// The drive-to-port lookups of GetDrivePortId while a DrivePortIdScope is alive on this thread:
// the first port below the master device for each port name, found in one walk.
struct PortIdCache {
    Core::DevicePtr master;
    bool built = false;
    std::map<std::string, std::string> idByName;
};
thread_local PortIdCache* g_portIdCache = nullptr;

// The ports below the last master asked for, kept across requests: each drive's page names its
// port, and a walk of a large controller per page made listing its drives quadratic. Ports join
// only by insertion, which renews the list; those gone since are dropped on use.
struct PortListCache {
    Common::Synchronization::LeafMutex mutex;
    Core::DevicePtr master;
    std::uint64_t insertions = 0;
    std::shared_ptr<const Core::TypeSnapshot::List> ports;
};

// Never destroyed: the devices it holds must not outlive the library's statics.
PortListCache& PortLists() {
    static PortListCache* const cache = new PortListCache;
    return *cache;
}

// The ports below master, in the finder's order.
Core::DeviceList PortsBelowMaster(const Core::DevicePtr& master) {
    Core::DeviceList ports;
    if (!master) return ports;
    PortListCache& cache = PortLists();
    std::shared_ptr<const Core::TypeSnapshot::List> list;
    const std::uint64_t insertions = Core::TypeSnapshot::InsertionsEverywhere();
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(cache.mutex);
        if (cache.ports && cache.master.Get() == master.Get() && cache.insertions == insertions)
            list = cache.ports;
    }
    if (!list) {
        // The walk takes the tree's lock: outside the cache's. What the cache held goes after it.
        list = Core::TypeSnapshot::Of(master, ATTR_VALUE_TYPE_PORT);
        Core::DevicePtr before = master;
        std::shared_ptr<const Core::TypeSnapshot::List> beforePorts = list;
        std::lock_guard<Common::Synchronization::LeafMutex> lock(cache.mutex);
        std::swap(cache.master, before);
        std::swap(cache.ports, beforePorts);
        cache.insertions = insertions;
    }
    for (const Core::DevicePtr& port : *list)
        if (port && Core::TypeSnapshot::IsReachedFrom(*port, *master)) ports.PushBack(port);
    return ports;
}

// The id of the first port below master named name; false when none is.
bool FindPortIdByName(const Core::DevicePtr& master, const std::string& name, std::string& id) {
    PortIdCache* cache = g_portIdCache;
    if (cache == nullptr) {
        for (const Core::DevicePtr& port : PortsBelowMaster(master))
            if (port && port->AttributeEquals(ATTR_NAME_PORT_NAME, name)) {
                id = port->GetAttributeString(ATTR_NAME_UNIQUE_ID);
                return true;
            }
        return false;
    }
    if (!cache->built || cache->master.Get() != master.Get()) {
        cache->idByName.clear();
        for (const Core::DevicePtr& port : PortsBelowMaster(master))
            if (port && port->HasAttribute(ATTR_NAME_PORT_NAME))
                cache->idByName.emplace(port->GetAttributeString(ATTR_NAME_PORT_NAME),
                                        port->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        cache->master = master;
        cache->built = true;
    }
    const auto hit = cache->idByName.find(name);
    if (hit == cache->idByName.end()) return false;
    id = hit->second;
    return true;
}

}  // namespace

DrivePortIdScope::DrivePortIdScope() : owner_(g_portIdCache == nullptr) {
    if (owner_) g_portIdCache = new PortIdCache;
}

DrivePortIdScope::~DrivePortIdScope() {
    if (!owner_) return;
    delete g_portIdCache;
    g_portIdCache = nullptr;
}

Core::DeviceList KeptPortsBelow(const Common::shared_ptr<Core::Device>& device) {
    return PortsBelowMaster(device);
}

class DriveOrderReads {
public:
    // One entry's reads: its id ("" past the end), its location and its size.
    struct Read {
        Read(const DeviceIdList& ids, std::uint64_t index)
            : id(index < ids.Size() ? ids[index] : std::string()),
              location(FindDevice(ids, index)) {
            const Core::DevicePtr& device = location.device;
            hasSize = device && device->HasAttribute(ATTR_NAME_TOTAL_KB);
            if (hasSize) size = Number(device, ATTR_NAME_TOTAL_KB);
        }

        std::string id;
        LocationKey location;
        bool hasSize = false;
        std::uint64_t size = 0;
    };

    explicit DriveOrderReads(DeviceIdList ids)
        : ids_(std::move(ids)), reads_(ids_.Size()), outside_(ids_, ids_.Size()) {}

    // Stays valid while this lives: the list never grows.
    const Read& At(std::uint64_t index) {
        if (index >= reads_.size()) return outside_;
        std::optional<Read>& read = reads_[index];
        if (!read) read.emplace(ids_, index);
        return *read;
    }

private:
    DeviceIdList ids_;
    std::vector<std::optional<Read>> reads_;
    // Every index past the end: no device, an empty id.
    const Read outside_;
};

LocationIndexPredicate::LocationIndexPredicate(DeviceIdList ids)
    : reads_(std::make_shared<DriveOrderReads>(std::move(ids))) {}

// An index or id that names no device keeps its place (true), as a missing attribute does.
bool LocationIndexPredicate::Compare(std::uint64_t i, std::uint64_t j) const {
    return LocationKeyBefore(reads_->At(i).location, reads_->At(j).location);
}

DriveSizeIndexPredicate::DriveSizeIndexPredicate(DeviceIdList ids)
    : reads_(std::make_shared<DriveOrderReads>(std::move(ids))) {}

// CompareDriveSize's tests in the same order.
bool DriveSizeIndexPredicate::operator()(std::uint64_t a, std::uint64_t b) const {
    const DriveOrderReads::Read& ra = reads_->At(a);
    const DriveOrderReads::Read& rb = reads_->At(b);
    if (ra.location.device && rb.location.device && ra.hasSize && rb.hasSize) {
        if (ra.size == rb.size) return LocationKeyBefore(ra.location, rb.location);
        return ra.size < rb.size;
    }
    return TextBefore(ra.id, rb.id);
}

DriveBayIndexPredicate::DriveBayIndexPredicate(DeviceIdList ids)
    : reads_(std::make_shared<DriveOrderReads>(std::move(ids))) {}

// CompareDriveBay's tests in the same order.
bool DriveBayIndexPredicate::operator()(std::uint64_t a, std::uint64_t b) const {
    const LocationKey& la = reads_->At(a).location;
    const LocationKey& lb = reads_->At(b).location;
    if (la.device && lb.device && la.hasBay && lb.hasBay) {
        if (la.bay != lb.bay) return la.bay < lb.bay;
        if (la.multiActuator && lb.multiActuator) return la.lun < lb.lun;
        return false;
    }
    return TextBefore(reads_->At(a).id, reads_->At(b).id);
}

bool ArrayNumberIndexPredicate::Compare(std::uint64_t i, std::uint64_t j) const {
    return CompareArrayNumber(FindDevice(ids_, i), FindDevice(ids_, j));
}

bool LogicalDriveFirstIndexPredicate::Compare(std::uint64_t i, std::uint64_t j) const {
    const Core::DevicePtr a = FindDevice(ids_, i);
    const Core::DevicePtr b = FindDevice(ids_, j);
    if (!a || !b) return true;
    const bool logicalA = a->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_LOGICAL_DRIVE;
    const bool logicalB = b->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_LOGICAL_DRIVE;
    if (logicalA != logicalB) return logicalA;
    if (logicalA) {
        const Core::DevicePtr arrayA = a->GetParent();
        const Core::DevicePtr arrayB = b->GetParent();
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
    const Core::DevicePtr da = FindDevice(ids, a);
    const Core::DevicePtr db = FindDevice(ids, b);
    if (da && db && da->HasAttribute(ATTR_NAME_TOTAL_KB) && db->HasAttribute(ATTR_NAME_TOTAL_KB)) {
        const std::uint64_t sizeA = Number(da, ATTR_NAME_TOTAL_KB);
        const std::uint64_t sizeB = Number(db, ATTR_NAME_TOTAL_KB);
        if (sizeA == sizeB) return ComparePortBoxBay(da, db);
        return sizeA < sizeB;
    }
    return IdTextBefore(ids, a, b);
}

bool CompareDriveBay(const DeviceIdList& ids, std::uint64_t a, std::uint64_t b) {
    const Core::DevicePtr da = FindDevice(ids, a);
    const Core::DevicePtr db = FindDevice(ids, b);
    if (da && db && da->HasAttribute(ATTR_NAME_BAY) && db->HasAttribute(ATTR_NAME_BAY))
        return BayBefore(da, db);
    return IdTextBefore(ids, a, b);
}

std::string GetDriveParentId(Core::DevicePtr drive) {
    if (!drive) return std::string();
    Core::DevicePtr holder = drive;
    if (const Core::DevicePtr parent = drive->GetParent()) {
        holder = parent;
        const Core::DevicePtr grandparent = parent->GetParent();
        if (grandparent && parent->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_DRIVE_CAGE)
            holder = grandparent;
    }
    return holder->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

std::string GetEnclosureLabel(const std::string& id) {
    const Core::DevicePtr device = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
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

std::string GetDrivePortId(Core::DevicePtr drive) {
    const std::string unknown = "STR_UNKNOWN";
    if (!drive) return unknown;
    if (drive->HasAttribute(ATTR_NAME_PORT)) {
        if (const Core::DevicePtr master =
                KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice()) {
            const std::string name = drive->GetAttributeString(ATTR_NAME_PORT);
            std::string id;
            if (FindPortIdByName(master, name, id)) return id;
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
    Core::DevicePtr first;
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
