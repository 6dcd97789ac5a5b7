/*
 * Turns one device's attributes into the short status text for its type and prints it through the
 * inherited printer_. Perform picks a print method by device type. Each method reads raw values
 * with StatusText, for comparisons and plain parts, and display texts with StatusFormat or
 * FormatAttributeForDisplay. The methods are const, but the physical drive one also changes
 * g_printedSpareIds, which the constructor empties, so building another CStatusOp affects those
 * already in use.
 */
#include "LIBKVTSCL/src/perform/StatusOp.h"

#include <algorithm>

#include "COMMON/src/CompilerQuirks.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSCL_PRIVATE {

Common::vector<std::string> g_printedSpareIds;

}  // namespace KVTSCL_PRIVATE

namespace {

// The raw stored value: use it to compare with ATTR_VALUE_ keys, as StatusFormat's display text
// would not match them.
std::string StatusText(const Core::DevicePtr& device, const char* name) {
    return device->GetAttributeString(name);
}

// The attribute's display text without a device type.
std::string StatusFormat(const Core::DevicePtr& device, const char* name) {
    return KVTSCL_PRIVATE::FormatAttributeValue(name, StatusText(device, name), std::string());
}

std::string StatusLabel(const char* key) {
    return "   " + KVTSCL_PRIVATE::LookupText(key);
}

// True the first time the spare's unique id is seen since the list was emptied.
bool IsFirstSighting(const std::string& uniqueId) {
    // Looking up also records: a second call with the same id answers false even if the caller
    // printed nothing after the first. Ask only when the line is about to be printed.
    Common::vector<std::string>& printed = KVTSCL_PRIVATE::g_printedSpareIds;
    if (std::find(printed.Begin(), printed.End(), uniqueId) != printed.End()) return false;
    printed.PushBack(uniqueId);
    return true;
}

}  // namespace

CStatusOp::CStatusOp(const CLIPrinter& printer) : CPerformOp(printer) {
    // Copying a CStatusOp does not run this constructor, so a copy goes on with the list as it
    // stands.
    KVTSCL_PRIVATE::g_printedSpareIds.Clear();
}

