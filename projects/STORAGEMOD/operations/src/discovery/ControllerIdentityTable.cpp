/*
 * Turns a controller's PCI identities into a name, and a name into a firmware family and an OEM
 * id. Each lookup tries the static identity table first, then companion maps filled on first use
 * under ControllerIdentityMapsMutex, and last a fallback value. Separately, a process-wide mask
 * with its own mutex decides which controller names are allowed; the lookups do not consult it.
 */
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"

namespace {

// The mask type and its name list, which have meaning only together and are therefore guarded by
// one mutex. The initial state, disabled with no names, allows every controller.
struct Mask {
    Common::Synchronization::LeafMutex mutex;
    std::string type = ATTR_VALUE_MASK_TYPE_DISABLED;
    Common::StringList names{false};
};

Mask& TheMask() {
    static Mask mask;
    return mask;
}

// The first row whose name is name; null for the empty name or when none has it.
const ControllerIdentity* FindByName(const std::string& name) {
    if (name.empty()) return nullptr;
    // The table ends at the row whose vendor id is 0, so a real row must never carry that value.
    for (const ControllerIdentity* row = ControllerIdentityTable::Rows(); row->vendorId != 0; ++row)
        if (row->name == name) return row;
    return nullptr;
}

// The adapter type of a RAID controller under the HBA driver (the discovery's driver table).
constexpr std::uint32_t kHbaDriverControllerType = 2;

// Fills the three companion maps together unless the name map holds entries already; the caller
// holds ControllerIdentityMapsMutex.
void FillCompanionMapsLocked() {
    Common::map<std::string, std::string>& names = ControllerNamesByPciId();
    // The name map doubles as the mark that all three maps are filled, so an entry put there by
    // other code beforehand would keep the companion rows out of all of them.
    if (!names.Empty()) return;
    Common::map<std::string, std::string>& families = ControllerFamiliesByName();
    Common::map<std::string, std::string>& oemIds = ControllerOemIdsByName();
    families.Clear();
    const ControllerCompanion* rows = ControllerIdentityTable::CompanionRows();
    for (std::size_t i = 0; i < ControllerIdentityTable::kCompanionRows; ++i) {
        const ControllerCompanion& row = rows[i];
        // The key is the identity written in decimal: 0x00010002 is stored under "65538". A lookup
        // has to use the same spelling, because the map compares text.
        names.Insert(std::to_string(row.subsystemIdentity), row.name);
        families.Insert(row.name, row.family);
        oemIds.Insert(row.name, row.oemId);
    }
    families.Insert(ATTR_VALUE_CONTROLLER_NAME_GENERIC,
                    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN);
}

// The value under key in a companion map; false when absent. The caller holds the mutex.
bool FindInMap(const Common::map<std::string, std::string>& map, const std::string& key,
               std::string& value) {
    const auto it = map.Find(key);
    if (it == map.End()) return false;
    value = it->second;
    return true;
}

}  // namespace

std::uint32_t ControllerIdentityTable::ParsePciIdentity(const std::string& text) {
    unsigned int value = 0;
    Common::ParseUInt32(value, text);
    return value;
}

// The first matching row wins, so a row that accepts any subsystem device hides later rows with
// the same other three ids. The name is written only on success.
bool ControllerIdentityTable::FindNameByIds(const std::string& subsystemIdentity,
                                            const std::string& deviceIdentity, std::string& name) {
    if (subsystemIdentity.empty()) return false;
    const std::uint32_t subsystem = ParsePciIdentity(subsystemIdentity);
    const std::uint32_t device = ParsePciIdentity(deviceIdentity);
    // Each identity packs the vendor id in the high 16 bits and the device id in the low 16:
    // 0x12345678 splits into vendor 0x1234 and device 0x5678.
    const auto vendorId = static_cast<std::uint16_t>(device >> 16);
    const auto deviceId = static_cast<std::uint16_t>(device & 0xFFFF);
    const auto subsystemVendorId = static_cast<std::uint16_t>(subsystem >> 16);
    const auto subsystemDeviceId = static_cast<std::uint16_t>(subsystem & 0xFFFF);
    for (const ControllerIdentity* row = Rows(); row->vendorId != 0; ++row) {
        if (row->vendorId == vendorId && row->deviceId == deviceId &&
            row->subsystemVendorId == subsystemVendorId &&
            (row->anySubsystemDevice == 1 || row->subsystemDeviceId == subsystemDeviceId)) {
            name = row->name;
            return true;
        }
    }
    return false;
}

// Leaves family untouched when no row has the name, so a caller's preset value survives a miss.
bool ControllerIdentityTable::FindFamilyByName(const std::string& name, std::string& family) {
    const ControllerIdentity* row = FindByName(name);
    if (row) family = row->family;
    return row != nullptr;
}

bool ControllerIdentityTable::FindOemIdByName(const std::string& name, std::string& oemId) {
    const ControllerIdentity* row = FindByName(name);
    if (row) oemId = row->oemId;
    return row != nullptr;
}

// Keeps table order, and a name shared by several rows appears once for each of them.
Common::list<std::string> ControllerIdentityTable::OfferedNames() {
    Common::list<std::string> names;
    for (const ControllerIdentity* row = Rows(); row->vendorId != 0; ++row)
        names.PushBack(row->name);
    return names;
}

