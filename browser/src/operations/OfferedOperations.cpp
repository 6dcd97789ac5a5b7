#include "browser/src/operations/OfferedOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

#include <algorithm>
#include <string>

#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/PerTypeOperations.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/EncryptionManager.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

using Exclusions = Common::set<std::string>;

const char* const kGenericExclusions[] = {"OPERATION_WRITE_REORDER_LOGICAL_DRIVE",
                                          "OPERATION_READ_SSD_CACHE_STATS",
                                          "OPERATION_READ_SEP_CONFIGURATION_MODE",
                                          "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE",
                                          "OPERATION_READ_SEP_ZONING",
                                          "OPERATION_WRITE_SET_SEP_ZONING",
                                          "OPERATION_WRITE_FAIL_PHYSICAL_DRIVE",
                                          "OPERATION_WRITE_SCSI_COMMAND",
                                          "OPERATION_READ_BOOT_RECORD",
                                          "OPERATION_WRITE_REPAIR_BOOT_RECORD",
                                          "OPERATION_READ_PHYSICAL_DRIVE_EXTRA_INFO",
                                          "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES",
                                          "OPERATION_READ_SCSI_COMMAND",
                                          "OPERATION_WRITE_SET_VOLUME_VISIBILITY"};

const char* const kArrayExclusions[] = {"OPERATION_WRITE_EXPAND_ARRAY",
                                        "OPERATION_WRITE_MOVE_ARRAY",
                                        "OPERATION_WRITE_SHRINK_ARRAY",
                                        "OPERATION_WRITE_REPLACE_ARRAY",
                                        "OPERATION_WRITE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR",
                                        "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES",
                                        "OPERATION_READ_SCSI_COMMAND"};

const char* const kControllerExclusions[] = {
    "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE",
    "OPERATION_WRITE_CACHE_SETTINGS",
    "OPERATION_WRITE_CREATE_INITIATOR",
    "OPERATION_WRITE_DEVICE_BLINK",
    "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE",
    "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE",
    "OPERATION_WRITE_MANAGE_STATIC_CONTROLLER_PARAMETERS",
    "OPERATION_WRITE_RESCAN_PHYSICAL_DEVICES",
    "OPERATION_WRITE_FLUSH_DISABLE_CACHE",
    "OPERATION_WRITE_INJECT_FAULT",
    "OPERATION_READ_DEBUG_LOG",
    "OPERATION_READ_PMS_DATA",
    "OPERATION_WRITE_SET_PMS_STATE",
    "OPERATION_READ_DEVICE_LED_INFO",
    "OPERATION_WRITE_BMIC_COMMAND",
    "OPERATION_WRITE_SET_REBUILD_MODE",
    "OPERATION_WRITE_START_REBUILD",
    "OPERATION_WRITE_SET_PORT_MODE",
    "OPERATION_WRITE_RESET_CONTROLLER",
    "OPERATION_WRITE_CLEAR_CONTROLLER_CONFIG_BMIC",
    "OPERATION_WRITE_SET_I2C",
    "OPERATION_READ_SCSI_COMMAND",
    "OPERATION_WRITE_SET_MCTP",
    "OPERATION_WRITE_SET_OUT_OF_BAND_MESSAGE_INTERFACE",
    "OPERATION_WRITE_VALIDATE_DEBUG_TOKEN",
    "OPERATION_WRITE_INVALIDATE_DEBUG_TOKEN",
    "OPERATION_WRITE_MANAGE_EXPANDER_MINIMUM_SCAN_DURATION",
    "OPERATION_WRITE_SET_ENCRYPTION_LOGIN",
    "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT",
    "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS",
    "OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS",
    "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE",
    "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE",
    "OPERATION_WRITE_SET_ENCRYPTION_KEK",
    "OPERATION_WRITE_SET_ENCRYPTION_REKEY",
    "OPERATION_WRITE_SET_ENCRYPTION_SERVER_NAME",
    "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE",
    "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES",
    "OPERATION_WRITE_SET_ENCRYPTION_ENCODE",
    "OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS",
    "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE",
    "OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS",
    "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP",
    "OPERATION_MANAGED_SED_ENABLE",
    "OPERATION_MANAGED_SED_DISABLE",
    "OPERATION_MANAGED_SED_ADAPTER_PASSWORD",
    "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY",
    "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID",
    "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED",
    "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE",
    "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR",
    "OPERATION_WRITE_CREATE_CACHING_ARRAY",
    "OPERATION_WRITE_SET_PORT_PHY_LIMIT",
    "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL",
    "OPERATION_READ_SPDM_CONTROLLER_INFO",
    "OPERATION_READ_SPDM_SLOT_INFO",
    "OPERATION_READ_SPDM_SLOT_CERTIFICATE_CHAIN",
    "OPERATION_WRITE_SPDM_INVALIDATE_SLOT",
    "OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE"};

