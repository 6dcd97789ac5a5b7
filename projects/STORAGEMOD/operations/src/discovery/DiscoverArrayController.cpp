#include "STORAGEMOD/operations/src/discovery/DiscoverArrayController.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerModelIdentity.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "STORAGEMOD/schema/src/controller/FailedArrayController.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace Operations {

namespace {

using Fields = DeviceAddress::Fields;

// Limits a transport starts with, and those of a controller that reports 0.
constexpr std::uint16_t kDefaultMaxLogicalDrives = 32;
constexpr std::uint16_t kDefaultMaxPhysicalDrives = 128;
// From this fixed identify length on, the slot is the 16-bit field.
constexpr std::uint32_t kWideSlotFixedLength = 454;
// The identity material fills at most this much of the 256-byte buffer it is summed in.
constexpr std::size_t kIdentityBufferSize = 256;
// The node state an adapter takes when it does not answer Identify Controller.
constexpr char kFailedCommunication[] = "FAILED_COMMUNICATION";

constexpr auto kMaxLogicalDrives =
    &CatalogueField<"IDENTIFY_CONTROLLER", "wMaximumLogicalDevicesSupported">;
constexpr auto kMaxPhysicalDrives =
    &CatalogueField<"IDENTIFY_CONTROLLER", "wMaximumPhysicalDevicesSupported">;
constexpr auto kIdentifyFixedLength =
    &CatalogueField<"IDENTIFY_CONTROLLER", "dwFixedStructureLength">;
constexpr auto kPciSlot = &CatalogueField<"IDENTIFY_CONTROLLER", "bPCISlot">;
constexpr auto kWidePciSlot = &CatalogueField<"IDENTIFY_CONTROLLER", "wExtendedPCISlot">;

// A location text cut into its form letter and parts; parts it does not give stay "UNKNOWN", the
// blade slot "NA".
struct Location {
    std::string form;
    std::string slot = "UNKNOWN";
    std::string bladeSlot = "NA";
    std::string rootPort = "UNKNOWN";
    std::string cabinet = "UNKNOWN";
    std::string blade = "UNKNOWN";
    std::string mezzanine = "UNKNOWN";
    std::string cell = "UNKNOWN";
    std::string ioCabinet = "UNKNOWN";
    std::string ioBay = "UNKNOWN";
    std::string ioChassis = "UNKNOWN";
};

// Cuts text at ":" into at most count parts, the last taking the rest of the text.
std::vector<std::string> SplitParts(const std::string& text, std::size_t count) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < count) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) break;
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

Location ParseLocation(const std::string& text) {
    Location location;
    const std::size_t colon = text.find(':');
    location.form = text.substr(0, colon);
    if (colon == std::string::npos) return location;
    const std::string rest = text.substr(colon + 1);
    auto take = [](const std::vector<std::string>& parts,
                   std::initializer_list<std::string*> targets) {
        std::size_t i = 0;
        for (std::string* target : targets)
            if (i < parts.size()) *target = parts[i++];
    };
    Location& l = location;
    if (l.form == "S") {
        l.slot = rest;
    } else if (l.form == "T") {
        take(SplitParts(rest, 2), {&l.bladeSlot, &l.slot});
    } else if (l.form == "M") {
        take(SplitParts(rest, 5), {&l.rootPort, &l.slot, &l.cabinet, &l.blade, &l.mezzanine});
    } else if (l.form == "C") {
        take(SplitParts(rest, 6),
             {&l.cabinet, &l.cell, &l.ioCabinet, &l.ioBay, &l.ioChassis, &l.slot});
    }
    return location;
}

std::string IdentityText(const Fields& f) {
    const std::string material = Common::Trim(f[DeviceAddress::kSlot]) + ":" +
                                 f[DeviceAddress::kPciLocation] + ":" +
                                 f[DeviceAddress::kControllerPath];
    unsigned char buffer[kIdentityBufferSize] = {};
    std::copy_n(material.begin(), std::min(material.size(), kIdentityBufferSize - 1), buffer);
    const uLong crc = crc32(0L, buffer, static_cast<uInt>(sizeof buffer));
    return Common::UInt32ToDecimal(static_cast<unsigned int>(crc));
}

// The sort key of a location: "UNKNOWN" sorts as slot 0.
std::string SortKey(const std::string& address) {
    Fields f;
    DeviceAddress::Split(address, f);
    return f[DeviceAddress::kSlot] == "UNKNOWN" ? std::string("S:0") : f[DeviceAddress::kSlot];
}

