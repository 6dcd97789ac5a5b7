// CShowOp::ShowController: an array controller as its SSD information ("show ssdinfo": its name
// unless in summary mode, then the SSD summary), its one-line entry (ControllerClosingShow.cpp)
// or, with detail, its full listing. The listing comes in stretches, in print order: here the
// heading, notes and warnings, reboot reasons, identity, status, revisions, online firmware
// activation, the settings of a controller with logical drives and of one not in HBA mode, then
// the cache, backup power, pairing, spare, temperature and port lines; then the encryption,
// managed-SED, driver, PCI and mode lines (ControllerSecurityShow.cpp); then the power, boot,
// SPDM and firmware-field lines and the closing empty line (ControllerClosingShow.cpp).
//
// Every line reads the attributes the reads published; an absent attribute leaves its line out.
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/SurfaceDelay.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/ControllerShow.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using KVTSCL_PRIVATE::KeyLabel;
using KVTSCL_PRIVATE::LookupText;

// Fixes the width at 79 and the second argument as empty, so the notes that go through it break
// alike. Text that must stay in one piece, such as the drive numbers in MediaErrorWarning, is
// appended after the call instead of being passed in.
std::string WrappedText(const std::string& text) {
    return KVTSCL_PRIVATE::WrapText(text, std::string(), 79);
}

// A note of the listing's head: shown when the attribute holds the value (and the second
// attribute, when one is named, its value too).
struct HeadNote {
    // The first condition, which each row must have: HeadNoteApplies compares it without a null
    // test.
    const char* name;
    const char* value;
    // Null when one condition is enough. alsoValue is read only when this is set, so a row fills
    // both or leaves both null.
    const char* alsoName;
    const char* alsoValue;
    // Text key handed to LookupText when the note applies. It need not be a STR_CLI constant: the
    // last row of the table uses an attribute value as its key.
    const char* key;
};

// Row order is print order. Rows do not exclude one another, so a controller that meets several
// conditions shows several notes. A new note of this kind needs a row here and no code, as
// PrintControllerNotes walks the whole table.
constexpr HeadNote kHeadNotes[] = {
    {"ATTR_NAME_QUELLAN_CACHE_SUPPORTED", "ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE",
     "ATTR_NAME_QUELLAN_CACHE_INSTALLED", "ATTR_VALUE_QUELLAN_CACHE_INSTALLED_FALSE",
     KVTSCL_PRIVATE::STR_CLI_OPTIONAL_WRITE_CACHE_NOT_DETECTED},
    {"ATTR_NAME_FLASH_MEMORY_DETACHED", "ATTR_VALUE_FLASH_MEMORY_DETACHED_TRUE",
     "ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_QUORVEX",
     KVTSCL_PRIVATE::STR_CLI_CACHE_FLASH_MEMORY_NOT_INSTALLED},
    {"ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR",
     "ATTR_VALUE_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE", nullptr, nullptr,
     KVTSCL_PRIVATE::STR_CLI_SPLITCACHE_READ_ALLOCATION_ERROR},
    {"ATTR_NAME_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED",
     "ATTR_VALUE_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED_TRUE", nullptr, nullptr,
     KVTSCL_PRIVATE::STR_CLI_PORT_MODE_CONFLICT},
    {"ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT", "ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE", nullptr,
     nullptr, KVTSCL_PRIVATE::STR_CLI_CONFIGURATION_LOCKED_ENCRYPTION_OFF},
    {"ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING", "ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE",
     nullptr, nullptr, "ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE"},
};

// The null test on alsoName stands before the second comparison, so a row with a single condition
// never passes a null name to AttributeEquals.
bool HeadNoteApplies(const Core::DevicePtr& controller, const HeadNote& note) {
    return controller->AttributeEquals(note.name, note.value) &&
           (note.alsoName == nullptr || controller->AttributeEquals(note.alsoName, note.alsoValue));
}

// "OK", or the message of an NVRAM checksum state that replaces it.
std::string NvramStatusText(const Core::DevicePtr& controller) {
    // "OK" here means that there is no NVRAM message to show, not that the controller is healthy:
    // a controller whose status is not OK gets it too. PrintControllerGeneral prints that status
    // by itself and calls this function only for the other controllers.
    if (controller->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK") ||
        !controller->HasAttribute("ATTR_NAME_NVRAM_CHECKSUM_STATUS"))
        return "OK";
    // Three states have a message of their own. They are compared as text, so a new state needs
    // its own branch to become visible.
    const std::string state = controller->GetAttributeString("ATTR_NAME_NVRAM_CHECKSUM_STATUS");
    if (state == "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID")
        return LookupText(KVTSCL_PRIVATE::STR_CLI_NVRAM_NO_BOARD_ID);
    if (state == "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP")
        return LookupText(KVTSCL_PRIVATE::STR_CLI_NVRAM_USING_BACKUP);
    if (state == "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED")
        return LookupText(KVTSCL_PRIVATE::STR_CLI_NVRAM_CHECKSUM_FAILED);
    // A checksum state outside the three above counts as "OK", which makes the caller print the
    // ordinary controller status line.
    return "OK";
}

