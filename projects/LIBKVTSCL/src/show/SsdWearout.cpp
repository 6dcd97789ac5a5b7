// SSD counts and wear-out lines of "show ssdinfo".
//
// ShowSSDWearoutSummary(device, driveType) reads the controller (or unmanaged adapter) again,
// counts its SSDs by interface (the drive type key: SAS_SSD, SATA_SSD, NVME_SSD) and, on a
// controller, the drives reporting a wear-out trip (hard drives included), then prints the
// nonzero counts and the SSDs in the command line's order, or in summary mode only adds the
// counts to the process-wide totals that PrintSSDTotals prints (SATA, SAS and overall lines even
// at zero) and clears. PrintSSDWearout gives a drive's usage remaining, power-on hours, life
// estimate, trip state and warnings (NVMe SSDs also their critical warnings), or "Not Supported"
// when the drive reports no wear indicators; nothing for a drive that is no SSD.
//
// Thread-safety: the totals are used on the executor's thread only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// Serves both as the counts of one controller and as the running totals of a summary. The wearout
// count stands apart from the three interface counts: a tripped hard drive raises it without
// raising any of them, so it must not be added into a sum of drives.
struct SsdTotals {
    std::int32_t nvme = 0;
    std::int32_t sas = 0;
    std::int32_t sata = 0;
    std::int32_t wearout = 0;
};

// Lives outside CShowOp, so the counts survive from one controller to the next. Building another
// summary-mode show between the first count and PrintSSDTotals would lose what was added so far.
SsdTotals g_ssdTotals;

enum class SsdClass { None, Sas, Sata, Nvme };

// Looks for the marker anywhere in the key, so text around it does not matter. None of the three
// markers contains another, so the order of the tests does not affect the result; a hard drive's
// key matches none and gives None.
SsdClass ClassifySsd(const std::string& typeKey) {
    if (typeKey.find("SAS_SSD") != std::string::npos) return SsdClass::Sas;
    if (typeKey.find("SATA_SSD") != std::string::npos) return SsdClass::Sata;
    if (typeKey.find("NVME_SSD") != std::string::npos) return SsdClass::Nvme;
    return SsdClass::None;
}

// The label brings its own colon and space: "Total Solid State Drives: " with 4 becomes "   Total
// Solid State Drives: 4".
std::string CountLine(const char* label, std::int32_t count) {
    return std::string("   ") + label + std::to_string(count);
}

// One row ties an attribute to the value that means the warning is raised and to the catalogue key
// of the message to print.
struct NvmeWarning {
    const char* name;
    const char* value;
    const char* key;
};

// The rows are tested one by one in this order, so a drive can print several messages. A new
// warning needs only a new row.
constexpr NvmeWarning kNvmeWarnings[] = {
    {"ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD",
     "ATTR_VALUE_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_TRUE",
     KVTSCL_PRIVATE::STR_CLI_NVME_SPARE_BELOW_THRESHOLD},
    {"ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD",
     "ATTR_VALUE_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD_TRUE",
     KVTSCL_PRIVATE::STR_CLI_NVME_TEMPERATURE_CRITICAL},
    {"ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED",
     "ATTR_VALUE_WARNING_DEVICE_RELIABILITY_DEGRADED_TRUE",
     KVTSCL_PRIVATE::STR_CLI_NVME_RELIABILITY_DEGRADED},
    {"ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE", "ATTR_VALUE_WARNING_MEDIA_IN_READ_ONLY_MODE_TRUE",
     KVTSCL_PRIVATE::STR_CLI_NVME_MEDIA_READ_ONLY},
    {"ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED",
     "ATTR_VALUE_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED_TRUE",
     KVTSCL_PRIVATE::STR_CLI_NVME_BACKUP_DEVICE_FAILED},
};

}  // namespace

namespace KVTSCL_PRIVATE {

void ResetSSDTotals() {
    g_ssdTotals = SsdTotals();
}

}  // namespace KVTSCL_PRIVATE

