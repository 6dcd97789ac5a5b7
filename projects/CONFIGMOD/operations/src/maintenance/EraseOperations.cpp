#include "CONFIGMOD/operations/src/maintenance/EraseOperations.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"

#include <span>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/Sanitize.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using ConfigFilterShape::Fail;
using EraseTableSense = SenseControllerCommand<SenseDriveEraseProgressTrait>;
using EraseTableSet = SetControllerCommand<EraseDriveTrait>;
using EraseConfigSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using EraseConfigSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;

constexpr std::uint16_t kLogicalDriveFlag = 0x8000;
constexpr std::uint16_t kStateQueued = 1;
constexpr std::uint64_t kBiosDisableBit = 0x02;

bool IsPhysicalDrive(const Core::DevicePtr& device) {
    return GetDeviceType(device) == ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
}

// The devices of one of the device's associations, in order; empty without it.
Core::DeviceList AssociatedDevices(const Core::DevicePtr& device, const char* name) {
    Core::DeviceList devices;
    if (!device || !device->HasAssociation(name)) return devices;
    const Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
    if (!association) return devices;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        devices.PushBack(*it);
    return devices;
}

bool IsArrayOfType(const Core::Device& array, std::initializer_list<const char*> types) {
    if (!array.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) return false;
    for (const char* type : types)
        if (array.AttributeEquals(ATTR_NAME_ARRAY_TYPE, type)) return true;
    return false;
}

// The port-mode rule: the controller's flag for the mode of the drive's port, else of the
// controller; true for any other mode and where neither says.
bool AllowedByMode(const Core::DevicePtr& device, const Core::Device& controller,
                   const char* onRaid, const char* onHba, const char* onMixed) {
    const Core::DevicePtr port = FindPortOfDrive(device);
    if (port && port->HasAttribute(ATTR_NAME_PORT_MODE)) {
        if (port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_QUORVEX))
            return controller.IsAttributeTrue(onRaid);
        if (port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA))
            return controller.IsAttributeTrue(onHba);
        if (port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_MIXED))
            return controller.IsAttributeTrue(onMixed);
        return true;
    }
    if (controller.HasAttribute(ATTR_NAME_CONTROLLER_MODE))
        return !controller.AttributeEquals(ATTR_NAME_CONTROLLER_MODE,
                                           ATTR_VALUE_CONTROLLER_MODE_HBA) &&
               !controller.AttributeEquals(ATTR_NAME_CONTROLLER_MODE,
                                           ATTR_VALUE_CONTROLLER_MODE_MIXED);
    return true;
}

// One row of the port-mode refusals.
struct PortModeRow {
    const char* mode;
    const char* eraseFalse;
    const char* sanitizeFalse;
    const char* sanitizeTrue;
    const char* bothReason;
    const char* bothComment;
    const char* driveReason;
    const char* driveComment;
};

const PortModeRow kPortModeRows[] = {
    {ATTR_VALUE_PORT_MODE_QUORVEX, ATTR_VALUE_DRIVE_ERASE_ON_RAID_FALSE,
     ATTR_VALUE_SANITIZE_ON_RAID_FALSE, ATTR_VALUE_SANITIZE_ON_RAID_TRUE,
     ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_AND_SANITIZE_NOT_SUPPORTED_ON_RAID_PORTS,
     "Drive erase and sanitize are not supported on a port in RAID mode.",
     ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED_ON_RAID_PORTS_AND_SANITIZE_NOT_SUPPORTED_ON_PHYISCAL_DRIVE,
     "Drive erase is not supported on a port in RAID mode. Sanitize is not supported on this "
     "physical drive."},
    {ATTR_VALUE_PORT_MODE_HBA, ATTR_VALUE_DRIVE_ERASE_ON_HBA_FALSE,
     ATTR_VALUE_SANITIZE_ON_HBA_FALSE, ATTR_VALUE_SANITIZE_ON_HBA_TRUE,
     ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_AND_SANITIZE_NOT_SUPPORTED_ON_HBA_PORTS,
     "Drive erase and sanitize are not supported on a port in HBA mode.",
     ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED_ON_HBA_PORTS_AND_SANITIZE_NOT_SUPPORTED_ON_PHYISCAL_DRIVE,
     "Drive erase is not supported on a port in HBA mode. Sanitize is not supported on this "
     "physical drive."},
    {ATTR_VALUE_PORT_MODE_MIXED, ATTR_VALUE_DRIVE_ERASE_ON_MIXED_FALSE,
     ATTR_VALUE_SANITIZE_ON_MIXED_FALSE, ATTR_VALUE_SANITIZE_ON_MIXED_TRUE,
     ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_AND_SANITIZE_NOT_SUPPORTED_ON_MIXED_PORTS,
     "Drive erase and sanitize are not supported on a port in Mixed mode.",
     ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED_ON_MIXED_PORTS_AND_SANITIZE_NOT_SUPPORTED_ON_PHYISCAL_DRIVE,
     "Drive erase is not supported on a port in Mixed mode. Sanitize is not supported on this "
     "physical drive."},
};

