// Port mode: RAID, HBA or mixed per port (controllers with mixed mode) or HBA/RAID for the whole
// controller, kept in CONTROLLER_PARAMETERS (bConnectorMode, bNVRAMFlags), and the filter that
// says when the switch is offered.

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/ports/PortKeys.h"
#include "CONFIGMOD/operations/src/ports/PortOperations.h"
#include "CONFIGMOD/operations/src/ports/PortSettingsSupport.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/LibraryConstants.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace PortModeDetail {

namespace {

using namespace Settings;
using StructureCatalogue::FieldPlace;
namespace Place = Schema::Field;

constexpr std::uint8_t kUnknownMode = 3;
constexpr std::uint64_t kPortsPerGroup = 8;

// 0 RAID, 1 HBA, 2 mixed; any other text 3.
std::uint8_t PortModeCode(const std::string& text) {
    for (std::uint8_t code = 0; code < kUnknownMode; ++code)
        if (text == PortModeNames[code]) return code;
    return kUnknownMode;
}

// The mode a port will be in: its pending mode where it shows one, else the mode in force.
std::uint8_t EffectiveMode(const Core::Device& port) {
    const bool pending = port.HasAttribute(ATTR_NAME_PENDING_PORT_MODE);
    const std::string text =
        port.GetAttributeString(pending ? ATTR_NAME_PENDING_PORT_MODE : ATTR_NAME_PORT_MODE);
    for (std::uint8_t code = 0; code < kUnknownMode; ++code)
        if (text == (pending ? PendingPortModeNames[code] : PortModeNames[code])) return code;
    return kUnknownMode;
}

// bConnModeSupport as published (bit 0 RAID, 1 HBA, 2 mixed); 0 when absent or not a byte.
std::uint8_t SupportBitmap(const Core::Device& port) {
    const auto value =
        ParseArgumentNumber(port.GetAttributeString(ATTR_NAME_PORT_MODE_SUPPORT_BITMAP));
    return value && *value <= 0xFF ? static_cast<std::uint8_t>(*value) : 0;
}
bool Supports(const Core::Device& port, std::uint8_t code) {
    const std::uint8_t bitmap = SupportBitmap(port);
    return bitmap == 0 || ((bitmap >> code) & 1u) != 0;
}
int ModeCount(std::uint8_t bitmap) {
    return std::popcount(static_cast<unsigned>(bitmap & 0x7F));
}

std::vector<Core::DevicePtr> PortDevices(Core::Device& port, const char* association) {
    std::vector<Core::DevicePtr> out;
    const auto list = port.GetAssociation(association);
    if (!list) return out;
    for (auto it = list->DevicesBegin(); it != list->DevicesEnd(); ++it)
        if (*it) out.push_back(*it);
    return out;
}

Core::DevicePtr Controller(Core::Device& device) {
    return Schema::FindOwningController(device.GetSelf());
}

bool OnPort(const Core::Device& drive, const Core::Device& port) {
    return drive.AttributeEquals(ATTR_NAME_PORT, port.GetAttributeString(ATTR_NAME_PORT_NAME));
}

bool PortHoldsBootVolume(Core::Device& port) {
    const Core::DevicePtr c = Controller(port);
    if (!c || !c->IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED)) return false;
    for (const auto& drive : Schema::FindDevicesOfType(c, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        if (!drive || !OnPort(*drive, port) || !drive->HasAttribute(ATTR_NAME_DRIVE_UNIQUE_ID_LONG))
            continue;
        const std::string id = drive->GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
        if (c->AttributeEquals(ATTR_NAME_BOOT_VOLUME_PRIMARY, id) ||
            c->AttributeEquals(ATTR_NAME_BOOT_VOLUME_SECONDARY, id))
            return true;
    }
    return false;
}

bool PortHasArrayDataDrive(Core::Device& port) {
    const Core::DevicePtr c = Controller(port);
    if (!c) return false;
    for (const auto& drive : Schema::FindDevicesOfType(c, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        if (drive && drive->HasAssociation(ASSOCIATION_DATA_DRIVE) && OnPort(*drive, port))
            return true;
    return false;
}

bool PortHasConfiguredDrive(Core::Device& port) {
    for (const auto& device : PortDevices(port, ASSOCIATION_PORT_DEVICE))
        if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
            (device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA) ||
             device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE)))
            return true;
    return false;
}

