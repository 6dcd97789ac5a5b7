// The full listing of a physical drive (CShowOp::ShowPhysicalDrive with detail): the SED
// qualification message, the title and location, status, type and unsupported reasons, media,
// sizes, speeds and firmware, temperatures, SSD wear-out, PHY links, carrier authentication; then
// encryption, disk names, sanitize, boot role, SED state, OEM identity, LUNs, write cache, the
// NVMe health logs, PCIe location and transfer size, and an empty line. Lines the drive has no
// attribute for are left out; the fixed lines (size, block sizes, sanitize time, SED type and
// ownership, authentication) print also with their values missing.
#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// Nine blanks for the lines that build their own text. Lines that go through PrintAttributeLine
// mostly pass an indent level instead, so a change here has to be matched there to keep the
// listing aligned.
constexpr const char* kDetailIndent = "         ";

using KVTSCL_PRIVATE::CatalogueLabel;

// Gives the LUN number as the user sees it, one higher than the stored one: a stored 0 shows as 1.
// This agrees with the LUN list in PrintPhysicalDriveSecurity, which also starts at 1.
std::string OneBasedLun(const Core::DevicePtr& drive) {
    return KVTSCL_PRIVATE::IncrementNumberText(drive->GetAttributeString("ATTR_NAME_LUN_NUMBER"));
}

// Picks the catalogue key of the SED qualification message. Only two failures and the running
// qualification have one; for any other state the result is null, which the caller takes as "print
// no message".
const char* SedQualificationKey(const Core::DevicePtr& drive) {
    if (drive->AttributeEquals("ATTR_NAME_DRIVE_SED_QUAL",
                               "ATTR_VALUE_DRIVE_SED_QUAL_FAILED_LOCKING_ENABLED"))
        return KVTSCL_PRIVATE::STR_MSG_PD_SED_QUAL_FAILED_LOCKING_ENABLED;
    if (drive->AttributeEquals("ATTR_NAME_DRIVE_SED_QUAL",
                               "ATTR_VALUE_DRIVE_SED_QUAL_FAILED_RANGE_LENGTH_SET"))
        return KVTSCL_PRIVATE::STR_MSG_PD_SED_QUAL_FAILED_RANGE_LENGTH_SET;
    if (drive->AttributeEquals("ATTR_NAME_DRIVE_SED_QUAL", "ATTR_VALUE_DRIVE_SED_QUAL_IN_PROGRESS"))
        return KVTSCL_PRIVATE::STR_MSG_PD_SED_QUAL_IN_PROGRESS;
    return nullptr;
}

// Builds the bracketed remark that follows the firmware revision. It starts with a blank because
// the caller has left the revision line open. The current and the recommended revision are added
// only when the drive reports a minimum good revision; without it the note is just the general
// update text in brackets.
std::string FirmwareNote(const Core::DevicePtr& drive) {
    std::string note =
        " (" + KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_MSG_DRIVE_REQUIRES_FIRMWARE_UPDATE);
    if (drive->HasAttribute("ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION"))
        note += " " + KVTSCL_PRIVATE::FormatString(
                          KVTSCL_PRIVATE::STR_DRIVE_FIRMARE_VERSION_WITH_RECOMMENDATION,
                          {drive->GetAttributeString("ATTR_NAME_FIRMWARE_REVISION"),
                           drive->GetAttributeString("ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION")});
    return note + ")";
}

// Maps the authentication status to one of three texts. Whatever is neither OK nor "not
// applicable" reads as a failure, so a new status value would print as failed until it gets its
// own branch. The caller asks for this text only when the controller supports carrier
// authentication.
std::string CarrierStatusText(const Core::DevicePtr& drive) {
    if (drive->AttributeEquals("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS",
                               "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK"))
        return KVTSCL_PRIVATE::LookupText("ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK");
    if (drive->AttributeEquals("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS",
                               "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NOT_APPLICABLE_OK"))
        return "Not Applicable";
    return KVTSCL_PRIVATE::LookupText("ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL");
}

// The order of the entries is the order of the printed lines. Each name serves both to read the
// value and to find its label in the catalogue, so an entry added here needs a catalogue label
// too.
constexpr const char* kEncryptionAttributes[] = {
    "ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE",
    "ATTR_NAME_ENCRYPTION_DRIVE_KEY_NAME",
    "ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY",
    "ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_KEY",
    "ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY",
    "ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_NVRAM_KEY",
    "ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING",
    "ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK",
    "ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND",
    "ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE",
};