const char* const kModeAttributes[][2] = {
    {ATTR_NAME_DRIVE_ERASE_ON_RAID, ATTR_NAME_SANITIZE_ON_RAID},
    {ATTR_NAME_DRIVE_ERASE_ON_HBA, ATTR_NAME_SANITIZE_ON_HBA},
    {ATTR_NAME_DRIVE_ERASE_ON_MIXED, ATTR_NAME_SANITIZE_ON_MIXED},
};

// What the erase filter asks of the drive and of its controller: an erase or sanitize method the
// drive offers, no self-encrypting-drive issue, not configured, and a method the controller
// supports for the drive's port mode. Runs while the answer is available.
void CheckDrive(Core::FilterReturn& answer, const Core::DevicePtr& drive,
                const Core::Device& controller) {
    const bool sanitizeUsable = IsSanitizeAvailable(drive);
    const bool eraseUsable = IsEraseAvailable(drive);
    const bool driveSanitize = drive->AttributeEquals(ATTR_NAME_SANITIZE_ERASE_SUPPORTED,
                                                      ATTR_VALUE_SANITIZE_ERASE_SUPPORTED_TRUE);
    if (!sanitizeUsable && !eraseUsable)
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_SANITIZE_AND_ERASE_NOT_AVAILABLE,
                    "The physical drive sanitize and erase is not available");
    answer = FilterSEDIssues().Apply(drive);
    if (!answer.IsAvailable()) return;
    if (drive->HasAttribute(ATTR_NAME_QBX_SUPPORT) &&
        !drive->AttributeEquals(ATTR_NAME_QBX_SUPPORT, ATTR_VALUE_QBX_SUPPORT_DRIVE_SUPPORTED))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED,
                    "Erase not supported on unsupported for RAID physical drives");
    if (drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_CONFIGURED,
                    "The physical drive is configured");
    if (drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_CONFIGURED_AS_SPARE,
                    "The physical drive is configured as spare");
    const bool controllerSanitizes = controller.AttributeEquals(
        ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, ATTR_VALUE_CONTROLLER_SANITIZE_SUPPORTED_TRUE);
    if (!(controllerSanitizes && driveSanitize) &&
        !controller.AttributeEquals(ATTR_NAME_DRIVE_ERASE_SUPPORTED,
                                    ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED,
                    "Drive erase/sanitize is not supported on this controller");
    const Core::DevicePtr port = FindPortOfDrive(drive);
    if (!port || !port->HasAttribute(ATTR_NAME_PORT_MODE)) return;
    for (std::size_t i = 0; i < std::size(kPortModeRows); ++i) {
        const PortModeRow& row = kPortModeRows[i];
        if (!port->AttributeEquals(ATTR_NAME_PORT_MODE, row.mode)) continue;
        if (!controller.AttributeEquals(kModeAttributes[i][0], row.eraseFalse)) return;
        if (controller.AttributeEquals(kModeAttributes[i][1], row.sanitizeFalse))
            return Fail(answer, row.bothReason, row.bothComment);
        if (controller.AttributeEquals(kModeAttributes[i][1], row.sanitizeTrue) && !driveSanitize)
            return Fail(answer, row.driveReason, row.driveComment);
        return;
    }
}

