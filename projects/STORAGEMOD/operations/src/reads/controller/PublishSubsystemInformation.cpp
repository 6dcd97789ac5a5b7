#include <algorithm>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"

namespace Operations {

namespace {

constexpr char kSubsystemStructure[] = "SUBSYSTEM_PARAMETERS";

constexpr auto kChassisSerial = &CatalogueField<kSubsystemStructure, "sChassisSerialNumber">;
constexpr auto kPortName = &CatalogueField<kSubsystemStructure, "bPortName">;
constexpr auto kControllerSerial = &CatalogueField<kSubsystemStructure, "sControllerSerialNumber">;
constexpr auto kCacheSerial = &CatalogueField<kSubsystemStructure, "sCacheSerialNumber">;
constexpr auto kInternalPortCount = &CatalogueField<kSubsystemStructure, "bInternalPortCount">;
constexpr auto kExternalPortCount = &CatalogueField<kSubsystemStructure, "bExternalPortCount">;
constexpr auto kControllerTemperature =
    &CatalogueField<kSubsystemStructure, "bControllerTemperature">;
constexpr auto kCacheModuleTemperature =
    &CatalogueField<kSubsystemStructure, "bCacheModuleTemperature">;
constexpr auto kSupercapTemperature = &CatalogueField<kSubsystemStructure, "bSupercapTemperature">;
constexpr auto kHbaFirmware = &CatalogueField<kSubsystemStructure, "sHBAFirmwareRev">;
constexpr auto kHbaOptionRom = &CatalogueField<kSubsystemStructure, "sHBAModeOptionROMRev">;
constexpr auto kDriverVersion = &CatalogueField<kSubsystemStructure, "sDriverVersion">;
constexpr auto kConnModeSupport =
    &CatalogueField<"ADDITIONAL_PHYSICAL_PORT_INFO", "bConnModeSupport">;
constexpr auto kBackupPowerType =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bRequiredBackupPowerType">;

constexpr char kNoPortName[] = "0000000000000000";
// The drivers that report their version in the subsystem information.
constexpr const char* kReportingDrivers[] = {"QUORPQI", "QUORDSK"};
// bRequiredBackupPowerType of a supercapacitor.
constexpr std::uint64_t kSupercapBackup = 1;

// The families that report temperatures and the backup power type.
constexpr const char* kTemperatureFamilies[] = {
    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN,
    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER,  ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN,
};
// Families whose supercapacitor temperature stands whatever the backup power type, and those
// whose temperature stands only with a supercapacitor as the backup power.
constexpr const char* kSupercapFamilies[] = {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
                                             ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD};
constexpr const char* kSupercapBackupFamilies[] = {
    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
    ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN};

constexpr const char* kBackupPowerTypes[] = {
    "ATTR_VALUE_BACKUP_POWER_TYPE_NONE", "ATTR_VALUE_BACKUP_POWER_TYPE_SUPERCAP",
    "ATTR_VALUE_BACKUP_POWER_TYPE_BATTERY", "ATTR_VALUE_BACKUP_POWER_TYPE_VANTOR_TUNDREL"};

template <std::size_t N>
bool SubsystemLists(const char* const (&list)[N], const std::string& text) {
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

std::string BackupPowerTypeText(std::uint64_t type) {
    return type < std::size(kBackupPowerTypes) ? kBackupPowerTypes[type]
                                               : "ATTR_VALUE_BACKUP_POWER_TYPE_UNKNOWN";
}

void SetTemperature(Schema::ArrayController& controller, const char* name, const FieldPlace& field,
                    const SubsystemData& subsystem) {
    const auto degrees = static_cast<std::uint8_t>(field.Number(subsystem));
    if (degrees != 0) controller.SetAttribute(name, Core::AttributeValue(degrees));
}

void PublishIdentity(Schema::ArrayController& controller, const SubsystemData& subsystem) {
    const std::string portName = kPortName().AllBytes(subsystem);
    const std::string wwn =
        FormatHexBytes(reinterpret_cast<const std::uint8_t*>(portName.data()), portName.size(), "");
    if (wwn != kNoPortName) Rows::SetUnlessEmpty(controller, ATTR_NAME_WWN_PORT, wwn);

    // The whole field, blanks and zeros included, once one of its first 31 bytes says something.
    const std::string chassis = kChassisSerial().AllBytes(subsystem);
    const bool chassisSet =
        !chassis.empty() && std::any_of(chassis.begin(), chassis.end() - 1,
                                        [](char c) { return c != ' ' && c != '\0'; });
    if (chassisSet) Rows::SetUnlessEmpty(controller, ATTR_NAME_HOST_SERIAL_NUMBER, chassis);

    Rows::SetUnlessEmpty(controller, ATTR_NAME_CONTROLLER_SERIAL_NUMBER,
                         kControllerSerial().Text(subsystem));
    controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER,
                                      Common::Trim(kCacheSerial().Text(subsystem)));
}

void PublishDriverVersion(Schema::ArrayController& controller, const SubsystemData& subsystem) {
    const std::string driver =
        Common::ToUpper(controller.GetAttributeString(ATTR_NAME_DRIVER_NAME));
    const std::string version = kDriverVersion().Text(subsystem);
    if (version.empty()) return;
    for (const char* reporting : kReportingDrivers)
        if (driver.find(reporting) != std::string::npos) {
            controller.SetAttributeFromString(ATTR_NAME_DRIVER_VERSION, version);
            return;
        }
}

// The cache-module and supercapacitor temperatures and the backup power type, which takes a
// cache-status read of its own (its failure stays out of the operation's result).
void PublishBackupPower(Schema::ArrayController& controller, const std::string& family,
                        const SubsystemData& subsystem) {
    SetTemperature(controller, ATTR_NAME_CACHE_MODULE_TEMPERATURE, kCacheModuleTemperature(),
                   subsystem);
    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> command;
    Core::OperationReturn own;
    const bool read = ExecuteAndReport(command, &controller, own);
    const std::uint64_t type = read ? kBackupPowerType().Number(command.GetBuffer()) : 0;
    if (read)
        controller.SetAttributeFromString(ATTR_NAME_BACKUP_POWER_TYPE, BackupPowerTypeText(type));
    if (SubsystemLists(kSupercapFamilies, family) ||
        (SubsystemLists(kSupercapBackupFamilies, family) && read && type == kSupercapBackup))
        SetTemperature(controller, ATTR_NAME_SUPERCAP_TEMPERATURE, kSupercapTemperature(),
                       subsystem);
}

// Which port modes the ports support: each port's own modes with mixed mode, else RAID and
// (when the controller has it) HBA mode.
void PublishPortModes(Schema::ArrayController& controller, const SubsystemData& subsystem) {
    bool raid = false;
    bool hba = false;
    bool mixed = false;
    if (controller.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        const Rows::PortEntries ports(subsystem);
        for (std::uint64_t i = 0; i < ports.Count(); ++i) {
            const std::uint64_t modes = ports.Number(i, kConnModeSupport());
            raid = raid || (modes & 0x1);
            hba = hba || (modes & 0x2);
            mixed = mixed || (modes & 0x4);
        }
    } else {
        raid = true;
        hba = controller.IsAttributeTrue(ATTR_NAME_HBA_MODE_SUPPORTED);
    }
    for (const auto& [name, flag] : {std::pair{ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID, raid},
                                     std::pair{ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA, hba},
                                     std::pair{ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED, mixed}})
        Rows::SetUnlessEmpty(controller, name, Rows::YesNo(name, flag));
}

}  // namespace

void PublishSubsystemInformation(Schema::ArrayController& controller,
                                 const SubsystemData& subsystem) {
    PublishIdentity(controller, subsystem);
    const std::string family = controller.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN) {
        controller.SetAttributeFromString(ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV,
                                          kHbaFirmware().Text(subsystem));
        controller.SetAttributeFromString(ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV,
                                          kHbaOptionRom().Text(subsystem));
    }
    PublishDriverVersion(controller, subsystem);

    const auto internal = static_cast<std::uint8_t>(kInternalPortCount().Number(subsystem));
    const auto external = static_cast<std::uint8_t>(kExternalPortCount().Number(subsystem));
    Rows::SetUnlessEmpty(controller, ATTR_NAME_PORTS_INTERNAL, Common::UInt8ToString(internal));
    Rows::SetUnlessEmpty(controller, ATTR_NAME_PORTS_EXTERNAL, Common::UInt8ToString(external));
    Rows::SetUnlessEmpty(controller, ATTR_NAME_PORTS,
                         Common::UInt8ToString(static_cast<std::uint8_t>(internal + external)));

    if (SubsystemLists(kTemperatureFamilies, family)) {
        SetTemperature(controller, ATTR_NAME_CONTROLLER_TEMPERATURE, kControllerTemperature(),
                       subsystem);
        if (!controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN) &&
            !controller.AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER))
            PublishBackupPower(controller, family, subsystem);
    }
    PublishPortModes(controller, subsystem);
}

}  // namespace Operations