bool IsCryptoOfficerPasswordSet(Core::Device& device) {
    const Core::DevicePtr c = Controller(device);
    return c && c->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET);
}

FieldPlace ConnectorModeField(std::uint64_t n) {
    return Place::ControllerParameters<"bConnectorMode">().Element(n);
}

// Every other port of the controller is HBA in the block (so this one would make all HBA).
bool AllOtherPortsHBA(Core::Device& device, const ParametersBuffer& block) {
    if (device.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return true;
    const Core::DevicePtr c = Controller(device);
    if (!c) return true;
    const std::string mine = device.GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER);
    for (const auto& other : Schema::FindPorts(c)) {
        if (!other || other->AttributeEquals(ATTR_NAME_PORT_CONNECTION_NUMBER, mine)) continue;
        const auto n = PortSettings::ConnectorIndex(*other);
        if (!n || ReadField(block, ConnectorModeField(*n)) != 1) return false;
    }
    return true;
}

// ---- capability

Common::shared_ptr<Core::Capability> ModeClass() {
    return NewClass(ATTR_NAME_PORT_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                    ATTR_VALUE_INSTANCE_RANGE_CLOSED);
}
void AddMode(const Common::shared_ptr<Core::Capability>& node, std::uint8_t code, bool current) {
    AddInstance(node, Core::AttributeValue(PortModeNames[code]), false, current);
}

bool IsRaidOrMixed(const Core::Device& port) {
    return port.AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_QUORVEX) ||
           port.AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED);
}

Common::shared_ptr<Core::Capability> PortCapability(Core::Device& port) {
    const auto node = ModeClass();
    const std::uint8_t mode = EffectiveMode(port);
    if (Supports(port, 0) && !PortHoldsBootVolume(port)) AddMode(node, 0, mode == 0 || mode == 3);
    if (Supports(port, 1) && !PortHasArrayDataDrive(port) &&
        !(IsRaidOrMixed(port) && PortHasConfiguredDrive(port)))
        AddMode(node, 1, mode == 1);
    if (Supports(port, 2)) AddMode(node, 2, mode == 2);
    return node;
}

Common::shared_ptr<Core::Capability> MixedControllerCapability(const Core::DevicePtr& controller) {
    bool supports[3] = {true, true, true}, all[3] = {true, true, true};
    bool boot = false, arrayDrive = false, configured = false;
    for (const auto& port : Schema::FindPorts(controller)) {
        if (!port) continue;
        for (std::uint8_t code = 0; code < kUnknownMode; ++code) {
            supports[code] = supports[code] && Supports(*port, code);
            all[code] = all[code] && EffectiveMode(*port) == code;
        }
        boot = boot || PortHoldsBootVolume(*port);
        arrayDrive = arrayDrive || PortHasArrayDataDrive(*port);
        configured = configured || (IsRaidOrMixed(*port) && PortHasConfiguredDrive(*port));
    }
    const auto node = ModeClass();
    if (supports[0] && !boot) AddMode(node, 0, all[0]);
    if (supports[1] && !arrayDrive && !configured) AddMode(node, 1, all[1]);
    if (supports[2]) AddMode(node, 2, all[2]);
    return node;
}

Common::shared_ptr<Core::Capability> ControllerHBACapability(const Core::Device& controller) {
    const auto node = ModeClass();
    const bool hba =
        controller.AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    AddMode(node, 1, hba);
    AddMode(node, 0, !hba);
    return node;
}

Common::shared_ptr<Core::Capability> Capability(const Core::DevicePtr& device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    Common::shared_ptr<Core::Capability> node;
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT))
        node = PortCapability(*device);
    else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        node = device->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)
                   ? MixedControllerCapability(device)
                   : ControllerHBACapability(*device);
    if (node) Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

// The requested text is one the device's capability offers now.
void ValidatePortModeArgument(const Core::DevicePtr& device, const std::string& text,
                              Core::OperationReturn& result) {
    const auto node = Capability(device)->FindCapability(ATTR_NAME_PORT_MODE);
    if (node && !node->HasInstance(text))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PORT_MODE);
}

void RefuseForEncryption(Core::OperationReturn& result) {
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PORT_MODE);
    result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON,
                                  ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_CONFIGURED);
}

// ---- the write