bool CStatusOp::Perform(Common::shared_ptr<Core::Device> device,
                        Common::shared_ptr<Core::DeviceOperation>& /*operation*/) {
    using KVTSCL_PRIVATE::IsDeviceType;
    if (IsDeviceType(device, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
        PrintPhysicalDriveStatus(device);
    else if (IsDeviceType(device, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"))
        PrintLogicalDriveStatus(device);
    else if (IsDeviceType(device, "ATTR_VALUE_TYPE_ARRAY"))
        PrintArrayStatus(device);
    else if (IsDeviceType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        PrintControllerStatus(device);
    else if (IsDeviceType(device, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"))
        PrintEnclosureStatus(device);
    else
        printer_.PrintError(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CANNOT_SHOW_STATUS),
                            std::string(), 1);
    // False on every path, the error included, makes Run stop before PerformChosenOperation, so
    // showing a status takes no controller lock and starts no reread.
    return false;
}

// Builds the whole line before printing, so that a repeated spare can still be dropped without
// leaving half a line on the console.
void CStatusOp::PrintPhysicalDriveStatus(Common::shared_ptr<Core::Device> drive) const {
    std::string line = "   physicaldrive ";
    if (KVTSCL_PRIVATE::UsesBoxBayAddressing(drive, false)) {
        const std::string port = StatusText(drive, "ATTR_NAME_PORT");
        // The port must be both present and known; otherwise it is left out of the address and of
        // the parenthesis alike.
        const bool portKnown =
            drive->HasAttribute("ATTR_NAME_PORT") && port != "ATTR_VALUE_PORT_UNKNOWN";
        const std::string box = StatusText(drive, "ATTR_NAME_BOX");
        const std::string bay = StatusText(drive, "ATTR_NAME_BAY");
        // Port 1I, box 1, bay 3 give "1I:1:3 (port 1I:box 1:bay 3"; without a known port the same
        // drive reads "1:3 (box 1:bay 3". The parenthesis stays open for the size and the spare
        // text.
        if (portKnown) line += port + ":";
        line += box + ":" + bay + " (";
        if (portKnown) line += "port " + port + ":";
        line += "box " + box + ":bay " + bay;
    } else {
        // Only the bus goes through IncrementNumberText; the id is printed as stored. The changed
        // bus is used in both places, so the short address and the port in the parenthesis agree.
        const std::string bus =
            KVTSCL_PRIVATE::IncrementNumberText(StatusText(drive, "ATTR_NAME_SCSI_BUS"));
        const std::string id = StatusText(drive, "ATTR_NAME_SCSI_ID");
        line += bus + ":" + id + " (port " + bus + ":id " + id;
    }
    // A drive without a block count shows a capacity of zero, so the size keeps its place in the
    // line.
    line += ", " + (drive->HasAttribute("ATTR_NAME_TOTAL_BLOCKS")
                        ? KVTSCL_PRIVATE::FormatAttributeForDisplay(drive, "ATTR_NAME_TOTAL_BLOCKS")
                        : KVTSAL::FormatDecimalCapacity(0));
    if (drive->HasAssociation("ASSOCIATION_SPARE_DRIVE")) {
        const bool active =
            drive->AttributeEquals("ATTR_NAME_IS_ACTIVE_SPARE", "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE");
        // Tested only for drives with the spare association: any other drive is printed each time
        // it is a target.
        if (!IsFirstSighting(StatusText(drive, "ATTR_NAME_UNIQUE_ID"))) return;
        line +=
            ", " + KVTSCL_PRIVATE::LookupText(active ? KVTSCL_PRIVATE::STR_CLI_STATUS_ACTIVE_SPARE
                                                     : KVTSCL_PRIVATE::STR_CLI_STATUS_SPARE);
    }
    line += "): " + KVTSCL_PRIVATE::FormatAttributeForDisplay(drive, "ATTR_NAME_STATUS");
    printer_.PrintLine(line);
}

void CStatusOp::PrintLogicalDriveStatus(Common::shared_ptr<Core::Device> drive) const {
    std::string line = "   logicaldrive " + StatusFormat(drive, "ATTR_NAME_DRIVE_NUMBER") + " (" +
                       StatusFormat(drive, "ATTR_NAME_VOLUME_SIZE_KB") + ", " +
                       KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_STATUS_RAID) + " " +
                       StatusFormat(drive, "ATTR_NAME_RAID");
    if (drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION",
                               "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON"))
        line += ", " + KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_STATUS_ENCRYPTED);
    line += "):";
    // Kept raw because the cases below compare keys. An erasing drive shows its erase status in
    // place of the general one.
    const std::string status = StatusText(drive, "ATTR_NAME_STATUS");
    // The declaration sits inside the macro, yet complete is used further down, so the macro must
    // not put it in a scope of its own.
    KVT_GCC12_BOGUS_RESTRICT(
        const std::string complete =
            " " + KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_STATUS_COMPLETE);)
    std::string statusText = status == "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"
                                 ? StatusFormat(drive, "ATTR_NAME_ERASE_STATUS")
                                 : StatusFormat(drive, "ATTR_NAME_STATUS");
    // Expanding replaces the status text with the transforming text and its percentage, while
    // recovering below appends to the text already there.
    if (status == "ATTR_VALUE_STATUS_EXPANDING")
        statusText = KVTSCL_PRIVATE::LookupText("ATTR_VALUE_STATUS_TRANSFORMING") + ", " +
                     StatusFormat(drive, "ATTR_NAME_EXPAND_PERCENT_COMPLETE") + complete;
    if (status == "ATTR_VALUE_STATUS_RECOVERING") {
        // The order is the preference: the first attribute the drive has is appended and the break
        // skips the other, so at most one percentage appears. With neither, the status text stands
        // alone.
        for (const char* progress : {"ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE",
                                     "ATTR_NAME_REBUILD_PERCENT_COMPLETE"}) {
            if (!drive->HasAttribute(progress)) continue;
            statusText += ", " + StatusFormat(drive, progress) + complete;
            break;
        }
    }
    printer_.PrintLine(line + " " + statusText);
}

void CStatusOp::PrintArrayStatus(Common::shared_ptr<Core::Device> array) const {
    printer_.PrintLine(StatusLabel(KVTSCL_PRIVATE::STR_CLI_STATUS_ARRAY) + " " +
                       StatusText(array, "ATTR_NAME_ARRAY_LABEL") + ": " +
                       KVTSCL_PRIVATE::FormatAttributeForDisplay(array, "ATTR_NAME_STATUS"));
}

void CStatusOp::PrintControllerStatus(Common::shared_ptr<Core::Device> controller) const {
    printer_.Print(KVTSCL_PRIVATE::GetControllerDisplayName(controller));
    printer_.Print("\n");
    printer_.PrintIndentedLines(StatusFormat(controller, "ATTR_NAME_STATUS"),
                                StatusLabel(KVTSCL_PRIVATE::STR_CLI_CONTROLLER_STATUS), "\n");
    // Cache and battery lines depend on the attribute being present, so a controller without one
    // gets no line for it.
    if (controller->HasAttribute("ATTR_NAME_CACHE_STATUS"))
        printer_.PrintIndentedLines(StatusFormat(controller, "ATTR_NAME_CACHE_STATUS"),
                                    StatusLabel(KVTSCL_PRIVATE::STR_CLI_CACHE_STATUS), "\n");
    if (controller->HasAttribute("ATTR_NAME_BATTERY_STATUS"))
        printer_.PrintIndentedLines(StatusFormat(controller, "ATTR_NAME_BATTERY_STATUS"),
                                    StatusLabel(KVTSCL_PRIVATE::STR_CLI_BATTERY_STATUS), "\n");
    // The pairing status belongs to a separate device below the controller, so it is searched for
    // and read from there; when none is found the line is left out.
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE",
                        Core::AttributeValue("ATTR_VALUE_TYPE_PAIRED_CONTROLLER"));
    if (const Core::DevicePtr paired = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
        printer_.PrintIndentedLines(StatusFormat(paired, "ATTR_NAME_PAIRING_STATUS"),
                                    StatusLabel(KVTSCL_PRIVATE::STR_CLI_PAIRING_STATUS), "\n");
    printer_.PrintLine(std::string());
}

void CStatusOp::PrintEnclosureStatus(Common::shared_ptr<Core::Device> enclosure) const {
    std::string name = KVTSCL_PRIVATE::LookupText("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    if (enclosure->AttributeEquals("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL"))
        name = KVTSCL_PRIVATE::LookupText("ATTR_VALUE_LOCATION_INTERNAL") + " " +
               KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DRIVE_CAGE) + " ";
    // Later choices override earlier ones: a marketing name other than the generic "Storage
    // Enclosure" wins, then the product id, then the internal cage or type text. A generic
    // marketing name with product id X1 therefore prints X1.
    const std::string marketing = StatusText(enclosure, "ATTR_NAME_MARKETING_NAME");
    if (enclosure->HasAttribute("ATTR_NAME_MARKETING_NAME") && marketing != "Storage Enclosure")
        name = marketing;
    else if (enclosure->HasAttribute("ATTR_NAME_PRODUCT_ID"))
        name = StatusText(enclosure, "ATTR_NAME_PRODUCT_ID");
    // Print ends no line here: the location and status collected in rest continue it, and the
    // PrintLine at the end closes it.
    printer_.Print("   " + name);
    std::string rest;
    if (enclosure->HasAttribute("ATTR_NAME_PORT"))
        rest += " at " + KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_PORT) + " " +
                StatusText(enclosure, "ATTR_NAME_PORT") + ":";
    if (enclosure->HasAttribute("ATTR_NAME_BOX")) {
        KVT_GCC12_BOGUS_RESTRICT(rest += " " +
                                         KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_BOX) +
                                         " " + StatusText(enclosure, "ATTR_NAME_BOX") + ": ";)
    }
    if (enclosure->HasAttribute("ATTR_NAME_STATUS"))
        rest += KVTSCL_PRIVATE::LookupText(StatusText(enclosure, "ATTR_NAME_STATUS")) + "\n";
    printer_.PrintLine(rest);
}
