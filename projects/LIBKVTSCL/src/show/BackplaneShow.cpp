// CShowOp::ShowStorageEnclosureCompact: a storage enclosure as a backplane (the target words
// named "backplane"): its title line ("   <name> at Box B, OK") and, with detail, the enclosures
// of its box that carry a UBM backplane microcontroller taken as one backplane: their summed
// drive bays, "      Ports: 1I,2I", "      PIC Image Versions: 1.10" (each text once, in order
// of first appearance), the enclosure's box, location and microcontroller lines, then every
// member's drives ("      None attached" for a member without one) and an empty line. Nothing
// is read or discovered.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/show/EnclosureListing.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// Appends text to texts unless it is there already.
void AddOnce(std::vector<std::string>& texts, const std::string& text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

std::string JoinWithCommas(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
    return joined;
}

}  // namespace

void CShowOp::ShowStorageEnclosureCompact(Common::shared_ptr<Core::Device> device) {
    using KVTSCL_PRIVATE::FindDevicesBelow;
    if (!device) return;
    showPrinter.Print("\n");
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    showPrinter.PrintLine(std::string());
    showPrinter.Print(KVTSCL_PRIVATE::GetEnclosureBoxTitle(device));
    if (!detail) return;

    const Core::DeviceList members = FindDevicesBelow(
        device->GetParent(),
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"},
         {"ATTR_NAME_BOX", device->GetAttributeString("ATTR_NAME_BOX")},
         {"ATTR_NAME_BACKPLANE_PIC_PRESENT", "ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE"},
         {"ATTR_NAME_BACKPLANE_PIC_TYPE", "ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM"}});
    std::vector<std::string> ports, versions;
    std::uint32_t bays = 0;
    for (const Core::DevicePtr& member : members) {
        if (!member) continue;
        if (member->HasAttribute("ATTR_NAME_PORT"))
            AddOnce(ports, member->GetAttributeString("ATTR_NAME_PORT"));
        if (member->HasAttribute("ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION"))
            AddOnce(versions, member->GetAttributeString("ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION"));
        bays += KVTSCL_PRIVATE::SumDriveBays(member);
    }
    if (bays != 0)
        showPrinter.PrintLine("      " + KVTSCL_PRIVATE::LookupText("ATTR_NAME_DRIVE_BAYS") + ": " +
                              Common::UInt32ToDecimal(bays));
    showPrinter.PrintLine("      Ports: " + JoinWithCommas(ports));
    showPrinter.PrintLine("      PIC Image Versions: " + JoinWithCommas(versions));
    for (const char* name :
         {"ATTR_NAME_BOX", "ATTR_NAME_LOCATION", "ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME",
          "ATTR_NAME_BACKPLANE_PIC_PART_NUMBER"})
        PrintAttributeLine(device, name, KVTSCL_PRIVATE::LookupText(name) + ": ", "\n", 2, 0);

    showPrinter.PrintLine("\n   Physical Drives");
    for (const Core::DevicePtr& member : members) {
        if (!member) continue;
        bool shown = false;
        for (const Core::DevicePtr& drive :
             FindDevicesBelow(member, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"}})) {
            // A drive the operating system sees without RAID support is not the backplane's.
            if (!drive || (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                                  "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") &&
                           drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                                  "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE")))
                continue;
            KVTSCL_PRIVATE::ShowDriveInListing(*this, drive);
            shown = true;
        }
        if (!shown) showPrinter.PrintLine("      None attached");
    }
    showPrinter.PrintLine(std::string());
}