// The NVMe SMART / health information log.
constexpr const char* kHealthLogAttributes[] = {
    "ATTR_NAME_LOG1_CRITICAL_WARNING",
    "ATTR_NAME_LOG1_COMPOSITE_TEMP",
    "ATTR_NAME_LOG1_AVAILABLE_SPARE",
    "ATTR_NAME_LOG1_AVAILABLE_SPARE_THRESHOLD",
    "ATTR_NAME_LOG1_PERCENTAGE_USED",
    "ATTR_NAME_LOG1_ENDURANCE_GROUP_CRITICAL_WARNING",
    "ATTR_NAME_LOG1_DATA_UNITS_READ",
    "ATTR_NAME_LOG1_DATA_UNITS_WRITTEN",
    "ATTR_NAME_LOG1_HOST_READ_COMMANDS",
    "ATTR_NAME_LOG1_HOST_WRITE_COMMANDS",
    "ATTR_NAME_LOG1_CONTROLLER_BUSY_TIME",
    "ATTR_NAME_LOG1_POWER_CYCLES",
    "ATTR_NAME_LOG1_POWER_ON_HOURS",
    "ATTR_NAME_LOG1_UNSAFE_SHUTDOWNS",
    "ATTR_NAME_LOG1_DATA_INTEGRITY_ERRORS",
    "ATTR_NAME_LOG1_ERROR_INFO_LOG_ENTRIES",
    "ATTR_NAME_LOG1_WARNING_COMPOSITE_TEMP_TIME",
    "ATTR_NAME_LOG1_CRITICAL_COMPOSITE_TEMP_TIME",
    "ATTR_NAME_LOG1_TEMP_SENSOR_1",
    "ATTR_NAME_LOG1_TEMP_SENSOR_2",
    "ATTR_NAME_LOG1_TEMP_SENSOR_3",
    "ATTR_NAME_LOG1_TEMP_SENSOR_4",
    "ATTR_NAME_LOG1_TEMP_SENSOR_5",
    "ATTR_NAME_LOG1_TEMP_SENSOR_6",
    "ATTR_NAME_LOG1_TEMP_SENSOR_7",
    "ATTR_NAME_LOG1_TEMP_SENSOR_8",
    "ATTR_NAME_LOG1_TEMP1_TRANSITION_COUNT",
    "ATTR_NAME_LOG1_TEMP2_TRANSITION_COUNT",
    "ATTR_NAME_LOG1_TEMP1_TOTAL_TIME",
    "ATTR_NAME_LOG1_TEMP2_TOTAL_TIME",
};

// The extended (datacenter) SMART log.
constexpr const char* kExtendedHealthLogAttributes[] = {
    "ATTR_NAME_LOG2_PHYSICAL_MEDIA_UNITS_WRITTEN",
    "ATTR_NAME_LOG2_PHYSICAL_MEDIA_UNITS_READ",
    "ATTR_NAME_LOG2_BAD_USER_NAND_BLOCKS_RAW",
    "ATTR_NAME_LOG2_BAD_USER_NAND_BLOCKS_NORMALIZED",
    "ATTR_NAME_LOG2_BAD_SYSTEM_NAND_BLOCKS_RAW",
    "ATTR_NAME_LOG2_BAD_SYSTEM_NAND_BLOCKS_NORMALIZED",
    "ATTR_NAME_LOG2_XOR_RECOVERY_COUNT",
    "ATTR_NAME_LOG2_UNCORRECTABLE_READ_ERROR_COUNT",
    "ATTR_NAME_LOG2_SOFT_ECC_ERROR_COUNT",
    "ATTR_NAME_LOG2_END_TO_END_CORRECTION_COUNT_DETECTED",
    "ATTR_NAME_LOG2_END_TO_END_CORRECTION_COUNT_CORRECTED",
    "ATTR_NAME_LOG2_SYSTEM_DATA_PERCENT_USED",
    "ATTR_NAME_LOG2_REFRESH_COUNT",
    "ATTR_NAME_LOG2_USER_DATA_ERASE_COUNT_MAX",
    "ATTR_NAME_LOG2_USER_DATA_ERASE_COUNT_MIN",
    "ATTR_NAME_LOG2_THERMAL_THROTTLING_STATUS",
    "ATTR_NAME_LOG2_THERMAL_THROTTLING_EVENTS",
    "ATTR_NAME_LOG2_DSSD_ERRATA_VERSION",
    "ATTR_NAME_LOG2_DSSD_POINT_VERSION",
    "ATTR_NAME_LOG2_DSSD_MINOR_VERSION",
    "ATTR_NAME_LOG2_DSSD_MAJOR_VERSION",
    "ATTR_NAME_LOG2_PCIE_CORRECTABLE_ERROR_COUNT",
    "ATTR_NAME_LOG2_INCOMPLETE_SHUTDOWNS",
    "ATTR_NAME_LOG2_PERCENT_FREE_BLOCKS",
    "ATTR_NAME_LOG2_CAPACITOR_HEALTH",
    "ATTR_NAME_LOG2_NVME_ERRATA_VERSION",
    "ATTR_NAME_LOG2_UNALIGNED_IO_COUNT",
    "ATTR_NAME_LOG2_SECURITY_VERSION_NUMBER",
    "ATTR_NAME_LOG2_TOTAL_NAMESPACE_UTILIZATION",
    "ATTR_NAME_LOG2_PLP_START_COUNT",
    "ATTR_NAME_LOG2_ENDURANCE_ESTIMATE",
    "ATTR_NAME_LOG2_PCI_LINK_RETRAINING_COUNT",
    "ATTR_NAME_LOG2_POWER_STATE_CHANGE_COUNT",
    "ATTR_NAME_LOG2_LOG_PAGE_VERSION",
    "ATTR_NAME_LOG2_LOG_PAGE_GUID",
};

