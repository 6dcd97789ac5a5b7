#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"

#include <string>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"

namespace {

namespace Disc = Interface::SysMod::Discovery;

bool IsControllerDriverType(Disc::EnStorageAdapterType type) {
    return type == Disc::kAdapterCiss || type == Disc::kAdapterSis || type == Disc::kAdapterPqi;
}

}  // namespace

bool StorageAdapterIterator::IsRefusedController(const DeviceAddress::Fields& fields) {
    const auto& drivers = Disc::DriverTable();
    const auto driver = drivers.Find(fields[DeviceAddress::kDriverService]);
    unsigned int device = 0;
    unsigned int subsystem = 0;
    if (driver == drivers.End() || !IsControllerDriverType(driver->second) ||
        Common::HexStringToUInt32(fields[DeviceAddress::kPciIds], device) != Common::HexOk ||
        Common::HexStringToUInt32(fields[DeviceAddress::kPciSubsystemIds], subsystem) !=
            Common::HexOk)
        return false;
    const std::string name =
        ResolveControllerName(std::to_string(subsystem), std::to_string(device));
    return name.empty() || !IsControllerNameAllowed(name);
}

bool StorageAdapterIterator::IteratorDiscoveryPredicate::Accept(const DeviceAddress::Fields& fields,
                                                                Disc::EnStorageAdapterType& type) {
    unsigned int device = 0;
    unsigned int subsystem = 0;
    const auto& drivers = Disc::DriverTable();
    const auto driver = drivers.Find(fields[DeviceAddress::kDriverService]);
    const bool parsed =
        Common::HexStringToUInt32(fields[DeviceAddress::kPciIds], device) == Common::HexOk &&
        Common::HexStringToUInt32(fields[DeviceAddress::kPciSubsystemIds], subsystem) ==
            Common::HexOk;
    if (!parsed || driver == drivers.End()) {
        type = Disc::kAdapterOther;
        return true;
    }
    type = driver->second;
    if (!IsControllerDriverType(type)) return true;
    const std::string name =
        ResolveControllerName(std::to_string(subsystem), std::to_string(device));
    const bool admitted = !name.empty() && IsControllerNameAllowed(name);
    if (!name.empty() && IsPervanControllerOnType2Driver(name, type))
        type = Disc::kAdapterBadDriver;
    if (!admitted) type = Disc::kAdapterOther;
    return true;
}

StorageAdapterIterator::StorageAdapterIterator() {
    CommandCache::DiscoverAdapters(raid_, csmi_, nvme_, other_, &predicate_);
}