template <std::size_t N>
Exclusions MakeExclusions(const char* const (&ids)[N]) {
    Exclusions set;
    for (const char* id : ids) set.Insert(id);
    return set;
}

Core::DevicePtr FindOfferedDevice(const std::string& id) {
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
}

// Whether the page can fill the operation's form. An image to flash is lent to its operation from
// inside the process (the console's flash reads a file), never named by a page request: an
// operation that takes one is offered only through a page of its own, one that needs no image.
// The console enables those operations for every device of a type, so they are on the lists.
bool PageCanFill(const std::string& id) {
    return !Operations::TakesLentImage(id) || SALOperationHandler::FindHandlerRow(id) != nullptr;
}

// The device's offered operations in its order: on request, or the storage-system read, and not
// excluded. The visitor sees each kept id and appends what it stands for.
template <class Visitor>
void WalkOffered(const Core::DevicePtr& device, const Exclusions& exclusions, Visitor visit) {
    if (!device) return;
    for (auto it = device->OperationsBegin(); it != device->OperationsEnd(); ++it) {
        const Common::shared_ptr<Core::DeviceOperation>& operation = *it;
        if (!operation) continue;
        const std::string id = operation->GetNameText();
        if (operation->GetKind() != Core::DeviceOperation::KIND_ON_REQUEST &&
            id != OPERATION_READ_STORAGE_SYSTEM_INFO)
            continue;
        if (exclusions.Contains(id) || !PageCanFill(id)) continue;
        visit(id, operation);
    }
}

// The port-mode count of one capability: per child class, the attributes named like its
// parameter over its children; the largest such count.
std::size_t CountPortModes(const Common::shared_ptr<Core::Capability>& capability) {
    std::size_t modes = 0;
    if (!capability) return modes;
    for (auto child = capability->ChildrenBegin(); child != capability->ChildrenEnd(); ++child) {
        if (!*child || !(*child)->HasAttribute(ATTR_NAME_ATTRIBUTE_NAME)) continue;
        const std::string parameter = (*child)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
        if (parameter == ATTR_NAME_INTERFACE) continue;
        std::size_t count = 0;
        for (auto grand = (*child)->ChildrenBegin(); grand != (*child)->ChildrenEnd(); ++grand)
            if (*grand && (*grand)->HasAttribute(parameter)) ++count;
        if (count > modes) modes = count;
    }
    return modes;
}

std::size_t PortModesOf(const Core::DevicePtr& device) {
    Common::shared_ptr<Core::DeviceOperation> operation =
        device->GetOperation(OPERATION_WRITE_SET_PORT_MODE);
    return operation ? CountPortModes(operation->GetCapability(device)) : 0;
}

// Whether the controller-parameters capability sets something besides the right-physical flag.
bool OffersControllerParameters(const Core::DevicePtr& controller,
                                const Common::shared_ptr<Core::DeviceOperation>& operation) {
    const Common::shared_ptr<Core::Capability> capability = operation->GetCapability(controller);
    if (!capability) return false;
    for (auto child = capability->ChildrenBegin(); child != capability->ChildrenEnd(); ++child)
        if (*child && (*child)->HasAttribute(ATTR_NAME_ATTRIBUTE_NAME) &&
            (*child)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) != ATTR_NAME_RIGHT_PHYS_ENABLED)
            return true;
    return false;
}

