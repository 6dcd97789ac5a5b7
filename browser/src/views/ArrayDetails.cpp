// The details page and list entry of an array.
//
// Sizes are KiB as doubles, as the capacity texts take them. The controller is the array's parent;
// an array without one shows no row that reads the controller. A status message whose device the
// device manager does not know names neither kind of drive.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DetailsHelpers.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/DriveLabels.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Less free space than this takes no further logical drive, so the details leave it out.
constexpr double kSmallestShownFreeKiB = 16065;

// Gathers the devices an array is tied to under one association name, such as its data drives or
// its spares. A missing association gives an empty list, so callers test Empty() and need no null
// check of their own.
Core::DeviceList ArrayAssociated(const Core::DevicePtr& array, const char* name) {
    Core::DeviceList devices;
    const Common::shared_ptr<Core::DeviceAssociation> association = array->GetAssociation(name);
    if (!association) return devices;
    // Null entries are dropped here. The loops over these lists can therefore dereference their
    // elements directly, and Size() counts real devices, which the total capacity depends on.
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it) devices.PushBack(*it);
    return devices;
}

// Joins a capacity into one message text: the unit key, the formatted number and, when percent is
// set, the percentage as a further argument. The same flag also goes into the choice of unit key,
// so key and argument count change together. With percent false, percentText is ignored.
std::string ArrayCapacityText(double kib, bool percent, const std::string& percentText) {
    const std::string unit = KVTCOMMON::GetCapacityUnitKey(kib, percent, false);
    std::string text = unit + "|" + KVTCOMMON::FormatCapacity(kib, unit);
    // The percentage comes straight from a device attribute, so surrounding blanks are trimmed and
    // the rest goes through Param before it is joined with "|", the character that separates the
    // arguments.
    KVT_GCC12_BOGUS_RESTRICT(if (percent) text += "|" + Param(Common::Trim(percentText));)
    return text;
}

// The drives and sizes of one array, read once by ReadArrayFigures and then shared by the entry,
// the details and the summary, so that these show the same numbers. freeText is the finished text
// for freeKiB with its percentage.
struct ArrayFigures {
    Core::DeviceList logicalDrives;
    Core::DeviceList dataDrives;
    double totalKiB = 0;
    double freeKiB = 0;
    std::string freeText;
};

// Fills the figures in a fixed order: dataDrives must be set before totalKiB, which multiplies by
// their count, and freeKiB before freeText, which formats it.
ArrayFigures ReadArrayFigures(const Core::DevicePtr& array) {
    ArrayFigures figures;
    figures.logicalDrives = DevicesOfTypeBelow(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    figures.dataDrives = ArrayAssociated(array, ASSOCIATION_DATA_DRIVE);
    // The total is the capacity used per physical drive times the number of data drives; spares do
    // not count. With 1000000 KiB per drive and 4 data drives it is 4000000 KiB, and with no data
    // drives it is 0. Text that is not a number reads as 0 through atof.
    figures.totalKiB =
        std::atof(array->GetAttributeString(ATTR_NAME_TOTAL_KB_PER_PHYSICAL_DRIVE).c_str()) *
        static_cast<double>(figures.dataDrives.Size());
    // Without the attribute freeKiB keeps its initial 0, so the whole total is then taken as used.
    if (array->HasAttribute(ATTR_NAME_FREE_KB))
        figures.freeKiB = std::atof(array->GetAttributeString(ATTR_NAME_FREE_KB).c_str());
    figures.freeText =
        ArrayCapacityText(figures.freeKiB, true, array->GetAttributeString(ATTR_NAME_PERCENT_FREE));
    return figures;
}

// Builds the short entry that opens the page at any accepted level. The messages must already be
// collected, because the overlay icon is worked out from them.
DetailsSection ArrayEntrySection(const Core::DevicePtr& array, const ArrayFigures& figures,
                                 const KVTSAL_PRIVATE::StatusMessageSet& messages) {
    const std::string interfaceText = array->GetAttributeString(ATTR_NAME_INTERFACE);
    // The SATA icon needs an interface text that names SATA and neither SAS nor NVME. A text
    // naming both SAS and SATA gets ICON_SAS_ARRAY, and so does an NVME array or one with no known
    // interface.
    const bool sata = interfaceText.find("SAS") == std::string::npos &&
                      interfaceText.find("NVME") == std::string::npos &&
                      interfaceText.find("SATA") != std::string::npos;
    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(entry, "LABEL", GetArrayDisplayName(array, false));
    AddRow(entry, "SHORT_LABEL", GetArrayDisplayName(array, true));
    AddRow(entry, "LD_COUNT",
           Common::UInt64ToDecimal(static_cast<std::uint64_t>(figures.logicalDrives.Size())));
    AddRow(entry, "ICON", sata ? "ICON_SATA_ARRAY" : "ICON_SAS_ARRAY");
    AddRow(entry, "ICON_OVERLAY_STATUS", StatusOverlayIcon(messages));
    AddRow(entry, "DEVICE_TYPE", kTypeLogicalArray);
    AddRow(entry, "DEVICE_INTERFACE", Param(interfaceText));
    AddRow(entry, "FREE_SPACE", figures.freeText);
    // The row exists for a secured array alone; any other array has no row here rather than a
    // negative one.
    if (array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED))
        AddRow(entry, "SED_ENCRYPTED", "STR_SED_ENCRYPTED");
    return entry;
}

