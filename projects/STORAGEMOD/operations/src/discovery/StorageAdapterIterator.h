// StorageAdapterIterator: the storage adapters of the system, as the controller discovery walks
// them. Constructing one runs the adapter discovery (through the command cache) with its own
// predicate, IteratorDiscoveryPredicate, and keeps the four lists of device addresses it fills:
// RAID controllers (array controllers, also those on the wrong driver), CSMI host bus adapters,
// NVMe devices and every other adapter.
//
// The predicate admits every adapter and only chooses its type. Its PCI identity (field 0) and
// subsystem identity (field 1) must be 1 to 8 hexadecimal digits and its driver service (field 11)
// must be in the discovery's driver table, else the adapter is a generic adapter (type 9). A
// driver of type 0, 2 or 3 (a RAID controller's) keeps its type only for a controller that
// ResolveControllerName names and the allowed-controller mask admits; any other controller becomes
// a generic adapter. A named Pervan controller under a driver of type 2 is typed 4 (a controller
// on the wrong driver) when admitted, and 9 when not. Other driver types stand as the table gives
// them.
//
// Thread-safety: an iterator belongs to one thread; the lookups it uses guard their own tables.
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
