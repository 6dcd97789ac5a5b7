#include "STORAGEMOD/operations/src/reads/ReadPortInfo.h"

#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPorts.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/link/Port.h"

namespace Operations {

namespace {

using StructureCatalogue::CatalogueField;
using StructureCatalogue::FieldPlace;

constexpr std::uint64_t kRecordsPerPortGroup = 8;
constexpr std::uint64_t kBackplaneConnectors = 16;
constexpr std::uint64_t kConnectorRecordBytes = 6;

template <std::uint32_t N>
using BackplaneProtocolSense =
    SenseBPDiscoveryProtocolClass<SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>,
                                  SenseBPDiscoveryProtocolGetCurrentTrait, N>;

// Member F of connector record c of a BP_DISCOVERY_PROTOCOL_DATA reply.
template <StructureCatalogue::FieldName F>
FieldPlace ConnectorField(std::uint64_t c) {
    return CatalogueField<"BP_DISCOVERY_PROTOCOL_DATA", "sConnectorStructure">()
        .Element(c, kConnectorRecordBytes)
        .Within(CatalogueField<"CONNECTOR_STRUCTURE", F>());
}

// What one backplane discovery protocol sense found for the connector; nothing when the sense
// did not run or failed.
struct ConnectorReading {
    bool read = false;
    std::uint8_t protocol = 0, found = 0, width = 0;
};

template <std::uint32_t N>
ConnectorReading SenseConnector(BMICDevice& transport, std::uint8_t c,
                                Core::OperationReturn& result) {
    ConnectorReading reading;
    // After an earlier failure nothing is sent and the zero-filled reply is not decoded.
    BackplaneProtocolSense<N> sense;
    if (!ExecuteAndReport(sense, &transport, result)) return reading;
    const auto& reply = sense.GetBuffer();
    reading.read = true;
    reading.protocol =
        static_cast<std::uint8_t>(ReplyNumber(reply, ConnectorField<"bDiscoveryProtocol">(c)));
    reading.found =
        static_cast<std::uint8_t>(ReplyNumber(reply, ConnectorField<"bFoundProtocol">(c)));
    reading.width = static_cast<std::uint8_t>(ReplyNumber(reply, ConnectorField<"bLinkWidth">(c)));
    return reading;
}

// The <P> suffix of a discovery protocol code, among the texts of one attribute.
struct ProtocolTexts {
    const char* autodetect;
    const char* ubmSasSata;
    const char* sgpio;
    const char* ubmPcie;
    const char* vpp;
    const char* directAttach;
    const char* unknown;

    const char* For(const ConnectorReading& reading) const {
        if (!reading.read) return unknown;
        switch (reading.protocol) {
            case 0:
                return autodetect;
            case 1:
                return ubmSasSata;
            case 2:
                return sgpio;
            case 5:
                return ubmPcie;
            case 6:
                return vpp;
            case 7:
                return directAttach;
            default:
                return unknown;
        }
    }
};

constexpr ProtocolTexts kCurrentProtocol{ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_AUTODETECT,
                                         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
                                         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_SGPIO,
                                         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UBM_PCIE,
                                         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_VPP,
                                         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_DIRECT_ATTACH,
                                         ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_UNKNOWN};
constexpr ProtocolTexts kNextRebootProtocol{
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_AUTODETECT,
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SGPIO,
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UBM_PCIE,
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_VPP,
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH,
    ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UNKNOWN};
constexpr ProtocolTexts kDefaultProtocol{ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_AUTODETECT,
                                         ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_UBM_SAS_SATA,
                                         ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_SGPIO,
                                         ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_UBM_PCIE,
                                         ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_VPP,
                                         ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_DIRECT_ATTACH,
                                         ATTR_VALUE_BP_DEFAULT_DISCOVERY_PROTOCOL_UNKNOWN};

const char* FoundProtocolText(const ConnectorReading& reading) {
    static const char* const kFound[] = {
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_NO_MANAGEMENT,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_DIRECT_SGPIO,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_SGPIO_OVER_SMP,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_SES_OVER_STP_ATAPI,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_VEXLOCK,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_TREVO_BACKPLANE,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_UBM_BACKPLANE,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_UBM_TYPE1_BACKPLANE,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_NOT_CONNECTED,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_MIXED,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_VPP,
        ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_DIRECT_ATTACH,
    };
    if (!reading.read || reading.found >= std::size(kFound))
        return ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_UNKNOWN;
    return kFound[reading.found];
}

void SetPortText(Core::Device& device, const char* name, const char* text) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        device, Core::Attribute(name, Core::AttributeValue(text)));
}

