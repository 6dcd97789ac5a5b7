// The backplane discovery protocol of a port's connector (and its direct-attach link width) for
// the controller's next start: a read-modify-write of the next-boot copy under BMIC 83h.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/PortKeys.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "CONFIGMOD/operations/src/ports/PortSettingsSupport.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace BackplaneDetail {

namespace {

using namespace Settings;

using NextBootSense =
    SenseBPDiscoveryProtocolClass<SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>,
                                  SenseBPDiscoveryProtocolGetCurrentTrait, 1>;

constexpr std::size_t kEntryBytes = 6;
constexpr std::size_t kEntriesAt = 2;
constexpr std::uint8_t kDirectAttach = 7;
constexpr std::uint8_t kNone = 0xFF;

struct Protocol {
    const char* value;
    std::uint8_t code;
    const char* supported;  // the port's attribute allowing it
};
// In the order the choice is checked.
constexpr Protocol kProtocols[] = {
    {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_AUTODETECT, 0,
     ATTR_NAME_BP_DISCOVERY_PROTOCOL_AUTODETECT_SUPPORTED},
    {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UBM_SAS_SATA, 1,
     ATTR_NAME_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_SUPPORTED},
    {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SGPIO, 2,
     ATTR_NAME_BP_DISCOVERY_PROTOCOL_SGPIO_SUPPORTED},
    {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UBM_PCIE, 5,
     ATTR_NAME_BP_DISCOVERY_PROTOCOL_UBM_PCIE_SUPPORTED},
    {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_VPP, 6,
     ATTR_NAME_BP_DISCOVERY_PROTOCOL_VPP_SUPPORTED},
    {ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH, kDirectAttach,
     ATTR_NAME_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED},
};
const Protocol& Row(std::uint8_t code) {
    for (const Protocol& p : kProtocols)
        if (p.code == code) return p;
    return kProtocols[0];
}

constexpr std::pair<const char*, std::uint8_t> kTargetCounts[] = {
    {ATTR_VALUE_TARGET_COUNT_8, 8},
    {ATTR_VALUE_TARGET_COUNT_4, 4},
    {ATTR_VALUE_TARGET_COUNT_2, 2},
    {ATTR_VALUE_TARGET_COUNT_1, 1},
};

std::uint16_t Number16(const Core::Device& device, const char* name) {
    const auto value = ParseArgumentNumber(device.GetAttributeString(name));
    return value && *value <= 0xFFFF ? static_cast<std::uint16_t>(*value) : 0;
}

const char* WidthSupport(std::uint8_t width) {
    return width == 1   ? ATTR_NAME_PORT_LINK_WIDTH_1_SUPPORTED
           : width == 2 ? ATTR_NAME_PORT_LINK_WIDTH_2_SUPPORTED
                        : ATTR_NAME_PORT_LINK_WIDTH_4_SUPPORTED;
}

// ---- the enclosures behind a port

// The controller's ports and storage enclosures, found once for every port a question asks about.
struct PortsAndEnclosures {
    Schema::DeviceHandleList ports, enclosures;
};

PortsAndEnclosures FindPortsAndEnclosures(const Core::DevicePtr& controller) {
    if (!controller) return {};
    return {Schema::FindPorts(controller),
            Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)};
}

bool PortHasBackplane(const PortsAndEnclosures& found, std::uint8_t n, bool ubm) {
    for (const auto& port : found.ports) {
        if (!port) continue;
        const auto number =
            ParseArgumentNumber(port->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER));
        if (!number || static_cast<std::uint8_t>(*number) != n) continue;
        const std::string name = port->GetAttributeString(ATTR_NAME_PORT_NAME);
        for (const auto& enclosure : found.enclosures) {
            if (!enclosure || !enclosure->AttributeEquals(ATTR_NAME_PORT, name)) continue;
            const std::string type =
                enclosure->GetAttributeString(ATTR_NAME_SEP_REPORTED_BACKPLANE_TYPE);
            if (ubm ? (type == ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_UBM_BACKPLANE ||
                       type == ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_I2C_VANTOR_UBM_TYPE1)
                    : type == ATTR_VALUE_SEP_REPORTED_BACKPLANE_TYPE_VPP)
                return true;
        }
    }
    return false;
}

// ---- what every port of a controller allows