// The media-error warning naming the affected logical drives; empty when none is affected.
std::string MediaErrorWarning(const Core::DevicePtr& controller) {
    std::string drives;
    // Kept apart from the text in drives, because a drive that has neither number adds no text but
    // must still raise the warning. It also decides whether a separator is due: the first affected
    // drive gets none, so drives shown as 1 and 3 give "1, 3".
    bool affected = false;
    for (const Core::DevicePtr& drive :
         Schema::FindDevicesOfType(controller, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        const std::string state =
            drive->GetAttributeString("ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR");
        // An uncorrected error counts whichever surface analysis pass found it: the current one,
        // the previous one or both. A drive in another state is passed over.
        if (state != "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES" &&
            state != "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS" &&
            state != "ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS")
            continue;
        if (affected) drives += ", ";
        affected = true;
        const std::string type = drive->GetAttributeString("ATTR_NAME_TYPE");
        // The drive number is preferred and the volume number is the fallback. The break after the
        // first one found keeps a drive that holds both from being listed twice.
        for (const char* number : {"ATTR_NAME_DRIVE_NUMBER", "ATTR_NAME_VOLUME_NUMBER"}) {
            if (!drive->HasAttribute(number)) continue;
            drives += KVTSCL_PRIVATE::FormatAttributeValue(number,
                                                           drive->GetAttributeString(number), type);
            break;
        }
    }
    // PrintControllerNotes takes the empty string as the sign to print nothing, not even a blank
    // line.
    if (!affected) return std::string();
    // The drive numbers follow the wrapped sentence unwrapped.
    return WrappedText("\n" + LookupText(KVTSCL_PRIVATE::STR_CLI_UNRECOVERABLE_MEDIA_ERRORS) +
                       " ") +
           drives;
}

// The delay the controller holds, in seconds with its tenth ("0.3").
std::string SurfaceScanDelay(const Core::DevicePtr& controller) {
    // A controller that yields no delay counts as zero tenths, so the caller has a number to print
    // in that case too. PrintLogicalDriveSettings compares the resulting text with "0" to choose
    // the scan mode's wording.
    return KVTCOMMON::SecondsText(KVTCOMMON::SurfaceDelayTenths(*controller).value_or(0));
}

// "Temporary ..." or "Permanent disable condition. " by the cache status; empty otherwise.
std::string CacheDisableCondition(const Core::DevicePtr& controller) {
    // Both texts end in a blank because PrintControllerCache appends them to the label of the
    // disable code, where the code's own text follows on the same line.
    if (controller->AttributeEquals("ATTR_NAME_CACHE_STATUS",
                                    "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED"))
        return "Temporary disable condition. ";
    if (controller->AttributeEquals("ATTR_NAME_CACHE_STATUS",
                                    "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED"))
        return "Permanent disable condition. ";
    return std::string();
}

// "   Cache Ratio (before override): R% Read / W% Write" from the overridden ratio's key (its
// last "_"-separated part is the write share); empty when that part is empty.
std::string OverriddenCacheRatioLine(const Core::DevicePtr& controller) {
    const std::string text = controller->GetAttributeString("ATTR_NAME_CACHE_RATIO_OVERRIDDEN");
    // Searching from the end makes the number of earlier underscores irrelevant. A key ending in
    // "_75" gives "75" as the write share, and the line reads "25% Read / 75% Write". A key
    // without an underscore is taken as the write share as a whole, and one that ends in an
    // underscore leaves nothing and so gives no line.
    const std::size_t underscore = text.rfind('_');
    const std::string write = underscore == std::string::npos ? text : text.substr(underscore + 1);
    if (write.empty()) return std::string();
    // Only the write share is read from the key. The read share is always the remainder to 100, so
    // the two printed numbers add up.
    const int writeShare = Common::StringToInt(write);
    return "   Cache Ratio (before override): " + Common::Int32ToDecimal(100 - writeShare) +
           "% Read / " + Common::Int32ToDecimal(writeShare) + "% Write";
}

// The backup power lines of one controller device.
void PrintBackupPower(const CShowOp& show, const Core::DevicePtr& device) {
    const CLIPrinter& printer = show.showPrinter;
    // Chooses only the word in the power source line. The count and status lines say
    // "Battery/Capacitor" for either kind.
    const bool capacitors =
        device->AttributeEquals("ATTR_NAME_BRAVIK_INSTALLED", "ATTR_VALUE_BRAVIK_INSTALLED_TRUE");
    if (device->HasAttribute("ATTR_NAME_BATTERY_PACK_COUNT")) {
        const std::string count = device->GetAttributeString("ATTR_NAME_BATTERY_PACK_COUNT");
        // A count of zero leaves out the power source line, since there is no source to name, but
        // the count line below still prints and shows the 0.
        if (count != "0")
            printer.PrintLine(std::string("   Cache Backup Power Source: ") +
                              (capacitors ? "Capacitors" : "Batteries"));
        printer.PrintLine("   Battery/Capacitor Count: " + count);
    }
    if (device->HasAttribute("ATTR_NAME_BATTERY_STATUS")) {
        const std::string status = device->GetAttributeString("ATTR_NAME_BATTERY_STATUS");
        // The default word stands for every status except the two tested below, so a status value
        // that is new to this code reads as "OK" in the listing.
        const char* word = "OK";
        if (status == "ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED")
            word = "Recharging";
        else if (status == "ATTR_VALUE_BATTERY_STATUS_FAILED")
            word = "Failed (Replace Batteries)";
        printer.PrintLine(std::string("   Battery/Capacitor Status: ") + word);
    }
    // The attribute holds a list and each entry gets a line of its own. The entry passes through
    // IncrementNumberText and is not printed raw, so keep that step when comparing the output with
    // the stored value.
    if (device->HasAttribute("ATTR_NAME_BATTERY_FAILED_LIST"))
        for (const Core::AttributeValue& entry :
             device->GetAttribute("ATTR_NAME_BATTERY_FAILED_LIST").ToAttributeList())
            printer.PrintLine("   Failed Battery Location: Battery " +
                              KVTSCL_PRIVATE::IncrementNumberText(entry.ToString()));
}

// The form depends on the two partial counts. With a total of 16 split evenly, the total is
// followed by "(8 ... / 8 ... )", including the blank before the closing parenthesis. When one
// side is "0", the line names the other side and ends in "only". PrintControllerCache calls this
// only when the internal count is present.
std::string PortCountLine(const Core::DevicePtr& controller) {
    const std::string internal = controller->GetAttributeString("ATTR_NAME_PORTS_INTERNAL");
    const std::string external = controller->GetAttributeString("ATTR_NAME_PORTS_EXTERNAL");
    const std::string line = "   " + KeyLabel("ATTR_NAME_PORTS") +
                             controller->GetAttributeString("ATTR_NAME_PORTS") + " ";
    const std::string internalText = LookupText("ATTR_NAME_PORTS_INTERNAL");
    const std::string externalText = LookupText("ATTR_NAME_PORTS_EXTERNAL");
    // The internal count is tested first, so if both counts are "0" the line names the external
    // ports.
    if (internal == "0") return line + externalText + " only";
    if (external == "0") return line + internalText + " only";
    return line + "(" + internal + " " + internalText + " / " + external + " " + externalText +
           " )";
}

}  // namespace

