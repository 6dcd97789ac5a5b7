/*
 * Turns a device's type attribute into a call of the matching Show... printer and supplies what
 * those printers share: labelled attribute lines, headings that appear only on a change, and small
 * text builders. RunOnTargets feeds the sorted targets through one object, so the last headings
 * stored in it carry over from target to target. The flags are fixed from ShowOptions at
 * construction and read by the printers. Building an object in summary mode also clears the
 * process-wide SSD totals, so it has to happen before the first controller is counted.
 */
#include "LIBKVTSCL/src/show/ShowOperation.h"

#include <string>
#include <string_view>

#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

CShowOp::CShowOp(const CLIPrinter& printer, const KVTSCL_PRIVATE::ShowOptions& options)
    : CPerformOp(printer),
      showPrinter(printer),
      facade(printer),
      detail(options.detail),
      configView(options.configView),
      ldBlankLineDone(options.ldBlankLineDone),
      physicalView(options.physicalView),
      ssdInfo(options.ssdInfo),
      ssdSummary(options.ssdSummary),
      configListing(options.configListing) {
    // A summary run counts from zero, even after one that stopped before printing its totals.
    if (ssdSummary) KVTSCL_PRIVATE::ResetSSDTotals();
}

bool CShowOp::Perform(Common::shared_ptr<Core::Device> device,
                      Common::shared_ptr<Core::DeviceOperation>& /*operation*/) {
    // The type read once for the dispatch (IsDeviceType's test).
    std::string made;
    // The view is declared after the string made, so text kept there outlives the comparisons
    // below. A null device gives an empty type, matches no branch and ends in the error at the
    // bottom.
    const std::string_view type =
        device ? KVTSCL_PRIVATE::KnownTextOf(*device, "ATTR_NAME_TYPE", made) : std::string_view();
    const auto is = [&type](std::string_view wanted) { return type == wanted; };
    // The second argument asks for the drive-group heading, which the physical view leaves out;
    // the controller heading is requested in both views.
    if (is("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
        ShowPhysicalDrive(device, !physicalView, true);
    else if (is("ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE"))
        ShowNonQuorvexPhysicalDrive(device);
    else if (is("ATTR_VALUE_TYPE_TAPE_DRIVE"))
        ShowTapeDrive(device);
    else if (is("ATTR_VALUE_TYPE_LOGICAL_DRIVE"))
        ShowLogicalDrive(device);
    else if (is("ATTR_VALUE_TYPE_REMOTE_VOLUME"))
        ShowRemoteVolume(device);
    else if (is("ATTR_VALUE_TYPE_ARRAY"))
        ShowArray(device);
    else if (is(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        ShowController(device);
    else if (is("ATTR_VALUE_TYPE_PORT"))
        ShowPort(device);
    else if (is("ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER"))
        ShowFailedController(device);
    else if (is("ATTR_VALUE_TYPE_HBA"))
        ShowUnmanagedHBA(device);
    else if (is("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")) {
        if (backplaneView)
            ShowStorageEnclosureCompact(device);
        else
            ShowStorageEnclosure(device);
    } else if (is("ATTR_VALUE_TYPE_SEP") || is("ATTR_VALUE_TYPE_EXPANDER"))
        ShowSEPOrExpander(device);
    else
        showPrinter.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_CANNOT_SHOW_DEVICE), std::string(),
            1);
    return false;
}

// The placements have to be cleared before the first target runs, not between targets, because the
// rotation spans the whole list.
void CShowOp::RunOnTargets(const KVTSCL_PRIVATE::TargetList& targets) {
    // Sorting the targets placed each shared spare under every array it serves; the show's own
    // rotation starts empty so each of those arrays heads it once.
    KVTSCL_PRIVATE::ClearSparePlacements();
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets) RunForTarget(entry);
}

// Each indent level is three spaces, so level 2 with the label "WWID: " gives a prefix of six
// spaces and "WWID: ". Callers pass "\n" as suffix for a line of its own, or an empty one to build
// a single line from several calls.
void CShowOp::PrintAttributeLine(const Common::shared_ptr<Core::Device>& device,
                                 const std::string& attributeName, const std::string& label,
                                 const std::string& suffix, std::uint32_t indentLevels,
                                 std::int32_t width) const {
    std::string prefix;
    for (std::uint32_t level = 0; level < indentLevels; ++level) prefix += "   ";
    prefix += label;
    const std::string text = KVTSCL_PRIVATE::FormatAttributeForDisplay(device, attributeName);
    // Without text the label is dropped too, so callers can list attributes without testing for
    // them first.
    if (text.empty()) return;
    showPrinter.PrintIndentedLines(text, prefix, suffix, width);
}

std::string CShowOp::NewControllerHeading(const std::string& heading) {
    // The configuration view returns before the heading is stored, so lastControllerHeading stays
    // as it was.
    if (heading.empty() || configView) return std::string();
    // A heading that merely begins the last one ("... in slot 1" after "... in slot 10") is a
    // different controller: only an equal heading counts as printed.
    if (heading == lastControllerHeading) return std::string();
    // Only the latest heading is remembered: controllers in the order A, A, B, A print A, B and A
    // again.
    lastControllerHeading = heading;
    return heading + "\n";
}

// Same scheme as for controllers, but independent of configView; an empty title equals the initial
// empty state and prints nothing until another title has been stored.
std::string CShowOp::NewEnclosureHeading(const Common::shared_ptr<Core::Device>& device) {
    const std::string title = KVTSCL_PRIVATE::GetEnclosureTitle(device, true);
    if (title == lastEnclosureHeading) return std::string();
    lastEnclosureHeading = title;
    return "\n" + title + "\n\n";
}

namespace KVTSCL_PRIVATE {

std::string FormatValueText(const std::string& attributeName, const std::string& value,
                            const Common::shared_ptr<CLIStringMapper>& mapper) {
    // Without a mapper the raw value is the display text.
    if (!mapper) return value;
    return FormatAttributeValueWithMapper(attributeName, value, std::string(), *mapper);
}

std::string CatalogueLabel(const std::string& name) {
    return LookupText(name) + ": ";
}

void AppendListEntry(std::string& list, const std::string& entry) {
    if (!list.empty()) list += ", ";
    list += entry;
}

// Splits by remainder: 7325 seconds are 2 hours with 125 left, then 2 minutes and 5 seconds,
// giving "2 hrs 2 mins 5 secs". Zero takes the plural, as in "0 hrs 0 mins 0 secs".
std::string FormatDuration(std::uint32_t seconds) {
    const std::uint32_t hours = seconds / 3600;
    const std::uint32_t rest = seconds % 3600;
    const std::uint32_t minutes = rest / 60;
    const std::uint32_t secs = rest % 60;
    const auto part = [](std::uint32_t count, const char* one, const char* many) {
        return count == 1 ? std::string(one) : std::to_string(count) + many;
    };
    return part(hours, "1 hr ", " hrs ") + part(minutes, "1 min ", " mins ") +
           part(secs, "1 sec", " secs");
}

// Uses a temporary show with default flags, so its headings start empty, the one-line form applies
// and the SSD totals are not reset.
void ShowRefusedController(const CLIPrinter& printer,
                           const Common::shared_ptr<Core::Device>& controller) {
    CShowOp(printer).Run(controller);
}

}  // namespace KVTSCL_PRIVATE