std::uint8_t CommonAllowedProtocols(Schema::ArrayController& controller, int& counter) {
    GetSenseFeaturePages sense;
    Core::OperationReturn result;
    if (!ExecuteAndReport(sense, &controller, result)) return 0xFF;
    const auto& pages = sense.GetBuffer();
    const std::uint8_t* page = ::FindFeaturePage(pages.Bytes(), pages.ByteSize(), 0x0E, 7);
    std::uint8_t mask = 0xFF;
    if (page) {
        const PortsAndEnclosures found = FindPortsAndEnclosures(controller.GetSelf());
        for (const auto& port : found.ports) {
            if (!port || !port->HasAttribute(ATTR_NAME_PORT_CONNECTION_NUMBER)) continue;
            const auto n = static_cast<std::uint8_t>(
                ParseArgumentNumber(port->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER))
                    .value_or(0));
            std::uint8_t allowed = n < PortSettings::kConnectorSlots ? page[4 + n] : 0;
            const bool ubm = PortHasBackplane(found, n, true);
            if (ubm || PortHasBackplane(found, n, false))
                allowed &= static_cast<std::uint8_t>(~0x04);
            if (ubm) allowed &= static_cast<std::uint8_t>(~0x80);
            mask &= allowed;
        }
    }
    counter += std::popcount(static_cast<unsigned>(mask));
    return mask;
}

std::uint8_t CommonNextRebootProtocol(Schema::ArrayController& controller) {
    NextBootSense sense;
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    Core::OperationReturn result;
    if (!ExecuteAndReport(sense, &controller, result)) return kNone;
    const auto& copy = sense.GetBuffer();
    std::uint8_t candidate = kNone;
    bool any = false;
    for (const auto& port : Schema::FindPorts(controller.GetSelf())) {
        if (!port) continue;
        const auto n = PortSettings::ConnectorIndex(*port);
        if (!n) continue;
        const std::uint8_t code = copy.Bytes()[kEntriesAt + kEntryBytes * *n];
        if (!any) {
            candidate = code;
            any = true;
        } else if (code != candidate) {
            return kNone;
        }
    }
    return candidate;
}

std::uint8_t CommonPendingTargetCount(Schema::ArrayController& controller) {
    std::string text;
    for (const auto& port : Schema::FindPorts(controller.GetSelf())) {
        if (!port) continue;
        if (!port->HasAttribute(ATTR_NAME_PENDING_TARGET_COUNT)) return 0;
        const std::string value = port->GetAttributeString(ATTR_NAME_PENDING_TARGET_COUNT);
        if (text.empty()) text = value;
        if (text != value) return 0;
    }
    const auto cut = text.rfind('_');
    if (cut == std::string::npos) return 0;
    const auto value = ParseArgumentNumber(text.substr(cut + 1));
    return value && *value <= 0xFF ? static_cast<std::uint8_t>(*value) : 0;
}

std::pair<std::uint8_t, std::uint8_t> CommonLinkWidthSupport(Schema::ArrayController& controller) {
    std::uint8_t phys = 15, widths = 0xFF;
    for (const auto& port : Schema::FindPorts(controller.GetSelf())) {
        if (!port) continue;
        const std::uint16_t b = Number16(*port, ATTR_NAME_PORT_PHY_COUNT) & 0xFF;
        if (b != 0 && b < phys) phys = static_cast<std::uint8_t>(b);
        for (std::uint8_t bit = 0; bit < 3; ++bit)
            if (!port->IsAttributeTrue(WidthSupport(static_cast<std::uint8_t>(1u << bit))))
                widths &= static_cast<std::uint8_t>(~(1u << bit));
    }
    return {phys, widths};
}

// ---- capability

Common::shared_ptr<Core::Capability> ProtocolClass() {
    return NewClass(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, ATTR_VALUE_INSTANCE_TYPE_STRING,
                    ATTR_VALUE_INSTANCE_RANGE_CLOSED);
}
Common::shared_ptr<Core::Capability> BackplaneInstance(const char* value, bool isDefault,
                                                       bool current) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, current));
}
// Counts of 1, 2, 4 and 8 targets only.
void AddTargetCount(std::uint16_t count, const Common::shared_ptr<Core::Capability>& node,
                    bool current) {
    for (const auto& [text, value] : kTargetCounts)
        if (count == value) AddInstance(node, Core::AttributeValue(text), false, current);
}