namespace KVTSCL_PRIVATE {

// Both support and the enabled setting are needed. PrintControllerNotes uses this to decide on its
// note; the spare mode line in PrintControllerCache tests the two attributes separately, because
// it prints for a supported controller whichever setting is active.
bool PredictiveSpareActivationOn(const Common::shared_ptr<Core::Device>& controller) {
    return controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                       "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE") &&
           controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                       "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
}

}  // namespace KVTSCL_PRIVATE

void CShowOp::ShowController(Common::shared_ptr<Core::Device> device) {
    // Without a device nothing is printed, and the stages below can use the controller without
    // testing it again.
    if (!device) return;
    // Tested before detail, so the SSD information wins when both are set and neither the entry
    // nor the full listing follows.
    if (ssdInfo) {
        // "show ssdinfo": the controller's name (not in summary mode) and its SSD summary only.
        if (!ssdSummary) showPrinter.PrintLine(KVTSCL_PRIVATE::GetControllerDisplayName(device));
        ShowSSDWearoutSummary(device, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
        return;
    }
    if (!detail) {
        ShowControllerEntry(device);
        return;
    }
    // Working state shared by the five stages below. PrintControllerGeneral fills in part of it,
    // the NVRAM text, the controller devices and the logical drive flag, and PrintControllerCache
    // reads these, so the first stage has to run before the second. The calls also fix the order
    // of the printed lines.
    KVTSCL_PRIVATE::ControllerListing listing;
    listing.controller = device;
    listing.modeIsHBA =
        device->AttributeEquals("ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_HBA");
    // The wider of the two flags: it is also true when IsInHBAMode says so although the mode
    // attribute does not. The lines for a controller not in HBA mode depend on this one, while the
    // RAID 6 line tests only modeIsHBA.
    listing.inHBAMode = listing.modeIsHBA || KVTSCL_PRIVATE::IsInHBAMode(device);
    PrintControllerGeneral(listing);
    PrintControllerCache(listing);
    PrintControllerEncryption(listing);
    PrintControllerSedDriverAndModes(listing);
    PrintControllerClosing(listing);
}

namespace {

// Fixes the line end and the last two arguments of PrintAttributeLine, so the helpers below print
// in the same style as the attribute lambdas in PrintControllerGeneral and PrintControllerCache. A
// line with another ending has to call PrintAttributeLine itself, as the post prompt timeout does.
void PrintControllerAttribute(const CShowOp& show, const Core::DevicePtr& controller,
                              const char* name, const std::string& label) {
    show.PrintAttributeLine(controller, name, label, "\n", 1, 0);
}

// The notes and warnings below the controller's name.
void PrintControllerNotes(const CShowOp& show, const Core::DevicePtr& controller) {
    // This note is set off by an empty line before and after it, which the notes of the table do
    // not get.
    if (KVTSCL_PRIVATE::PredictiveSpareActivationOn(controller))
        show.showPrinter.PrintLine(
            "\n" + LookupText(KVTSCL_PRIVATE::STR_CLI_NOTE_PREDICTIVE_SPARE_ACTIVATION) + "\n");
    // The loop does not stop at the first match; each row that applies prints its own line.
    for (const HeadNote& note : kHeadNotes)
        if (HeadNoteApplies(controller, note)) show.showPrinter.PrintLine(LookupText(note.key));
    if (::IsOFAInProgress(controller))
        show.showPrinter.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_OFA_RUNNING_OR_PENDING) +
                                   "\n");
    show.PrintRebootReasons(controller);
    const std::string mediaErrors = MediaErrorWarning(controller);
    // Only a nonempty warning is printed. The added newline leaves an empty line after the list of
    // drives.
    if (!mediaErrors.empty()) show.showPrinter.PrintLine(mediaErrors + "\n");
    if (controller->HasAttribute("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT")) {
        unsigned int cacheDrives = 0;
        Common::ParseUInt32(cacheDrives,
                            controller->GetAttributeString("ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT"));
        // Having the attribute is not enough: a count of 0 prints nothing. The vendor test only
        // chooses between two texts and has no say in whether the note appears.
        if (cacheDrives > 0)
            show.showPrinter.PrintLine(
                LookupText(KVTCOMMON::IsVantorVendorDevice(controller)
                               ? KVTSCL_PRIVATE::STR_CLI_LUMBREL_ENABLED_VANTOR
                               : KVTSCL_PRIVATE::STR_CLI_LUMBREL_ENABLED_OEM));
    }
    show.PrintExposedDriveNotes(controller);
    // The test is whether the controller offers the operation; no attribute is consulted. The
    // newline goes into the wrapped text, so an empty line follows the message.
    if (controller->HasOperation("OPERATION_WRITE_RECOVER_CACHE_MODULE"))
        show.showPrinter.PrintLine(
            WrappedText(KVTSCL_PRIVATE::GetCLIStringMapper()->GetString(
                            "A cache backup failure has occurred. Please execute the "
                            "\"reenablecache\" command to enable the cache. Your controller may "
                            "require a reboot after the operation to complete the cache recovery "
                            "process.") +
                        "\n"));
}