// What the erase filter asks of the drive's state: no erase under way, no sanitize freeze lock, a
// usable status, no array of it that is a backup, a cache or busy, not an active spare and not
// encrypted.
void CheckDriveState(Core::FilterReturn& answer, const Core::DevicePtr& drive) {
    if (drive->HasAttribute(ATTR_NAME_ERASE_STATUS) &&
        !drive->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ABORTED) &&
        !drive->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_FAILED))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS,
                    "The physical drive erase status is bad - ATTR_NAME_ERASE_STATUS != "
                    "ATTR_VALUE_ERASE_STATUS_ABORTED or ATTR_VALUE_ERASE_STATUS_FAILED");
    if (drive->AttributeEquals(ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_SANITIZE_LOCK_FREEZE) &&
        !IsEraseAvailable(drive))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_SANITIZE_FREEZE_LOCK,
                    "Drive is locked in Sanitize Freeze.");
    if (!drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
        !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE) &&
        !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_REBUILDING))
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS,
                    "The physical drive status is bad - ATTR_NAME_STATUS != OK or "
                    "PREDICTIVE_FAILURE or REBUILDING");
    const Core::DeviceList arrays = AssociatedDevices(drive, ASSOCIATION_DATA_DRIVE);
    for (auto it = arrays.Begin(); it != arrays.End() && answer.IsAvailable(); ++it) {
        const Core::Device& array = **it;
        if (!array.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) continue;
        if (IsArrayOfType(array, {ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
                                  ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP,
                                  ATTR_VALUE_ARRAY_TYPE_CACHE}))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                 "The array type is not erasable - ATTR_NAME_ARRAY_TYPE = CACHE or "
                 "SPLIT_MIRROR_SET_BACKUP_ORPHAN or SPLIT_MIRROR_SET_BACKUP or REBUILDING");
        else if (array.AttributeEquals(ATTR_NAME_STATUS,
                                       ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE,
                 "The array has initializing drives- ATTR_NAME_STATUS = "
                 "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE");
        else if (array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_ERASING_DRIVE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ERASING_LOGICAL_DRIVE,
                 "The array has erasing drives- ATTR_NAME_STATUS = "
                 "ATTR_VALUE_STATUS_HAS_ERASING_DRIVE");
    }
    if (drive->HasAssociation(ASSOCIATION_ACTIVE_SPARE)) {
        answer = Core::FilterReturn();
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
             "The physical drive is not erasable because it's a spare - ASSOCIATION_ACTIVE_SPARE");
        return;
    }
    if (!answer.IsAvailable()) return;
    if (drive->AttributeEquals(ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE,
                               ATTR_VALUE_ENCRYPTION_ENCRYPTED_DRIVE_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The encrypted physical drive is not erasable - ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE "
             "= TRUE");
}

// A drive that holds data or stands by as a spare, whatever its drive type says.
bool IsConfiguredDrive(const Core::DevicePtr& drive) {
    return drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA) ||
           drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE) ||
           !AssociatedDevices(drive, ASSOCIATION_DATA_DRIVE).Empty() ||
           drive->HasAssociation(ASSOCIATION_ACTIVE_SPARE) ||
           drive->HasAssociation(ASSOCIATION_SPARE_DRIVE);
}

Common::shared_ptr<Core::Capability> EraseInstance(const char* value, bool isDefault) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false));
}

Common::shared_ptr<Core::Capability> EraseClass(const char* name) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

// Asks the controller's driver to look at its bus again, where bus scans are allowed.
void RescanControllerBus(const Core::DevicePtr& controller) {
    if (!Operations::BusRescanSettings::AllowBusScans()) return;
    if (auto* scsi = dynamic_cast<SCSIDevice*>(controller.Get())) scsi->RescanBus();
}

// Reads the erase table afresh, clears both code arrays and places entry at its place; false
// (result failed, nothing to write) when the table cannot be read or has no place for it.
bool PrepareEraseTable(BMICDevice& transport, std::uint16_t index, bool logical,
                       std::uint16_t entry, EraseTableSet::Buffer& table,
                       Core::OperationReturn& result) {
    EraseTableSense sense;
    sense.SetBypassCache(true);
    sense.SetDoNotCache(true);
    if (!sense.Execute(transport)) {
        result = Core::OperationReturn::Failure();
        return false;
    }
    table = sense.GetBuffer();
    const std::optional<std::uint64_t> at =
        Sanitize::EraseEntryPlace(table.Bytes(), table.ByteSize(), index, logical);
    if (!at || !Sanitize::ClearEraseEntries(table.Bytes(), table.ByteSize())) {
        result = Core::OperationReturn::Failure();
        return false;
    }
    Common::PutLe16(std::span<std::uint8_t>(table.Bytes(), table.ByteSize()), *at, entry);
    return true;
}

