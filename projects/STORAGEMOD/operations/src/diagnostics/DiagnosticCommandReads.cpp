// Command status entries, and the backplane, enclosure and extended-drive reads that leave them in
// the diagnostic data tree when a command fails.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

constexpr char kBackplaneFailure[] = "BACKPLANE_DISCOVERY_PROTOCOL_DATA";
constexpr char kBackplaneStructure[] = "BP_DISCOVERY_PROTOCOL_DATA";
constexpr const char* kBackplaneSetNames[] = {"BACKPLANE_DISCOVERY_PROTOCOL_CURRENT",
                                              "BACKPLANE_DISCOVERY_PROTOCOL_PENDING_NEXT_REBOOT",
                                              "BACKPLANE_DISCOVERY_PROTOCOL_DEFAULT"};
constexpr std::size_t kConnectorRecords = 16;
constexpr std::size_t kConnectorRecordSize = 6;
constexpr char kSubcomponentVersions[] = "SUBCOMPONENT_VERSIONS";
constexpr char kExtendedDriveData[] = "EXTENDED_DRIVE_DATA";
constexpr std::size_t kExtendedDriveDataOemIdOffset = 2608;

constexpr const char* kSesSubcomponentNames[] = {"DriveBay",
                                                 "DriveBayConnector",
                                                 "Enclosure",
                                                 "PowerSupply",
                                                 "FanModule1",
                                                 "FanModule2",
                                                 "PortAEnclosureLinkModule",
                                                 "PortA1 SASExternalConnector",
                                                 "PortA2 SASExternalConnector",
                                                 "PortA SASExpander",
                                                 "PortAAlphanumericDisplay",
                                                 "PortATemperatureSensor",
                                                 "PortBEnclosureLinkModule",
                                                 "PortB1 SASExternalConnector",
                                                 "PortB2 SASExternalConnector",
                                                 "PortB SASExpander",
                                                 "PortBAlphanumericDisplay",
                                                 "PortBTemperatureSensor",
                                                 "MidplaneLogic",
                                                 "LEDControlPSOC",
                                                 "MidplaneTemperatureSensor",
                                                 "PowerConverterBox"};
constexpr const char* kBufferSubcomponentNames[] = {"SEP",
                                                    "BackplaneModule(BPM)",
                                                    "FanControlModule(FCM)",
                                                    "HealthMonitorModule(HMM)",
                                                    "SevenSegmentLEDDisplay",
                                                    "KORLIX(BladeEnclosureSwitchModule)",
                                                    "PowerSupply"};
static_assert(std::size(kSesSubcomponentNames) ==
              ReadEnclosureSubcomponentVersions2::kVersionCount);
static_assert(std::size(kBufferSubcomponentNames) ==
              ReadEnclosureSubcomponentVersions::kVersionCount);

void AddStatusEntry(const ReadDeviceDiagnosticInfo::Node& node, const char* type, const char* name,
                    const std::string& value) {
    Core::AttributeMap entry;
    entry[ATTR_NAME_TYPE].Assign(type);
    entry[ATTR_NAME_NAME].Assign(name);
    entry[ATTR_NAME_VALUE] = Core::AttributeValue(value);
    ReadDeviceDiagnosticInfo::AddNode(node, ATTR_NAME_ERROR, entry);
}

ReadDeviceDiagnosticInfo::Node AddNamedStructure(const ReadDeviceDiagnosticInfo::Node& parent,
                                                 const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    return ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, map);
}

// A member without an offset: {TYPE, SIZE (unsigned char 1), NAME, VALUE}.
template <class Value>
void AddPlainMember(const ReadDeviceDiagnosticInfo::Node& parent, const char* type,
                    const char* name, const Value& value) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign(type);
    map[ATTR_NAME_SIZE].Assign(static_cast<unsigned char>(1));
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_VALUE].Assign(value);
    ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_MEMBER, map);
}

void AddVersionMember(const ReadDeviceDiagnosticInfo::Node& parent, const char* name,
                      const std::string& version) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign("BYTE");
    map[ATTR_NAME_SIZE].Assign(static_cast<unsigned char>(1));
    map[ATTR_NAME_NAME] = Core::AttributeValue(std::string(name));
    map[ATTR_NAME_VALUE] = Core::AttributeValue(version);
    ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_MEMBER, map);
}

}  // namespace