// Adjacent entries are swapped unless the first sorts strictly before the second, so adapters of
// equal location end in the reverse of the listed order.
std::vector<std::string> SortByLocation(const Common::list<std::string>& listed) {
    std::vector<std::pair<std::string, std::string>> entries;  // (key, address)
    for (const std::string& address : listed) entries.emplace_back(SortKey(address), address);
    for (std::size_t pass = 0; pass + 1 < entries.size(); ++pass)
        for (std::size_t i = 0; i + 1 < entries.size() - pass; ++i)
            if (!(entries[i].first < entries[i + 1].first)) std::swap(entries[i], entries[i + 1]);
    std::vector<std::string> sorted;
    for (auto& entry : entries) sorted.push_back(std::move(entry.second));
    return sorted;
}

std::string FailedStatus(const std::string& state) {
    if (state == kFailedCommunication) return ATTR_VALUE_STATUS_COMMUNICATION_FAILED;
    if (state == "OFFLINE") return ATTR_VALUE_STATUS_OFFLINE;
    if (state == "POWEROFF") return ATTR_VALUE_STATUS_POWEROFF;
    if (state == "BAD_DRIVER") return ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT;
    if (state == "MISSING_NODE") return ATTR_VALUE_STATUS_MISSING_NODE;
    if (state.size() >= 6 && state.compare(0, 6, "FAILED") == 0) return ATTR_VALUE_STATUS_LOCKED_UP;
    return ATTR_VALUE_STATUS_UNKNOWN;
}

// What identifying a good controller gives: the device and the slot text of its identify data.
struct Identified {
    Common::shared_ptr<Core::Device> device;
    std::string slotText = "UNKNOWN";
    bool byteSlot = true;
};

// Identify Controller (and the feature pages) through a temporary transport; an empty device when
// the controller does not answer.
Identified IdentifyController(const std::string& address, const std::string& identity) {
    Identified identified;
    ConcreteBMICDevice transport(address, kDefaultMaxLogicalDrives, kDefaultMaxPhysicalDrives);
    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (!identify.Execute(transport)) return identified;
    const IdentifyData& data = identify.GetBuffer();

    FeaturePageData pages(std::uint64_t{SenseFeaturePagesTrait::kSize});
    const bool pagesRead = IdentifySupportsFeaturePages(data);
    if (pagesRead) {
        GetSenseFeaturePages pagesCommand;
        if (pagesCommand.Execute(transport))
            std::copy_n(pagesCommand.GetBytes(),
                        std::min(pagesCommand.GetBufferSize(), pages.ByteSize()), pages.Bytes());
    }
    std::uint16_t maxLogical = static_cast<std::uint16_t>(kMaxLogicalDrives().Number(data));
    std::uint16_t maxPhysical = static_cast<std::uint16_t>(kMaxPhysicalDrives().Number(data));
    if (maxLogical == 0) maxLogical = kDefaultMaxLogicalDrives;
    if (maxPhysical == 0) maxPhysical = kDefaultMaxPhysicalDrives;
    if (kIdentifyFixedLength().Number(data) < kWideSlotFixedLength) {
        identified.slotText = std::to_string(kPciSlot().Number(data));
    } else {
        identified.slotText = std::to_string(kWidePciSlot().Number(data));
        identified.byteSlot = false;
    }
    auto* controller = new Schema::ArrayController(address, maxLogical, maxPhysical, identity);
    identified.device = Common::shared_ptr<Core::Device>(controller);
    ApplyFeaturePages(*controller, data, pages, pagesRead);
    return identified;
}

Common::shared_ptr<Core::Device> FailedController(const std::string& identity,
                                                  const std::string& state) {
    Common::shared_ptr<Core::Device> device(new Schema::FailedArrayController(identity));
    const std::string status = FailedStatus(state);
    SetUnlessEmpty(*device, ATTR_NAME_STATUS, status);
    if (status == ATTR_VALUE_STATUS_LOCKED_UP && state.size() > 7)
        SetUnlessEmpty(*device, ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE,
                       Common::UInt32ToDecimal(ParseHexIdentifier(state.substr(7))));
    return device;
}

void PublishLocation(Core::Device& device, Location location, const Identified& identified) {
    if (location.bladeSlot != "NA")
        SetUnlessEmpty(device, ATTR_NAME_BLADE_SLOT, location.bladeSlot);
    if (location.slot == "UNKNOWN") location.slot = identified.slotText;
    const std::string& slotText = identified.slotText;
    const bool slotTextUsable = identified.byteSlot ? slotText != "255" : slotText != "65535";
    SetUnlessEmpty(device, ATTR_NAME_SLOT,
                   location.form == "S" && slotTextUsable ? slotText : location.slot);
    if (location.form == "C") {
        auto orMinusOne = [](const std::string& part) {
            return part == "UNKNOWN" ? std::string("-1") : part;
        };
        SetUnlessEmpty(device, ATTR_NAME_CABINET, orMinusOne(location.cabinet));
        SetUnlessEmpty(device, ATTR_NAME_CELL, orMinusOne(location.cell));
        SetUnlessEmpty(device, ATTR_NAME_IO_CABINET, orMinusOne(location.ioCabinet));
        SetUnlessEmpty(device, ATTR_NAME_IO_BAY, orMinusOne(location.ioBay));
        SetUnlessEmpty(device, ATTR_NAME_IO_CHASSIS, orMinusOne(location.ioChassis));
        SetUnlessEmpty(device, ATTR_NAME_SLOT, orMinusOne(location.slot));
    } else if (location.form == "M") {
        SetUnlessEmpty(device, ATTR_NAME_SLOT, location.slot);
        SetUnlessEmpty(device, ATTR_NAME_CABINET, location.cabinet);
        SetUnlessEmpty(device, ATTR_NAME_BLADE, location.blade);
        SetUnlessEmpty(device, ATTR_NAME_ROOT_PORT, location.rootPort);
        SetUnlessEmpty(device, ATTR_NAME_MEZZ_INFO, location.mezzanine);
    }
}