// The array's status, or while it reads OK, which kinds of drive carry its most severe messages.
std::string ArrayStatusText(const Core::DevicePtr& array,
                            const KVTSAL_PRIVATE::StatusMessageSet& messages) {
    const std::string status = array->GetAttributeString(ATTR_NAME_STATUS);
    const std::int32_t highest = messages.HighestSeverity();
    // The plain status stays in three cases: it is not OK and so already tells the problem, no
    // message is above STATUS_INFO, or the highest severity lies beyond STATUS_FATAL and has no
    // text here.
    if (status != ATTR_VALUE_STATUS_OK || highest <= STATUS_INFO || highest > STATUS_FATAL)
        return Param(status);
    bool logical = false;
    bool physical = false;
    for (const KVTSAL_PRIVATE::_StatusMessage& message : messages.Messages()) {
        // Lesser messages are passed over. If a physical drive has a warning and a logical drive
        // has a failure, the text speaks of the failed logical drive alone.
        if (message.severity != highest) continue;
        const Core::DevicePtr device =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(message.deviceId);
        if (!device) continue;
        if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            logical = true;
        else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            physical = true;
    }
    // Past the check above, a highest severity other than STATUS_WARN selects the texts with
    // HAS_FAILED, up to and including STATUS_FATAL.
    const bool warning = highest == STATUS_WARN;
    if (logical && physical)
        return warning ? "ATTR_VALUE_STATUS_HAS_WARNING_PHYSICAL_AND_LOGICAL_DRIVE"
                       : "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_AND_LOGICAL_DRIVE";
    if (logical)
        return warning ? "ATTR_VALUE_STATUS_HAS_WARNING_LOGICAL_DRIVE"
                       : "ATTR_VALUE_STATUS_HAS_FAILED_LOGICAL_DRIVE";
    if (physical)
        return warning ? "ATTR_VALUE_STATUS_HAS_WARNING_PHYSICAL_DRIVE"
                       : "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE";
    // Reached when the most severe messages belong to neither kind of drive, for example to the
    // array itself. The status is still OK at this point and is shown as such.
    return Param(status);
}

// The split-mirror partner: the array of the logical drive whose signature the first logical
// drive names; null when there is none.
Core::DevicePtr SplitMirrorPartner(const Core::DevicePtr& array) {
    // An array without children has no first drive to read, and dereferencing the begin iterator
    // would be invalid.
    if (array->ChildrenBegin() == array->ChildrenEnd()) return Core::DevicePtr();
    const Core::DevicePtr first = *array->ChildrenBegin();
    const Core::DevicePtr root = KVTSAL_PRIVATE::Globals().deviceManager.GetRootDevice();
    if (!first || !root || !first->HasAttribute(ATTR_NAME_SIGNATURE_OTHER))
        return Core::DevicePtr();
    // The search covers the tree below the root device, not just this array's controller. It
    // matches on type as well as signature, so a device of another type with the same signature
    // text is not taken for the partner.
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_SIGNATURE,
                        Core::AttributeValue(first->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER)));
    const Core::DevicePtr partnerDrive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    return partnerDrive ? partnerDrive->GetParent() : Core::DevicePtr();
}