void ReadDeviceDiagnosticInfo::AddCommandStatusOf(const SCSIStatus& status, const char* name,
                                                  const Node& parent) {
    const Node node = AddNamedStructure(parent, name);
    const std::uint32_t lowLevel = status.GetLowLevelStatus();
    if (lowLevel != 0) {
        AddStatusEntry(node, "INT32", "i32LowLevelStatus", FormatDword(&lowLevel));
        return;
    }
    const std::uint16_t commandStatus = status.GetCommandStatus();
    const std::uint8_t bytes[] = {status.ScsiStatus(), status.SenseKey(),
                                  status.AdditionalSenseCode(),
                                  status.AdditionalSenseCodeQualifier()};
    AddStatusEntry(node, "WORD", "wCommandStatus", FormatWord(&commandStatus));
    AddStatusEntry(node, "BYTE", "bScsiStatus", FormatByte(&bytes[0]));
    AddStatusEntry(node, "BYTE", "bSenseKey", FormatByte(&bytes[1]));
    AddStatusEntry(node, "BYTE", "bASC", FormatByte(&bytes[2]));
    AddStatusEntry(node, "BYTE", "bASCQ", FormatByte(&bytes[3]));
}

const char* ReadDeviceDiagnosticInfo::DiscoveryProtocolText(unsigned value) {
    switch (value) {
        case 0:
            return "AutoDetect with SAS/SATA fallback   ";
        case 1:
            return "UBM(I2C) with SAS/SATA fallback   ";
        case 2:
            return "SGPIO";
        case 6:
            return "VPP";
        case 7:
            return "Direct Attach";
        default:
            return "Unknown";
    }
}

const char* ReadDeviceDiagnosticInfo::FoundProtocolText(unsigned value) {
    static constexpr const char* kTexts[] = {"No management or LED control",
                                             "Direct SGPIO",
                                             "SGPIO over SMP",
                                             "SES over STP-ATAPI",
                                             "I2C Vantor Vexlock Interface",
                                             "I2C Vantor Trevo Backplane Interface",
                                             "I2C UBM Backplane",
                                             "I2C Vantor UBM Type 1 Backplane",
                                             "Not Connected",
                                             "Mixed",
                                             "VPP"};
    return value < std::size(kTexts) ? kTexts[value] : "Unknown";
}

void ReadDeviceDiagnosticInfo::ReadBackplaneDiscoveryProtocol(Core::Device& device, Node parent) {
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (transport == nullptr) return;
    using Current = SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>;
    SenseBPDiscoveryProtocolClass<Current, SenseBPDiscoveryProtocolGetCurrentTrait, 0> current;
    SenseBPDiscoveryProtocolClass<Current, SenseBPDiscoveryProtocolGetCurrentTrait, 1> pending;
    SenseBPDiscoveryProtocolClass<Current, SenseBPDiscoveryProtocolGetCurrentTrait, 3> defaults;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // After a failure nothing more is sent; the later sets repeat the status of the command that
    // failed rather than the blank status of a command never sent.
    const SCSIStatus* failed = nullptr;
    const auto step = [&](auto& command, int setIndex) {
        if (failed == nullptr) {
            ExecuteAndReport(command, transport, result);
            if (result.IsSuccess()) {
                DecodeBackplaneDiscoveryProtocol(parent, command.GetBytes(),
                                                 command.GetBufferSize(), device, setIndex);
                return;
            }
            failed = &command;
        }
        AddCommandStatusOf(*failed, kBackplaneFailure, parent);
    };
    step(current, 0);
    step(pending, 1);
    step(defaults, 2);
}