// The ports through which the port's drives are also reached take the same mode. A number
// outside the 16 connector entries is as unreachable as a port that does not exist.
void PropagateToLinkedPorts(Core::Device& port, ParametersBuffer& block, std::uint8_t n,
                            std::uint8_t code, Core::OperationReturn& result) {
    std::vector<std::uint64_t> linked;
    for (const auto& drive : PortDevices(port, ASSOCIATION_PORT_DEVICE)) {
        for (const char* name : {ATTR_NAME_DRIVE_CONNECTOR_PHY0, ATTR_NAME_DRIVE_CONNECTOR_PHY1,
                                 ATTR_NAME_DRIVE_CONNECTOR_PHY2, ATTR_NAME_DRIVE_CONNECTOR_PHY3}) {
            if (!drive->HasAttribute(name)) continue;
            const auto m = ParseArgumentNumber(drive->GetAttributeString(name));
            if (!m || *m == 255 || *m == n) continue;
            if (std::find(linked.begin(), linked.end(), *m) == linked.end()) linked.push_back(*m);
        }
    }
    if (linked.empty()) return;
    const Core::DevicePtr controller = Controller(port);
    if (!controller) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return;
    }
    for (const std::uint64_t m : linked) {
        if (m < PortSettings::kConnectorSlots && PortSettings::FindPortByConnection(controller, m))
            WriteField(block, ConnectorModeField(m), code);
        else
            result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
}

using SubsystemSense = SenseControllerCommand<SenseSubsystemInformationTrait>;

template <StructureCatalogue::FieldName M>
FieldPlace PortInfo(bool external, std::uint64_t i) {
    const auto& group = external
                            ? StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS",
                                                                 "additionalExternalPortInfo">()
                            : StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS",
                                                                 "additionalInternalPortInfo">();
    return group.Element(i, group.size / kPortsPerGroup)
        .Within(StructureCatalogue::CatalogueField<"ADDITIONAL_PHYSICAL_PORT_INFO", M>());
}

// After the write: the port's pending mode and whether it differs from the mode in force, read
// fresh from the controller. The reads' failures are not the operation's.
void RefreshPendingPortMode(Schema::ArrayController& controller, Core::Device& port, std::uint8_t n,
                            const Core::OperationReturn& result) {
    if (!result.IsSuccess()) return;
    if (!port.HasAttribute(ATTR_NAME_PENDING_PORT_MODE)) {
        port.SetAttributeFromString(ATTR_NAME_PORT_MODE_CHANGED,
                                    ATTR_VALUE_PORT_MODE_CHANGED_FALSE);
        return;
    }
    SubsystemSense subsystem;
    subsystem.SetBypassCache(true);
    subsystem.SetDoNotCache(true);
    Core::OperationReturn quiet;
    if (!ExecuteAndReport(subsystem, &controller, quiet)) return;
    ParametersBuffer block;
    if (!SenseParameters(controller, block, quiet)) return;
    const auto& reply = subsystem.GetBuffer();
    const auto number = [&](const FieldPlace& field) {
        return Place::Read(reply.Bytes(), reply.ByteSize(), field);
    };
    std::uint64_t inForce = kUnknownMode, configured = kUnknownMode;
    bool found = false;
    for (const bool external : {false, true}) {
        // The reply holds eight entries per group, whatever count it claims.
        const std::uint64_t count = std::min<std::uint64_t>(
            number(external ? StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS",
                                                                 "bExternalPortCount">()
                            : StructureCatalogue::CatalogueField<"SUBSYSTEM_PARAMETERS",
                                                                 "bInternalPortCount">()),
            kPortsPerGroup);
        for (std::uint64_t i = 0; i < count && !found; ++i) {
            if (number(PortInfo<"bConnectionNumber">(external, i)) != n) continue;
            found = true;
            inForce = number(PortInfo<"bConnectionMode">(external, i));
            configured = ReadField(block, ConnectorModeField(n));
        }
    }
    inForce = std::min<std::uint64_t>(inForce, kUnknownMode);
    configured = std::min<std::uint64_t>(configured, kUnknownMode);
    port.SetAttributeFromString(ATTR_NAME_PENDING_PORT_MODE, PendingPortModeNames[configured]);
    port.SetAttributeFromString(ATTR_NAME_PORT_MODE_CHANGED,
                                inForce != configured ? ATTR_VALUE_PORT_MODE_CHANGED_TRUE
                                                      : ATTR_VALUE_PORT_MODE_CHANGED_FALSE);
}