Common::shared_ptr<Core::Capability> ControllerCapability(Schema::ArrayController& controller) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    int count = 0;
    const std::uint8_t mask = CommonAllowedProtocols(controller, count);
    if (count <= 1) return root;
    const std::uint8_t next = CommonNextRebootProtocol(controller);
    const std::uint8_t pending = CommonPendingTargetCount(controller);
    const auto node = ProtocolClass();
    for (const std::uint8_t code : {0, 1, 2, 6})
        if ((mask >> code) & 1u)
            Core::CapabilitySubscriber::AddCapability(
                node, BackplaneInstance(Row(code).value, code == 0, next == code));
    if ((mask >> kDirectAttach) & 1u) {
        const auto [phys, widths] = CommonLinkWidthSupport(controller);
        const std::uint16_t candidates[] = {static_cast<std::uint16_t>((widths & 4) ? phys / 4 : 0),
                                            static_cast<std::uint16_t>((widths & 2) ? phys / 2 : 0),
                                            static_cast<std::uint16_t>((widths & 1) ? phys : 0)};
        const auto direct =
            BackplaneInstance(Row(kDirectAttach).value, false, next == kDirectAttach);
        const auto targets = NewClass(ATTR_NAME_TARGET_COUNT, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                      ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        bool any = false;
        for (const std::uint16_t c : candidates) {
            AddTargetCount(c, targets, c == pending);
            any = any || c != 0;
        }
        Core::CapabilitySubscriber::AddCapability(direct, targets);
        if (any) Core::CapabilitySubscriber::AddCapability(node, direct);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Common::shared_ptr<Core::Capability> BackplanePortCapability(Core::Device& port) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const Core::DevicePtr controller = Schema::FindOwningController(port.GetSelf());
    const auto conn = static_cast<std::uint8_t>(
        ParseArgumentNumber(port.GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER)).value_or(0));
    const bool ubmAttached = PortHasBackplane(FindPortsAndEnclosures(controller), conn, true);
    const bool ubmFound =
        port.AttributeEquals(ATTR_NAME_BP_FOUND_CONNECTOR_PROTOCOL,
                             ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_UBM_BACKPLANE) ||
        port.AttributeEquals(ATTR_NAME_BP_FOUND_CONNECTOR_PROTOCOL,
                             ATTR_VALUE_BP_FOUND_CONNECTOR_PROTOCOL_I2C_VANTOR_UBM_TYPE1_BACKPLANE);
    const std::string next = port.GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
    const auto offered = [&](const Protocol& p) {
        if (!port.IsAttributeTrue(p.supported)) return false;
        if (p.code == 2) return !ubmFound;
        if (p.code == kDirectAttach) return !ubmAttached;
        return true;
    };
    const auto node = ProtocolClass();
    bool first = true;
    for (const std::uint8_t code : {0, 2, 1, 5, 6, 7}) {
        const Protocol& p = Row(code);
        if (!offered(p)) continue;
        const auto instance = BackplaneInstance(p.value, first, next == p.value);
        first = false;
        if (code == kDirectAttach) {
            const std::uint16_t phys = Number16(port, ATTR_NAME_PORT_PHY_COUNT);
            const std::uint16_t nextWidth = Number16(port, ATTR_NAME_BP_NEXT_REBOOT_LINK_WIDTH);
            const std::uint16_t width = Number16(port, ATTR_NAME_LINK_WIDTH);
            const std::uint16_t current = nextWidth != 0 ? phys / nextWidth
                                          : width != 0   ? phys / width
                                                         : 0xFFFF;
            const auto targets = NewClass(ATTR_NAME_TARGET_COUNT, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                          ATTR_VALUE_INSTANCE_RANGE_CLOSED);
            for (const std::uint8_t w : {4, 2, 1})
                if (port.IsAttributeTrue(WidthSupport(w)))
                    AddTargetCount(static_cast<std::uint16_t>(phys / w), targets,
                                   phys / w == current);
            Core::CapabilitySubscriber::AddCapability(instance, targets);
        }
        Core::CapabilitySubscriber::AddCapability(node, instance);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

// ---- the write

void WriteNextRebootProtocol(Schema::ArrayController& controller, std::uint8_t code,
                             std::uint8_t width, std::uint8_t n, Core::OperationReturn& result) {
    NextBootSense sense;
    // Read fresh and not kept: the copy goes back whole and must be the controller's own.
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!ExecuteAndReport(sense, &controller, result)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
        return;
    }
    SetBPDiscoveryProtocolNextReboot::Buffer copy = sense.GetBuffer();
    // Only the entries the copy counts are the controller's connectors.
    if (n >= copy.Bytes()[0]) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
        return;
    }
    const std::size_t entry = kEntriesAt + kEntryBytes * n;
    copy.Bytes()[entry] = code;
    copy.Bytes()[entry + 2] = width;
    // The protocol the port has for its next start already is not written again.
    if (Held::Same(copy, sense.GetBuffer())) {
        result = Core::NothingChanged(Settings::kPortSettingKept);
        return;
    }
    SetBPDiscoveryProtocolNextReboot set(copy);
    ExecuteAndReport(set, &controller, result);
}

