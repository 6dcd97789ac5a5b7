// The sections after a physical drive's main details section: carrier authentication, device
// path, the two NVMe health logs and the summary.

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/PhysicalDriveDetails.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

bool ControllerSideTrue(const Core::DevicePtr& controller, const char* name) {
    return controller && controller->IsAttributeTrue(name);
}

void AddAuthenticationSection(const Core::DevicePtr& drive, const Core::DevicePtr& controller,
                              DetailsPage& page) {
    if (!controller ||
        !controller->AttributeEquals(ATTR_NAME_CONTROLLER_OEM_ID,
                                     ATTR_VALUE_CONTROLLER_OEM_ID_VANTOR) ||
        !controller->AttributeEquals(ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT,
                                     ATTR_VALUE_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT_TRUE))
        return;
    DetailsSection section = MakeSection("STR_PHYSICAL_DRIVE_AUTHENTICATION");
    AddRow(section, ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
           drive->HasAttribute(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS)
               ? Param(drive->GetAttributeString(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS))
               : std::string(ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL));
    if (drive->AttributeEquals(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS,
                               ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK))
        for (const char* version :
             {ATTR_NAME_CARRIER_APPLICATION_VERSION, ATTR_NAME_CARRIER_BOOTLOADER_VERSION})
            AddRow(section, version, Param(drive->GetAttributeString(version)));
    page.PushBack(section);
}

// The devices of the first association of the drive that lists any: its data array, else its
// transient array, else every array it is a spare of.
Core::DeviceList DrivePathArrays(const Core::DevicePtr& drive) {
    struct PathAssociation {
        const char* name;
        bool every;
    };
    Core::DeviceList arrays;
    for (const PathAssociation& path : {PathAssociation{ASSOCIATION_DATA_DRIVE, false},
                                        PathAssociation{ASSOCIATION_TRANSIENT_DATA_DRIVE, false},
                                        PathAssociation{ASSOCIATION_SPARE_DRIVE, true}}) {
        if (!drive->HasAssociation(path.name)) continue;
        const Common::shared_ptr<Core::DeviceAssociation> association =
            drive->GetAssociation(path.name);
        if (!association) continue;
        for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
            if (*it) arrays.PushBack(*it);
            if (!path.every) break;
        }
        if (!arrays.Empty()) return arrays;
    }
    return arrays;
}

void AddDevicePathSection(const Core::DevicePtr& drive, const Core::DevicePtr& controller,
                          DetailsPage& page) {
    DetailsSection section = MakeSection("STR_DEVICE_PATH");
    if (controller &&
        controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        bool embedded = false;
        std::string location, label, marketingLabel;
        GetControllerName(controller, embedded, location, label, marketingLabel);
        AddRow(section,
               Common::AppendSeparator(marketingLabel) +
                   controller->GetAttributeString(ATTR_NAME_UNIQUE_ID),
               "");
    }
    for (const Core::DevicePtr& array : DrivePathArrays(drive))
        AddRow(
            section,
            GetArrayDisplayName(array, true) + "|" + array->GetAttributeString(ATTR_NAME_UNIQUE_ID),
            "");
    page.PushBack(section);
}

// A row of the raw number after its unit key; the row stays when the drive lacks the field.
void AddHealthLogUnitRow(const Core::DevicePtr& drive, const char* name, const char* unit,
                         DetailsSection& section) {
    AddRow(section, name, std::string(unit) + "|" + Param(drive->GetAttributeString(name)));
}

void AddHealthLogSection(const Core::DevicePtr& drive, DetailsPage& page) {
    DetailsSection section = MakeSection("STR_NVME_LOG_PAGE_1");
    AddAttributeRow(ATTR_NAME_LOG1_CRITICAL_WARNING, drive, section);
    AddHealthLogUnitRow(drive, ATTR_NAME_LOG1_COMPOSITE_TEMP, "STR_DEGREE_KELVIN", section);
    for (const char* name :
         {ATTR_NAME_LOG1_AVAILABLE_SPARE, ATTR_NAME_LOG1_AVAILABLE_SPARE_THRESHOLD,
          ATTR_NAME_LOG1_PERCENTAGE_USED, ATTR_NAME_LOG1_ENDURANCE_GROUP_CRITICAL_WARNING,
          ATTR_NAME_LOG1_DATA_UNITS_READ, ATTR_NAME_LOG1_DATA_UNITS_WRITTEN,
          ATTR_NAME_LOG1_HOST_READ_COMMANDS, ATTR_NAME_LOG1_HOST_WRITE_COMMANDS,
          ATTR_NAME_LOG1_CONTROLLER_BUSY_TIME, ATTR_NAME_LOG1_POWER_CYCLES,
          ATTR_NAME_LOG1_POWER_ON_HOURS, ATTR_NAME_LOG1_UNSAFE_SHUTDOWNS,
          ATTR_NAME_LOG1_DATA_INTEGRITY_ERRORS, ATTR_NAME_LOG1_ERROR_INFO_LOG_ENTRIES})
        AddAttributeRow(name, drive, section);
    AddHealthLogUnitRow(drive, ATTR_NAME_LOG1_WARNING_COMPOSITE_TEMP_TIME, "STR_TIME_MINUTES",
                        section);
    AddHealthLogUnitRow(drive, ATTR_NAME_LOG1_CRITICAL_COMPOSITE_TEMP_TIME, "STR_TIME_MINUTES",
                        section);
    for (const char* sensor :
         {ATTR_NAME_LOG1_TEMP_SENSOR_1, ATTR_NAME_LOG1_TEMP_SENSOR_2, ATTR_NAME_LOG1_TEMP_SENSOR_3,
          ATTR_NAME_LOG1_TEMP_SENSOR_4, ATTR_NAME_LOG1_TEMP_SENSOR_5, ATTR_NAME_LOG1_TEMP_SENSOR_6,
          ATTR_NAME_LOG1_TEMP_SENSOR_7, ATTR_NAME_LOG1_TEMP_SENSOR_8})
        AddHealthLogUnitRow(drive, sensor, "STR_DEGREE_KELVIN", section);
    AddAttributeRow(ATTR_NAME_LOG1_TEMP1_TRANSITION_COUNT, drive, section);
    AddAttributeRow(ATTR_NAME_LOG1_TEMP2_TRANSITION_COUNT, drive, section);
    AddHealthLogUnitRow(drive, ATTR_NAME_LOG1_TEMP1_TOTAL_TIME, "STR_TIME_SECONDS", section);
    AddHealthLogUnitRow(drive, ATTR_NAME_LOG1_TEMP2_TOTAL_TIME, "STR_TIME_SECONDS", section);
    page.PushBack(section);
}