// The drive types of the port's drives as the new mode makes them.
void UpdatePortDriveTypes(Core::Device& port, std::uint8_t code) {
    if (code >= kUnknownMode) return;
    const bool pending = port.HasAttribute(ATTR_NAME_PENDING_PORT_MODE);
    const bool changed =
        port.AttributeEquals(ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE);
    for (const auto& drive : PortDevices(port, ASSOCIATION_PORT_DEVICE)) {
        if (!drive->HasAttribute(ATTR_NAME_DRIVE_TYPE)) continue;
        std::string type = drive->GetAttributeString(ATTR_NAME_DRIVE_TYPE);
        const char* back =
            pending ? ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING : ATTR_VALUE_DRIVE_TYPE_HBA_MODE;
        if (code == 1)
            type = pending && changed ? ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING
                                      : ATTR_VALUE_DRIVE_TYPE_HBA_MODE;
        else if (type == back)
            type = ATTR_VALUE_DRIVE_TYPE_UNASSIGNED;
        drive->RemoveAttribute(ATTR_NAME_DRIVE_TYPE);
        drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, type);
    }
}

// A port's connector entry: refused when the port has none (16 entries; a larger number wrote
// into the fields after bConnectorMode).
std::optional<std::uint8_t> Connector(Core::Device& port, Core::OperationReturn& result) {
    const auto n = PortSettings::ConnectorIndex(port);
    if (!n && result.IsSuccess()) result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    return n;
}

Core::OperationReturn SetAllPortModes(Schema::ArrayController& controller,
                                      const std::string& text) {
    Core::OperationReturn result;
    ParametersBuffer block;
    if (!SenseParameters(controller, block, result)) return result;
    const ParametersBuffer sensed = block;
    if (controller.IsAttributeFalse(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED) &&
        text == ATTR_VALUE_PORT_MODE_HBA && IsCryptoOfficerPasswordSet(controller))
        RefuseForEncryption(result);
    const std::uint8_t code = PortModeCode(text);
    const auto ports = Schema::FindPorts(controller.GetSelf());
    for (const auto& port : ports) {
        if (!result.IsSuccess()) break;
        if (!port) continue;
        if (code == kUnknownMode) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PORT_MODE);
            break;
        }
        const auto n = Connector(*port, result);
        if (!n) break;
        WriteField(block, ConnectorModeField(*n), code);
        PropagateToLinkedPorts(*port, block, *n, code, result);
    }
    if (!result.IsSuccess()) return result;
    if (auto kept = Held::Unchanged(block, sensed, kPortsSettingKept)) return *kept;
    SetParameters(controller, block, result);
    for (const auto& port : ports) {
        if (!result.IsSuccess()) break;
        if (!port) continue;
        RefreshPendingPortMode(controller, *port, *PortSettings::ConnectorIndex(*port), result);
        UpdatePortDriveTypes(*port, code);
    }
    return result;
}

Core::OperationReturn SetControllerHBAMode(Schema::ArrayController& controller,
                                           const std::string& text) {
    Core::OperationReturn result;
    // The mode is checked before anything is sent.
    if (text != ATTR_VALUE_PORT_MODE_HBA && text != ATTR_VALUE_PORT_MODE_QUORVEX) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PORT_MODE);
        return result;
    }
    if (!controller.IsAttributeTrue(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED) &&
        text == ATTR_VALUE_PORT_MODE_HBA &&
        controller.IsAttributeTrue(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET)) {
        RefuseForEncryption(result);
        return result;
    }
    ParametersBuffer block;
    if (!SenseParameters(controller, block, result)) return result;
    const ParametersBuffer sensed = block;
    const std::uint64_t mask =
        controller.IsAttributeTrue(ATTR_NAME_DRAVEL_MODE_SUPPORTED) ? 0x08 : 0x0C;
    WriteBits(block, Place::ControllerParameters<"bNVRAMFlags">(), mask,
              text == ATTR_VALUE_PORT_MODE_HBA);
    if (auto kept = Held::Unchanged(block, sensed, kSettingsKept)) return *kept;
    SetParameters(controller, block, result);
    return result;
}