// Writes the erase table with one entry set; the outcome lands in result.
void WriteEraseEntry(BMICDevice& transport, std::uint16_t index, bool logical, std::uint16_t entry,
                     Core::OperationReturn& result) {
    EraseTableSet::Buffer table;
    if (!PrepareEraseTable(transport, index, logical, entry, table, result)) return;
    EraseTableSet erase(table, 0, 0, 0);
    ExecuteAndReport(erase, &transport, result);
}

}  // namespace

// ---- shared tests ----

std::string GetDeviceType(Common::shared_ptr<Core::Device> device) {
    return device ? device->GetAttributeString(ATTR_NAME_TYPE) : std::string();
}

Common::shared_ptr<Core::Device> FindPortOfDrive(Common::shared_ptr<Core::Device> device) {
    if (!IsPhysicalDrive(device)) return Core::DevicePtr();
    const Core::DeviceList ports = AssociatedDevices(device, ASSOCIATION_PORT_DEVICE);
    if (!ports.Empty()) return *ports.Begin();
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller || !device->HasAttribute(ATTR_NAME_PORT)) return Core::DevicePtr();
    const std::string name = device->GetAttributeString(ATTR_NAME_PORT);
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto it = found.Begin(); it != found.End(); ++it)
        if (*it && (*it)->HasAttribute(ATTR_NAME_PORT_NAME) &&
            (*it)->GetAttributeString(ATTR_NAME_PORT_NAME) == name)
            return *it;
    return Core::DevicePtr();
}

bool IsSanitizeFreezeLocked(Common::shared_ptr<Core::Device> device) {
    if (!device || !device->AttributeEquals(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA))
        return false;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    return controller &&
           (controller->AttributeEquals(ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_SANITIZE_LOCK_FREEZE) ||
            controller->AttributeEquals(ATTR_NAME_PENDING_SANITIZE_LOCK,
                                        ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE));
}

bool IsSanitizeAvailable(Common::shared_ptr<Core::Device> device) {
    if (!device || IsSanitizeFreezeLocked(device)) return false;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) return false;
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED))
        return AllowedByMode(IsPhysicalDrive(device) ? device : Core::DevicePtr(), *controller,
                             ATTR_NAME_SANITIZE_ON_RAID, ATTR_NAME_SANITIZE_ON_HBA,
                             ATTR_NAME_SANITIZE_ON_MIXED);
    if (!IsPhysicalDrive(device)) return false;
    return Sanitize(device).directAccess;
}

bool IsEraseAvailable(Common::shared_ptr<Core::Device> device) {
    if (!IsPhysicalDrive(device)) return true;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_DRIVE_ERASE_SUPPORTED)) return false;
    return AllowedByMode(device, *controller, ATTR_NAME_DRIVE_ERASE_ON_RAID,
                         ATTR_NAME_DRIVE_ERASE_ON_HBA, ATTR_NAME_DRIVE_ERASE_ON_MIXED);
}

// ---- filters ----

Core::FilterReturn WriteEraseDriveFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    if (!controller) {
        ConfigFilterShape::FailMissingDevice(answer, "No controller owns the device");
        return answer;
    }
    ConfigFilterShape::Chain(answer, FilterControllerStatus(), controller);
    ConfigFilterShape::Chain(answer, FilterOFAStatus(1), controller);
    if (!answer.IsAvailable()) return answer;
    const bool physical = IsPhysicalDrive(device);
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) && physical &&
        device->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED) &&
        !device->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED,
             "Erase not supported on MSEDs not in OFS");
        return answer;
    }
    if (!physical) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED,
             "Drive erase/sanitize is not supported on this device.");
        return answer;
    }
    CheckDrive(answer, device, *controller);
    if (answer.IsAvailable()) CheckDriveState(answer, device);
    return answer;
}