// Adds exactly one array type row. For a split mirror whose partner is found, the row names the
// partner by its label; in all other cases the attribute's own value is shown.
void AddArrayTypeRow(const Core::DevicePtr& array, DetailsSection& section) {
    const bool primary = array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                                ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY);
    const bool backup =
        array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP);
    if (primary || backup) {
        if (const Core::DevicePtr partner = SplitMirrorPartner(array)) {
            AddRow(section, ATTR_NAME_ARRAY_TYPE,
                   std::string(primary ? "STR_PRIMARY_ARRAY_WITH_BACKUP|"
                                       : "STR_BACKUP_ARRAY_WITH_PRIMARY|") +
                       Param(partner->GetAttributeString(ATTR_NAME_ARRAY_LABEL)));
            // Leaving here keeps the general row below from adding a second entry under the same
            // key. A split mirror without a partner falls through to that row.
            return;
        }
    }
    AddAttributeRow(ATTR_NAME_ARRAY_TYPE, array, section);
}

// Adds the acceleration mode where the controller can manage it. The controller is dereferenced
// without a check, so the caller must have ruled out null first.
void AddAccelerationRow(const Core::DevicePtr& array, const Core::DevicePtr& controller,
                        DetailsSection& section) {
    // All conditions must hold together: an array controller that supports I/O bypass, is not of
    // the excluded adapter type and offers the accelerator operation, and an array of type data or
    // split-mirror primary. A split-mirror backup therefore shows no acceleration row.
    const bool shown =
        controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        controller->AttributeEquals(ATTR_NAME_IO_BYPASS_SUPPORTED,
                                    ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE) &&
        (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA) ||
         array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY)) &&
        !controller->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL) &&
        controller->HasOperation(OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR);
    if (!shown) return;
    Core::DeviceFinder finder(array);
    finder.AddAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                        Core::AttributeValue(ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA));
    // The array's own mode is shown once a data logical drive exists below it. Without one, the
    // fixed independent text takes its place.
    if (finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
        AddAttributeRow(ATTR_NAME_ACCELERATION_MODE, array, section);
    else
        AddRow(section, ATTR_NAME_ACCELERATION_MODE, "STR_ACCELERATION_MODE_INDEPENDENT");
}

// Builds the main table of the page. Rows that need the array alone come first, because the
// function returns early when there is no controller.
DetailsSection ArrayDetailsSection(const Core::DevicePtr& array, const Core::DevicePtr& controller,
                                   const ArrayFigures& figures,
                                   const KVTSAL_PRIVATE::StatusMessageSet& messages) {
    DetailsSection section = MakeSection("STR_ARRAY_DETAILS");
    AddRow(section, ATTR_NAME_STATUS, ArrayStatusText(array, messages));
    // The limit hides this row only; the entry and the summary print freeText whatever its size.
    // Exactly 16065 KiB is still shown.
    if (figures.freeKiB >= kSmallestShownFreeKiB)
        AddRow(section, ATTR_NAME_FREE_KB, figures.freeText);
    // Used space is derived, while its percentage is read from the array. A total of 4000000 KiB
    // with 1000000 KiB free gives 3000000 KiB used. A zero or negative result adds no row.
    const double used = figures.totalKiB - figures.freeKiB;
    if (used > 0)
        AddRow(section, "GUI_ARRAY_USED_SPACE",
               ArrayCapacityText(used, true, array->GetAttributeString(ATTR_NAME_PERCENT_USED)));
    AddRow(section, "GUI_ARRAY_TOTAL_USABLE_SPACE",
           ArrayCapacityText(figures.totalKiB, false, std::string()));
    AddArrayTypeRow(array, section);
    if (array->HasAssociation(ASSOCIATION_SPARE_DRIVE))
        AddAttributeRow(ATTR_NAME_SPARE_REBUILD_MODE, array, section);
    // Everything below reads the controller, so this check has to stay ahead of those rows. A row
    // that does not need the controller belongs above it.
    if (!controller) return section;
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        AddAttributeRow(ATTR_NAME_MANAGED_SED_ARRAY_SECURED, array, section);
    AddAccelerationRow(array, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
        AddAttributeRow(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR, array, section);
    return section;
}

// Forms the row key of a drive from its label followed by its unique id. The id keeps drives with
// equal labels apart.
std::string ArrayDriveKey(const Core::DevicePtr& drive) {
    return Common::AppendSeparator(GetPhysicalDriveLabel(drive)) +
           drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

// Sorts the data drives and spares into sections, with failed drives of both kinds moved into one
// common section. Sections appear in the order data, spares, failed.
void AppendArrayDriveSections(const Core::DevicePtr& array, const ArrayFigures& figures,
                              DetailsPage& page) {
    // Created before both loops because each of them may add to it, and appended after them.
    DetailsSection failed = MakeSection("STR_FAILED_DRIVES");
    if (!figures.dataDrives.Empty()) {
        DetailsSection data = MakeSection("STR_PHYSICAL_DRIVES");
        for (const Core::DevicePtr& drive : figures.dataDrives) {
            // A failed data drive also carries the text from GetMappedActiveSpareText as its row
            // value. Working data drives and all spares have an empty value, as their key already
            // identifies them.
            if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED))
                AddRow(failed, ArrayDriveKey(drive), GetMappedActiveSpareText(drive));
            else
                AddRow(data, ArrayDriveKey(drive), std::string());
        }
        page.PushBack(data);
    }
    const Core::DeviceList spares = ArrayAssociated(array, ASSOCIATION_SPARE_DRIVE);
    if (!spares.Empty()) {
        DetailsSection spareSection = MakeSection("STR_SPARE_DRIVES");
        for (const Core::DevicePtr& spare : spares)
            AddRow(spare->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)
                       ? failed
                       : spareSection,
                   ArrayDriveKey(spare), std::string());
        page.PushBack(spareSection);
    }
    // The failed section appears only if a loop has put a row in it.
    if (!failed.second.Empty()) page.PushBack(failed);
}