// Hands out the shared map itself, without locking. Whoever reads or changes it must hold
// ControllerIdentityMapsMutex for as long as the reference or an iterator is in use; the same goes
// for the two maps below.
Common::map<std::string, std::string>& ControllerNamesByPciId() {
    static Common::map<std::string, std::string> names;
    return names;
}

Common::map<std::string, std::string>& ControllerFamiliesByName() {
    static Common::map<std::string, std::string> families;
    return families;
}

Common::map<std::string, std::string>& ControllerOemIdsByName() {
    static Common::map<std::string, std::string> oemIds;
    return oemIds;
}

Common::Synchronization::LeafMutex& ControllerIdentityMapsMutex() {
    static Common::Synchronization::LeafMutex mutex;
    return mutex;
}

std::string AllowedControllerMask::GetMaskType() {
    Mask& mask = TheMask();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mask.mutex);
    return mask.type;
}

// Returns the list by value, so the caller works on it after the lock is released. A type and a
// list fetched by two calls may come from different Set calls; IsAllowed reads both under one
// lock.
Common::StringList AllowedControllerMask::GetNames() {
    Mask& mask = TheMask();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mask.mutex);
    return mask.names;
}

// Replaces type and names under a single lock, so no check sees the new type with the old list.
// Repeated names are stored once.
void AllowedControllerMask::Set(const std::string& maskType,
                                const Common::list<std::string>& names) {
    Mask& mask = TheMask();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mask.mutex);
    mask.type = maskType;
    mask.names.Clear();
    for (const std::string& name : names) mask.names.InsertIfAbsent(name);
}

void AllowedControllerMask::Reset() {
    Set(ATTR_VALUE_MASK_TYPE_DISABLED, Common::list<std::string>());
}

// The type decides how the list is read. With only A listed, the enabled type allows A alone and
// the disabled type allows everything except A. Any other type text allows nothing.
bool AllowedControllerMask::IsAllowed(const std::string& name) {
    Mask& mask = TheMask();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mask.mutex);
    if (mask.type == ATTR_VALUE_MASK_TYPE_ENABLED) return mask.names.Contains(name);
    if (mask.type == ATTR_VALUE_MASK_TYPE_DISABLED) return !mask.names.Contains(name);
    return false;
}

bool IsControllerNameAllowed(const std::string& name) {
    return AllowedControllerMask::IsAllowed(name);
}

std::string ResolveControllerName(const std::string& subsystemIdentity,
                                  const std::string& deviceIdentity) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(ControllerIdentityMapsMutex());
    // Runs before the empty check, so even a call without identities leaves the maps filled.
    FillCompanionMapsLocked();
    if (subsystemIdentity.empty() && deviceIdentity.empty()) return std::string();
    std::string name;
    if (ControllerIdentityTable::FindNameByIds(subsystemIdentity, deviceIdentity, name))
        return name;
    // This lookup uses the subsystem identity text as given and ignores the device identity,
    // unlike the table search above, which compares parsed numbers from both.
    if (FindInMap(ControllerNamesByPciId(), subsystemIdentity, name)) {
        Common::DebugLog::Printf(
            Common::DebugLog::CategoryDiscovery,
            "Controller (%s) with DeviceID/SSdeviceID: 0x%08x/0x%08x not found in static table.",
            name.c_str(), ControllerIdentityTable::ParsePciIdentity(deviceIdentity),
            ControllerIdentityTable::ParsePciIdentity(subsystemIdentity));
        return name;
    }
    // An unknown controller gets the generic name only while generic support is switched on;
    // otherwise the empty name tells the caller that nothing was resolved.
    if (Operations::WriteSetCapabilityMask::GenericControllerSupport)
        return ATTR_VALUE_CONTROLLER_NAME_GENERIC;
    return std::string();
}

std::string LookupControllerFirmwareFamily(const std::string& name) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(ControllerIdentityMapsMutex());
    FillCompanionMapsLocked();
    std::string family = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN;
    // The table comes before the map, so a name present in both takes the table's family.
    if (ControllerIdentityTable::FindFamilyByName(name, family)) return family;
    if (FindInMap(ControllerFamiliesByName(), name, family)) return family;
    // Reached only when neither source knows this name; it has a family of its own instead of the
    // unknown one.
    if (name == ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN)
        return ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN;
    return ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN;
}

std::string LookupControllerOemId(const std::string& name) {
    // Filled here too, so that a controller the maps know has its OEM id whoever asks first.
    std::lock_guard<Common::Synchronization::LeafMutex> lock(ControllerIdentityMapsMutex());
    FillCompanionMapsLocked();
    std::string oemId = ATTR_VALUE_CONTROLLER_OEM_ID_QPN;
    if (ControllerIdentityTable::FindOemIdByName(name, oemId)) return oemId;
    if (FindInMap(ControllerOemIdsByName(), name, oemId)) return oemId;
    return ATTR_VALUE_CONTROLLER_OEM_ID_QPN;
}

bool IsPervanControllerOnType2Driver(const std::string& name, std::uint32_t adapterType) {
    // The type is compared first, so for other adapter types the mutex is not taken and the maps
    // are not filled.
    return adapterType == kHbaDriverControllerType &&
           LookupControllerFirmwareFamily(name) == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN;
}