// The entries that stand for OPERATION_WRITE_SET_HBA_MODE.
void AppendModeSwitches(const Core::DevicePtr& controller, Common::vector<Operation>& operations) {
    if (!controller->HasAttribute(ATTR_NAME_CONTROLLER_MODE)) return;
    const std::string mode = controller->GetAttributeString(ATTR_NAME_CONTROLLER_MODE);
    const bool hbaEnabled =
        controller->AttributeEquals(ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE);
    const bool mixed = controller->AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_ENABLED,
                                                   ATTR_VALUE_HBA_MIXED_MODE_ENABLED_TRUE);
    const bool dravel =
        controller->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL);
    const char* const toRaid =
        dravel ? OPERATION_WRITE_ENABLE_RAID : OPERATION_WRITE_ENABLE_QUORVEX;
    const char* const toRaidCancel =
        dravel ? OPERATION_WRITE_ENABLE_RAID_CANCEL : OPERATION_WRITE_ENABLE_QUORVEX_CANCEL;
    const char* const toHba = dravel ? OPERATION_WRITE_ENABLE_HBA_RAID : OPERATION_WRITE_ENABLE_HBA;
    const char* const toHbaCancel =
        dravel ? OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL : OPERATION_WRITE_ENABLE_HBA_CANCEL;
    if (mode == ATTR_VALUE_CONTROLLER_MODE_HBA) {
        operations.PushBack(Operation(hbaEnabled ? toRaid : toRaidCancel));
    } else if (mode == ATTR_VALUE_CONTROLLER_MODE_QUORVEX) {
        operations.PushBack(Operation(hbaEnabled ? toHbaCancel : toHba));
    } else if (mode == ATTR_VALUE_CONTROLLER_MODE_MIXED) {
        if (!hbaEnabled && mixed) {
            operations.PushBack(Operation(toRaid));
            operations.PushBack(Operation(toHba));
        }
    } else if (mode == ATTR_VALUE_CONTROLLER_MODE_UNKNOWN) {
        if (hbaEnabled && mixed) {
            operations.PushBack(Operation(toRaid));
            operations.PushBack(Operation(toHba));
        }
    } else {
        operations.PushBack(Operation(OPERATION_WRITE_SET_HBA_MODE));
    }
}

void AppendGenericOperations(Common::vector<Operation>& operations, const std::string& id,
                             const std::string& type) {
    const Core::DevicePtr device = FindOfferedDevice(id);
    Exclusions exclusions = MakeExclusions(kGenericExclusions);
    if (type != kTypePhysicalDrive && type != kTypeAssignedDrive && type != kTypeLumbrelArray)
        exclusions.Insert(OPERATION_WRITE_DEVICE_BLINK);
    WalkOffered(device, exclusions, [&](const std::string& name, const auto&) {
        if (name == OPERATION_WRITE_DELETE_ARRAY && Schema::IsCacheArray(device))
            operations.PushBack(Operation(OPERATION_WRITE_DELETE_CACHING_ARRAY));
        else if (name == OPERATION_WRITE_DELETE_LOGICAL_DRIVE &&
                 device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                         ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE))
            operations.PushBack(Operation(OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE));
        else
            operations.PushBack(Operation(name));
    });
}

