/*
 * Finds the NVMe slot devices below the discovered root and prints them, either as one summary
 * line per slot or as a block of labelled attributes. The tree is re-enumerated before the search,
 * so the finder walks the refreshed devices, and the hits are sorted before the first one is
 * printed. A separate helper turns an attribute's text into one byte and shares no state with the
 * listing.
 */
#include "LIBKVTSCL/src/show/NvmeSlotShow.h"

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

// The detail block's labels (padded so the values line up) and attributes, after the first line.
struct NvmeSlotLine {
    const char* label;
    const char* attribute;
};
constexpr NvmeSlotLine kNvmeSlotLines[] = {
    {"Segment         ", "ATTR_NAME_NVME_SEGMENT"},
    {"Bus             ", "ATTR_NAME_NVME_BUS"},
    {"Device          ", "ATTR_NAME_NVME_DEVICE"},
    {"Function        ", "ATTR_NAME_NVME_FUNCTION"},
    {"Physical Drive #", "ATTR_NAME_BMIC_INDEX"},
    {"Port:Box:Bay    ", "ATTR_NAME_PORT_BOX_BAY"},
    {"Controller Slot ", "ATTR_NAME_CONTROLLER_SLOT"},
};

}  // namespace

void CShowOp::ShowNVMePCIInformation(bool detailed) {
    const Common::shared_ptr<Core::Device> root = KVTCOMMON::DiscoveredRoot();
    Core::DeviceList slots;
    if (root) {
        // The listing follows a fresh look at the whole tree; what it reports is not inspected.
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        Core::DeviceFinder finder(root);
        finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_NVME_SLOT"));
        finder.FindAll(slots, Core::DeviceFinder::DIRECTION_DOWN);
    }
    // A missing root leaves the list empty, so it ends in the same message as a tree without
    // slots.
    if (slots.Empty()) {
        showPrinter.PrintLine("No NVMe slots found");
        return;
    }
    // The sort order works on a local copy of the printer, not on showPrinter itself.
    CLIPrinter orderPrinter = showPrinter;
    SortDevicesBy(slots.begin(), slots.end(), DeviceTitleOrder{orderPrinter, 0});
    showPrinter.PrintLine(std::string());
    const auto mapped = [](const char* key) { return KVTSCL_PRIVATE::LookupText(key); };
    for (const Common::shared_ptr<Core::Device>& slot : slots) {
        if (!slot) continue;
        if (detailed) {
            PrintAttributeLine(slot, "ATTR_NAME_NVME_SLOT", mapped("NVMeDrive:") + " ", "\n", 1, 0);
            // The label is looked up with its padding, so the blanks are part of the key and
            // changing them changes what is looked up.
            for (const NvmeSlotLine& line : kNvmeSlotLines)
                PrintAttributeLine(slot, line.attribute, mapped(line.label) + ": ", "\n", 2, 0);
        } else {
            // Values go into this line as stored, without the mapper. Slot 3, segment 0, bus 5,
            // device 0, function 1 and index 7 give "3 - 0:5:0.1 [pd#7]" after the label.
            const auto raw = [&](const char* name) { return slot->GetAttributeString(name); };
            showPrinter.PrintLine("   " + mapped("NVMeDrive") + ": " + raw("ATTR_NAME_NVME_SLOT") +
                                  " - " + raw("ATTR_NAME_NVME_SEGMENT") + ":" +
                                  raw("ATTR_NAME_NVME_BUS") + ":" + raw("ATTR_NAME_NVME_DEVICE") +
                                  "." + raw("ATTR_NAME_NVME_FUNCTION") + " [pd#" +
                                  raw("ATTR_NAME_BMIC_INDEX") + "]");
        }
        showPrinter.PrintLine(std::string());
    }
}

namespace KVTSCL_PRIVATE {

std::uint8_t GetAttributeAsByte(const Core::AttributeSource& source, const std::string& name) {
    return Common::StringToUInt8(source.GetAttributeString(name));
}

}  // namespace KVTSCL_PRIVATE
