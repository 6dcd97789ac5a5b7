// CShowOp::ShowLogicalDrive: a logical drive under its controller heading (and, in the "show
// config" tree, after the blank line that opens an array's logical drives), the RPI, SED
// qualification and surface-analysis messages, then its one-line entry or, with detail, its full
// listing.
//
// The entry: "      logicaldrive N (size, RAID level, status" + ", cached" or the cache unit's
// ", <brand> for Logical Drive M" + ", Encrypted" + ", Backup" + ")". The status is the status
// value's text (the erase state while erasing, the RPI state where the controller supports RPI),
// replaced by "Transforming, 37.50% complete" (or the encode / rekey text) while the drive
// transforms, extended by ", 38% complete" while it recovers.
//
// The listing prints geometry and state, disk names, the mirror and parity groups with their data
// drives (one-line physical-drive entries of a nested show), SSD caching and its statistics (read
// on the spot; a read that brings no counters prints none), the acceleration method and the SED
// and encryption state, then an empty line.
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

using KVTSCL_PRIVATE::CatalogueLabel;
using KVTSCL_PRIVATE::LookupText;

constexpr const char* kLdDetailIndent = "         ";

// The display text of the drive's own value of name (no device type).
std::string LdValueText(const Core::DevicePtr& drive, const char* name) {
    return KVTSCL_PRIVATE::FormatAttributeValue(name, drive->GetAttributeString(name),
                                                std::string());
}

// The answer is false both when the drive has no owning controller and when the controller's
// attribute is not true, so callers need no null check of their own.
bool ControllerIsTrue(const Core::DevicePtr& drive, const char* name) {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(drive);
    return controller && controller->IsAttributeTrue(name);
}

// RPI support is read from the controller, not the drive. It gates both RpiStateText and
// LdRpiMessageKey, so the state text and the message appear or stay away together.
bool HasRpiSupport(const Core::DevicePtr& drive) {
    return ControllerIsTrue(drive, "ATTR_NAME_ALL_RAID_RPI_SUPPORTED");
}

// The RPI state text of an RPI status (in progress or queued) where the controller supports RPI;
// empty otherwise.
std::string RpiStateText(const Core::DevicePtr& drive) {
    if (!HasRpiSupport(drive)) return std::string();
    // The maker changes only the wording; the same two statuses are recognised for both makers.
    const bool vantor = KVTCOMMON::IsVantorVendorDevice(drive);
    if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"))
        return LookupText(vantor ? "ATTR_VALUE_STATUS_RPI_IN_PROGRESS_VANTOR"
                                 : "ATTR_VALUE_STATUS_RPI_IN_PROGRESS_OEM");
    if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_QUEUED"))
        return LookupText(vantor ? "ATTR_VALUE_STATUS_RPI_QUEUED_VANTOR"
                                 : "ATTR_VALUE_STATUS_RPI_QUEUED_OEM");
    return std::string();
}