// The hardware, firmware and option ROM revisions.
void PrintControllerRevisions(const CShowOp& show, const Core::DevicePtr& controller) {
    PrintControllerAttribute(show, controller, "ATTR_NAME_HARDWARE_REVISION",
                             "Hardware Revision: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_HARDWARE_REVISION_MINOR",
                             KeyLabel("ATTR_NAME_HARDWARE_REVISION_MINOR"));
    // Only the label depends on this. The version comes from the same attribute either way, so a
    // controller matched by its name or by one of the two firmware families differs in wording,
    // not in value.
    const bool raidStack =
        controller->AttributeEquals("ATTR_NAME_CONTROLLER_NAME",
                                    "ATTR_VALUE_CONTROLLER_NAME_MORVALE") ||
        controller->AttributeEquals("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN") ||
        controller->AttributeEquals("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER");
    std::string firmware =
        "   " +
        (raidStack ? std::string("RAID Stack Version: ") : KeyLabel("ATTR_NAME_FIRMWARE_VERSION")) +
        controller->GetAttributeString("ATTR_NAME_FIRMWARE_VERSION");
    // The build is joined to the version by a dash, so version "1.20" with build "3" prints as
    // "1.20-3". Without a build the dash is dropped as well.
    if (controller->HasAttribute("ATTR_NAME_FIRMWARE_BUILD"))
        firmware += "-" + controller->GetAttributeString("ATTR_NAME_FIRMWARE_BUILD");
    show.showPrinter.PrintLine(firmware);
    for (const char* name :
         {"ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV", "ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV"})
        if (controller->HasAttribute(name))
            show.showPrinter.PrintLine("   " + KeyLabel(name) +
                                       controller->GetAttributeString(name));
    if (controller->HasAttribute("ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION")) {
        // Unlike the main firmware line, this one always has a build part: revision "1.2" without
        // a build prints as "1.2-0".
        const std::string build =
            controller->HasAttribute("ATTR_NAME_QUELLAN_OPTION_ROM_FW_BUILD")
                ? controller->GetAttributeString("ATTR_NAME_QUELLAN_OPTION_ROM_FW_BUILD")
                : std::string("0");
        // ":" without a blank here.
        show.showPrinter.PrintLine(
            "   " + LookupText("ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION") + ":" +
            controller->GetAttributeString("ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION") + "-" +
            build);
    }
}

// Online firmware activation: supported, enabled and, while one runs, its state.
void PrintOnlineFirmwareActivation(const CShowOp& show, const Core::DevicePtr& controller) {
    PrintControllerAttribute(show, controller, "ATTR_NAME_CONTROLLER_OFA_SUPPORTED",
                             KeyLabel("ATTR_NAME_CONTROLLER_OFA_SUPPORTED"));
    // Each level depends on the one before: the enabled setting is shown only where activation is
    // supported, and the running state only where it is also enabled. An unsupported controller
    // therefore gets no more than the first line.
    if (controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_OFA_SUPPORTED")) {
        PrintControllerAttribute(show, controller, "ATTR_NAME_CONTROLLER_OFA_ENABLED",
                                 KeyLabel("ATTR_NAME_CONTROLLER_OFA_ENABLED"));
        const std::string status = controller->GetAttributeString("ATTR_NAME_OFA_STATUS");
        // The status text is read above before its presence is known, but it is used only once
        // this condition has confirmed that the attribute exists and that an activation is under
        // way or waiting.
        if (controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_OFA_ENABLED") &&
            controller->HasAttribute("ATTR_NAME_OFA_STATUS") &&
            status != "ATTR_VALUE_OFA_STATUS_NOT_RUNNING") {
            if (controller->HasAttribute("ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE"))
                show.showPrinter.PrintLine(
                    "   " + KeyLabel("ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE") +
                    controller->GetAttributeString("ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE") + "%");
            std::string statusLine = "   " + KeyLabel("ATTR_NAME_OFA_STATUS") + LookupText(status);
            // Only the two states that wait before starting get a remaining time, written into the
            // status line itself, as in "(5 minute(s) remaining)". Other states print without it,
            // even if the attribute is present.
            if ((status == "ATTR_VALUE_OFA_STATUS_INITIATE_PENDING" ||
                 status == "ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING") &&
                controller->HasAttribute("ATTR_NAME_OFA_DELAY_TIME_REMAINING"))
                statusLine += " (" +
                              controller->GetAttributeString("ATTR_NAME_OFA_DELAY_TIME_REMAINING") +
                              " minute(s) remaining)";
            show.showPrinter.PrintLine(statusLine);
        }
    }
}