Core::FilterReturn WriteEnableErasedDriveFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) {
        ConfigFilterShape::FailMissingDevice(answer, "No device");
        return answer;
    }
    const Core::DeviceList arrays = AssociatedDevices(device, ASSOCIATION_DATA_DRIVE);
    for (auto it = arrays.Begin(); it != arrays.End() && answer.IsAvailable(); ++it)
        if (IsArrayOfType(**it, {ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
                                 ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP}))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE);
    ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
    ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
    if (!answer.IsAvailable()) return answer;
    if (!device->HasAttribute(ATTR_NAME_ERASE_STATUS))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_RUNNING);
    else if (!device->AttributeEquals(ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_YET_COMPLETED);
    return answer;
}

// ---- WriteEraseDrive ----

WriteEraseDrive::WriteEraseDrive() : Core::DeviceOperation(7) {}
WriteEraseDrive::~WriteEraseDrive() = default;

Common::shared_ptr<Core::Filter> WriteEraseDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteEraseDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteEraseDrive::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> patterns = EraseClass(ATTR_NAME_ERASE_PATTERN);
    const bool eraseUsable = IsEraseAvailable(device);
    const bool sanitizeUsable = IsSanitizeAvailable(device);
    if (sanitizeUsable && IsPhysicalDrive(device) &&
        device->IsAttributeTrue(ATTR_NAME_SANITIZE_ERASE_SUPPORTED) &&
        !device->AttributeEquals(ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_SANITIZE_LOCK_FREEZE)) {
        Common::shared_ptr<Core::Capability> completion =
            EraseClass(ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE);
        completion->ReceiveCapability(
            EraseInstance(ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_RESTRICTED, true));
        if (device->IsAttributeTrue(ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED))
            completion->ReceiveCapability(
                EraseInstance(ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED, false));
        const std::pair<const char*, const char*> methods[] = {
            {ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED, ATTR_VALUE_ERASE_PATTERN_OVERWRITE},
            {ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE},
            {ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED,
             ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE},
        };
        for (const auto& [flag, pattern] : methods) {
            if (!device->IsAttributeTrue(flag)) continue;
            Common::shared_ptr<Core::Capability> instance = EraseInstance(pattern, false);
            instance->ReceiveCapability(completion);
            patterns->ReceiveCapability(instance);
        }
    }
    if (eraseUsable) {
        patterns->ReceiveCapability(EraseInstance(ATTR_VALUE_ERASE_PATTERN_4, true));
        patterns->ReceiveCapability(EraseInstance(ATTR_VALUE_ERASE_PATTERN_3, false));
        patterns->ReceiveCapability(EraseInstance(ATTR_VALUE_ERASE_PATTERN_2, false));
    }
    if (eraseUsable || sanitizeUsable) root->ReceiveCapability(patterns);
    return root;
}

std::uint16_t WriteEraseDrive::CodeOf(const std::string& pattern, bool unrestricted) {
    struct Row {
        const char* text;
        std::uint16_t restricted, unrestricted;
    };
    static const Row kRows[] = {
        {ATTR_VALUE_ERASE_PATTERN_1, 0x00, 0x00},
        {ATTR_VALUE_ERASE_PATTERN_2, 0x20, 0x20},
        {ATTR_VALUE_ERASE_PATTERN_3, 0x40, 0x40},
        {ATTR_VALUE_ERASE_PATTERN_4, 0x60, 0x60},
        {ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE, 0x80, 0xA0},
        {ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE, 0x88, 0xA8},
        {ATTR_VALUE_ERASE_PATTERN_OVERWRITE, 0x90, 0xB0},
    };
    for (const Row& row : kRows)
        if (pattern == row.text) return unrestricted ? row.unrestricted : row.restricted;
    return 0x20;
}

void WriteEraseDrive::SanitizeDirect(Core::OperationReturn& result, Core::Device& drive,
                                     std::uint16_t code) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    Sanitize engine(drive.GetSelf());
    engine.Start(result, code);
}

Core::OperationReturn WriteEraseDrive::visit(Schema::LogicalDrive& device) {
    return Erase(device, device);
}

Core::OperationReturn WriteEraseDrive::visit(Schema::PhysicalDrive& device) {
    return Erase(device, device);
}