Core::OperationReturn SetPort(const Core::DeviceOperation& operation, Schema::Port& port) {
    Core::OperationReturn result;
    if (!operation.HasAttribute(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
        return result;
    }
    // A text naming none of the protocols is refused: it would be written as autodetect.
    const std::string text =
        operation.GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
    const Protocol* protocol = nullptr;
    for (const Protocol& p : kProtocols)
        if (text == p.value) protocol = &p;
    if (!protocol || !port.IsAttributeTrue(protocol->supported)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
        return result;
    }
    std::uint8_t width = 0;
    if (protocol->code == kDirectAttach && operation.HasAttribute(ATTR_NAME_TARGET_COUNT)) {
        const std::string count = operation.GetAttributeString(ATTR_NAME_TARGET_COUNT);
        std::uint8_t c = 0;
        for (const auto& [value, targets] : kTargetCounts)
            if (count == value) c = targets;
        const std::uint8_t m =
            c == 0 ? 0 : static_cast<std::uint8_t>(Number16(port, ATTR_NAME_PORT_PHY_COUNT) / c);
        if (m != 1 && m != 2 && m != 4) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_TARGET_COUNT);
            return result;
        }
        if (!port.IsAttributeTrue(WidthSupport(m))) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_TARGET_COUNT);
            return result;
        }
        width = m;
    }
    // The copy holds at most 16 entries; a port beyond them has none to write.
    Schema::ArrayController* controller = PortSettings::OwningArrayController(port.GetSelf());
    const auto n = PortSettings::ConnectorIndex(port);
    if (!controller || !n) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
    WriteNextRebootProtocol(*controller, protocol->code, width, *n, result);
    return result;
}

class WriteSetBackplaneDiscoveryProtocolFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        const Core::DevicePtr controller = Schema::FindOwningController(device);
        if (!device || !controller) {
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                                    "Array Controller not found or bad status");
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), controller);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), controller);
        if (answer.IsAvailable() && !controller->IsAttributeTrue(
                                        ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CONFIG))
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                                    "Controller does not support this command");
        if (!answer.IsAvailable()) return answer;
        auto* array = dynamic_cast<Schema::ArrayController*>(device.Get());
        bool choice = true;
        if (array && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            int count = 0;
            CommonAllowedProtocols(*array, count);
            choice = count >= 2;
        } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT)) {
            int count = 0;
            for (const Protocol& p : kProtocols) count += device->IsAttributeTrue(p.supported);
            choice = count > 1 || device->IsAttributeTrue(
                                      ATTR_NAME_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED);
        }
        if (!choice)
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                                    "No other modes to switch to");
        return answer;
    }
};

}  // namespace

}  // namespace BackplaneDetail

WriteSetBackplaneDiscoveryProtocol::WriteSetBackplaneDiscoveryProtocol()
    : Core::DeviceOperation(7) {}
WriteSetBackplaneDiscoveryProtocol::~WriteSetBackplaneDiscoveryProtocol() = default;

Common::shared_ptr<Core::Filter> WriteSetBackplaneDiscoveryProtocol::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new BackplaneDetail::WriteSetBackplaneDiscoveryProtocolFilter());
}

Common::shared_ptr<Core::Capability> WriteSetBackplaneDiscoveryProtocol::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    if (!device) return Common::shared_ptr<Core::Capability>(new Core::Capability());
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get());
        return controller ? BackplaneDetail::ControllerCapability(*controller)
                          : Common::shared_ptr<Core::Capability>(new Core::Capability());
    }
    return BackplaneDetail::BackplanePortCapability(*device);
}

Core::OperationReturn WriteSetBackplaneDiscoveryProtocol::visit(Schema::Port& port) {
    return BackplaneDetail::SetPort(*this, port);
}

// Every port in turn with the same choice; the first refusal ends the walk (ports written before
// it keep their new setting). Ports that have the choice already are passed over; when every
// port has it, nothing was sent.
Core::OperationReturn WriteSetBackplaneDiscoveryProtocol::visit(
    Schema::ArrayController& controller) {
    const auto ports = Schema::FindPorts(controller.GetSelf());
    if (ports.Empty()) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
    Core::OperationReturn result;
    bool sent = false;
    for (const auto& device : ports) {
        if (!result.IsSuccess()) break;
        auto* port = dynamic_cast<Schema::Port*>(device.Get());
        result = port ? BackplaneDetail::SetPort(*this, *port)
                      : Core::OperationReturn(ATTR_VALUE_STATUS_FAILED);
        sent = sent || !Core::IsNothingChanged(result);
    }
    if (result.IsSuccess() && !sent) return Core::NothingChanged(Settings::kPortsSettingKept);
    // A port passed over last does not speak for the ports written before it.
    return result.IsSuccess() ? Core::OperationReturn() : result;
}

}  // namespace Operations
