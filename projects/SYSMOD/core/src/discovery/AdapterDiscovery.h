// Storage adapter discovery: every storage port the configuration manager shows becomes one
// device address (RAID controller, CSMI host bus adapter, NVMe device or other adapter) with its
// PCI identity and location, slot, driver and version, state and, for RAID controllers, the
// protocol and target through which commands reach it. The driver table classifies adapters by
// their driver's service name; the caller's predicate has the last word. Adapters whose driver
// speaks CSMI are asked for driver information, status and configuration.
//
// Thread-safety: the driver table is built once (thread-safe static); discovery keeps no other
// state. The queries go through the platform services and DeviceIo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "platform/src/ConfigManager.h"

namespace Interface::SysMod::Discovery {

// The adapter type (address field 23 and protocol by type, see DiscoverStorageAdapters).
enum EnStorageAdapterType : std::uint32_t {
    kAdapterCiss = 0,       // RAID controller over the controller pass-through interface
    kAdapterDumb = 1,       // assigned by no table row
    kAdapterSis = 2,        // RAID controller of the HBA driver, over its miniport interface
    kAdapterPqi = 3,        // queue-interface RAID controller
    kAdapterBadDriver = 4,  // RAID controller whose driver does not fit it
    kAdapterCsmiHba = 5,    // CSMI host bus adapter
    kAdapterNvme = 6,       // NVMe device
    kAdapterOther = 9,      // any other storage adapter
};

// The caller's decision on an adapter. The base accepts every adapter as type 9.
class StorageAdapterDiscoveryPredicate {
public:
    virtual ~StorageAdapterDiscoveryPredicate() = default;
    // True when the adapter is to be reported; sets its type. `fields` is the address so far.
    virtual bool Accept(const DeviceAddress::Fields& fields, EnStorageAdapterType& type);
};

// Classifies by the driver table alone: fields 1 and 0 hexadecimal (1-8 digits) and field 11 in
// the table give the table's type, anything else type 9. Always accepts. (The diagnostics
// report's predicate behaves so.)
class DriverTablePredicate : public StorageAdapterDiscoveryPredicate {
public:
    bool Accept(const DeviceAddress::Fields& fields, EnStorageAdapterType& type) override;
};

// Upper-case driver service name -> adapter type; built on first use, never changed.
const Common::map<std::string, EnStorageAdapterType>& DriverTable();
// The service names the algorithm treats specially (rows of type 0).
extern const char kThirdGenerationCissService[];
extern const char kThirdGenerationSasRaidService[];

// Keeps what the adapter-level queries answered (the storage-property probe with the CSMI
// driver, status and configuration queries; the SIS address queries), so that a repeat discovery
// of an unchanged adapter sends none of them. The command cache offers one.
class AdapterAnswerKeeper {
public:
    virtual ~AdapterAnswerKeeper() = default;
    // The node paths of the storage ports present now, told before any adapter is read (a port
    // that arrived or left may make the keeper forget).
    virtual void Present(const std::vector<std::string>& nodePaths) = 0;
    // The fields and the result the queries gave an adapter whose fields were exactly `before`;
    // false when none are kept.
    virtual bool Recall(const DeviceAddress::Fields& before, DeviceAddress::Fields& after,
                        bool& result) = 0;
    virtual void Keep(const DeviceAddress::Fields& before, const DeviceAddress::Fields& after,
                      bool result) = 0;
};

// Appends each adapter's address to the list of its kind; answers how many were appended. A
// null predicate is the base predicate. With a keeper, an adapter's queries are answered from it
// when it holds them, and what they answer goes to it.
unsigned DiscoverStorageAdapters(Common::list<std::string>& raid, Common::list<std::string>& csmi,
                                 Common::list<std::string>& nvme, Common::list<std::string>& other,
                                 StorageAdapterDiscoveryPredicate* predicate,
                                 AdapterAnswerKeeper* keeper = nullptr);

// A node property as UTF-8 text; empty when it cannot be read.
std::string GetDevNodeProperty(Platform::DevNode node, Platform::NodeProperty key);
// A zero-terminated UTF-16 text as UTF-8; empty for a null pointer or an unpaired surrogate.
std::string WideToUtf8(const char16_t* text);
// The same for at most `maxChars` code units (stops at a zero unit).
std::string WideToUtf8(const char16_t* text, std::size_t maxChars);
// Fields 0 and 1 from "PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssSSSS"; "00000000" for the "ATAPI" service;
// false (fields unchanged) otherwise.
bool GetPciIds(const std::string& hardwareId, const std::string& service,
               DeviceAddress::Fields& fields);
// "FFFF" + bus, device, function of "PCI bus %d, device %d, function %d"; else "FFFFFFFFFF".
std::string GetPciLocation(const std::string& location);
// Field 5 from the node's UI number ("S:<n>", the cell form, or "UNKNOWN").
void BuildSlotText(Platform::DevNode node, DeviceAddress::Fields& fields);
// True on a cell-based server (a "CELL..." subkey under HARDWARE\ACPI\DSDT\ZL).
bool ProbeAcpiTable();
// True when field 4's node answers an existence query for the storage property.
bool ProbeStorageProperty(const DeviceAddress::Fields& fields, std::uint32_t propertyId);
// `version`, with " Pass <n>" appended when the driver file's FileVersion names a pass.
std::string GetDriverFileVersion(const std::string& driverFile, const std::string& version);

}  // namespace Interface::SysMod::Discovery