// Works in two steps: a base text for the status, then progress. The first two progress cases
// replace the base text and the two recovering cases extend it. ShowLogicalDrive calls it once and
// hands the same text to the one-line entry or the full listing.
std::string LdStatusText(const Core::DevicePtr& drive, bool detail) {
    const auto statusIs = [&](const char* value) {
        return drive->AttributeEquals("ATTR_NAME_STATUS", value);
    };
    std::string text;
    // The one-line entry has a single place for the state, so the erase or RPI text takes it. The
    // full listing keeps the status value's own text here, because it prints erase and parity
    // initialization on lines of their own.
    if (!detail && statusIs("ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"))
        text = LdValueText(drive, "ATTR_NAME_ERASE_STATUS");
    else if (!detail && (statusIs("ATTR_VALUE_STATUS_RPI_IN_PROGRESS") ||
                         statusIs("ATTR_VALUE_STATUS_RPI_QUEUED")))
        text = RpiStateText(drive);
    else
        text = LdValueText(drive, "ATTR_NAME_STATUS");

    // Starts with the comma, so it can follow any text: "Transforming" and a formatted value of
    // 37.50% give "Transforming, 37.50% complete".
    const auto progress = [&](const char* name) {
        return ", " + LdValueText(drive, name) + " complete";
    };
    // These two statuses are tested first, so a drive that is expanding shows its transformation
    // even when its rekey flag is also set. Within the branch the encode flag alone picks the
    // wording; the percentage comes from the same attribute either way.
    if (statusIs("ATTR_VALUE_STATUS_EXPANDING") ||
        statusIs("ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION")) {
        text = drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING",
                                      "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING_TRUE")
                   ? LookupText("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING")
                   : LookupText("ATTR_VALUE_STATUS_TRANSFORMING");
        text += progress("ATTR_NAME_EXPAND_PERCENT_COMPLETE");
    } else if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING",
                                      "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING_TRUE")) {
        // Rekeying is known from an attribute of its own, not from the status, so this text
        // replaces whatever the status said. It also comes before the recovering cases: a
        // recovering drive that is being rekeyed shows the rekey progress only. The percentage is
        // the one that expansion uses.
        text = LookupText("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING") +
               progress("ATTR_NAME_EXPAND_PERCENT_COMPLETE");
    } else if (statusIs("ATTR_VALUE_STATUS_RECOVERING") &&
               drive->HasAttribute("ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE")) {
        // When a drive carries both rebuild percentages, the fault tolerance one wins and the
        // other is not shown. A recovering drive with neither keeps the plain status text, since
        // nothing is appended.
        text += progress("ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE");
    } else if (statusIs("ATTR_VALUE_STATUS_RECOVERING") &&
               drive->HasAttribute("ATTR_NAME_REBUILD_PERCENT_COMPLETE")) {
        text += progress("ATTR_NAME_REBUILD_PERCENT_COMPLETE");
    }
    return text;
}

// The key of the RPI message, the key of the SED qualification message (null when none).
const char* LdRpiMessageKey(const Core::DevicePtr& drive) {
    // Without controller support there is no message, even when the drive reports an RPI status;
    // the caller takes null as nothing to print.
    if (!HasRpiSupport(drive)) return nullptr;
    const bool vantor = KVTCOMMON::IsVantorVendorDevice(drive);
    if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"))
        return vantor ? KVTSCL_PRIVATE::STR_MSG_LD_RPI_IN_PROGRESS_VANTOR
                      : KVTSCL_PRIVATE::STR_MSG_LD_RPI_IN_PROGRESS_OEM;
    if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_QUEUED"))
        return vantor ? KVTSCL_PRIVATE::STR_MSG_LD_PARITY_RPI_QUEUED_VANTOR
                      : KVTSCL_PRIVATE::STR_MSG_LD_PARITY_RPI_QUEUED_OEM;
    return nullptr;
}

// Both cases test the same status attribute as LdRpiMessageKey, with other values, so one drive
// gets an RPI message or an SED message but not both.
const char* LdSedMessageKey(const Core::DevicePtr& drive) {
    if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS"))
        return KVTSCL_PRIVATE::STR_MSG_LD_SED_QUAL_IN_PROGRESS;
    if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SED_QUAL_FAILED"))
        return KVTSCL_PRIVATE::STR_MSG_LD_SED_QUAL_FAILED;
    return nullptr;
}

// One warning covers all three values, so which pass met the error makes no difference here. The
// full listing prints the attribute's own value as well.
bool HasUncorrectedMediaErrors(const Core::DevicePtr& drive) {
    for (const char* value : {"ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES",
                              "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS",
                              "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS"})
        if (drive->AttributeEquals("ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR", value))
            return true;
    return false;
}

// The SSD caching feature's name and the cache unit's "<name> for Logical Drive", by maker.
std::string SsdCachingBrand(const Core::DevicePtr& drive) {
    return LookupText(KVTCOMMON::IsVantorVendorDevice(drive)
                          ? KVTSCL_PRIVATE::STR_CLI_SSD_CACHING_VANTOR
                          : KVTSCL_PRIVATE::STR_CLI_SSD_CACHING_OEM);
}

// The text ends before the drive number. ShowLogicalDriveSummary adds the number or a question
// mark, while PrintSsdCaching prints the text alone and gives the numbers on separate lines.
std::string SsdCacheForText(const Core::DevicePtr& drive) {
    return LookupText(KVTCOMMON::IsVantorVendorDevice(drive)
                          ? KVTSCL_PRIVATE::STR_CLI_SSD_CACHE_FOR_LD_VANTOR
                          : KVTSCL_PRIVATE::STR_CLI_SSD_CACHE_FOR_LD_OEM);
}

