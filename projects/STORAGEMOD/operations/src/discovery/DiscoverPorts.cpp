#include "STORAGEMOD/operations/src/discovery/DiscoverPorts.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/AdapterDescription.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/link/Port.h"

namespace Operations {

namespace {

using Subsystem = Common::copy_ptr<SenseSubsystemInformationTrait::Structure>;
using Parameters = Common::copy_ptr<SenseControllerParametersTrait::Structure>;
using StructureCatalogue::FieldPlace;

constexpr std::uint64_t kPortsPerGroup = 8;
constexpr std::uint64_t kNoCableDataUpTo = 1260;

template <StructureCatalogue::FieldName F>
const FieldPlace& Sub() {
    return StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS", F>();
}

// Member M of element i of the eight-entry array field A, whose elements are structure S;
// nowhere for i of 8 or more.
template <StructureCatalogue::FieldName A, StructureCatalogue::FieldName S,
          StructureCatalogue::FieldName M>
FieldPlace Member(std::uint64_t i) {
    return Sub<A>()
        .Element(i, Sub<A>().size / kPortsPerGroup)
        .Within(StructureCatalogue::CatalogueField<S, M>());
}

template <class T>
void SetPortAttribute(Core::Device& device, const char* name, T value) {
    device.SetAttribute(name, Core::AttributeValue(value));
}

// One port group: internal or external.
struct Group {
    bool external;
    const char* letter;
};

template <StructureCatalogue::FieldName M>
FieldPlace Additional(const Group& g, std::uint64_t i) {
    return g.external ? Member<"additionalExternalPortInfo", "ADDITIONAL_PHYSICAL_PORT_INFO", M>(i)
                      : Member<"additionalInternalPortInfo", "ADDITIONAL_PHYSICAL_PORT_INFO", M>(i);
}

template <StructureCatalogue::FieldName M>
FieldPlace Physical(const Group& g, std::uint64_t i) {
    return g.external ? Member<"externalPortInfo", "PHYSICAL_PORT_INFO", M>(i)
                      : Member<"internalPortInfo", "PHYSICAL_PORT_INFO", M>(i);
}

std::string PortName(const Subsystem& reply, const Group& g, std::uint64_t i, bool longNames) {
    std::string name;
    if (longNames)
        name = Common::Trim(ReplyText(
            reply,
            g.external
                ? Member<"longConnectorNameExternal", "LONG_CONNECTOR_NAME", "bConnectorName">(i)
                : Member<"longConnectorNameInternal", "LONG_CONNECTOR_NAME", "bConnectorName">(i)));
    if (name.empty()) name = Common::Trim(ReplyText(reply, Physical<"sPhysicalPort">(g, i)));
    if (name.empty()) name = Common::UInt64ToDecimal(i + 1) + g.letter;
    return name;
}

void PublishPortPhyRateLimits(Core::Device& port, const Subsystem& reply, const Group& g,
                              std::uint64_t i) {
    const char* text = ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_DISABLE;
    switch (ReplyNumber(reply, Additional<"bConnPhyRateLimit">(g, i))) {
        case 8:
            text = ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_1GB;
            break;
        case 9:
            text = ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_3GB;
            break;
        case 10:
            text = ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_6GB;
            break;
        case 11:
            text = ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB;
            break;
        case 12:
            text = ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_24GB;
            break;
        default:
            break;
    }
    SetUnlessEmpty(port, ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT, text);
}

void PublishPortPCIeRateLimits(Core::Device& port, const Subsystem& reply, const Group& g,
                               std::uint64_t i) {
    static const char* const kCurrent[] = {ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_3,
                                           ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_4,
                                           ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_GEN_5};
    static const char* const kPending[] = {ATTR_VALUE_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT_GEN_3,
                                           ATTR_VALUE_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT_GEN_4,
                                           ATTR_VALUE_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT_GEN_5};
    const auto current = ReplyNumber(reply, Additional<"bCurrentConnPCIePhyRateLimit">(g, i));
    const auto pending = ReplyNumber(reply, Additional<"bPendingConnPCIePhyRateLimit">(g, i));
    SetUnlessEmpty(port, ATTR_NAME_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT,
                   current >= 3 && current <= 5
                       ? kCurrent[current - 3]
                       : ATTR_VALUE_PORT_PCIE_CURRENT_PHY_RATE_MAX_LIMIT_UNKNOWN);
    SetUnlessEmpty(port, ATTR_NAME_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT,
                   pending >= 3 && pending <= 5
                       ? kPending[pending - 3]
                       : ATTR_VALUE_PORT_PCIE_PENDING_PHY_RATE_MAX_LIMIT_UNKNOWN);
}

void PublishPortModeInfo(Core::Device& port, const Subsystem& reply, const Parameters& parameters,
                         const Group& g, std::uint64_t i, std::uint8_t portId,
                         const Schema::ArrayController& controller) {
    const std::string sas = ReplyChars(reply, Additional<"bSASAddress">(g, i));
    SetUnlessEmpty(
        port, ATTR_NAME_SAS_ADDRESS,
        FormatHexBytes(reinterpret_cast<const std::uint8_t*>(sas.data()), sas.size(), ""));
    const auto connection =
        static_cast<std::uint8_t>(ReplyNumber(reply, Additional<"bConnectionNumber">(g, i)));
    SetPortAttribute(port, ATTR_NAME_PORT_CONNECTION_NUMBER, connection);
    if (!controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        SetPortAttribute(port, ATTR_NAME_PORT_CONNECTION_NUMBER, portId);
        return;
    }
    static const char* const kModes[] = {ATTR_VALUE_PORT_MODE_QUORVEX, ATTR_VALUE_PORT_MODE_HBA,
                                         ATTR_VALUE_PORT_MODE_MIXED, ATTR_VALUE_PORT_MODE_UNKNOWN};
    static const char* const kPendingModes[] = {
        ATTR_VALUE_PENDING_PORT_MODE_QUORVEX, ATTR_VALUE_PENDING_PORT_MODE_HBA,
        ATTR_VALUE_PENDING_PORT_MODE_MIXED, ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN};
    auto clamp = [](std::uint64_t code) { return std::min<std::uint64_t>(code, 3); };
    const auto current = clamp(ReplyNumber(reply, Additional<"bConnectionMode">(g, i)));
    SetUnlessEmpty(port, ATTR_NAME_PORT_MODE, kModes[current]);
    // bConnectorMode holds sixteen connections: a number beyond them has no pending mode, and
    // nothing pending counts as no change.
    const auto& pendingField =
        StructureCatalogue::CatalogueField<"CONTROLLER_PARAMETERS", "bConnectorMode">().Element(
            connection);
    const bool pendingKnown = pendingField.Found();
    const auto pending = pendingKnown ? clamp(ReplyNumber(parameters, pendingField)) : current;
    if (pendingKnown &&
        !controller.IsAttributeTrue(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED))
        SetUnlessEmpty(port, ATTR_NAME_PENDING_PORT_MODE, kPendingModes[pending]);
    const auto support =
        static_cast<std::uint8_t>(ReplyNumber(reply, Additional<"bConnModeSupport">(g, i)));
    SetPortAttribute(port, ATTR_NAME_PORT_MODE_SUPPORT_BITMAP, support);
    SetUnlessEmpty(port, ATTR_NAME_PORT_HAS_ONE_MODE,
                   support != 0 && std::popcount(static_cast<unsigned>(support & 0x7F)) > 1
                       ? ATTR_VALUE_PORT_HAS_ONE_MODE_FALSE
                       : ATTR_VALUE_PORT_HAS_ONE_MODE_TRUE);
    SetUnlessEmpty(port, ATTR_NAME_PORT_MODE_CHANGED,
                   current == pending ? ATTR_VALUE_PORT_MODE_CHANGED_FALSE
                                      : ATTR_VALUE_PORT_MODE_CHANGED_TRUE);
    SetUnlessEmpty(port, ATTR_NAME_PORT_IS_BOOT_CONNECTOR,
                   (ReplyNumber(reply, Additional<"bConnectorFlags">(g, i)) & 0x01)
                       ? ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_TRUE
                       : ATTR_VALUE_PORT_IS_BOOT_CONNECTOR_FALSE);
}

}  // namespace

void PublishPortCableInfo(Core::Device& port, const Subsystem& reply, std::uint64_t j) {
    for (const char* name :
         {ATTR_NAME_MANAGED_CABLE_CONNECTED, ATTR_NAME_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED,
          ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS, ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR,
          ATTR_NAME_MANAGED_CABLE_FW_DISABLED, ATTR_NAME_MANAGED_CABLE_LENGTH,
          ATTR_NAME_MANAGED_CABLE_SERIALNO, ATTR_NAME_MANAGED_CABLE_REVISION,
          ATTR_NAME_MANAGED_CABLE_PARTNO})
        port.RemoveAttribute(name);
    if (ReplyNumber(reply, Sub<"dwTotalStructureLength">()) <= kNoCableDataUpTo) return;
    const auto state =
        ReplyNumber(reply, Member<"managedCableInfo", "MANAGED_CABLE_INFO", "dwCableState">(j));
    if (!(state & 0x01)) {
        SetUnlessEmpty(port, ATTR_NAME_MANAGED_CABLE_CONNECTED,
                       ATTR_VALUE_MANAGED_CABLE_CONNECTED_FALSE);
        return;
    }
    SetUnlessEmpty(port, ATTR_NAME_MANAGED_CABLE_CONNECTED,
                   ATTR_VALUE_MANAGED_CABLE_CONNECTED_TRUE);
    const struct {
        std::uint64_t bit;
        const char* name;
        const char* value;
    } flags[] = {
        {1u << 2, ATTR_NAME_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED,
         ATTR_VALUE_MANAGED_CABLE_NON_ZL_CABLE_CONNECTED_TRUE},
        {1u << 3, ATTR_NAME_MANAGED_CABLE_HAS_LINK_FAULTS,
         ATTR_VALUE_MANAGED_CABLE_HAS_LINK_FAULTS_TRUE},
        {1u << 16, ATTR_NAME_MANAGED_CABLE_FW_COMMUNICATION_ERROR,
         ATTR_VALUE_MANAGED_CABLE_FW_COMMUNICATION_ERROR_TRUE},
        {1u << 17, ATTR_NAME_MANAGED_CABLE_FW_DISABLED, ATTR_VALUE_MANAGED_CABLE_FW_DISABLED_TRUE},
    };
    for (const auto& f : flags)
        if (state & f.bit) SetUnlessEmpty(port, f.name, f.value);
    SetPortAttribute(
        port, ATTR_NAME_MANAGED_CABLE_LENGTH,
        static_cast<std::uint16_t>(ReplyNumber(
            reply, Member<"managedCableInfo", "MANAGED_CABLE_INFO", "wCableLength">(j))));
    SetUnlessEmpty(
        port, ATTR_NAME_MANAGED_CABLE_SERIALNO,
        Common::Trim(ReplyText(
            reply, Member<"managedCableInfo", "MANAGED_CABLE_INFO", "bVendorSerialNumber">(j))));
    SetUnlessEmpty(
        port, ATTR_NAME_MANAGED_CABLE_REVISION,
        Common::Trim(ReplyText(
            reply, Member<"managedCableInfo", "MANAGED_CABLE_INFO", "bVendorRevision">(j))));
    SetUnlessEmpty(
        port, ATTR_NAME_MANAGED_CABLE_PARTNO,
        Common::Trim(ReplyText(
            reply, Member<"managedCableInfo", "MANAGED_CABLE_INFO", "bVendorPartNumber">(j))));
}

void PublishPortPhyRateLimits(Core::Device& port, const Subsystem& reply, bool external,
                              std::uint64_t index) {
    PublishPortPhyRateLimits(port, reply, Group{external, external ? "E" : "I"}, index);
}

void PublishPortModeInfo(Core::Device& port, const Subsystem& reply, const Parameters& parameters,
                         bool external, std::uint64_t index, std::uint8_t portId,
                         const Schema::ArrayController& controller) {
    PublishPortModeInfo(port, reply, parameters, Group{external, external ? "E" : "I"}, index,
                        portId, controller);
}

DiscoverPorts::DiscoverPorts() : Core::DeviceOperation(7) {}

DiscoverPorts::~DiscoverPorts() = default;

Common::shared_ptr<Core::Filter> DiscoverPorts::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverPortsFilter());
}