// Printed in this order, and only when the controller reports that it supports PCIe information
// for physical drives.
constexpr const char* kPcieLocationAttributes[] = {
    "ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT",  "ATTR_NAME_NVME_DRIVE_PCIE_SLOT",
    "ATTR_NAME_NVME_DRIVE_PCIE_BUS",      "ATTR_NAME_NVME_DRIVE_PCIE_DEVICE",
    "ATTR_NAME_NVME_DRIVE_PCIE_FUNCTION",
};

}  // namespace

namespace {

// One attribute line of the detail listing.
void PrintDetailLine(const CShowOp& show, const Core::DevicePtr& drive, const char* name,
                     const std::string& label) {
    // Uses the same level and line ending as the lambda in ShowPhysicalDriveDetail, so that lines
    // printed by the helpers and by the method line up.
    show.PrintAttributeLine(drive, name, label, "\n", 3, 0);
}

// The drive's address heading and its location lines (port, box and bay, or SCSI bus and id).
void PrintDriveLocation(const CShowOp& show, const Core::DevicePtr& drive) {
    const std::string indent = kDetailIndent;
    const bool boxBay = KVTSCL_PRIVATE::UsesBoxBayAddressing(drive, false);
    // A multi-actuator drive carries its LUN in the address only when all physical drives are
    // targeted. Otherwise the address stops at the bay and PrintPhysicalDriveSecurity lists the
    // LUNs further down; the two conditions are opposites and must change together.
    const bool lunAsDrive = drive->IsAttributeTrue("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE") &&
                            KVTSCL_PRIVATE::AllPhysicalDrivesTargeted;
    if (boxBay) {
        // The heading is put together from several calls, and only the last one ends the line.
        // Port 1I, box 1 and bay 4 give "physicaldrive 1I:1:4", and a stored LUN of 0 makes it
        // "physicaldrive 1I:1:4:1". Without a port the box takes over the prefix and the
        // indentation, giving "physicaldrive 1:4".
        if (drive->HasAttribute("ATTR_NAME_PORT")) {
            show.PrintAttributeLine(drive, "ATTR_NAME_PORT", "physicaldrive ", ":", 2, 0);
            show.PrintAttributeLine(drive, "ATTR_NAME_BOX", "", ":", 0, 0);
        } else {
            show.PrintAttributeLine(drive, "ATTR_NAME_BOX", "physicaldrive ", ":", 2, 0);
        }
        if (lunAsDrive) {
            show.PrintAttributeLine(drive, "ATTR_NAME_BAY", "", ":", 0, 0);
            show.showPrinter.Print(OneBasedLun(drive) + "\n");
        } else {
            show.PrintAttributeLine(drive, "ATTR_NAME_BAY", "", "\n", 0, 0);
        }
        // Printed only for the true value; a drive that has the attribute with another value gets
        // no line.
        if (drive->AttributeEquals("ATTR_NAME_MASKED_FROM_HBA_HAS_RIS",
                                   "ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE"))
            PrintDetailLine(show, drive, "ATTR_NAME_MASKED_FROM_HBA_HAS_RIS",
                            CatalogueLabel("ATTR_NAME_MASKED_FROM_HBA_HAS_RIS"));
        // Repeats the parts of the heading as labelled lines. The port line drops out by itself
        // when the drive has no port.
        PrintDetailLine(show, drive, "ATTR_NAME_PORT", "Port: ");
        PrintDetailLine(show, drive, "ATTR_NAME_BOX", "Box: ");
        PrintDetailLine(show, drive, "ATTR_NAME_BAY", "Bay: ");
        if (lunAsDrive) show.showPrinter.Print(indent + "Lun: " + OneBasedLun(drive) + "\n");
        // A single path is already described by the port, box and bay lines above, so the path
        // blocks follow only when the total differs from 1. The total is compared as text, not as
        // a number.
        if (drive->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS") &&
            drive->GetAttributeString("ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS") != "1")
            show.PrintMultiDomainPaths(drive);
        // A hint of "none" is treated like a missing one, so that the line appears only when there
        // is something to tell.
        if (drive->HasAttribute("ATTR_NAME_LOCATION_HINT") &&
            !drive->AttributeEquals("ATTR_NAME_LOCATION_HINT", "ATTR_VALUE_LOCATION_HINT_NONE"))
            PrintDetailLine(show, drive, "ATTR_NAME_LOCATION_HINT", "Location Hint: ");
    } else {
        // Drives without box and bay addressing are named by bus and id: bus 2 and id 5 give
        // "physicaldrive 2:5", followed by both values on labelled lines.
        show.PrintAttributeLine(drive, "ATTR_NAME_SCSI_BUS", "physicaldrive ", ":", 2, 0);
        show.PrintAttributeLine(drive, "ATTR_NAME_SCSI_ID", "", "\n", 0, 0);
        PrintDetailLine(show, drive, "ATTR_NAME_SCSI_BUS", "SCSI Bus: ");
        PrintDetailLine(show, drive, "ATTR_NAME_SCSI_ID", "SCSI ID: ");
    }
}

// The drive type (the recording kind of a shingled drive), and why the drive is unsupported.
void PrintDriveTypeLines(const CShowOp& show, const Core::DevicePtr& drive) {
    const std::string indent = kDetailIndent;
    // A recording kind other than "none" takes the place of the ordinary type on this line, and
    // the effective drive type is then not asked for. Either branch prints one "Drive Type" entry.
    if (drive->HasAttribute("ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT") &&
        !drive->AttributeEquals("ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT",
                                "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE")) {
        show.showPrinter.PrintLine(
            indent + "Drive Type: " +
            KVTSCL_PRIVATE::AttributeKeyToCLIWord(
                drive, drive->GetAttributeString("ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT")));
    } else {
        // The type comes as a key from GetEffectiveDriveType and not from the stored attribute, so
        // it is formatted here by hand instead of through PrintAttributeLine.
        const std::string typeKey = KVTSCL_PRIVATE::GetEffectiveDriveType(drive);
        const std::string typeText = KVTSCL_PRIVATE::FormatAttributeValueWithMapper(
            "ATTR_NAME_DRIVE_TYPE", typeKey, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
            *KVTSCL_PRIVATE::GetCLIStringMapper());
        // The word " Drive" completes a type text, but is left off for the unsupported type, whose
        // text stands on its own.
        const bool unsupported = typeKey == "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID";
        show.showPrinter.PrintIndentedLines(
            typeText, indent + "Drive Type: ", unsupported ? "\n" : " Drive\n", 3);
    }

    if (drive->HasAttribute("ATTR_NAME_DRIVE_UNSUPPORTED_REASON")) {
        show.showPrinter.PrintLine(indent + "Drive Unsupported Reason: ");
        const bool multiActuator = drive->IsAttributeTrue("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE");
        // The attribute holds a list, as a drive can be unsupported for several reasons. Each one
        // gets its own line, three blanks deeper than the title above.
        const Core::AttributeList reasons =
            drive->GetAttribute("ATTR_NAME_DRIVE_UNSUPPORTED_REASON").ToAttributeList();
        for (const Core::AttributeValue& reason : reasons) {
            const std::string key = reason.ToString();
            // On a multi-actuator drive the format reason is replaced by a fixed sentence that
            // names the actual cause. Other reasons, and the format reason on other drives, get
            // their catalogue text.
            const std::string text =
                key == "ATTR_VALUE_DRIVE_UNSUPPORTED_REASON_FORMAT" && multiActuator
                    ? std::string("Multi-Actuator drive is not supported")
                    : KVTSCL_PRIVATE::FormatValueText("ATTR_NAME_DRIVE_UNSUPPORTED_REASON", key,
                                                      KVTSCL_PRIVATE::GetCLIStringMapper());
            show.showPrinter.PrintLine(indent + "   " + text);
        }
    }
}

// The count and link rates of the drive's PHYs, when it has any.
void PrintPhyRates(const CShowOp& show, const Core::DevicePtr& drive) {
    const std::string indent = kDetailIndent;
    // Collects the PHY devices below the drive. When none are found, the whole block is left out,
    // the count line included.
    Core::DeviceList phys;
    Core::DeviceFinder finder(drive);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_PHY"));
    finder.FindAll(phys, Core::DeviceFinder::DIRECTION_DOWN);
    if (!phys.Empty()) {
        // Each pass appends once to all three lists, in the order of the finder, so that entries
        // at the same position describe the same PHY.
        std::string transferRates, physicalRates, maximumRates;
        for (const Core::DevicePtr& phy : phys) {
            if (phy->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
                KVTSCL_PRIVATE::AppendListEntry(
                    transferRates, KVTSCL_PRIVATE::LookupText(
                                       phy->GetAttributeString("ATTR_NAME_NEGOTIATED_LINK_RATE")));
                KVTSCL_PRIVATE::AppendListEntry(physicalRates,
                                                KVTSCL_PRIVATE::LookupText(phy->GetAttributeString(
                                                    "ATTR_NAME_NEGOTIATED_PHYSICAL_LINK_RATE")));
                KVTSCL_PRIVATE::AppendListEntry(
                    maximumRates, KVTSCL_PRIVATE::LookupText(
                                      phy->GetAttributeString("ATTR_NAME_MAXIMUM_LINK_RATE")));
            } else {
                // A PHY whose status is not OK gets this text in place of its rates. It goes into
                // all three lists to keep their positions in step: with two PHYs and only the
                // first one OK, each list holds a rate followed by this text.
                const std::string notAttached =
                    KVTSCL_PRIVATE::LookupText("ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED");
                KVTSCL_PRIVATE::AppendListEntry(transferRates, notAttached);
                KVTSCL_PRIVATE::AppendListEntry(physicalRates, notAttached);
                KVTSCL_PRIVATE::AppendListEntry(maximumRates, notAttached);
            }
        }
        // Counts every PHY found, including those shown as not attached.
        show.showPrinter.PrintLine(indent + "PHY Count: " + std::to_string(phys.Size()));
        show.showPrinter.PrintLine(indent + "PHY Transfer Rate: " + transferRates);
        show.showPrinter.PrintLine(indent + "PHY Physical Link Rate: " + physicalRates);
        show.showPrinter.PrintLine(indent + "PHY Maximum Link Rate: " + maximumRates);
    }
}

}  // namespace