// The LUN attributes count from zero and the output counts from one: a stored 0 is shown as 1.
std::string OneBasedNumber(const Core::DevicePtr& drive, const char* name) {
    return KVTSCL_PRIVATE::IncrementNumberText(drive->GetAttributeString(name));
}

// The statistics lines in order; a hit rate the read left out (no hits or misses) reads 0.
struct LdCacheStatistic {
    const char* name;
    // When false, a counter missing from the result drops its line; when true, the line is still
    // printed, with the value 0.
    bool zeroWhenAbsent;
};
// The table's order is the order of the output: hits, misses and hit rate for reads, then the same
// for writes.
constexpr LdCacheStatistic kLdCacheStatistics[] = {
    {"ATTR_NAME_READ_CACHE_HITS", false},          {"ATTR_NAME_READ_CACHE_MISSES_TOTAL", false},
    {"ATTR_NAME_READ_CACHE_HIT_RATE", true},       {"ATTR_NAME_WRITE_CACHE_HITS", false},
    {"ATTR_NAME_WRITE_CACHE_MISSES_TOTAL", false}, {"ATTR_NAME_WRITE_CACHE_HIT_RATE", true},
};

// Printed in this order at the end of the full listing, and only when the controller has
// encryption enabled and the drive's type is in kLdEncryptedTypes.
constexpr const char* kLdEncryptionAttributes[] = {
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP",
    "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS",
};

// A drive of a type not listed here gets no encryption lines in the full listing, whatever its
// attributes hold. The ", Encrypted" of the one-line entry does not consult this list.
constexpr const char* kLdEncryptedTypes[] = {
    "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA",
    "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY",
    "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP",
    "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN",
    "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE",
};

}  // namespace

// Headings and messages come before the entry, so the order of the calls is the order of the
// output. This method changes the operation's remembered state, such as the blank line flag and
// the last enclosure heading; the methods it hands the drive to are const and only print.
void CShowOp::ShowLogicalDrive(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    const std::string status = LdStatusText(device, detail);
    // The flag belongs to the operation, so only the first logical drive after it was cleared gets
    // the blank line. It comes after the controller heading and before the drive group heading.
    if (configView && !ldBlankLineDone) {
        showPrinter.PrintLine(std::string());
        ldBlankLineDone = true;
    }
    showPrinter.Print(PhysicalDriveGroupHeading(device));
    // Forgetting the enclosure heading here keeps one printed before this logical drive from
    // counting as the latest when physical drives follow.
    if (physicalView) lastEnclosureHeading.clear();

    // Messages are wrapped at 79 columns. The RPI and SED messages bring their own leading newline
    // and so stand apart from the text above; the media error warning has none and follows
    // directly.
    const auto message = [this](const std::string& text) {
        showPrinter.PrintLine(KVTSCL_PRIVATE::WrapText(text, std::string(), 79));
    };
    if (const char* key = LdRpiMessageKey(device)) message("\n" + LookupText(key));
    if (const char* key = LdSedMessageKey(device)) message("\n" + LookupText(key));
    if (HasUncorrectedMediaErrors(device))
        message(LookupText(KVTSCL_PRIVATE::STR_CLI_LD_MEDIA_ERRORS_WARNING));

    if (detail)
        ShowLogicalDriveDetail(device, status);
    else
        ShowLogicalDriveSummary(device, status);
}