void ReadDeviceDiagnosticInfo::DecodeBackplaneDiscoveryProtocol(Node parent,
                                                                const unsigned char* reply,
                                                                std::uint64_t length,
                                                                Core::Device& device,
                                                                int setIndex) {
    if (setIndex < 0 || setIndex > 2 || reply == nullptr) return;
    const Node set = AddNamedStructure(parent, kBackplaneSetNames[setIndex]);
    const unsigned count = length > 0 ? reply[0] : 0;
    DecodeStructure(kBackplaneStructure, reply, length, set, device.GetSelf());

    Core::AttributeMap nestedMap;
    nestedMap[ATTR_NAME_TYPE].Assign("CONNECTOR_STRUCTURE []");
    nestedMap[ATTR_NAME_SIZE].Assign(1);
    nestedMap[ATTR_NAME_OFFSET].Assign(0);
    nestedMap[ATTR_NAME_NAME].Assign("Connector Structure decoded per Port");
    const Node nested = AddNode(set, ATTR_NAME_MEMBER_STRUCTURE, nestedMap);
    // The reply holds 16 records whatever count the controller states.
    const std::size_t connectors = std::min<std::size_t>(count, kConnectorRecords);
    for (std::size_t i = 0; i < connectors; ++i) {
        const std::size_t at = 2 + kConnectorRecordSize * i;
        if (at + kConnectorRecordSize > length) break;
        Core::AttributeMap instanceMap;
        instanceMap[ATTR_NAME_OFFSET] =
            Core::AttributeValue(static_cast<std::uint64_t>(kConnectorRecordSize * i));
        const Node instance = AddNode(nested, ATTR_NAME_MEMBER_STRUCTURE_INSTANCE, instanceMap);
        AddPlainMember(instance, "char []", "Port", std::to_string(i + 1));
        AddPlainMember(instance, "char []", "bDiscoveryProtocol", DiscoveryProtocolText(reply[at]));
        if (setIndex != 0) continue;
        AddPlainMember(instance, "char []", "bFoundProtocol", FoundProtocolText(reply[at + 1]));
        AddPlainMember(instance, "BYTE", "bLinkWidth", reply[at + 2]);
        AddPlainMember(instance, "BYTE", "bSupportsClockRouting", reply[at + 3]);
    }
}

void ReadDeviceDiagnosticInfo::ReadSESSubcomponentVersions(SCSIDevice& enclosure, Node parent) {
    std::vector<std::uint8_t> configuration(ReadEnclosureConfigurationDiagnosticPage::kPageSize);
    ReadEnclosureConfigurationDiagnosticPage page(configuration.data());
    if (!page.Execute(enclosure)) {
        AddCommandStatus(page, kSubcomponentVersions, parent);
        return;
    }
    const Node versions = AddNamedStructure(parent, kSubcomponentVersions);
    AddVersionMember(versions, "SEP", "(1) " + page.GetProductRevision());

    std::vector<std::uint8_t> descriptors(ReadEnclosureSubcomponentVersions2::kBufferSize);
    ReadEnclosureSubcomponentVersions2 elements(descriptors.data());
    if (!elements.Execute(enclosure)) {
        AddCommandStatus(elements, kSubcomponentVersions, parent);
        return;
    }
    elements.Parse(configuration.data());
    for (int i = 0; i < ReadEnclosureSubcomponentVersions2::kVersionCount; ++i) {
        const std::string& version = elements.GetVersion(i);
        if (!version.empty()) AddVersionMember(versions, kSesSubcomponentNames[i], version);
    }
}

void ReadDeviceDiagnosticInfo::ReadBufferSubcomponentVersions(SCSIDevice& enclosure, Node parent) {
    std::vector<std::uint8_t> buffer(ReadEnclosureSubcomponentVersions::kBufferSize);
    ReadEnclosureSubcomponentVersions command(buffer.data());
    if (!command.Execute(enclosure)) {
        AddCommandStatus(command, kSubcomponentVersions, parent);
        return;
    }
    command.Parse();
    const Node versions = AddNamedStructure(parent, kSubcomponentVersions);
    for (int i = 0; i < ReadEnclosureSubcomponentVersions::kVersionCount; ++i) {
        const std::string& version = command.GetVersion(i);
        if (!version.empty()) AddVersionMember(versions, kBufferSubcomponentNames[i], version);
    }
}

void ReadDeviceDiagnosticInfo::ReadExtendedDriveData(Core::Device& device, Node parent,
                                                     unsigned short driveNumber) {
    const Core::DevicePtr self = device.GetSelf();
    const Core::DevicePtr controller = Schema::FindOwningController(self);
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED))
        return;
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (transport == nullptr) return;
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(driveNumber, 0);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    ExecuteAndReport(identify, transport, result);
    if (!result.IsSuccess()) return;
    if (identify.GetBufferSize() <= kExtendedDriveDataOemIdOffset ||
        identify.GetBytes()[kExtendedDriveDataOemIdOffset] != 1)
        return;

    GetExtendedDriveData command(driveNumber, 1);
    if (!command.Execute(*transport)) {
        AddCommandStatus(command, kExtendedDriveData, parent);
        return;
    }
    const Node node = AddNamedStructure(parent, kExtendedDriveData);
    DecodeStructureAside(kExtendedDriveData, command.GetBytes(), command.GetBufferSize(), node,
                         self);
}

}  // namespace Operations