// Prints the first half of the listing and hands over to PrintPhysicalDriveSecurity for the rest.
// The sequence of calls is the sequence of the output, so moving a line here moves it on the
// screen. The drive must not be null, as it is used without a check; the owning controller is
// looked up here and may be missing.
void CShowOp::ShowPhysicalDriveDetail(const Common::shared_ptr<Core::Device>& drive) const {
    const std::string indent = kDetailIndent;
    const auto line = [&](const char* name, const std::string& label) {
        PrintAttributeLine(drive, name, label, "\n", 3, 0);
    };

    // The message comes before the drive's heading and is wrapped to a width of 79. A null key
    // skips it.
    if (const char* qualification = SedQualificationKey(drive))
        showPrinter.PrintLine(
            KVTSCL_PRIVATE::WrapText(KVTSCL_PRIVATE::LookupText(qualification), std::string(), 79));

    PrintDriveLocation(*this, drive);

    line("ATTR_NAME_STATUS", "Status: ");
    line("ATTR_NAME_LAST_FAILURE_REASON", CatalogueLabel("ATTR_NAME_LAST_FAILURE_REASON"));

    PrintDriveTypeLines(*this, drive);

    line("ATTR_NAME_INTERFACE", "Interface Type: ");
    line("ATTR_NAME_TRANSFER_MODE", "Transfer Mode: ");
    if (drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS"))
        line("ATTR_NAME_TOTAL_BLOCKS", "Size: ");
    else
        showPrinter.Print(indent + "Size: 0 GB\n");
    // Left out in offline mode, even when the drive has the attribute.
    if (!KVTSCL_PRIVATE::g_cliOfflineMode)
        line("ATTR_NAME_DRIVE_EXPOSED_TO_OS", CatalogueLabel("ATTR_NAME_DRIVE_EXPOSED_TO_OS"));
    // Both sizes share one line, so it is built from the stored texts: 512 and 4096 give
    // "512/4096". The slash is printed even when a value is missing.
    showPrinter.PrintLine(indent + "Logical/Physical Block Size: " +
                          drive->GetAttributeString("ATTR_NAME_BLOCK_SIZE") + "/" +
                          drive->GetAttributeString("ATTR_NAME_NATIVE_BLOCK_SIZE"));
    line("ATTR_NAME_TRANSFER_RATE", "Transfer Speed: ");
    line("ATTR_NAME_ROTATIONAL_SPEED", "Rotational Speed: ");

    if (drive->AttributeEquals("ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE",
                               "ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE")) {
        // The empty ending keeps the line open, so that the note lands right behind the revision;
        // PrintLine then closes it. The other branch has to end the line itself.
        PrintAttributeLine(drive, "ATTR_NAME_FIRMWARE_REVISION", "Firmware Revision: ", "", 3, 0);
        showPrinter.PrintLine(FirmwareNote(drive));
    } else {
        line("ATTR_NAME_FIRMWARE_REVISION", "Firmware Revision: ");
    }

    line("ATTR_NAME_SERIAL_NUMBER", "Serial Number: ");
    line("ATTR_NAME_WWID", "WWID: ");
    line("ATTR_NAME_DRIVE_MODEL", "Model: ");
    line("ATTR_NAME_NCQ_CAPABLE", "SATA NCQ Capable: ");
    line("ATTR_NAME_NCQ_ENABLED", "SATA NCQ Enabled: ");

    // A stored pattern takes precedence. Only without one does a running sanitize erase supply the
    // general text, so at most one "Erase Pattern" line appears.
    if (drive->HasAttribute("ATTR_NAME_ERASE_PATTERN"))
        line("ATTR_NAME_ERASE_PATTERN", "Erase Pattern: ");
    else if (drive->AttributeEquals("ATTR_NAME_SANITIZE_ERASE_RUNNING",
                                    "ATTR_VALUE_SANITIZE_ERASE_RUNNING_TRUE"))
        showPrinter.PrintLine(indent + "Erase Pattern: " +
                              KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_SANITIZE_ERASE));
    line("ATTR_NAME_ERASE_PERCENT_COMPLETE", "Erase Percent Complete: ");
    line("ATTR_NAME_CURRENT_TEMPERATURE", "Current Temperature (C): ");
    line("ATTR_NAME_MAXIMUM_TEMPERATURE", "Maximum Temperature (C): ");

    PrintSSDWearout(drive);

    PrintPhyRates(*this, drive);

    if (drive->AttributeEquals("ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER",
                               "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE"))
        showPrinter.PrintLine("      " + KVTSCL_PRIVATE::LookupText(
                                             KVTSCL_PRIVATE::STR_CLI_PD_UNSUPPORTED_CONFIG_MEMBER));

    // The result can be null, for a drive without an owning controller. The carrier lines are then
    // skipped, and the null is passed on to PrintPhysicalDriveSecurity, which allows for it.
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(drive);
    if (controller &&
        controller->AttributeEquals("ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT",
                                    "ATTR_VALUE_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT_TRUE")) {
        showPrinter.PrintLine(indent + CatalogueLabel("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS") +
                              CarrierStatusText(drive));
        // The versions are shown only after a successful authentication. "Not Applicable" does not
        // count as one here, although its key also ends in OK.
        if (drive->AttributeEquals("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS",
                                   "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_OK")) {
            line("ATTR_NAME_CARRIER_APPLICATION_VERSION",
                 CatalogueLabel("ATTR_NAME_CARRIER_APPLICATION_VERSION"));
            line("ATTR_NAME_CARRIER_BOOTLOADER_VERSION",
                 CatalogueLabel("ATTR_NAME_CARRIER_BOOTLOADER_VERSION"));
        }
    }

    // Has to stay the last call: it prints the empty line that closes the listing.
    PrintPhysicalDriveSecurity(drive, controller);
}