// Appends what the full page shows after the entry: details, logical drives, physical drives,
// device path and summary, in that order. Sections with nothing to list are mostly left out, but
// the details and the summary are always added.
void AppendArrayDetailSections(const Core::DevicePtr& array, const ArrayFigures& figures,
                               const KVTSAL_PRIVATE::StatusMessageSet& messages,
                               DetailsPage& page) {
    const Core::DevicePtr controller = array->GetParent();
    page.PushBack(ArrayDetailsSection(array, controller, figures, messages));
    if (!figures.logicalDrives.Empty()) {
        DetailsSection drives = MakeSection("STR_LOGICAL_DRIVES");
        // The key starts with a text taken from the logical drive's own page, built at level 0 for
        // this purpose, and ends with the unique id. The row value is the drive's size.
        for (const Core::DevicePtr& drive : figures.logicalDrives)
            AddRow(drives,
                   Common::AppendSeparator(EntryRowValue(BuildLogicalDriveDetails(drive, 0), 0)) +
                       drive->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                   GetLogicalDriveSizeText(drive));
        page.PushBack(drives);
    }
    AppendArrayDriveSections(array, figures, page);
    if (controller &&
        controller->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        // GetControllerName fills four output arguments. The path uses marketingLabel alone; the
        // others are there because the call requires them.
        bool embedded = false;
        std::string location;
        std::string label;
        std::string marketingLabel;
        GetControllerName(controller, embedded, location, label, marketingLabel);
        DetailsSection path = MakeSection("STR_DEVICE_PATH");
        AddRow(path,
               Common::AppendSeparator(marketingLabel) +
                   controller->GetAttributeString(ATTR_NAME_UNIQUE_ID),
               std::string());
        page.PushBack(path);
    }
    // The count text takes the logical drives first and the data drives second: 2 logical drives
    // on 4 data drives give "STR_LPD_COUNT|2|4". Spares are not counted.
    DetailsSection summary = MakeSection(kSectionLessInfo);
    AddRow(summary, "GUI_NUMBER_DRIVES",
           "STR_LPD_COUNT|" +
               Common::UInt64ToDecimal(static_cast<std::uint64_t>(figures.logicalDrives.Size())) +
               "|" +
               Common::UInt64ToDecimal(static_cast<std::uint64_t>(figures.dataDrives.Size())));
    AddRow(summary, ATTR_NAME_FREE_KB, figures.freeText);
    page.PushBack(summary);
}

}  // namespace

// Returns an empty page for a null array or a negative level. Levels 0 to 2 give the entry section
// alone, and level 3 or higher adds the detail sections.
DetailsPage BuildArrayDetails(Core::DevicePtr array, std::int32_t level) {
    DetailsPage page;
    if (!array || level < 0) return page;
    const ArrayFigures figures = ReadArrayFigures(array);
    KVTSAL_PRIVATE::StatusMessageSet messages;
    // The messages are collected once, before any section is built, since both the overlay icon
    // and the status text are derived from this set.
    BuildStatusMessages(array->GetAttributeString(ATTR_NAME_UNIQUE_ID), array, messages, true);
    page.PushBack(ArrayEntrySection(array, figures, messages));
    if (level >= 3) AppendArrayDetailSections(array, figures, messages, page);
    return page;
}

}  // namespace KVTSAL