void AddExtendedHealthLogSection(const Core::DevicePtr& drive, DetailsPage& page) {
    DetailsSection section = MakeSection("STR_NVME_LOG_PAGE_2");
    for (const char* name : {ATTR_NAME_LOG2_PHYSICAL_MEDIA_UNITS_WRITTEN,
                             ATTR_NAME_LOG2_PHYSICAL_MEDIA_UNITS_READ,
                             ATTR_NAME_LOG2_BAD_USER_NAND_BLOCKS_RAW,
                             ATTR_NAME_LOG2_BAD_USER_NAND_BLOCKS_NORMALIZED,
                             ATTR_NAME_LOG2_BAD_SYSTEM_NAND_BLOCKS_RAW,
                             ATTR_NAME_LOG2_BAD_SYSTEM_NAND_BLOCKS_NORMALIZED,
                             ATTR_NAME_LOG2_XOR_RECOVERY_COUNT,
                             ATTR_NAME_LOG2_UNCORRECTABLE_READ_ERROR_COUNT,
                             ATTR_NAME_LOG2_SOFT_ECC_ERROR_COUNT,
                             ATTR_NAME_LOG2_END_TO_END_CORRECTION_COUNT_DETECTED,
                             ATTR_NAME_LOG2_END_TO_END_CORRECTION_COUNT_CORRECTED,
                             ATTR_NAME_LOG2_SYSTEM_DATA_PERCENT_USED,
                             ATTR_NAME_LOG2_REFRESH_COUNT,
                             ATTR_NAME_LOG2_USER_DATA_ERASE_COUNT_MAX,
                             ATTR_NAME_LOG2_USER_DATA_ERASE_COUNT_MIN,
                             ATTR_NAME_LOG2_THERMAL_THROTTLING_STATUS,
                             ATTR_NAME_LOG2_THERMAL_THROTTLING_EVENTS,
                             ATTR_NAME_LOG2_DSSD_ERRATA_VERSION,
                             ATTR_NAME_LOG2_DSSD_POINT_VERSION,
                             ATTR_NAME_LOG2_DSSD_MINOR_VERSION,
                             ATTR_NAME_LOG2_DSSD_MAJOR_VERSION,
                             ATTR_NAME_LOG2_PCIE_CORRECTABLE_ERROR_COUNT,
                             ATTR_NAME_LOG2_INCOMPLETE_SHUTDOWNS,
                             ATTR_NAME_LOG2_PERCENT_FREE_BLOCKS,
                             ATTR_NAME_LOG2_CAPACITOR_HEALTH,
                             ATTR_NAME_LOG2_NVME_ERRATA_VERSION,
                             ATTR_NAME_LOG2_UNALIGNED_IO_COUNT,
                             ATTR_NAME_LOG2_SECURITY_VERSION_NUMBER,
                             ATTR_NAME_LOG2_TOTAL_NAMESPACE_UTILIZATION,
                             ATTR_NAME_LOG2_PLP_START_COUNT,
                             ATTR_NAME_LOG2_ENDURANCE_ESTIMATE,
                             ATTR_NAME_LOG2_PCI_LINK_RETRAINING_COUNT,
                             ATTR_NAME_LOG2_POWER_STATE_CHANGE_COUNT,
                             ATTR_NAME_LOG2_LOG_PAGE_VERSION,
                             ATTR_NAME_LOG2_LOG_PAGE_GUID})
        AddAttributeRow(name, drive, section);
    page.PushBack(section);
}

}  // namespace

void AppendPhysicalDriveTrailingSections(const Core::DevicePtr& drive,
                                         const Core::DevicePtr& controller, DetailsPage& page) {
    AddAuthenticationSection(drive, controller, page);
    AddDevicePathSection(drive, controller, page);
    const bool logPages = ControllerSideTrue(controller, ATTR_NAME_NVME_LOGPAGES_SUPPORTED);
    if (logPages && drive->IsAttributeTrue(ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT))
        AddHealthLogSection(drive, page);
    if (logPages && drive->IsAttributeTrue(ATTR_NAME_DRIVE_HEALTH_LOG_EXTENDED_SUPPORT))
        AddExtendedHealthLogSection(drive, page);
    DetailsSection summary = MakeSection(kSectionLessInfo);
    AddAttributeRow(ATTR_NAME_STATUS, drive, summary);
    AddRow(summary, ATTR_NAME_MARKETING_BLOCKS, GetPhysicalDriveTotalSizeText(drive));
    page.PushBack(summary);
}

}  // namespace KVTSAL