void SetPortFlag(Core::Device& device, const char* name, bool value, const char* trueText,
                 const char* falseText) {
    SetPortText(device, name, value ? trueText : falseText);
}

// ATTR_VALUE_<X>_TARGET_COUNT_<n> for a quotient of 1, 2, 4 or 8; null for any other.
const char* TargetCountText(std::uint8_t count, bool pending) {
    switch (count) {
        case 1:
            return pending ? ATTR_VALUE_PENDING_TARGET_COUNT_1 : ATTR_VALUE_CURRENT_TARGET_COUNT_1;
        case 2:
            return pending ? ATTR_VALUE_PENDING_TARGET_COUNT_2 : ATTR_VALUE_CURRENT_TARGET_COUNT_2;
        case 4:
            return pending ? ATTR_VALUE_PENDING_TARGET_COUNT_4 : ATTR_VALUE_CURRENT_TARGET_COUNT_4;
        case 8:
            return pending ? ATTR_VALUE_PENDING_TARGET_COUNT_8 : ATTR_VALUE_CURRENT_TARGET_COUNT_8;
        default:
            return nullptr;
    }
}

// The six protocol-supported flags, the three link widths and the target counts, from feature
// page 0Eh/07h.
void PublishAllowedProtocols(BMICDevice& transport, Schema::Port& port, std::uint8_t c,
                             const ConnectorReading& current, const ConnectorReading& next) {
    const auto& allowedField =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
                       "bAllowedProtocols">();
    const auto& widthField =
        CatalogueField<"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
                       "bLinkWidthSupport">();
    GetSenseFeaturePages pages;
    Core::OperationReturn pageResult;  // its failure is no failure of the port read
    if (!ExecuteAndReport(pages, &transport, pageResult)) return;
    const FeaturePageData copy = pages.GetBuffer();
    const FeaturePageView page(copy, 0x0E, 0x07);
    if (!page.IsPresent()) return;
    const auto a = static_cast<std::uint8_t>(page.NumberInPage(allowedField.offset + c, 1));
    const struct {
        std::uint8_t bit;
        const char* name;
        const char* yes;
        const char* no;
    } kSupported[] = {
        {0x01, ATTR_NAME_BP_DISCOVERY_PROTOCOL_AUTODETECT_SUPPORTED,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_AUTODETECT_SUPPORTED_TRUE,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_AUTODETECT_SUPPORTED_FALSE},
        {0x02, ATTR_NAME_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_SUPPORTED,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_SUPPORTED_TRUE,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_SUPPORTED_FALSE},
        {0x04, ATTR_NAME_BP_DISCOVERY_PROTOCOL_SGPIO_SUPPORTED,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SGPIO_SUPPORTED_TRUE,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SGPIO_SUPPORTED_FALSE},
        {0x20, ATTR_NAME_BP_DISCOVERY_PROTOCOL_UBM_PCIE_SUPPORTED,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_UBM_PCIE_SUPPORTED_TRUE,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_UBM_PCIE_SUPPORTED_FALSE},
        {0x40, ATTR_NAME_BP_DISCOVERY_PROTOCOL_VPP_SUPPORTED,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_VPP_SUPPORTED_TRUE,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_VPP_SUPPORTED_FALSE},
        {0x80, ATTR_NAME_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED_TRUE,
         ATTR_VALUE_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED_FALSE},
    };
    for (const auto& s : kSupported) SetPortFlag(port, s.name, (a & s.bit) != 0, s.yes, s.no);
    if (!(a & 0x80)) return;  // direct attach not allowed: no widths, no target counts

    const auto w = static_cast<std::uint8_t>(page.NumberInPage(widthField));
    const std::uint8_t phys =
        Common::StringToUInt8(port.GetAttributeString(ATTR_NAME_PORT_PHY_COUNT));
    SetPortFlag(port, ATTR_NAME_PORT_LINK_WIDTH_1_SUPPORTED, (w & 0x01) != 0,
                ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_TRUE,
                ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_FALSE);
    SetPortFlag(port, ATTR_NAME_PORT_LINK_WIDTH_2_SUPPORTED, (w & 0x02) != 0,
                ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_TRUE,
                ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_FALSE);
    SetPortFlag(port, ATTR_NAME_PORT_LINK_WIDTH_4_SUPPORTED, (w & 0x04) != 0,
                ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_TRUE,
                ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_FALSE);
    const auto currentCount =
        static_cast<std::uint8_t>(current.width == 0 ? 0 : phys / current.width);
    const auto pendingCount = static_cast<std::uint8_t>(next.width == 0 ? 0 : phys / next.width);
    if (port.AttributeEquals(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL,
                             ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_DIRECT_ATTACH))
        if (const char* text = TargetCountText(currentCount, false))
            SetPortText(port, ATTR_NAME_CURRENT_TARGET_COUNT, text);
    if (port.AttributeEquals(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL,
                             ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH))
        if (const char* text = TargetCountText(pendingCount, true))
            SetPortText(port, ATTR_NAME_PENDING_TARGET_COUNT, text);
}

}  // namespace