// The settings that matter once the controller holds logical drives.
void PrintLogicalDriveSettings(const CShowOp& show, const Core::DevicePtr& controller) {
    PrintControllerAttribute(show, controller, "ATTR_NAME_REBUILD_PRIORITY", "Rebuild Priority: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_EXPAND_PRIORITY", "Expand Priority: ");
    // The label is shared by the three cases below, each of which prints a delay line and then a
    // mode line. Keep the pair together when changing a case, so that the listing has both lines
    // whatever the controller reports.
    const std::string mode = "   " + KeyLabel("ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE");
    // Without the mode attribute the delay is not looked up at all: the controller shows a fixed 0
    // seconds and "Disabled".
    if (!controller->HasAttribute("ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE")) {
        show.showPrinter.PrintLine("   Surface Scan Delay: 0 secs");
        show.showPrinter.PrintLine(mode + "Disabled");
    } else if (controller->AttributeEquals("ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE",
                                           "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE")) {
        // Kept as text because it is both printed and tested. "0" turns the mode line into
        // "Disabled", while a delay such as "0.3" gives the catalogue's text for the nonaggressive
        // mode.
        const std::string delay = SurfaceScanDelay(controller);
        show.showPrinter.PrintLine("   Surface Scan Delay: " + delay + " secs");
        show.showPrinter.PrintLine(
            mode + (delay == "0"
                        ? std::string("Disabled")
                        : LookupText("ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE")));
    } else {
        // Reached by any value other than the FALSE one. The aggressive mode has no delay to show,
        // so the line says so in place of a number.
        show.showPrinter.PrintLine("   Surface Scan Delay: Not Available");
        show.showPrinter.PrintLine(mode +
                                   LookupText("ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_TRUE"));
    }
    PrintControllerAttribute(show, controller, "ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED",
                             "Parallel Surface Scan Supported: ");
    // The line above prints the support attribute whatever its value; the current and maximum scan
    // counts follow only when support is reported as true.
    if (controller->AttributeEquals("ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED",
                                    "ATTR_VALUE_PARALLEL_SURFACE_SCAN_SUPPORTED_TRUE")) {
        PrintControllerAttribute(show, controller, "ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT",
                                 "Current Parallel Surface Scan Count: ");
        PrintControllerAttribute(show, controller, "ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT",
                                 "Max Parallel Surface Scan Count: ");
    }
    PrintControllerAttribute(show, controller, "ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED",
                             KeyLabel("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED"));
    // The time stamp and the length of the last pass describe a finished scan, so they appear only
    // once a pass is marked as completed.
    if (controller->IsAttributeTrue("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED")) {
        PrintControllerAttribute(
            show, controller, "ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP",
            KeyLabel("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP"));
        // The attribute holds plain seconds as text. It is converted to a number here so that
        // FormatDuration can word it as a duration.
        show.showPrinter.PrintLine(
            "   " + KeyLabel("ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS") +
            KVTSCL_PRIVATE::FormatDuration(
                static_cast<std::uint32_t>(Common::StringToInt(controller->GetAttributeString(
                    "ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS")))));
    }
    PrintControllerAttribute(show, controller, "ATTR_NAME_QUEUE_DEPTH", "Queue Depth: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_MNP_DELAY",
                             "Monitor and Performance Delay: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_ELEVATOR_SORT", "Elevator Sort: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION",
                             "Degraded Performance Optimization: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_INCONSISTENCY_REPAIR_POLICY",
                             "Inconsistency Repair Policy: ");
    PrintControllerAttribute(show, controller, "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE",
                             KeyLabel("ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE"));
}

// The settings of a controller not in HBA mode, each where its firmware offers it.
void PrintRaidModeSettings(const CShowOp& show, const Core::DevicePtr& controller) {
    // The firmware's ability is the gate and the setting is what gets printed. Testing the ability
    // first keeps a stored setting from showing on firmware that does not offer it; the next two
    // settings follow the same pattern.
    if (controller->AttributeEquals("ATTR_NAME_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM",
                                    "ATTR_VALUE_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM_TRUE"))
        PrintControllerAttribute(show, controller, "ATTR_NAME_WAIT_FOR_CACHE_ROOM",
                                 "Wait for Cache Room: ");
    if (controller->AttributeEquals(
            "ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL",
            "ATTR_VALUE_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_TRUE"))
        PrintControllerAttribute(show, controller,
                                 "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION",
                                 "Surface Analysis Inconsistency Notification: ");
    // Two abilities are needed, buffering itself and the means to configure it. A controller whose
    // firmware buffers but cannot be configured gets no line.
    if (controller->AttributeEquals("ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING",
                                    "ATTR_VALUE_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING_TRUE") &&
        controller->AttributeEquals(
            "ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING",
            "ATTR_VALUE_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING_TRUE"))
        PrintControllerAttribute(show, controller, "ATTR_NAME_RAID1_WRITE_BUFFERING",
                                 "Raid1 Write Buffering: ");
    // Calls PrintAttributeLine directly because the value needs the ending " secs", which
    // PrintControllerAttribute cannot add. Only controllers on a PCI bus get this line.
    if (controller->AttributeEquals("ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_PCI"))
        show.PrintAttributeLine(controller, "ATTR_NAME_POST_PROMPT_TIMEOUT",
                                "Post Prompt Timeout: ", " secs\n", 1, 0);
}

}  // namespace