// Builds one output line from several prints. The first three end in an empty string instead of a
// newline, so nothing else may be printed until the last call closes the line. Drive 1 with RAID 5
// and status OK reads "      logicaldrive 1 (size, RAID 5, OK)".
void CShowOp::ShowLogicalDriveSummary(const Common::shared_ptr<Core::Device>& drive,
                                      const std::string& status) const {
    PrintAttributeLine(drive, "ATTR_NAME_DRIVE_NUMBER", "      logicaldrive ", "", 0, 0);
    PrintAttributeLine(drive, "ATTR_NAME_VOLUME_SIZE_KB", " (", "", 0, 0);
    PrintAttributeLine(drive, "ATTR_NAME_RAID", ", RAID ", "", 0, 0);
    // Everything after the RAID level is collected first and printed at once with the closing
    // parenthesis. A cached and encrypted drive with status OK gives ", OK, cached, Encrypted)".
    std::string rest = ", " + status;
    // The two roles exclude each other: the drive being cached is only marked, while the cache
    // unit names the drive it serves.
    if (drive->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                               "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN")) {
        rest += ", cached";
    } else if (drive->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                      "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN")) {
        rest += ", " + SsdCacheForText(drive);
        // A primary LUN of 1 is shown as " 2". Without the attribute a question mark stands in, so
        // the phrase still ends in something where the number belongs.
        rest += drive->HasAttribute("ATTR_NAME_PRIMARY_LUN")
                    ? " " + OneBasedNumber(drive, "ATTR_NAME_PRIMARY_LUN")
                    : std::string(" ?");
    }
    if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION",
                               "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON"))
        rest += ", Encrypted";
    // An orphaned backup is marked like any other backup; the primary of a split mirror set is not
    // marked.
    if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                               "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
        drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                               "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN"))
        rest += ", Backup";
    showPrinter.PrintLine(rest + ")");
}

