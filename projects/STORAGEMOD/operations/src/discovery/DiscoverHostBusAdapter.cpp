#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"

#include <cstdio>
#include <map>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Operations {

namespace {

using Fields = DeviceAddress::Fields;

constexpr char kGenericModelName[] = "Host Bus Adapter";

// The maker's host bus adapters by the decimal text of their PCI subsystem identity (subsystem
// vendor in the upper half): the ATTR_VALUE_HBA_NAME_* key of the product, and its model name.
struct HbaRow {
    const char* subsystem;
    const char* name;
    const char* model;
};
constexpr HbaRow kHbaRows[] = {
    {"3266326560", "ATTR_VALUE_HBA_NAME_HB_9208", "Quorvex HB-9208 SAS Host Bus Adapter"},
    {"3266326561", "ATTR_VALUE_HBA_NAME_HB_9216", "Quorvex HB-9216 SAS Host Bus Adapter"},
    {"3266326576", "ATTR_VALUE_HBA_NAME_HB_9408E", "Quorvex HB-9408e SAS Host Bus Adapter"},
    {"3266326592", "ATTR_VALUE_HBA_NAME_HB_9516", "Quorvex HB-9516 Tri-Mode Host Bus Adapter"},
    {"3266326608", "ATTR_VALUE_HBA_NAME_HB_9624I", "Quorvex HB-9624i Tri-Mode Host Bus Adapter"},
};

// The row of a subsystem identity text; null when the tables have none. Built once, on first use.
const HbaRow* FindHbaRow(const std::string& subsystem) {
    static const std::map<std::string, const HbaRow*> rows = [] {
        std::map<std::string, const HbaRow*> m;
        for (const HbaRow& row : kHbaRows) m.emplace(row.subsystem, &row);
        return m;
    }();
    const auto found = rows.find(subsystem);
    return found == rows.end() ? nullptr : found->second;
}

std::string Hex8(unsigned int value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string AdapterType(const std::string& kind) {
    if (kind == "CSMI_HBA") return ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA;
    if (kind == "NVME_DEVICE") return ATTR_VALUE_ADAPTER_TYPE_NVME;
    return ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA;
}

std::string SlotOf(const std::string& field) {
    if (field != "UNKNOWN") {
        const std::size_t colon = field.find(':');
        if (colon != std::string::npos && field.compare(0, colon, "S") == 0) {
            const std::string slot = field.substr(colon + 1);
            if (slot != "UNKNOWN") return slot;
        }
    }
    return ATTR_VALUE_SLOT_UNKNOWN;
}

// Sets the adapter's attributes from its address; true when it carries a PCI location.
bool Describe(Core::Device& adapter, const std::string& address) {
    Fields f;
    DeviceAddress::Split(address, f);
    SetUnlessEmpty(adapter, ATTR_NAME_ADAPTER_TYPE, AdapterType(f[DeviceAddress::kNodeKind]));
    const unsigned int subsystem = ParseHexIdentifier(f[DeviceAddress::kPciSubsystemIds]);
    const unsigned int device = ParseHexIdentifier(f[DeviceAddress::kPciIds]);
    SetUnlessEmpty(adapter, ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI);
    const bool placed = PublishPciLocation(adapter, f[DeviceAddress::kPciLocation]);
    SetUnlessEmpty(adapter, ATTR_NAME_SLOT, SlotOf(f[DeviceAddress::kSlot]));
    SetUnlessEmpty(adapter, ATTR_NAME_SUBSYSTEM_ID, Common::UInt32ToDecimal(subsystem));
    SetUnlessEmpty(adapter, ATTR_NAME_SUBSYSTEM_ID_HEX, Hex8(subsystem));
    SetUnlessEmpty(adapter, ATTR_NAME_DEVICE_ID, Common::UInt32ToDecimal(device));
    SetUnlessEmpty(adapter, ATTR_NAME_DEVICE_ID_HEX, Hex8(device));

    const HbaRow* row = FindHbaRow(adapter.GetAttributeString(ATTR_NAME_SUBSYSTEM_ID));
    if (row != nullptr) SetUnlessEmpty(adapter, ATTR_NAME_HBA_NAME, row->name);
    std::string marketingName = row != nullptr ? row->model : kGenericModelName;
    if (marketingName == kGenericModelName && !f[DeviceAddress::kDescription].empty())
        marketingName = f[DeviceAddress::kDescription];
    SetUnlessEmpty(adapter, ATTR_NAME_MARKETING_NAME, marketingName);

    SetUnlessEmpty(adapter, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    // A RAID controller of a model the system does not manage stays in the tree as an adapter,
    // marked so that the page can say why it shows nothing behind it.
    if (f[DeviceAddress::kNodeKind] == "DUMB_HBA" && StorageAdapterIterator::IsRefusedController(f))
        SetUnlessEmpty(adapter, ATTR_NAME_CONTROLLER_SUPPORTED,
                       ATTR_VALUE_CONTROLLER_SUPPORTED_FALSE);
    SetUnlessEmpty(adapter, ATTR_NAME_FIRMWARE_VERSION, f[DeviceAddress::kFirmwareVersion]);
    SetUnlessEmpty(adapter, ATTR_NAME_OPTION_ROM_VERSION, f[DeviceAddress::kRomVersion]);
    SetUnlessEmpty(adapter, ATTR_NAME_SERIAL_NUMBER, f[DeviceAddress::kSerialNumber]);
    SetUnlessEmpty(adapter, ATTR_NAME_DEVICE_NODE_NAME, f[DeviceAddress::kNodePath]);
    SetUnlessEmpty(adapter, ATTR_NAME_DEVICE_IDE_CHANNEL, f[DeviceAddress::kIdeChannel]);
    return placed;
}

}  // namespace

DiscoverHostBusAdapter::DiscoverHostBusAdapter() : Core::DeviceOperation(7) {}

DiscoverHostBusAdapter::~DiscoverHostBusAdapter() = default;

Core::OperationReturn DiscoverHostBusAdapter::visit(Schema::ModRoot& root) {
    const StorageAdapterIterator adapters;
    for (const Common::list<std::string>* list :
         {&adapters.CsmiAdapters(), &adapters.NvmeDevices(), &adapters.OtherAdapters()}) {
        for (const std::string& address : *list) {
            Common::shared_ptr<Core::Device> adapter(new Schema::HostBusAdapter(address));
            if (Describe(*adapter, address)) root.ReceiveDevice(adapter);
        }
    }
    return Core::OperationReturn();
}

}  // namespace Operations