// ---- the filter

class WriteSetPortModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        const Core::DevicePtr controller = Schema::FindOwningController(device);
        if (!device || !controller) {
            ConfigFilterShape::FailMissingDevice(answer, "Array Controller not found");
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), controller);
        if (answer.IsAvailable()) answer = CheckFailedConfiguredDrives(*controller);
        if (answer.IsAvailable()) {
            if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT))
                answer = CheckPortModeChangeable(*device, *controller);
            else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
                answer = controller->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                                     ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE)
                             ? CheckAllPortsSingleMode(controller)
                             : CheckHBAModeSupport(*controller);
        }
        if (answer.IsAvailable() && HasArrayWithFailedDrive(controller))
            ConfigFilterShape::Fail(
                answer,
                ATTR_VALUE_UNAVAILABLE_REASON_FW_BLOCKING_PORT_MODE_CHANGES_THAT_RESULT_IN_HBA_MODE_WITH_FAILED_PHYSICAL_DRIVES,
                "FW prevents port mode change if there are degraded volumes or arrays anywhere on "
                "the controller");
        return answer;
    }

private:
    static Core::FilterReturn CheckFailedConfiguredDrives(Core::Device& controller) {
        Core::FilterReturn answer;
        if (!controller.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) ||
            ParseArgumentNumber(controller.GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT))
                    .value_or(0) == 0)
            return answer;
        for (const auto& drive :
             Schema::FindDevicesOfType(controller.GetSelf(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            if (!drive ||
                !(drive->HasAssociation(ASSOCIATION_DATA_DRIVE) ||
                  drive->HasAssociation(ASSOCIATION_SPARE_DRIVE)) ||
                drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
                continue;
            bool unknown = true;
            for (const char* name :
                 {ATTR_NAME_DRIVE_CONNECTOR_PHY0, ATTR_NAME_DRIVE_CONNECTOR_PHY1,
                  ATTR_NAME_DRIVE_CONNECTOR_PHY2, ATTR_NAME_DRIVE_CONNECTOR_PHY3})
                unknown =
                    unknown && (!drive->HasAttribute(name) || drive->AttributeEquals(name, "255"));
            if (unknown) {
                ConfigFilterShape::Fail(
                    answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE,
                    "One or more configured physical drives on this controller are failed and "
                    "their port connections cannot be determined",
                    "Replace the failed physical drive(s)");
                break;
            }
        }
        return answer;
    }

    static Core::FilterReturn CheckAllPortsSingleMode(const Core::DevicePtr& controller) {
        Core::FilterReturn answer;
        for (const auto& port : Schema::FindPorts(controller))
            if (port && port->HasAttribute(ATTR_NAME_PORT_MODE_SUPPORT_BITMAP) &&
                SupportBitmap(*port) != 0 && ModeCount(SupportBitmap(*port)) >= 2)
                return answer;
        ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ONLY_ONE_MODE_SUPPORTED,
                                "The controller reports that all ports support a single mode of "
                                "operation. Unable to change port modes.",
                                "");
        return answer;
    }

    static Core::FilterReturn CheckHBAModeSupport(const Core::Device& c) {
        Core::FilterReturn answer;
        using ConfigFilterShape::Fail;
        if (!c.IsAttributeTrue(ATTR_NAME_HBA_MODE_SUPPORTED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HBA_MODE_NOT_SUPPORTED,
                 "The controller is reporting it does not support HBA mode - "
                 "(pIDControllerBuffer->dwYetMoreControllerFlags & BIT25)",
                 "Upgrade the controller and/or FW");
            return answer;
        }
        if (!CheckHBAFirmware(c, answer)) return answer;
        if (c.HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) &&
            !c.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_COUNT, "0"))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_VOLUMES,
                 "There are existing logical volumes on the controller",
                 "Delete all arrays and volumes prior to switching to HBA mode");
        return answer;
    }

    static Core::FilterReturn CheckPortModeChangeable(Core::Device& port,
                                                      const Core::Device& controller) {
        Core::FilterReturn answer;
        using ConfigFilterShape::Fail;
        if (!controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "The controller is reporting it does not support HBA Mixed mode - "
                 "pIDControllerBuffer->dwExtraControllerFlags & BIT10 ",
                 "Upgrade the controller and/or FW");
            return answer;
        }
        if (port.HasAttribute(ATTR_NAME_PORT_MODE_SUPPORT_BITMAP) && SupportBitmap(port) != 0 &&
            ModeCount(SupportBitmap(port)) == 1) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "The controller port reports that it supports a single mode of operation. "
                 "Unable to change port modes.",
                 "");
            return answer;
        }
        for (const auto& device : PortDevices(port, ASSOCIATION_PORT_DEVICE))
            if (device->IsAttributeTrue(ATTR_NAME_DRIVE_CONNECTOR_DUAL_DOMAIN)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_PORT_IS_DUAL_DOMAIN,
                     "A Dual Domain configuration has been discovered on this port.",
                     "Configure all ports at the same time at the controller level");
                return answer;
            }
        for (const auto& enclosure : PortDevices(port, ASSOCIATION_STORAGE_ENCLOSURE_PORT))
            if (PortDevices(*enclosure, ASSOCIATION_STORAGE_ENCLOSURE_PORT).size() >= 2) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_PORT_IS_WIDE_PATH,
                     "The port is a wide path.",
                     "Port mode cannot be changed when it is on a wide path.");
                return answer;
            }
        return answer;
    }

    static bool HasArrayWithFailedDrive(const Core::DevicePtr& controller) {
        for (const auto& array : Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY))
            if (array && array->AttributeEquals(ATTR_NAME_STATUS,
                                                ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE))
                return true;
        return false;
    }
};

}  // namespace

}  // namespace PortModeDetail