// Prints from top to bottom in the order of the listing. The status passed in already carries any
// progress text and is printed as it is; the tests below go back to the status attribute, because
// the text cannot be compared reliably.
void CShowOp::ShowLogicalDriveDetail(const Common::shared_ptr<Core::Device>& drive,
                                     const std::string& status) const {
    const std::string indent = kLdDetailIndent;
    // Three levels is the depth of the body. The drive number passes two and so stands out to the
    // left as the title of what follows.
    const auto line = [&](const char* name, const std::string& label, std::uint32_t levels = 3) {
        PrintAttributeLine(drive, name, label, "\n", levels, 0);
    };
    // For attributes whose label is in the catalogue under their own name; line takes a fixed
    // label instead.
    const auto labelled = [&](const char* name, std::uint32_t levels = 3) {
        line(name, CatalogueLabel(name), levels);
    };
    const auto statusIs = [&](const char* value) {
        return drive->AttributeEquals("ATTR_NAME_STATUS", value);
    };

    line("ATTR_NAME_DRIVE_NUMBER", "Logical Drive: ", 2);
    line("ATTR_NAME_VOLUME_SIZE_KB", "Size: ");
    line("ATTR_NAME_RAID", "Fault Tolerance: ");
    // RAID 50 and 60 stripe over several parity groups, so only for them is the count worth a
    // line.
    if (drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_50") ||
        drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_60"))
        line("ATTR_NAME_PARITY_GROUP_COUNT", "Number of Parity Groups: ");
    line("ATTR_NAME_HEADS", "Heads: ");
    line("ATTR_NAME_SECTORS", "Sectors Per Track: ");
    line("ATTR_NAME_CYLINDERS", "Cylinders: ");
    // This line and the next are put together by hand to add the unit, so each needs its own test
    // for the attribute; without it a label and " KB" would appear with no number between them.
    if (drive->HasAttribute("ATTR_NAME_STRIPE_SIZE_KB"))
        showPrinter.PrintLine(indent + "Strip Size: " +
                              drive->GetAttributeString("ATTR_NAME_STRIPE_SIZE_KB") + " KB");
    if (drive->HasAttribute("ATTR_NAME_STRIPE_SIZE_FULL_VOLUME_KB"))
        showPrinter.PrintLine(indent + "Full Stripe Size: " +
                              drive->GetAttributeString("ATTR_NAME_STRIPE_SIZE_FULL_VOLUME_KB") +
                              " KB");
    // Prints the computed text and not the attribute, so a recovering drive reads "Status:
    // Recovering, 38% complete" here as in its one-line entry.
    showPrinter.PrintLine(indent + "Status: " + status);
    labelled("ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR");
    line("ATTR_NAME_MULTI_DOMAIN_STATUS", "MultiDomain Status: ");
    line("ATTR_NAME_ARRAY_ACCELERATOR", "Caching:  ");
    labelled("ATTR_NAME_ACCELERATION_MODE");

    // Parity initialisation: the RPI state where the controller supports RPI, else the status.
    if (statusIs("ATTR_VALUE_STATUS_RPI_IN_PROGRESS") || statusIs("ATTR_VALUE_STATUS_RPI_QUEUED")) {
        // RpiStateText is empty when the controller does not support RPI; the line is then left
        // out and not printed with a bare label.
        const std::string rpi = RpiStateText(drive);
        if (!rpi.empty()) showPrinter.PrintLine(indent + "Parity Initialization Status: " + rpi);
    } else {
        line("ATTR_NAME_PARITY_INITIALIZATION_STATUS", "Parity Initialization Status: ");
    }
    // RPI progress comes from the extended percentage. If that attribute is missing, the second
    // case can still apply, provided the parity status itself says in progress. At most one
    // progress line is printed, and its suffix " complete\n" also ends the line.
    if (statusIs("ATTR_VALUE_STATUS_RPI_IN_PROGRESS") &&
        drive->HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED"))
        PrintAttributeLine(drive, "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED",
                           "Parity Initialization Progress: ", " complete\n", 3, 0);
    else if (drive->AttributeEquals("ATTR_NAME_PARITY_INITIALIZATION_STATUS",
                                    "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS") &&
             drive->HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE"))
        PrintAttributeLine(drive, "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE",
                           "Parity Initialization Progress: ", " complete\n", 3, 0);

    if (statusIs("ATTR_VALUE_STATUS_SED_LOCKED")) line("ATTR_NAME_STATUS", "Status: ");
    // The in-progress line appears only while a scan runs, whereas the completed line below is
    // requested whatever its value.
    if (drive->IsAttributeTrue("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS"))
        labelled("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS");
    labelled("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED");
    // The completion time and the length of the last pass belong to a finished scan, so they are
    // held back until one is reported.
    if (drive->IsAttributeTrue("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED")) {
        labelled("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP");
        // The attribute holds seconds as text; FormatDuration needs a number to turn into a
        // readable duration.
        const int seconds = Common::StringToInt(drive->GetAttributeString(
            "ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS"));
        showPrinter.PrintLine(
            indent + CatalogueLabel("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS") +
            KVTSCL_PRIVATE::FormatDuration(static_cast<std::uint32_t>(seconds)));
    }
    line("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "Unique Identifier: ");
    line("ATTR_NAME_ERASE_STATUS", "Erase Status: ");
    line("ATTR_NAME_ERASE_PATTERN", "Erase Pattern: ");
    line("ATTR_NAME_ERASE_PERCENT_COMPLETE", "Erase Percent Complete: ");
    if (drive->AttributeEquals("ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM",
                               "ATTR_VALUE_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM_TRUE"))
        labelled("ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM");
    PrintDiskNames(drive, 3, indent);
    // The attribute holds a list, and each entry becomes a message line of its own. A missing
    // attribute gives a null pointer and no lines. These lines are indented by three spaces, not
    // by the nine of the body.
    if (const Core::AttributeValue* states = drive->FindAttribute("ATTR_NAME_STATE"))
        for (const Core::AttributeValue& entry : states->ToAttributeList())
            showPrinter.PrintLine("   Logical Drive Message: " + entry.ToString());
    // PrintBootVolumeLine recognises the drive by this identifier, so a drive without one has
    // nothing to be matched with.
    if (drive->HasAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")) PrintBootVolumeLine(drive);
    line("ATTR_NAME_LOGICAL_DRIVE_NAME", "Logical Drive Label: ");
    // Mirror groups are looked for on every drive; where there are none, the call prints nothing.
    // Parity groups are looked for only when the drive carries a group count, at whatever RAID
    // level.
    PrintDriveGroups(drive, "ATTR_VALUE_TYPE_MIRROR_GROUP", "ATTR_NAME_MIRROR_GROUP_NUMBER",
                     "Mirror Group ");
    if (drive->HasAttribute("ATTR_NAME_PARITY_GROUP_COUNT"))
        PrintDriveGroups(drive, "ATTR_VALUE_TYPE_PARITY_GROUP", "ATTR_NAME_PARITY_GROUP_NUMBER",
                         "Parity Group ");
    labelled("ATTR_NAME_BACKUP_TIMESTAMP");
    line("ATTR_NAME_LOGICAL_DRIVE_TYPE", "Drive Type: ");
    // Both sides of the caching pair qualify: the drive accelerated by an SSD cache and the cache
    // unit itself.
    if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                               "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE") ||
        drive->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                               "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"))
        PrintSsdCaching(drive);
    // Whether the drive offers the read decides this, not the caching attributes tested above, so
    // the statistics can appear without the caching lines.
    if (drive->HasOperation("OPERATION_READ_SSD_CACHE_STATS")) PrintSsdCacheStatistics(drive);

    // A cache unit gets no acceleration line. For other drives, I/O bypass and SSD caching are
    // worded by maker, and any other method is printed through the catalogue.
    if (!drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE") &&
        drive->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR")) {
        const bool vantor = KVTCOMMON::IsVantorVendorDevice(drive);
        const std::string label = indent + CatalogueLabel("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR");
        if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                   "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS"))
            showPrinter.PrintLine(label + LookupText(vantor
                                                         ? KVTSCL_PRIVATE::STR_CLI_IO_BYPASS_VANTOR
                                                         : KVTSCL_PRIVATE::STR_CLI_IO_BYPASS_OEM));
        else if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                                        "ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE"))
            showPrinter.PrintLine(label + SsdCachingBrand(drive));
        else
            labelled("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR");
    }
    labelled("ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY");
    // This follows a setting of the controller, so the heading is printed for each of its logical
    // drives once managed SED is enabled. The secured state goes one level deeper, under that
    // heading.
    if (ControllerIsTrue(drive, "ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED")) {
        showPrinter.Print(indent + LookupText("ATTR_NAME_MANAGED_SED_VOLUME_HEADING") + "...\n");
        labelled("ATTR_NAME_MANAGED_SED_VOLUME_SECURED", 4);
    }
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(drive);
    bool encryptedType = false;
    // Once one type has matched, the result stays true and the remaining types are no longer
    // compared.
    for (const char* type : kLdEncryptedTypes)
        encryptedType =
            encryptedType || drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_TYPE", type);
    // The controller may be null, so it is tested before its attribute is read.
    if (controller &&
        controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                    "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE") &&
        encryptedType)
        for (const char* name : kLdEncryptionAttributes) labelled(name);
    showPrinter.PrintLine(std::string());
}