void CShowOp::ShowSSDWearoutSummary(Common::shared_ptr<Core::Device> device,
                                    const std::string& driveType) {
    if (!device) return;
    // The reread comes before the search, so that the finder walks the refreshed tree and not the
    // earlier state.
    Core::Device::ReenumeratePredicate everything;
    device->Reenumerate(everything);

    SsdTotals counts;
    KVTSCL_PRIVATE::DeviceVector listed;
    const bool controller =
        device->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    const bool adapter = device->AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_HBA");
    if (controller || adapter) {
        // The caller's driveType counts only for a controller; below an adapter the search is
        // fixed to its own drive type. A device of neither type skips the search and goes on with
        // zero counts.
        const std::string searched =
            controller ? driveType : std::string("ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE");
        Core::DeviceFinder finder(device);
        finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(searched));
        Core::DeviceList drives;
        finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
        for (const Core::DevicePtr& drive : drives) {
            const std::string typeKey = KVTSCL_PRIVATE::GetDriveTypeKey(drive, true);
            // Tested before the classification because the None case below leaves the iteration;
            // placed after the switch, it would miss tripped hard drives.
            if (controller &&
                drive->AttributeEquals("ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                                       "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"))
                ++counts.wearout;
            switch (ClassifySsd(typeKey)) {
                case SsdClass::Sas:
                    ++counts.sas;
                    break;
                case SsdClass::Sata:
                    ++counts.sata;
                    break;
                case SsdClass::Nvme:
                    ++counts.nvme;
                    break;
                // This continue belongs to the for loop and skips the PushBack, while the breaks
                // above leave only the switch. Thus only SSDs enter the list.
                case SsdClass::None:
                    continue;
            }
            listed.PushBack(drive);
        }
    }

    // Summary mode ends here: nothing is printed and the collected drives are dropped, since only
    // their counts matter.
    if (ssdSummary) {
        g_ssdTotals.nvme += counts.nvme;
        g_ssdTotals.sas += counts.sas;
        g_ssdTotals.sata += counts.sata;
        g_ssdTotals.wearout += counts.wearout;
        return;
    }
    // Printed even at zero, unlike the interface counts that follow.
    showPrinter.PrintLine(
        CountLine("Total Solid State Drives with Wearout Status: ", counts.wearout));
    if (counts.nvme != 0)
        showPrinter.PrintLine(CountLine("Total Solid State NVMe Drives: ", counts.nvme));
    if (counts.sata != 0)
        showPrinter.PrintLine(CountLine("Total Solid State SATA Drives: ", counts.sata));
    if (counts.sas != 0)
        showPrinter.PrintLine(CountLine("Total Solid State SAS Drives: ", counts.sas));
    // Two SATA and one SAS SSD plus a tripped hard drive give a total of 3 and a wearout count of
    // 1.
    const std::int32_t total = counts.nvme + counts.sata + counts.sas;
    if (total != 0) showPrinter.PrintLine(CountLine("Total Solid State Drives: ", total));
    showPrinter.PrintLine(std::string());
    // The drives were collected in the finder's order and are sorted before printing, which also
    // lets drives with the same heading follow each other.
    StorageUTILS(showPrinter).SortDevices(listed, false);
    for (const Core::DevicePtr& drive : listed) {
        // The type is tested per drive because the two kinds have separate printers. Both headings
        // are requested here whatever physicalView says.
        if (drive->AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE"))
            ShowNonQuorvexPhysicalDrive(drive);
        else
            ShowPhysicalDrive(drive, true, true);
    }
    showPrinter.PrintLine(std::string());
}

// Can be const although it clears the totals, because they are not members of the object.
void CShowOp::PrintSSDTotals() const {
    showPrinter.PrintLine(
        CountLine("Total Solid State Drives with Wearout Status: ", g_ssdTotals.wearout));
    if (g_ssdTotals.nvme != 0)
        showPrinter.PrintLine(CountLine("Total Solid State NVMe Drives: ", g_ssdTotals.nvme));
    showPrinter.PrintLine(CountLine("Total Solid State SATA Drives: ", g_ssdTotals.sata));
    showPrinter.PrintLine(CountLine("Total Solid State SAS Drives: ", g_ssdTotals.sas));
    showPrinter.PrintLine(CountLine("Total Solid State Drives: ",
                                    g_ssdTotals.sas + g_ssdTotals.sata + g_ssdTotals.nvme));
    showPrinter.PrintLine(std::string());
    // Has to stay last: the lines above read the totals, and a later call starts again from zero.
    KVTSCL_PRIVATE::ResetSSDTotals();
}

void CShowOp::PrintSSDWearout(Common::shared_ptr<Core::Device> drive) const {
    if (!drive) return;
    const std::string typeKey = KVTSCL_PRIVATE::GetDriveTypeKey(drive, true);
    const SsdClass kind = ClassifySsd(typeKey);
    if (kind == SsdClass::None) return;
    // Nine spaces match the three indent levels given to PrintAttributeLine below, so both kinds
    // of line align.
    const std::string indent = "         ";
    // Leaves before all wear lines, so an NVMe drive without this support prints no critical
    // warnings either.
    if (!drive->AttributeEquals("ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE")) {
        showPrinter.PrintLine(indent + "SSD Smart Trip Wearout: " +
                              KVTSCL_PRIVATE::LookupText("ATTR_VALUE_STATUS_NOT_SUPPORTED"));
        return;
    }
    // What a failed drive last said of its use is no wear it can be held to: its usage left is
    // unknown.
    if (drive->HasAttribute("ATTR_NAME_EXINFO_SSD_UTILIZATION") &&
        !drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")) {
        // The attribute holds the percentage used, so the display subtracts it from 100: "12.5"
        // prints as "87.50%".
        const float used = static_cast<float>(
            std::atof(drive->GetAttributeString("ATTR_NAME_EXINFO_SSD_UTILIZATION").c_str()));
        // The longest finite float needs 43 characters with sign and two decimals, so 64 leave
        // room for the terminator.
        char usage[64];
        std::snprintf(usage, sizeof usage, "%01.2f", static_cast<double>(100.0f - used));
        showPrinter.PrintLine(indent + "Usage remaining: " + usage + "%");
    }
    PrintAttributeLine(drive, "ATTR_NAME_EXINFO_POWER_ON_HOURS", "Power On Hours: ", "\n", 3, 0);
    PrintAttributeLine(drive, "ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT",
                       "Estimated Life Remaining based on workload to date: ", " days\n", 3, 0);
    PrintAttributeLine(drive, "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                       "SSD Smart Trip Wearout: ", "\n", 3, 0);
    const auto message = [&](const char* key) {
        showPrinter.PrintLine(indent + KVTSCL_PRIVATE::LookupText(key));
    };
    // The line above shows the trip state as a value; the explanatory message is added only when
    // the trip is set.
    if (drive->AttributeEquals("ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                               "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"))
        message(KVTSCL_PRIVATE::STR_CLI_SSD_WEAROUT_STATUS_MESSAGE);
    if (drive->AttributeEquals("ATTR_NAME_EXINFO_HAS_56DAY_WARNING",
                               "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"))
        message(KVTSCL_PRIVATE::STR_CLI_SSD_56_DAY_WARNING);
    // Both levels are values of one attribute, so at most one of the two messages appears.
    if (drive->AttributeEquals("ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                               "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"))
        message(KVTSCL_PRIVATE::STR_CLI_SSD_2_PERCENT_WARNING);
    else if (drive->AttributeEquals("ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                                    "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"))
        message(KVTSCL_PRIVATE::STR_CLI_SSD_5_PERCENT_WARNING);
    if (drive->AttributeEquals("ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"))
        message(KVTSCL_PRIVATE::STR_CLI_SSD_WEAR_GAUGE_LOG_FULL);
    if (kind == SsdClass::Nvme)
        for (const NvmeWarning& warning : kNvmeWarnings)
            if (drive->AttributeEquals(warning.name, warning.value)) message(warning.key);
}