WriteSetPortMode::WriteSetPortMode() : Core::DeviceOperation(7) {}
WriteSetPortMode::~WriteSetPortMode() = default;

Common::shared_ptr<Core::Filter> WriteSetPortMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new PortModeDetail::WriteSetPortModeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetPortMode::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return PortModeDetail::Capability(device);
}

Core::OperationReturn WriteSetPortMode::visit(Schema::ArrayController& controller) {
    using namespace PortModeDetail;
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_PORT_MODE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PORT_MODE);
        return result;
    }
    const std::string text = GetAttributeString(ATTR_NAME_PORT_MODE);
    ValidatePortModeArgument(controller.GetSelf(), text, result);
    if (!result.IsSuccess()) return result;
    return controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)
               ? SetAllPortModes(controller, text)
               : SetControllerHBAMode(controller, text);
}

Core::OperationReturn WriteSetPortMode::visit(Schema::Port& port) {
    using namespace PortModeDetail;
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_PORT_MODE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PORT_MODE);
        return result;
    }
    const std::string text = GetAttributeString(ATTR_NAME_PORT_MODE);
    const std::uint8_t code = PortModeCode(text);
    ValidatePortModeArgument(port.GetSelf(), text, result);
    if (code == kUnknownMode)
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PORT_MODE);
    // Everything that needs no command is decided before the sense.
    const bool hba = text == ATTR_VALUE_PORT_MODE_HBA;
    if (hba && (PortHasArrayDataDrive(port) || PortHasConfiguredDrive(port))) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_PORT_MODE);
        result.SetAttributeFromString(ATTR_NAME_OPERATION_FAILURE_REASON,
                                      ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT);
    }
    Schema::ArrayController* controller = PortSettings::OwningArrayController(port.GetSelf());
    const auto n = Connector(port, result);
    if (!controller && result.IsSuccess())
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    if (!result.IsSuccess() || !controller || !n) return result;
    ParametersBuffer block;
    if (!SenseParameters(*controller, block, result)) return result;
    const ParametersBuffer sensed = block;
    if (!controller->IsAttributeTrue(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED) && hba &&
        IsCryptoOfficerPasswordSet(port) && AllOtherPortsHBA(port, block))
        RefuseForEncryption(result);
    if (!result.IsSuccess()) return result;
    WriteField(block, ConnectorModeField(*n), code);
    PropagateToLinkedPorts(port, block, *n, code, result);
    if (!result.IsSuccess()) return result;
    // The mode the port has pending already (its linked ports' with it) is not written again.
    if (auto kept = Held::Unchanged(block, sensed, kPortSettingKept)) return *kept;
    SetParameters(*controller, block, result);
    RefreshPendingPortMode(*controller, port, *n, result);
    if (result.IsSuccess()) UpdatePortDriveTypes(port, code);
    return result;
}

}  // namespace Operations