// Compares the drive's identifier with the two boot volumes the controller records. Without an
// owning controller, or when neither matches, no line is printed.
void CShowOp::PrintBootVolumeLine(const Common::shared_ptr<Core::Device>& drive) const {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(drive);
    if (!controller) return;
    const std::string id = drive->GetAttributeString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
    std::string roles;
    if (controller->AttributeEquals("ATTR_NAME_BOOT_VOLUME_PRIMARY", id)) roles = "Primary";
    // One volume can hold both roles: the result is then "Primary and Secondary", while a
    // secondary alone starts the text itself.
    if (controller->AttributeEquals("ATTR_NAME_BOOT_VOLUME_SECONDARY", id))
        roles += roles.empty() ? "Secondary" : " and Secondary";
    if (!roles.empty())
        showPrinter.PrintLine(std::string(kLdDetailIndent) + "Boot Volume: " + roles);
}

// Serves mirror and parity groups alike: finds the groups of the given type below the drive,
// prints each one's numbered heading, then a one-line entry for each of its data drives.
void CShowOp::PrintDriveGroups(const Common::shared_ptr<Core::Device>& drive, const char* groupType,
                               const char* numberName, const std::string& label) const {
    Core::DeviceFinder finder(drive);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(groupType));
    Core::DeviceList groups;
    finder.FindAll(groups, Core::DeviceFinder::DIRECTION_DOWN);
    // The nested show starts from the logical drive's controller heading, so that heading is not
    // repeated before every drive (in the configuration view nothing is remembered).
    const std::string heading = KVTSCL_PRIVATE::GetControllerDisplayName(drive);
    for (const Core::DevicePtr& group : groups) {
        if (!group) continue;
        // The suffix closes the heading with a colon, so group 1 of a mirror reads "Mirror Group
        // 1:".
        PrintAttributeLine(group, numberName, label, ":\n", 3, 0);
        // A group without data drives prints its heading only.
        const Common::shared_ptr<Core::DeviceAssociation> members =
            group->GetAssociation("ASSOCIATION_DATA_DRIVE");
        if (!members) continue;
        // The members come from the group's association and not from a search below it, so only
        // its data drives are listed. An empty slot in the association is skipped.
        for (auto it = members->DevicesBegin(); it != members->DevicesEnd(); ++it) {
            if (!*it) continue;
            // This extra indent has no newline: the nested entry must continue on the same line. A
            // controller heading printed in between would break that, which is why the heading is
            // handed over before the drive is shown.
            showPrinter.Print("      ");
            // A new operation for each drive keeps what one entry remembers away from the next and
            // from this const method's own object. With the flag already set, the blank line that
            // opens an array's logical drives counts as done.
            CShowOp nested(showPrinter, {.ldBlankLineDone = true});
            nested.lastControllerHeading = heading;
            nested.ShowPhysicalDrive(*it, false, true);
        }
    }
}