// Prints the second half of the listing, from encryption to the closing empty line. The controller
// may be null: the parts that depend on what it supports are then left out, while the lines that
// depend on the drive alone still print.
void CShowOp::PrintPhysicalDriveSecurity(const Common::shared_ptr<Core::Device>& drive,
                                         const Common::shared_ptr<Core::Device>& controller) const {
    const std::string indent = kDetailIndent;
    const auto labelled = [&](const char* name) {
        PrintAttributeLine(drive, name, CatalogueLabel(name), "\n", 3, 0);
    };
    // Treats a missing controller as one that supports nothing. The blocks below rely on this:
    // once it has returned true, the controller can be used directly.
    const auto controllerTrue = [&](const char* name) {
        return controller && controller->IsAttributeTrue(name);
    };

    for (const char* name : kEncryptionAttributes) labelled(name);
    PrintDiskNames(drive, 3, indent);
    labelled("ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER");
    labelled("ATTR_NAME_SANITIZE_ERASE_SUPPORTED");

    // True when the stored erase pattern is one of the four kinds listed here. Any other pattern
    // leaves it false, so an erase of another kind does not hide the two lines below.
    const bool patternRunning =
        drive->AttributeEquals("ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE") ||
        drive->AttributeEquals("ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_OVERWRITE") ||
        drive->AttributeEquals("ATTR_NAME_ERASE_PATTERN",
                               "ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE") ||
        drive->AttributeEquals("ATTR_NAME_ERASE_PATTERN",
                               "ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN");
    if (!patternRunning && drive->IsAttributeTrue("ATTR_NAME_SANITIZE_ERASE_SUPPORTED")) {
        labelled("ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED");
        labelled("ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED");
    }
    // Tests the two support attributes themselves, not whether their lines were printed. The lock
    // state therefore still appears while one of the patterns above hides the support lines.
    if (drive->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED") ||
        drive->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED"))
        labelled("ATTR_NAME_SANITIZE_LOCK");

    if (drive->HasAttribute("ATTR_NAME_SANITIZE_ESTIMATED_TIME")) {
        const std::int64_t value = KVTSCL_PRIVATE::ParseInteger(
            drive->GetAttributeString("ATTR_NAME_SANITIZE_ESTIMATED_TIME"));
        // Splits the time into sixties and a rest, whose units depend on the drive type. A value
        // of 130 gives 2 and 10: "2 minute(s), 10 second(s)" for an SSD, "2 hour(s), 10 minute(s)"
        // for a hard drive.
        const std::int32_t n = static_cast<std::int32_t>(value);
        const std::string q = std::to_string(n / 60);
        const std::string r = std::to_string(n % 60);
        // SSD has to be tested first, because a key that names SSD together with SAS or SATA would
        // otherwise be read in hours and minutes. A key with none of the three leaves the time
        // empty, and only the label is printed.
        const std::string typeKey = KVTSCL_PRIVATE::GetDriveTypeKey(drive, true);
        std::string time;
        // SSDs give the time in seconds, hard drives in minutes.
        if (typeKey.find("SSD") != std::string::npos)
            time = q + " minute(s), " + r + " second(s) ";
        else if (typeKey.find("SAS") != std::string::npos ||
                 typeKey.find("SATA") != std::string::npos)
            time = q + " hour(s), " + r + " minute(s) ";
        showPrinter.PrintLine(indent + "Sanitize Estimated Max Erase Time: " + time);
    }

    labelled("ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED");
    labelled("ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT");
    labelled("ATTR_NAME_DRIVE_UNIQUE_ID");

    if (drive->HasAttribute("ATTR_NAME_DRIVE_UNIQUE_ID_LONG")) {
        const std::string id = drive->GetAttributeString("ATTR_NAME_DRIVE_UNIQUE_ID_LONG");
        if (controllerTrue("ATTR_NAME_BOOT_VOLUME_SUPPORTED")) {
            // Remembers whether the line has been started. A drive can hold both roles, which
            // gives "Boot Volume: Primary and Secondary"; a drive with only the second role starts
            // the line itself and gives "Boot Volume: Secondary".
            bool printed = false;
            if (controller->GetAttributeString("ATTR_NAME_BOOT_VOLUME_PRIMARY") == id) {
                showPrinter.Print(indent + "Boot Volume: " + "Primary");
                printed = true;
            }
            if (controller->GetAttributeString("ATTR_NAME_BOOT_VOLUME_SECONDARY") == id) {
                showPrinter.Print(printed ? std::string(" and Secondary")
                                          : indent + "Boot Volume: " + "Secondary");
                printed = true;
            }
            // Ends the line started above. Without the test, a drive with neither role would leave
            // an empty line in the listing.
            if (printed) showPrinter.PrintLine(std::string());
        }
        if (controllerTrue("ATTR_NAME_BOOT_CONNECTOR_SUPPORTED"))
            labelled("ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR");
    }

    PrintAttributeLine(drive, "ATTR_NAME_DRIVE_FEATURE_SED", "Self Encrypting Drive: ", "\n", 3, 0);
    if (drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED")) {
        PrintAttributeLine(drive, "ATTR_NAME_DRIVE_SED_SECURITY_STATUS",
                           "SED Security Status: ", "\n", 3, 0);
        // The first true attribute wins, so one type is shown at most, and the order of the names
        // decides between several. With none true the label is printed alone.
        std::string sedType;
        for (const char* kind :
             {"ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL", "ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE",
              "ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE"}) {
            if (drive->IsAttributeTrue(kind)) {
                sedType = KVTSCL_PRIVATE::LookupText(kind);
                break;
            }
        }
        // The two labels are no catalogue keys: they print as themselves.
        showPrinter.PrintLine("            " + KVTSCL_PRIVATE::LookupText("SED Type: ") + sedType);
        // Unlike the type, the ownership collects all attributes that are true, in the order of
        // the names.
        std::string ownership;
        for (const char* owner :
             {"ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED",
              "ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED",
              "ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED", "ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS"})
            if (drive->IsAttributeTrue(owner))
                KVTSCL_PRIVATE::AppendListEntry(ownership, KVTSCL_PRIVATE::LookupText(owner));
        showPrinter.PrintLine("            " +
                              KVTSCL_PRIVATE::LookupText("SED Ownership Status: ") + ownership);
        PrintAttributeLine(drive, "ATTR_NAME_DRIVE_MANAGED_SED_IS_DATA_LOCKED",
                           "SED Data Locked: ", "\n", 4, 0);
    }

    PrintAttributeLine(drive, "ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_SKU", "SKU: ", "\n", 3, 0);
    PrintAttributeLine(drive, "ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_PART_NUMBER",
                       "Part Number: ", "\n", 3, 0);
    labelled("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE");
    // The counterpart of the LUN in the address printed by PrintDriveLocation: when all drives are
    // targeted, the LUN is part of the heading and this list is left out.
    if (drive->IsAttributeTrue("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE") &&
        !KVTSCL_PRIVATE::AllPhysicalDrivesTargeted) {
        PrintAttributeLine(drive, "ATTR_NAME_LUN_COUNT", "LUN Count : ", "\n", 4, 0);
        const std::int64_t count =
            KVTSCL_PRIVATE::ParseInteger(drive->GetAttributeString("ATTR_NAME_LUN_COUNT"));
        // Numbers are shown from 1, so a count of 2 prints 1 and 2. The limit of 256 keeps an
        // absurdly large count from flooding the output, and a count of zero or less prints no
        // numbers.
        for (std::int64_t lun = 0; lun < count && lun < 256; ++lun)
            showPrinter.Print("            LUN Number: " + std::to_string(lun + 1) + "\n");
    }
    PrintAttributeLine(drive, "ATTR_NAME_DRIVE_WRITE_CACHE_STATUS",
                       CatalogueLabel("ATTR_NAME_DRIVE_WRITE_CACHE_STATUS"), "\n", 3, 1);

    if (controllerTrue("ATTR_NAME_NVME_LOGPAGES_SUPPORTED")) {
        // The table is taken by reference to its array type, which keeps its length. The range
        // loop needs that, and it lets one lambda serve tables of different sizes.
        const auto healthLog = [&](const char* support, const auto& attributes) {
            // The controller's support is not enough: each log also needs the drive's own support
            // attribute. The same attribute name then provides the heading of the block.
            if (!drive->IsAttributeTrue(support)) return;
            showPrinter.PrintLine(indent + KVTSCL_PRIVATE::LookupText(support));
            // The label carries the nine blanks itself, on top of indent level 1, which sets the
            // entries deeper than their heading.
            for (const char* name : attributes)
                PrintAttributeLine(drive, name, indent + CatalogueLabel(name), "\n", 1, 0);
        };
        healthLog("ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT", kHealthLogAttributes);
        healthLog("ATTR_NAME_DRIVE_HEALTH_LOG_EXTENDED_SUPPORT", kExtendedHealthLogAttributes);
    }
    if (controllerTrue("ATTR_NAME_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED"))
        for (const char* name : kPcieLocationAttributes)
            PrintAttributeLine(drive, name, CatalogueLabel(name), "\n", 1, 0);
    // The unit is part of the line ending, so it appears only together with a value.
    if (controllerTrue("ATTR_NAME_NVME_MDTS_VALUE_SUPPORTED"))
        PrintAttributeLine(drive, "ATTR_NAME_NVME_MDTS_VALUE_KB",
                           CatalogueLabel("ATTR_NAME_NVME_MDTS_VALUE_KB"), " KiB\n", 3, 1);
    // Ends the listing as a whole, since ShowPhysicalDriveDetail prints nothing after this method
    // returns.
    showPrinter.PrintLine(std::string());
}
