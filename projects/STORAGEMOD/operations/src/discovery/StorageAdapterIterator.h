// StorageAdapterIterator: the storage adapters of the system as controller discovery walks them.
// Building one runs the adapter discovery (through the command cache) with
// IteratorDiscoveryPredicate and keeps its four address lists: RAID controllers (also those on the
// wrong driver), CSMI HBAs, NVMe devices, other adapters.
// The predicate admits every adapter and only chooses its type: PCI and subsystem identities must
// be 1 to 8 hex digits and the driver service in the discovery's table, else it is generic (9). A
// RAID driver type (0, 2, 3) stays only for a controller ResolveControllerName names and the mask
// admits, else it becomes the wrong-driver type when admitted and 9 when not; other driver types
// stand.
// An iterator belongs to one thread; the lookups guard their own tables.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"

class StorageAdapterIterator {
public:
    class IteratorDiscoveryPredicate
        : public Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate {
    public:
        // Always true; writes the adapter's type (see above).
        bool Accept(const DeviceAddress::Fields& fields,
                    Interface::SysMod::Discovery::EnStorageAdapterType& type) override;
    };

    // Runs the adapter discovery.
    StorageAdapterIterator();

    // A RAID controller's driver (type 0, 2 or 3) on an adapter that the identity table does not
    // name or the allowed-controller mask does not admit: the predicate made it a generic adapter.
    static bool IsRefusedController(const DeviceAddress::Fields& fields);

    const Common::list<std::string>& RaidControllers() const { return raid_; }
    const Common::list<std::string>& CsmiAdapters() const { return csmi_; }
    const Common::list<std::string>& NvmeDevices() const { return nvme_; }
    const Common::list<std::string>& OtherAdapters() const { return other_; }

private:
    Common::list<std::string> raid_;
    Common::list<std::string> csmi_;
    Common::list<std::string> nvme_;
    Common::list<std::string> other_;
    IteratorDiscoveryPredicate predicate_;
};