// Called for the cached drive and for the cache unit, so several lines below depend on which of
// the two it is.
void CShowOp::PrintSsdCaching(const Common::shared_ptr<Core::Device>& drive) const {
    const std::string indent = kLdDetailIndent;
    const auto labelled = [&](const char* name) {
        PrintAttributeLine(drive, name, CatalogueLabel(name), "\n", 3, 0);
    };
    if (drive->HasAttribute("ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB"))
        showPrinter.PrintLine(
            indent + "Cache Line Size: " +
            drive->GetAttributeString("ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB") + " KB");
    // Only the write policy in force is held back for a drive this controller does not support;
    // the remaining caching lines are still attempted.
    if (!drive->AttributeEquals("ATTR_NAME_STATUS",
                                "ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER"))
        labelled("ATTR_NAME_CACHE_WRITE_POLICY");
    // A requested policy matters only while it differs from the one in force. The display texts
    // are compared, not the stored values, so two values with the same wording do not produce a
    // second, identical looking line.
    if (drive->HasAttribute("ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED") &&
        LookupText(drive->GetAttributeString("ATTR_NAME_CACHE_WRITE_POLICY")) !=
            LookupText(drive->GetAttributeString("ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED")))
        labelled("ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED");
    labelled("ATTR_NAME_CACHE_WRITE_POLICY_STATUS");
    // The cached drive gets the maker's own phrase here; other associations use the text for their
    // value.
    if (drive->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                               "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"))
        showPrinter.Print(indent + CatalogueLabel("ATTR_NAME_CACHING_ASSOCIATION") +
                          SsdCacheForText(drive) + "\n");
    else
        labelled("ATTR_NAME_CACHING_ASSOCIATION");
    // Either number may be missing and is then left out. Both are raised by one like the number in
    // the one-line entry, so the two forms agree.
    for (const char* name : {"ATTR_NAME_PRIMARY_LUN", "ATTR_NAME_CACHE_LUN"})
        if (drive->HasAttribute(name))
            showPrinter.Print(indent + CatalogueLabel(name) + OneBasedNumber(drive, name) + "\n");
    labelled("ATTR_NAME_LU_CACHE_STATE");
    labelled("ATTR_NAME_STARTING_DIRTY_CACHE_LINES");
    labelled("ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT");
}

void CShowOp::PrintSsdCacheStatistics(const Common::shared_ptr<Core::Device>& drive) const {
    const Common::shared_ptr<Core::DeviceOperation> read =
        drive->GetOperation("OPERATION_READ_SSD_CACHE_STATS");
    if (!read) return;
    // The counters arrive in the result of the operation and are read from there, not from the
    // drive's attributes. One of the two hit counters is enough to go on.
    const Core::OperationReturn result = drive->PerformOperation(read);
    // The read answers success without counters when the controller refused it: nothing to show.
    if (!result.IsSuccess() || (!result.HasAttribute("ATTR_NAME_READ_CACHE_HITS") &&
                                !result.HasAttribute("ATTR_NAME_WRITE_CACHE_HITS")))
        return;
    // A result with read hits but without a read hit rate still prints the rate as 0, whereas
    // missing read misses leave no line at all.
    for (const LdCacheStatistic& statistic : kLdCacheStatistics) {
        // LookupText gives the name without a colon, so both branches below add their own.
        const std::string label = std::string(kLdDetailIndent) + LookupText(statistic.name);
        if (result.HasAttribute(statistic.name))
            showPrinter.Print(
                label + ": " +
                KVTSCL_PRIVATE::FormatAttributeValue(
                    statistic.name, result.GetAttributeString(statistic.name), std::string()) +
                "\n");
        else if (statistic.zeroWhenAbsent)
            showPrinter.Print(label + ": 0\n");
    }
}