ReadPortInfo::ReadPortInfo() : Core::DeviceOperation(7) {}

ReadPortInfo::~ReadPortInfo() = default;

Core::OperationReturn ReadPortInfo::visit(Schema::Port& port) {
    Core::OperationReturn result;
    const auto owner = Schema::FindOwningController(port.GetSelf());
    auto* controller = dynamic_cast<Schema::ArrayController*>(owner.Get());
    if (controller == nullptr) return result;
    Core::OperationReturn local;
    ReadPort(port, *controller, *controller, local);
    result = local;
    return result;
}

void ReadPortInfo::ReadPort(Schema::Port& port, Schema::ArrayController& controller,
                            BMICDevice& transport, Core::OperationReturn& result) {
    SenseControllerCommand<IdentifyControllerTrait> identify;
    if (!ExecuteAndReport(identify, &transport, result)) return;
    const bool rateLimits =
        controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED);
    const bool internal =
        port.AttributeEquals(ATTR_NAME_PORT_LOCATION, ATTR_VALUE_PORT_LOCATION_INTERNAL);
    const std::uint8_t id = Common::StringToUInt8(port.GetAttributeString(ATTR_NAME_PORT_ID));

    SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
    SenseControllerCommand<SenseControllerParametersTrait> parameters;
    if (subsystem.Execute(transport) && parameters.Execute(transport)) {
        const SubsystemData reply = subsystem.GetBuffer();
        const ControllerParametersData parameterReply = parameters.GetBuffer();
        // The port's record in its group; an id that names none of the eight is skipped.
        const std::int64_t record =
            internal
                ? std::int64_t{id}
                : std::int64_t{id} -
                      static_cast<std::int64_t>(ReplyNumber(
                          reply, CatalogueField<"SUBSYSTEM_PARAMETERS", "bInternalPortCount">()));
        if (record >= 0 && static_cast<std::uint64_t>(record) < kRecordsPerPortGroup) {
            const auto index = static_cast<std::uint64_t>(record);
            if (rateLimits) PublishPortPhyRateLimits(port, reply, !internal, index);
            PublishPortModeInfo(port, reply, parameterReply, !internal, index, id, controller);
            if (!internal) PublishPortCableInfo(port, reply, index);
        }
    }
    if (port.HasAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER))
        PublishBackplaneDiscoveryProtocol(
            controller, transport, port,
            Common::StringToUInt8(port.GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER)),
            result);
}

void ReadPortInfo::PublishBackplaneDiscoveryProtocol(Schema::ArrayController& controller,
                                                     BMICDevice& transport, Schema::Port& port,
                                                     std::uint8_t connector,
                                                     Core::OperationReturn& result) {
    if (!controller.IsAttributeTrue(
            ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_CURRENT))
        return;
    // The replies hold 16 connector records and the page 16 allowed-protocol bytes.
    if (connector >= kBackplaneConnectors) return;
    const ConnectorReading current = SenseConnector<0>(transport, connector, result);
    if (current.read) port.SetAttribute(ATTR_NAME_LINK_WIDTH, Core::AttributeValue(current.width));
    const ConnectorReading next = SenseConnector<1>(transport, connector, result);
    const ConnectorReading byDefault = SenseConnector<3>(transport, connector, result);
    // Only two codes both read can differ: a sense that failed says nothing about a reboot.
    if (current.read && next.read && current.protocol != next.protocol)
        controller.SetAttribute(
            ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL,
            Core::AttributeValue(ATTR_VALUE_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL_TRUE));
    SetPortText(port, ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, kCurrentProtocol.For(current));
    SetPortText(port, ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, kNextRebootProtocol.For(next));
    port.SetAttribute(ATTR_NAME_BP_NEXT_REBOOT_LINK_WIDTH,
                      Core::AttributeValue(next.read ? next.width : std::uint8_t{0}));
    SetPortText(port, ATTR_NAME_BP_DEFAULT_DISCOVERY_PROTOCOL, kDefaultProtocol.For(byDefault));
    SetPortText(port, ATTR_NAME_BP_FOUND_CONNECTOR_PROTOCOL, FoundProtocolText(current));
    PublishAllowedProtocols(transport, port, connector, current, next);
}

}  // namespace Operations