bool StartsWithText(const std::string& text, const char* head) {
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

bool IsEncryptionOperation(const std::string& name) {
    return StartsWithText(name, "OPERATION_WRITE_SET_ENCRYPTION_") ||
           StartsWithText(name, "OPERATION_MANAGED_SED_");
}

// The encryption manager's own list: the log-in or log-out its details offer, the actions of the
// encryption dashboard in its order, then the controller's other encryption operations, each
// once. The controller's other operations (its debug commands among them) are not the manager's:
// they stay on the controller's own list or off the page.
void AppendEncryptionManagerOperations(Common::vector<Operation>& operations,
                                       const std::string& id) {
    const Core::DevicePtr controller = FindOfferedDevice(id);
    if (!controller) return;
    Common::vector<std::string> listed;
    const auto add = [&](const std::string& name) {
        for (const std::string& known : listed)
            if (known == name) return;
        listed.PushBack(name);
        operations.PushBack(Operation(name));
    };
    for (const DetailsSection& section : BuildEncryptionManagerDetails(controller, 0))
        for (const auto& row : section.second)
            if (row.first == "LOGIN_OPERATION" && controller->HasOperation(row.second))
                add(row.second);
    for (const DashboardSection& section : GetEncryptionDashboard())
        for (const DashboardRow& row : section.Rows)
            for (const DashboardCell& cell : row.Cells)
                for (const DashboardElement& element : cell.Elements) {
                    if (element.ElementType != "ACTION_LINK") continue;
                    for (const auto& attribute : element.ElementAttributes)
                        if (attribute.first == "ACTION_PARAM") add(attribute.second);
                }
    WalkOffered(controller, MakeExclusions(kGenericExclusions),
                [&](const std::string& name, const auto&) {
                    if (IsEncryptionOperation(name)) add(name);
                });
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The device whose refusals the selected id's list would show, and the operations that list
// leaves out whatever the filters say. cacheOnly: the list shows only the controller's cache
// operations (the cache nodes'); encryptionOnly: only its encryption operations (the encryption
// manager's).
Core::DevicePtr RefusalsOf(const std::string& id, Exclusions& exclusions, bool& cacheOnly,
                           bool& encryptionOnly) {
    const std::string type = GetBrowserDeviceType(id);
    cacheOnly =
        (type == kTypeQuorvexController && EndsWith(id, ":CC")) || type == kTypeCacheManager;
    if (cacheOnly) return KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    encryptionOnly = type == kTypeEncryptionManager;
    if (type == kTypeQuorvexController) {
        exclusions = MakeExclusions(kControllerExclusions);
    } else if (type == kTypeLogicalArray) {
        exclusions = MakeExclusions(kArrayExclusions);
    } else {
        exclusions = MakeExclusions(kGenericExclusions);
        if (type != kTypePhysicalDrive && type != kTypeAssignedDrive && type != kTypeLumbrelArray)
            exclusions.Insert(OPERATION_WRITE_DEVICE_BLINK);
    }
    return FindOfferedDevice(id);
}

}  // namespace

Common::vector<Operation> EnumerateOperations() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    Common::vector<Operation> operations;
    if (globals.deviceManager.AcquireDeviceLock(Core::DevicePtr(), true)) {
        const Common::vector<std::string>& selected = globals.SelectedDeviceIds;
        if (selected.Size() == 1 && FindOfferedDevice(selected[0]))
            operations = EnumerateDeviceOperations();
        if (!selected.Empty()) {
            const std::uint32_t kind = ClassifySelection(false);
            if (kind & kSelectionUnassignedDrives)
                EnumerateUnassignedDrivesOperations(operations);
            else if (kind & kSelectionArrays)
                AddDeleteSelectedArraysOperation(operations);
        } else {
            const Core::DevicePtr master = globals.deviceManager.GetMasterDevice();
            if (master && master->HasOperation(OPERATION_WRITE_CREATE_ARRAY))
                operations.PushBack(Operation(OPERATION_WRITE_CREATE_ARRAY));
        }
    }
    KVTSAL_PRIVATE::LogSALEvent(Common::list<Core::DevicePtr>(), 6);
    return operations;
}

Common::vector<RefusedOperation> EnumerateRefusedOperations() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    Common::vector<RefusedOperation> refused;
    const Core::DevicePtr master = globals.deviceManager.GetMasterDevice();
    if (globals.SelectedDeviceIds.Size() != 1 ||
        (master && !globals.deviceManager.AcquireDeviceLock(master, false)))
        return refused;
    Exclusions exclusions;
    bool cacheOnly = false;
    bool encryptionOnly = false;
    const Core::DevicePtr device =
        RefusalsOf(globals.SelectedDeviceIds[0], exclusions, cacheOnly, encryptionOnly);
    if (!device) return refused;
    device->CreateOperations();
    for (auto it = device->UnavailableOperationsBegin(); it != device->UnavailableOperationsEnd();
         ++it) {
        if (!*it) continue;
        const std::string name = (*it)->GetAttributeString(ATTR_NAME_OPERATION_NAME);
        // Reads are never listed; only the writes a user could ask for.
        if (KVTCOMMON::ControllerNeedOf(device, name) ==
            Core::DeviceOperation::ControllerNeed::Nothing)
            continue;
        if (exclusions.Contains(name) || !PageCanFill(name) ||
            (cacheOnly && !IsControllerCacheOperation(name)) ||
            (encryptionOnly && !IsEncryptionOperation(name)) || device->HasOperation(name))
            continue;
        RefusedOperation entry;
        entry.Entry = Operation(name);
        entry.Reason = (*it)->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
        entry.Comment = (*it)->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT);
        entry.FixAdvice = (*it)->GetAttributeString(ATTR_NAME_FIX_ADVICE);
        refused.PushBack(entry);
    }
    return refused;
}