// Takes the listing by nonconst reference because it records results for the later stages as well
// as printing. Those results belong to the controller set by ShowController, so the controller
// field must be filled before the call.
void CShowOp::PrintControllerGeneral(KVTSCL_PRIVATE::ControllerListing& listing) const {
    const Core::DevicePtr& controller = listing.controller;
    const auto line = [this](const std::string& text) { showPrinter.PrintLine(text); };
    const auto attribute = [this, &controller](const char* name, const std::string& label) {
        PrintAttributeLine(controller, name, label, "\n", 1, 0);
    };

    // The name has to come first: the notes, warnings and reboot reasons printed by the next call
    // are laid out to stand below it.
    line(KVTSCL_PRIVATE::GetControllerDisplayName(controller));
    PrintControllerNotes(*this, controller);

    // Location and identity.
    attribute("ATTR_NAME_BUS_TYPE", "Bus Interface: ");
    attribute("ATTR_NAME_CABINET", "Cabinet: ");
    attribute("ATTR_NAME_CELL", "Cell: ");
    attribute("ATTR_NAME_IO_CABINET", "IO Cabinet: ");
    attribute("ATTR_NAME_IO_BAY", "IO Bay: ");
    attribute("ATTR_NAME_IO_CHASSIS", "IO Chassis: ");
    attribute("ATTR_NAME_SLOT", "Slot: ");
    attribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "Serial Number: ");
    attribute("ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER", "Cache Serial Number: ");
    // Tests the mode attribute alone. A controller that counts as being in HBA mode only through
    // IsInHBAMode can still show this line, although it does not get the settings of
    // PrintRaidModeSettings.
    if (!listing.modeIsHBA && controller->AttributeEquals("ATTR_NAME_IS_KPW_SUPPORTED",
                                                          "ATTR_VALUE_IS_KPW_SUPPORTED_TRUE"))
        line("   RAID 6 Status: Enabled");

    // Status; the NVRAM message itself follows with the cache lines.
    if (controller->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK")) {
        attribute("ATTR_NAME_STATUS", "Controller Status: ");
    } else {
        // Kept in the listing because the message prints much later, among the lines of
        // PrintControllerCache. The status line here only points to it, so the two places must
        // keep using the same text and the same "OK" marker.
        listing.nvramStatusText = NvramStatusText(controller);
        if (listing.nvramStatusText == "OK")
            attribute("ATTR_NAME_STATUS", "Controller Status: ");
        else
            line("   Controller Status: Check the NVRAM status");
    }
    attribute("ATTR_NAME_REDUNDANT_STATE", "Redundancy State: ");
    attribute("ATTR_NAME_REDUNDANCY_STATUS", "Redundancy Status: ");
    attribute("ATTR_NAME_REDUNDANCY_MODE", "Redundancy Mode: ");

    // Collected once here for PrintControllerCache, which prints a set of backup power lines for
    // each device found.
    listing.controllerDevices =
        Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    // The count is compared as text, and a missing count means no logical drives. The flag decides
    // on the logical drive settings below and, in PrintControllerCache, on which of the cache size
    // lines apply.
    listing.hasLogicalDrives =
        controller->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT") &&
        controller->GetAttributeString("ATTR_NAME_LOGICAL_DRIVE_COUNT") != "0";

    PrintControllerRevisions(*this, controller);
    PrintOnlineFirmwareActivation(*this, controller);
    // The two conditions are independent. A controller with logical drives outside HBA mode gets
    // both groups of settings, one in HBA mode gets at most the first, and one outside it without
    // logical drives gets only the second.
    if (listing.hasLogicalDrives) PrintLogicalDriveSettings(*this, controller);
    if (!listing.inHBAMode) PrintRaidModeSettings(*this, controller);
}

void CShowOp::PrintRebootReasons(Common::shared_ptr<Core::Device> controller) const {
    // Returns quietly when the controller is null or publishes no reboot status, so callers need
    // no test of their own.
    if (!controller || !controller->HasAttribute("ATTR_NAME_CONTROLLER_REBOOT_STATUS")) return;
    const std::string heading =
        controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED")
            ? "Cold Boot Required Reasons: "
            : "Reboot Required Reasons: ";
    const std::string type = controller->GetAttributeString("ATTR_NAME_TYPE");
    // The indent of the first reason is set here and that of the later ones comes with the line
    // break in the loop. Two reasons A and B thus become "   A", a newline and "   B", printed in
    // a single call.
    std::string reasons = "   ";
    bool any = false;
    for (const Core::AttributeValue& reason :
         controller->GetAttribute("ATTR_NAME_CONTROLLER_REBOOT_STATUS").ToAttributeList()) {
        const std::string text = reason.ToString();
        // The list may hold an entry saying that no reboot is required. It is not a reason, so it
        // is skipped before the flag is set; a list with nothing else leaves the flag false.
        if (text == "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_NOT_REQUIRED") continue;
        if (any) reasons += "\n   ";
        any = true;
        reasons +=
            KVTSCL_PRIVATE::FormatAttributeValue("ATTR_NAME_CONTROLLER_REBOOT_STATUS", text, type);
    }
    // The heading is held back until the loop has found a real reason, so it never stands alone.
    if (!any) return;
    showPrinter.PrintLine("\n" + heading);
    showPrinter.PrintLine(reasons + "\n");
}

