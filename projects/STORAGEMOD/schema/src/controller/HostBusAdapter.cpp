/*
 * Names an adapter by the best attribute it carries at the moment of asking. GetIdText walks a
 * fixed priority list and returns at the first hit, so setting a higher-ranked attribute later
 * changes the text. Reordering the tests would rename adapters that carry several of these
 * attributes.
 */
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"

#include <zlib.h>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

namespace {

// zlib's CRC-32 (start 0) of the text's bytes, as decimal text.
std::string Crc32Text(const std::string& text) {
    // With a null buffer zlib returns its start value, which the next call continues from. The
    // text "123456789" gives 0xCBF43926, returned as "3421780262".
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return Common::UInt32ToDecimal(static_cast<unsigned int>(crc));
}

}  // namespace

HostBusAdapter::HostBusAdapter(const std::string& address) : ConcreteSCSIDevice(address) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_HBA));
}

HostBusAdapter::HostBusAdapter(const HostBusAdapter& other)
    : CloneableInherit(other),
      ConcreteSCSIDevice(other.GetDevicePath()),
      DeviceOperationRegistry<HostBusAdapter>() {}

HostBusAdapter::~HostBusAdapter() = default;

bool HostBusAdapter::IsSameDevice(Core::Device& other) {
    auto* adapter = dynamic_cast<HostBusAdapter*>(&other);
    return adapter && adapter->GetUniqueId() == GetUniqueId();
}

std::string HostBusAdapter::GetIdText() {
    std::string id = "HBA:";
    if (HasAttribute(ATTR_NAME_DEVICE_NODE_NAME)) {
        id += Crc32Text(GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME));
        // The channel counts only beside a node name: two channels of one node share the CRC and
        // differ in the part after the colon.
        KVT_GCC12_BOGUS_RESTRICT(if (HasAttribute(ATTR_NAME_DEVICE_IDE_CHANNEL)) id +=
                                 ":" + GetAttributeString(ATTR_NAME_DEVICE_IDE_CHANNEL);)
        return id;
    }
    if (HasAttribute(ATTR_NAME_WWN_PORT)) return id + GetAttributeString(ATTR_NAME_WWN_PORT);
    if (HasAttribute(ATTR_NAME_SAS_ADDRESS)) {
        const Core::AttributeList addresses = GetAttribute(ATTR_NAME_SAS_ADDRESS).ToAttributeList();
        // An empty list has no first entry: the id keeps the prefix alone.
        if (addresses.Begin() != addresses.End()) id += addresses.Begin()->ToString();
        return id;
    }
    const char* pci[] = {ATTR_NAME_PCI_DOMAIN, ATTR_NAME_PCI_BUS, ATTR_NAME_PCI_DEVICE,
                         ATTR_NAME_PCI_FUNCTION};
    // One PCI number is enough to choose this form. Domain "0", bus "3", device "0" and function
    // "1" give "HBA:0_3_0_1"; without the domain the text is "HBA:3_0_1", as absent parts leave no
    // placeholder.
    bool anyPci = false;
    for (const char* name : pci) anyPci = anyPci || HasAttribute(name);
    if (anyPci) {
        // Domain, bus and device each end in "_"; the function ends the text.
        for (const char* name : {ATTR_NAME_PCI_DOMAIN, ATTR_NAME_PCI_BUS, ATTR_NAME_PCI_DEVICE})
            if (HasAttribute(name)) id += GetAttributeString(name) + "_";
        return id + GetAttributeString(ATTR_NAME_PCI_FUNCTION);
    }
    // Tried in this order, and the first one present is used alone; adapters with equal values
    // here get equal texts.
    for (const char* name : {ATTR_NAME_DEVICE_ID, ATTR_NAME_SUBSYSTEM_ID, ATTR_NAME_MARKETING_NAME})
        if (HasAttribute(name)) return id + GetAttributeString(name);
    // The prefix already ends in a colon, so the full text is "HBA::Fallthru:", shared by adapters
    // with none of the attributes above.
    return id + ":Fallthru:";
}

Core::OperationReturn HostBusAdapter::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorHostBusAdapter>(*this, visitor);
}

}  // namespace Schema
