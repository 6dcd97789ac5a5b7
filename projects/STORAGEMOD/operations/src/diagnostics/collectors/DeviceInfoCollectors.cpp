// The diagnostic data of drive cages, expanders, external array controllers and host bus
// adapters: one structure each, read through the controller or made from the device's attributes.
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommand.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

namespace {

struct InfoMemberRow {
    const char* member;
    const char* attribute;
};

// DEVICE_INFO of an external array controller, each row only when the controller has it.
constexpr InfoMemberRow kExternalControllerInfo[] = {
    {"VendorID", ATTR_NAME_VENDOR_ID},
    {"ProductID", ATTR_NAME_PRODUCT_ID},
    {"FirmwareRevision", ATTR_NAME_FIRMWARE_REVISION},
    {"ControllerPort", ATTR_NAME_CONTROLLER_PORT},
    {"WWID", ATTR_NAME_WWID},
    {"ActivePort", ATTR_NAME_ACTIVE_PORT},
    {"TBMAddress", ATTR_NAME_TBM_ADDRESS},
    {"EnclosureAddress", ATTR_NAME_ENCLOSURE_ADDRESS},
};
// HOST_BUS_ADAPTER_INFO after MarketingName and AdapterType, each only when the adapter has it.
constexpr InfoMemberRow kHostBusAdapterInfo[] = {
    {"SerialNumber", ATTR_NAME_SERIAL_NUMBER},
    {"FirmwareVersion", ATTR_NAME_FIRMWARE_VERSION},
    {"OptionROMVersion", ATTR_NAME_OPTION_ROM_VERSION},
    {"PCIBus", ATTR_NAME_PCI_BUS},
    {"PCIDevice", ATTR_NAME_PCI_DEVICE},
    {"PCIFunction", ATTR_NAME_PCI_FUNCTION},
    {"PCISubsystemID", ATTR_NAME_SUBSYSTEM_ID},
    {"IDEChannel", ATTR_NAME_DEVICE_IDE_CHANNEL},
};

void AddInfoMembers(Core::Device& device, const ReadDeviceDiagnosticInfo::Node& structure,
                    std::span<const InfoMemberRow> rows) {
    for (const InfoMemberRow& row : rows)
        if (device.HasAttribute(row.attribute))
            ReadDeviceDiagnosticInfo::AddTextMember(structure, row.member,
                                                    device.GetAttributeString(row.attribute));
}

// The adapter type as the report names it; other types keep their attribute text.
std::string AdapterTypeText(const std::string& type) {
    if (type == ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA) return "ZL SAS HBA";
    if (type == ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA) return "Generic HBA";
    if (type == ATTR_VALUE_ADAPTER_TYPE_NVME) return "NVMe";
    return type;
}

}  // namespace

Core::OperationReturn ReadDeviceDiagnosticInfo::VisitDriveCage(Schema::DriveCage& cage) {
    const BmicRetryBudget retries(kVisitRetryBudgetMilliseconds);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(cage, ATTR_VALUE_TYPE_DRIVE_CAGE, result);
    // The address discovery sensed the cage with: bay offset x 256 + box index.
    DecodeSenseBusParameters(cage, root, cage.GetBayOffset(), cage.GetBoxIndex());
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::VisitExpander(Schema::Expander& expander) {
    const BmicRetryBudget retries(kVisitRetryBudgetMilliseconds);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(expander, ATTR_VALUE_TYPE_EXPANDER, result);
    const unsigned short number = expander.GetDeviceNumber();
    DecodePhysicalDriveStatus(expander, root, &number);
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::VisitExternalArrayController(
    Schema::ExternalArrayController& controller) {
    const BmicRetryBudget retries(kVisitRetryBudgetMilliseconds);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(controller, ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER, result);
    const unsigned short number = controller.GetDeviceNumber();
    DecodePhysicalDriveStatus(controller, root, &number);
    AddInfoMembers(controller, AddStructureNode(root, "DEVICE_INFO"), kExternalControllerInfo);
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::VisitHostBusAdapter(
    Schema::HostBusAdapter& adapter) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Node root = PublishRoot(adapter, ATTR_VALUE_TYPE_HBA, result);
    const Node structure = AddStructureNode(root, "HOST_BUS_ADAPTER_INFO");
    // The marketing name once, before the type: a second copy would repeat the same text.
    if (adapter.HasAttribute(ATTR_NAME_MARKETING_NAME))
        AddTextMember(structure, "MarketingName",
                      adapter.GetAttributeString(ATTR_NAME_MARKETING_NAME));
    AddTextMember(structure, "AdapterType",
                  AdapterTypeText(adapter.GetAttributeString(ATTR_NAME_ADAPTER_TYPE)));
    AddInfoMembers(adapter, structure, kHostBusAdapterInfo);
    return result;
}

}  // namespace Operations