void CShowOp::PrintExposedDriveNotes(Common::shared_ptr<Core::Device> controller) const {
    if (!controller) return;
    // Also chooses the sentence at the end: with both kinds of encryption enabled, the one about
    // SEDs is printed and the general one is not.
    const bool sedEncryption =
        controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    // The note needs one of the two kinds of encryption together with support for mixed mode.
    // Without either part the ports are not searched at all.
    if (!(controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_ENABLED") || sedEncryption) ||
        !controller->IsAttributeTrue("ATTR_NAME_HBA_MIXED_MODE_SUPPORTED"))
        return;
    bool exposed = false;
    // One port is enough. The sentence speaks of the controller as a whole and names no port, so
    // the search stops at the first match.
    for (const Core::DevicePtr& port : Schema::FindPorts(controller)) {
        if (!port->HasAssociation("ASSOCIATION_PORT_DEVICE")) continue;
        const Common::shared_ptr<Core::DeviceAssociation> devices =
            port->GetAssociation("ASSOCIATION_PORT_DEVICE");
        // A port without attached devices exposes nothing, whatever its mode, so it is passed over
        // before the mode is looked at.
        if (!devices || devices->DeviceCount() == 0) continue;
        if (port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED") ||
            port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA")) {
            exposed = true;
            break;
        }
    }
    if (!exposed) return;
    // The catalogue holds no entry for either sentence: each prints as it stands.
    const std::string message = KVTSCL_PRIVATE::GetCLIStringMapper()->GetString(
        sedEncryption ? "SED Encryption is enabled on this controller. SEDs exposed to the OS that "
                        "are not controller owned or not otherwise owned will not be secured."
                      : "Encryption is enabled on this controller. Data stored on physical drives "
                        "exposed to the OS and not configured in an Array are not encrypted.");
    showPrinter.PrintLine(WrappedText("\n" + message + "\n"));
}

void CShowOp::PrintControllerCache(const KVTSCL_PRIVATE::ControllerListing& listing) const {
    const Core::DevicePtr& controller = listing.controller;
    const bool notInHBAMode = !listing.inHBAMode;
    const auto attribute = [this, &controller](const char* name, const std::string& label) {
        PrintAttributeLine(controller, name, label, "\n", 1, 0);
    };

    attribute("ATTR_NAME_CACHE_BOARD_PRESENT", "Cache Board Present: ");
    attribute("ATTR_NAME_CACHE_STATUS", "Cache Status: ");
    attribute("ATTR_NAME_CACHE_STATE", KeyLabel("ATTR_NAME_CACHE_STATE"));
    // The condition text is part of the label, so it disappears together with the line when the
    // controller publishes no disable code.
    attribute("ATTR_NAME_CACHE_STATE_DISABLE_CODE",
              KeyLabel("ATTR_NAME_CACHE_STATE_DISABLE_CODE") + CacheDisableCondition(controller));

    if (listing.hasLogicalDrives) {
        // The ratio and sizes appear only when the cache status is OK and at least one logical
        // drive has cached data. Otherwise this whole group is left out, including the values from
        // before the override.
        if (controller->AttributeEquals("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK") &&
            Common::StringToUInt16(
                controller->GetAttributeString("ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT")) != 0) {
            // An override does not replace lines, it adds some: the ratio and sizes in force print
            // in either case, and those from before the override follow them.
            const bool overridden =
                controller->IsAttributeTrue("ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN");
            attribute("ATTR_NAME_CACHE_RATIO", "Cache Ratio: ");
            if (overridden && controller->HasAttribute("ATTR_NAME_CACHE_RATIO_OVERRIDDEN")) {
                const std::string ratio = OverriddenCacheRatioLine(controller);
                // An empty text means that the stored key ended without a write share. Skipping it
                // avoids an empty line in the listing.
                if (!ratio.empty()) showPrinter.PrintLine(ratio);
            }
            attribute("ATTR_NAME_CACHE_SIZE_READ_KB", "Read Cache Size: ");
            attribute("ATTR_NAME_CACHE_SIZE_WRITE_KB", "Write Cache Size: ");
            if (overridden) {
                attribute("ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB",
                          "Read Cache Size (before override): ");
                attribute("ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB",
                          "Write Cache Size (before override): ");
            }
        }
    } else if ((controller->AttributeEquals("ATTR_NAME_CONTROLLER_NAME",
                                            "ATTR_VALUE_CONTROLLER_NAME_QUELLAN_LSI") ||
                controller->AttributeEquals("ATTR_NAME_CONTROLLER_NAME",
                                            "ATTR_VALUE_CONTROLLER_NAME_QUELLAN_AHCI") ||
                controller->AttributeEquals("ATTR_NAME_CONTROLLER_NAME",
                                            "ATTR_VALUE_CONTROLLER_NAME_DOSKER")) &&
               controller->AttributeEquals("ATTR_NAME_HAS_SPLITCACHE",
                                           "ATTR_VALUE_HAS_SPLITCACHE_TRUE")) {
        // Reached without logical drives, and only for three controller names that also have the
        // split cache. They show their read and write sizes, but no ratio.
        attribute("ATTR_NAME_CACHE_SIZE_READ_KB", "Read Cache Size: ");
        attribute("ATTR_NAME_CACHE_SIZE_WRITE_KB", "Write Cache Size: ");
    }

    // Drive write cache policies.
    const bool policySupport =
        controller->IsAttributeTrue("ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT");
    // Each of the three policy lines needs its own flag besides the general support, so a
    // controller can show any combination of them.
    if (policySupport && controller->IsAttributeTrue("ATTR_NAME_DWC_POLICY_SUPPORTS_CONFIGURED"))
        attribute("ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED",
                  "Configured Drive Write Cache Policy: ");
    if (policySupport && controller->IsAttributeTrue("ATTR_NAME_DWC_POLICY_SUPPORTS_UNCONFIGURED"))
        attribute("ATTR_NAME_DWC_POLICY_SAS_HDD_UNCONFIGURED",
                  "Unconfigured Drive Write Cache Policy: ");
    if (policySupport && controller->IsAttributeTrue("ATTR_NAME_DWC_POLICY_SUPPORTS_HBA"))
        attribute("ATTR_NAME_DWC_POLICY_SAS_HDD_HBA", "HBA Drive Write Cache Policy: ");
    // The single setting takes the place of the policies on a controller without policy support,
    // and only outside HBA mode. With policy support but none of the three flags, neither form
    // prints.
    if (!policySupport && notInHBAMode)
        attribute("ATTR_NAME_DRIVE_WRITE_CACHE", "Drive Write Cache: ");

    // Total cache sizes and the cache settings of a controller that is not in HBA mode.
    attribute(
        "ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB",
        controller->AttributeEquals("ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL")
            ? KeyLabel("ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB")
            : std::string("Total Cache Size: "));
    attribute("ATTR_NAME_CACHE_SIZE_TOTAL_KB", "Total Cache Memory Available: ");
    attribute("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB", "Battery Backed Cache Size: ");
    if (notInHBAMode) {
        attribute("ATTR_NAME_NO_BATTERY_WRITE_CACHE", "No-Battery Write Cache: ");
        attribute("ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED",
                  KeyLabel("ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED"));
        attribute("ATTR_NAME_SSD_CACHING_VERSION", KeyLabel("ATTR_NAME_SSD_CACHING_VERSION"));
    }

    // Uses the devices that PrintControllerGeneral collected. A device that has none of the
    // battery attributes adds no line.
    for (const Core::DevicePtr& device : listing.controllerDevices) PrintBackupPower(*this, device);

    if (notInHBAMode) {
        attribute("ATTR_NAME_HBA_PORT", "Host Bus Adapter Port: ");
        attribute("ATTR_NAME_NCQ_SUPPORTED", "SATA NCQ Supported: ");
    }
    // Walks the controller's direct children and does not go deeper. The null test stands first,
    // before the child is used, and the warning prints once for each enclosure with this status,
    // so it can appear more than once.
    for (auto child = controller->ChildrenBegin(); child != controller->ChildrenEnd(); ++child)
        if (*child &&
            (*child)->GetAttributeString("ATTR_NAME_TYPE") == "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE" &&
            (*child)->AttributeEquals("ATTR_NAME_MULTI_DOMAIN_STATUS",
                                      "ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED"))
            showPrinter.PrintLine("   " + LookupText("STR_WARN_NOT_RECOMMENDED_REDUNDANT_CABLING"));
    if (controller->HasAttribute("ATTR_NAME_NVRAM_CHECKSUM_STATUS") &&
        listing.nvramStatusText != "OK")
        showPrinter.PrintLine("   " + KeyLabel("ATTR_NAME_NVRAM_CHECKSUM_STATUS") +
                              listing.nvramStatusText);

    // The pairing attributes belong to a separate device below the controller, not to the
    // controller. The two lines therefore call PrintAttributeLine with the device found, as the
    // lambda above is tied to the controller. Without such a device both lines are left out.
    Core::DeviceFinder pairedFinder(controller);
    pairedFinder.AddAttribute("ATTR_NAME_TYPE",
                              Core::AttributeValue("ATTR_VALUE_TYPE_PAIRED_CONTROLLER"));
    if (const Core::DevicePtr paired = pairedFinder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
        PrintAttributeLine(paired, "ATTR_NAME_PAIRING_STATUS", "Controller Pairing Status: ", "\n",
                           1, 0);
        PrintAttributeLine(paired, "ATTR_NAME_PAIRED_CONTROLLER_SERIAL_NUMBER",
                           "Paired Controller Serial Number: ", "\n", 1, 0);
    }
    // Only support is required here. A controller that supports the feature but has it switched
    // off still gets the line, with the default wording.
    if (notInHBAMode &&
        controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                    "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE"))
        showPrinter.PrintLine(
            "   " + KeyLabel("ATTR_NAME_SPARE_MODE") +
            (controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                         "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED")
                 ? "Activate on physical drive predictive failure"
                 : "Activate on physical drive failure (default)"));
    attribute("ATTR_NAME_SPINDOWN_SPARES_SUPPORTED",
              KeyLabel("ATTR_NAME_SPINDOWN_SPARES_SUPPORTED"));
    // The policy is shown only where spin-down of spares is supported; the line above tells the
    // reader whether it is.
    if (controller->IsAttributeTrue("ATTR_NAME_SPINDOWN_SPARES_SUPPORTED"))
        attribute("ATTR_NAME_SPINDOWN_SPARES_POLICY", KeyLabel("ATTR_NAME_SPINDOWN_SPARES_POLICY"));

    // Temperatures (the controller's not for four firmware families), then the ports.
    const std::string family =
        controller->GetAttributeString("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY");
    // Holds back only the controller's own temperature. The cache module and capacitor
    // temperatures below print for these families too, whenever the controller publishes them.
    const bool familyWithoutTemperature =
        family == "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN" ||
        family == "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER" ||
        family == "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VORTANE" ||
        family == "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK";
    // The unit argument carries everything between the name and the number, including the leading
    // blanks and the colon, so the name is looked up without KeyLabel. A changed unit text changes
    // the printed line directly.
    const auto temperature = [this, &controller](const char* name, const char* unit) {
        if (controller->HasAttribute(name))
            showPrinter.PrintLine("   " + LookupText(name) + unit +
                                  controller->GetAttributeString(name));
    };
    if (!familyWithoutTemperature) temperature("ATTR_NAME_CONTROLLER_TEMPERATURE", " (C): ");
    temperature("ATTR_NAME_CACHE_MODULE_TEMPERATURE", " (C): ");
    temperature("ATTR_NAME_SUPERCAP_TEMPERATURE", "  (C): ");
    // The internal count decides the form of the line: with it the ports are split into internal
    // and external, without it only the plain total is printed.
    if (controller->HasAttribute("ATTR_NAME_PORTS_INTERNAL"))
        showPrinter.PrintLine(PortCountLine(controller));
    else
        attribute("ATTR_NAME_PORTS", KeyLabel("ATTR_NAME_PORTS"));
}