Core::OperationReturn WriteEraseDrive::Erase(Core::Device& device, BMICDevice& transport) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ERASE_PATTERN)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ERASE_PATTERN);
        return result;
    }
    const Core::DevicePtr self = device.GetSelf();
    const bool unrestricted =
        AttributeEquals(ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE,
                        ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED);
    const std::uint16_t code = CodeOf(GetAttributeString(ATTR_NAME_ERASE_PATTERN), unrestricted);
    const bool sanitize = ((code >> 5) & 0x07) >= 4;
    const bool physical = IsPhysicalDrive(self);
    const bool logical = GetDeviceType(self) == ATTR_VALUE_TYPE_LOGICAL_DRIVE;

    // The drive may have changed since the filter was asked: ask again right before sending, and
    // never erase a drive that holds data or stands by as a spare.
    if (physical) {
        const Core::FilterReturn answer = WriteEraseDriveFilter().Apply(self);
        if (!answer.IsAvailable() || IsConfiguredDrive(self)) {
            result = Core::OperationReturn::Failure();
            result.SetAttribute(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                Core::AttributeValue(
                    answer.IsAvailable()
                        ? std::string(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_CONFIGURED)
                        : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON)));
            return result;
        }
    } else if (!logical) {
        return Core::OperationReturn::Failure();
    }
    const Core::DevicePtr controller = Schema::FindOwningController(self);
    if (!controller) return Core::OperationReturn::Failure();
    if (sanitize && physical &&
        !controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED)) {
        SanitizeDirect(result, device, code);
        return result;
    }
    if (!physical) {
        // A logical drive's preparation: BIOS access off and no spares, then the request; the
        // configuration goes back as it was when the request fails or is not sent.
        auto* drive = dynamic_cast<Schema::LogicalDrive*>(&device);
        if (!drive) return Core::OperationReturn::Failure();
        const std::uint16_t number = Schema::GetDriveNumber(device);
        EraseConfigSense sense(number);
        sense.SetBypassCache(true);
        if (!ExecuteAndReport(sense, &transport, result)) return result;
        EraseConfigSet::Buffer original = sense.GetBuffer();
        EraseConfigSet::Buffer copy = sense.GetBuffer();
        const auto& flagField =
            StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">();
        const std::uint64_t flags = Schema::Field::Read(copy.Bytes(), copy.ByteSize(), flagField);
        Schema::Field::Write(copy.Bytes(), copy.ByteSize(), flagField, flags | kBiosDisableBit);
        Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, copy);
        Schema::LogicalDrive::InitLogicalDriveConfig(controller, transport, original);
        auto* controllerTransport = dynamic_cast<BMICDevice*>(controller.Get());
        if (!controllerTransport) return Core::OperationReturn::Failure();
        const LogicalDriveConfigDataDriveMap data(*controllerTransport, copy);
        LogicalDriveConfigSpareDriveMap noSpares(*controllerTransport);
        if (!data.WriteToStructure(copy) || !noSpares.WriteToStructure(copy))
            return Core::OperationReturn::Failure();
        EraseConfigSet prepare(copy, number);
        if (!ExecuteAndReport(prepare, &transport, result)) return result;
        RescanControllerBus(controller);
        WriteEraseEntry(transport, number, true,
                        static_cast<std::uint16_t>(code | kLogicalDriveFlag | kStateQueued),
                        result);
        if (!result.IsSuccess()) {
            Core::OperationReturn restored(ATTR_VALUE_STATUS_SUCCESS);
            EraseConfigSet restore(original, number);
            ExecuteAndReport(restore, &transport, restored);
        }
        return result;
    }
    const auto* drive = dynamic_cast<Schema::PhysicalDrive*>(&device);
    if (!drive) return Core::OperationReturn::Failure();
    WriteEraseEntry(transport, static_cast<std::uint16_t>(drive->GetDriveMapIndex()), false,
                    static_cast<std::uint16_t>(code | kStateQueued), result);
    return result;
}

// ---- WriteEnableErasedDrive ----

WriteEnableErasedDrive::WriteEnableErasedDrive() : Core::DeviceOperation(7) {}
WriteEnableErasedDrive::~WriteEnableErasedDrive() = default;

Common::shared_ptr<Core::Filter> WriteEnableErasedDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteEnableErasedDriveFilter());
}

// A release sends what a stop sends; only the filters differ.
Core::OperationReturn WriteEnableErasedDrive::visit(Schema::LogicalDrive& device) {
    return ClearDriveEraseState(device);
}

Core::OperationReturn WriteEnableErasedDrive::visit(Schema::PhysicalDrive& device) {
    return ClearDriveEraseState(device);
}

}  // namespace Operations