std::uint32_t ClassifySelection(bool operationDevices) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const Common::vector<std::string>& ids =
        operationDevices ? globals.OperationDeviceIds : globals.SelectedDeviceIds;
    std::size_t drives = 0;
    std::size_t arrays = 0;
    for (const std::string& id : ids) {
        const Core::DevicePtr device = FindOfferedDevice(id);
        if (!device) continue;
        const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
        if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE && Schema::IsUnassignedDrive(device))
            ++drives;
        else if (type == ATTR_VALUE_TYPE_ARRAY)
            ++arrays;
    }
    // The targets copy the selection, so both lists have the same length when targets are asked.
    const std::size_t total = globals.SelectedDeviceIds.Size();
    std::uint32_t kind = 0;
    if (drives > 0 && drives == total) kind |= kSelectionUnassignedDrives;
    if (arrays > 0 && arrays == total) kind |= kSelectionArrays;
    return kind;
}

Common::vector<Operation> EnumerateDeviceOperations() {
    Common::vector<Operation> operations;
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    if (selected.Empty()) return operations;
    const std::string id = selected[0];
    const std::string type = GetBrowserDeviceType(id);
    if (type == kTypeQuorvexController) {
        if (EndsWith(id, ":CC"))
            EnumerateControllerCacheOperations(operations);
        else
            EnumerateControllerOperations(operations);
    } else if (type == kTypeCacheManager) {
        EnumerateCacheManagerOperations(operations);
    } else if (type == kTypeLogicalArray) {
        EnumerateArrayOperations(operations, id);
    } else if (type == kTypeEncryptionManager) {
        AppendEncryptionManagerOperations(operations, id);
    } else {
        AppendGenericOperations(operations, id, type);
    }
    return operations;
}

void EnumerateControllerOperations(Common::vector<Operation>& operations) {
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    if (selected.Size() != 1) return;
    const Core::DevicePtr controller = FindOfferedDevice(selected[0]);
    if (!controller) return;

    if (controller->HasOperation(OPERATION_WRITE_SET_PORT_MODE)) {
        std::size_t modes = PortModesOf(controller);
        const Core::DeviceList ports = DevicesBelow(controller, ATTR_VALUE_TYPE_PORT);
        for (auto it = ports.Begin(); it != ports.End() && modes < 2; ++it)
            if ((*it)->HasOperation(OPERATION_WRITE_SET_PORT_MODE))
                modes = std::max(modes, PortModesOf(*it));
        if (modes >= 2 && controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED))
            operations.PushBack(Operation(OPERATION_WRITE_SET_ALL_PORTS_MODE));
    }

    WalkOffered(controller, MakeExclusions(kControllerExclusions),
                [&](const std::string& name, const Common::shared_ptr<Core::DeviceOperation>& op) {
                    if (name == OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS) {
                        if (OffersControllerParameters(controller, op))
                            operations.PushBack(Operation(name));
                    } else if (name == OPERATION_WRITE_SET_HBA_MODE) {
                        AppendModeSwitches(controller, operations);
                    } else {
                        operations.PushBack(Operation(name));
                    }
                });

    if (controller->HasOperation(OPERATION_WRITE_DEVICE_BLINK) && HasIdentifiableDrive(controller))
        operations.PushBack(Operation(OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS));
    if (controller->HasOperation(OPERATION_WRITE_SET_PORT_PHY_LIMIT))
        operations.PushBack(Operation(OPERATION_WRITE_SET_ALL_PORTS_PHY_LIMIT));
    for (const Core::DevicePtr& port : DevicesBelow(controller, ATTR_VALUE_TYPE_PORT)) {
        if (port->HasOperation(OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL)) {
            operations.PushBack(Operation(OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL));
            break;
        }
    }
}

void EnumerateArrayOperations(Common::vector<Operation>& operations, const std::string& arrayId) {
    const Core::DevicePtr array = FindOfferedDevice(arrayId);
    WalkOffered(array, MakeExclusions(kArrayExclusions), [&](const std::string& name, const auto&) {
        if (name == OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION)
            operations.PushBack(
                Operation(array->AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                                                 ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH)
                              ? OPERATION_WRITE_DISABLE_ZL_SSD_BRISKLANE
                              : OPERATION_WRITE_ENABLE_ZL_SSD_BRISKLANE));
        else
            operations.PushBack(Operation(name));
    });
}

}  // namespace KVTSAL