void PublishAdapter(Core::Device& device, const Fields& f, const std::string& name,
                    const Identified& identified) {
    SetUnlessEmpty(device, ATTR_NAME_DRIVER_VERSION, f[DeviceAddress::kDriverVersion]);
    SetUnlessEmpty(device, ATTR_NAME_DRIVER_NAME, f[DeviceAddress::kDriverFile]);
    const std::string& support = f[DeviceAddress::kDriverSupport];
    SetUnlessEmpty(device, ATTR_NAME_DRIVER_SUPPORTS_KESTOR,
                   support.compare(0, 3, "YES") == 0 ? ATTR_VALUE_DRIVER_SUPPORTS_KESTOR_TRUE
                                                     : ATTR_VALUE_DRIVER_SUPPORTS_KESTOR_FALSE);
    SetUnlessEmpty(device, ATTR_NAME_DRIVER_ENABLES_KESTOR,
                   support == "YES:ENABLED" ? ATTR_VALUE_DRIVER_ENABLES_KESTOR_TRUE
                                            : ATTR_VALUE_DRIVER_ENABLES_KESTOR_FALSE);
    SetUnlessEmpty(device, ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI);
    PublishPciLocation(device, f[DeviceAddress::kPciLocation]);
    PublishLocation(device, ParseLocation(f[DeviceAddress::kSlot]), identified);
    SetUnlessEmpty(device, ATTR_NAME_SUBSYSTEM_ID,
                   Common::UInt32ToDecimal(ParseHexIdentifier(f[DeviceAddress::kPciSubsystemIds])));
    SetUnlessEmpty(device, ATTR_NAME_SUBSYSTEM_ID_HEX, f[DeviceAddress::kPciSubsystemIds]);
    SetUnlessEmpty(device, ATTR_NAME_DEVICE_ID,
                   Common::UInt32ToDecimal(ParseHexIdentifier(f[DeviceAddress::kPciIds])));
    SetUnlessEmpty(device, ATTR_NAME_DEVICE_ID_HEX, f[DeviceAddress::kPciIds]);
    if (LookupControllerFirmwareFamily(name) == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER)
        SetUnlessEmpty(device, ATTR_NAME_SLOT, "0b");
    SetUnlessEmpty(device, ATTR_NAME_CONTROLLER_NAME, name);
    std::string marketingName = LookupMarketingName(device);
    if ((marketingName.empty() || marketingName == "Quorvex") &&
        !f[DeviceAddress::kDescription].empty())
        marketingName = f[DeviceAddress::kDescription];
    SetUnlessEmpty(device, ATTR_NAME_MARKETING_NAME, marketingName);
}

}  // namespace

DiscoverArrayController::DiscoverArrayController() : Core::DeviceOperation(7) {}

DiscoverArrayController::~DiscoverArrayController() = default;

Core::OperationReturn DiscoverArrayController::visit(Schema::ModRoot& root) {
    const StorageAdapterIterator adapters;
    for (const std::string& address : SortByLocation(adapters.RaidControllers())) {
        Fields f;
        DeviceAddress::Split(address, f);
        const std::string identity = IdentityText(f);
        const std::string name = ResolveControllerName(
            Common::UInt32ToDecimal(ParseHexIdentifier(f[DeviceAddress::kPciSubsystemIds])),
            Common::UInt32ToDecimal(ParseHexIdentifier(f[DeviceAddress::kPciIds])));
        if (name.empty() || !IsControllerNameAllowed(name)) continue;

        std::string state = f[DeviceAddress::kNodeState];
        Identified identified;
        if (state == "OK") {
            identified = IdentifyController(address, identity);
            if (!identified.device) state = kFailedCommunication;
        }
        if (!identified.device) identified.device = FailedController(identity, state);
        PublishAdapter(*identified.device, f, name, identified);
        root.ReceiveDevice(identified.device);
    }
    return Core::OperationReturn();
}

}  // namespace Operations