Core::OperationReturn DiscoverPorts::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (!ExecuteAndReport(identify, &controller, result)) return result;
    const bool longNames = controller.IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    const bool rateLimits =
        controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED);
    const bool pcieRateLimits =
        controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED);
    SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
    if (!subsystem.Execute(controller)) return result;
    SenseControllerCommand<SenseControllerParametersTrait> parametersCommand;
    if (!parametersCommand.Execute(controller)) return result;
    const Subsystem reply = subsystem.GetBuffer();
    const Parameters parameters = parametersCommand.GetBuffer();
    const std::string& path = static_cast<const ConcreteSCSIDevice&>(controller).GetDevicePath();

    const Group groups[] = {{false, "I"}, {true, "E"}};
    std::uint64_t index = 0;
    for (const Group& g : groups) {
        // The counts are the device's words: only the eight entries of each group are read.
        const std::uint64_t count =
            std::min(ReplyNumber(reply, g.external ? Sub<"bExternalPortCount">()
                                                   : Sub<"bInternalPortCount">()),
                     kPortsPerGroup);
        std::vector<Common::shared_ptr<Core::Device>> ports;
        for (std::uint64_t i = 0; i < count; ++i, ++index) {
            const Common::shared_ptr<Core::Device> port(
                new Schema::Port(path, static_cast<std::uint16_t>(index)));
            const auto id = static_cast<std::uint8_t>(index);
            SetPortAttribute(*port, ATTR_NAME_PORT_ID, id);
            SetUnlessEmpty(*port, ATTR_NAME_PORT_NAME, PortName(reply, g, i, longNames));
            SetUnlessEmpty(
                *port, ATTR_NAME_PORT_LOCATION,
                g.external ? ATTR_VALUE_PORT_LOCATION_EXTERNAL : ATTR_VALUE_PORT_LOCATION_INTERNAL);
            if (rateLimits) PublishPortPhyRateLimits(*port, reply, g, i);
            if (pcieRateLimits) PublishPortPCIeRateLimits(*port, reply, g, i);
            PublishPortModeInfo(*port, reply, parameters, g, i, id, controller);
            if (g.external) PublishPortCableInfo(*port, reply, i);
            SetPortAttribute(*port, ATTR_NAME_PORT_PHY_COUNT,
                             static_cast<std::uint16_t>(std::popcount(
                                 ReplyNumber(reply, Physical<"qwControllerPhyMap">(g, i)))));
            ports.push_back(port);
        }
        // Byte order of the names: 10I before 2I.
        std::stable_sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
            return a->GetAttributeString(ATTR_NAME_PORT_NAME) <
                   b->GetAttributeString(ATTR_NAME_PORT_NAME);
        });
        for (const auto& port : ports) controller.ReceiveDevice(port);
    }
    return result;
}

}  // namespace Operations
