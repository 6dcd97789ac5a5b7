// CShowOp::ShowStorageEnclosure: a storage enclosure (or drive cage) under its controller
// heading as its title line or, with detail, its full listing: fan, temperature and power
// status, identity, the drive bays of its cages, port, box, location, backplane microcontroller,
// its paths ("      Active Path: 1I:1, OK"), its expanders and SEPs in full (discovered and, for
// each SEP, reenumerated and its information read first), then its drives ("Physical Drives":
// working drives in tree order, then the failed ones; "Unsupported for RAID Configuration";
// "Unsupported Drives") and its tape drives, each a one-line entry of a listing operation of its
// own.
//
// A SEP's zoning read reenumerates the owning controller, which may replace devices this listing
// still holds: every device is looked up again by its unique id before it is shown.
#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/EnclosureListing.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

std::string EnclosureLabel(const char* name) {
    return KVTSCL_PRIVATE::LookupText(name) + ": ";
}

// Performs the enclosure's operation of that name when it offers it; the result is not looked at.
void RunEnclosureOperation(const Core::DevicePtr& device, const char* name) {
    if (!device->HasOperation(name)) return;
    if (const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name))
        device->PerformOperation(operation);
}

// One line per path of the enclosure: "      Active Path: 1I:1, OK" or
// "      Standby Path: 1I:1:5, OK".
void PrintEnclosurePaths(const CLIPrinter& printer, const Core::DevicePtr& enclosure) {
    const Core::AttributeList paths =
        enclosure->GetAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS").ToAttributeList();
    for (const Core::AttributeValue& path : paths) {
        std::string port, box, bay, status;
        bool active = false;
        const Core::AttributeMap fields = path.ToAttributeMap();
        for (auto it = fields.Begin(); it != fields.End(); ++it) {
            const std::string& name = it->first;
            const std::string text = it->second.ToString();
            if (name == "ATTR_NAME_PORT")
                port = text;
            else if (name == "ATTR_NAME_BOX")
                box = text;
            else if (name == "ATTR_NAME_BAY")
                bay = text;
            else if (name == "ATTR_NAME_MULTI_DOMAIN_STATUS")
                status = text;
            else if (name == "ATTR_NAME_IS_PATH_ACTIVE")
                active = text == "ATTR_VALUE_IS_PATH_ACTIVE_TRUE";
        }
        std::string line =
            std::string("      ") + (active ? "Active " : "Standby ") + "Path: " + port + ":" + box;
        if (!bay.empty()) line += ":" + bay;
        printer.PrintLine(line + ", " + KVTSCL_PRIVATE::LookupText(status));
    }
}

}  // namespace

namespace KVTSCL_PRIVATE {

std::uint32_t SumDriveBays(const Common::shared_ptr<Core::Device>& device) {
    std::uint32_t sum = 0;
    for (const Core::DevicePtr& cage :
         FindDevicesBelow(device, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE"}})) {
        if (!cage || !cage->HasAttribute("ATTR_NAME_DRIVE_BAYS")) continue;
        unsigned int bays = 0;
        Common::ParseUInt32(bays, cage->GetAttributeString("ATTR_NAME_DRIVE_BAYS"));
        sum += bays;
    }
    return sum;
}

Core::DeviceList FindDevicesBelow(const Common::shared_ptr<Core::Device>& device,
                                  const std::vector<std::pair<std::string, std::string>>& pairs) {
    Core::DeviceList found;
    if (!device) return found;
    Core::DeviceFinder finder(device);
    for (const auto& [name, value] : pairs) finder.AddAttribute(name, Core::AttributeValue(value));
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

void ShowDriveInListing(const CShowOp& owner, const Common::shared_ptr<Core::Device>& drive) {
    CShowOp listing(owner.showPrinter,
                    {.ldBlankLineDone = true, .ssdInfo = true, .configListing = true});
    listing.lastControllerHeading = owner.lastControllerHeading;
    if (IsDeviceType(drive, "ATTR_VALUE_TYPE_TAPE_DRIVE"))
        listing.ShowTapeDrive(drive);
    else
        listing.ShowPhysicalDrive(drive, false, true);
}

Common::shared_ptr<Core::Device> CurrentDevice(const Common::shared_ptr<Core::Device>& anchor,
                                               const Common::shared_ptr<Core::Device>& device) {
    // A device still in the tree is valid and keeps its parent; one taken out loses it.
    if (!device || !anchor || (device->IsValid() && device->GetParent())) return device;
    const std::string id = device->GetAttributeString("ATTR_NAME_UNIQUE_ID");
    const std::string type = device->GetAttributeString("ATTR_NAME_TYPE");
    if (id.empty()) return Common::shared_ptr<Core::Device>();
    for (const Common::shared_ptr<Core::Device>& candidate :
         FindDevicesBelow(anchor, {{"ATTR_NAME_TYPE", type}}))
        if (candidate && candidate->GetAttributeString("ATTR_NAME_UNIQUE_ID") == id)
            return candidate;
    return Common::shared_ptr<Core::Device>();
}

}  // namespace KVTSCL_PRIVATE

void CShowOp::ShowStorageEnclosure(Common::shared_ptr<Core::Device> device) {
    using KVTSCL_PRIVATE::CurrentDevice;
    using KVTSCL_PRIVATE::FindDevicesBelow;
    if (!device) return;
    showPrinter.Print("\n");
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    showPrinter.PrintLine(std::string());
    showPrinter.Print(KVTSCL_PRIVATE::GetEnclosureTitle(device, true));
    if (!detail) {
        showPrinter.PrintLine(std::string());
        return;
    }

    showPrinter.PrintLine(std::string());
    const auto line = [this, &device](const char* name) {
        PrintAttributeLine(device, name, EnclosureLabel(name), "\n", 2, 0);
    };
    line("ATTR_NAME_FAN_STATUS");
    line("ATTR_NAME_TEMPERATURE_STATUS");
    line("ATTR_NAME_POWER_SUPPLY_STATUS");
    line("ATTR_NAME_VENDOR_ID");
    line("ATTR_NAME_DRIVE_MODEL");
    const std::string serial = device->GetAttributeString("ATTR_NAME_SERIAL_NUMBER");
    if (device->HasAttribute("ATTR_NAME_SERIAL_NUMBER") && !serial.empty())
        showPrinter.PrintLine("      " + EnclosureLabel("ATTR_NAME_SERIAL_NUMBER") +
                              Common::Trim(serial));
    line("ATTR_NAME_FIRMWARE_REVISION");
    if (const std::uint32_t bays = KVTSCL_PRIVATE::SumDriveBays(device); bays != 0)
        showPrinter.PrintLine("      " + EnclosureLabel("ATTR_NAME_DRIVE_BAYS") +
                              Common::UInt32ToDecimal(bays));
    for (const char* name :
         {"ATTR_NAME_PORT", "ATTR_NAME_BOX", "ATTR_NAME_BOX_INDEX", "ATTR_NAME_LOCATION",
          "ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME", "ATTR_NAME_BACKPLANE_PIC_PART_NUMBER",
          "ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION"})
        line(name);
    const std::string port = device->GetAttributeString("ATTR_NAME_PORT");
    const std::string boxIndex = device->GetAttributeString("ATTR_NAME_BOX_INDEX");
    if (device->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS"))
        PrintEnclosurePaths(showPrinter, device);

    // Expanders and SEPs, found by the enclosure's discoveries.
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(device);
    RunEnclosureOperation(device, "OPERATION_DISCOVER_SEPS");
    RunEnclosureOperation(device, "OPERATION_DISCOVER_EXPANDERS");
    const Core::DeviceList expanders =
        FindDevicesBelow(device, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EXPANDER"}});
    const Core::DeviceList seps =
        FindDevicesBelow(device, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"}});
    for (const Core::DevicePtr& expander : expanders)
        if (const Core::DevicePtr current = CurrentDevice(controller, expander))
            ShowSEPOrExpander(current);
    for (const Core::DevicePtr& listed : seps) {
        const Core::DevicePtr sep = CurrentDevice(controller, listed);
        if (!sep) continue;
        Core::Device::ReenumeratePredicate policy;
        sep->Reenumerate(policy);
        if (const Core::DevicePtr current = CurrentDevice(controller, sep)) {
            RunEnclosureOperation(current, "OPERATION_READ_SEP_INFO");
            ShowSEPOrExpander(current);
        }
    }
    // The enclosure itself may have been replaced by a zoning read's reenumeration.
    const Core::DevicePtr enclosure = CurrentDevice(controller, device);
    if (!enclosure) {
        showPrinter.PrintLine(std::string());
        return;
    }

    showPrinter.PrintLine("\n   Physical Drives");
    bool anyDrive = false;
    Core::DeviceList drives =
        FindDevicesBelow(enclosure, {{"ATTR_NAME_TYPE", ATTR_VALUE_TYPE_PHYSICAL_DRIVE}});
    drives.Unique();
    for (const Core::DevicePtr& drive : drives) {
        if (!drive ||
            drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                   "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") ||
            drive->GetAttributeString("ATTR_NAME_PORT") != port ||
            drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"))
            continue;
        KVTSCL_PRIVATE::ShowDriveInListing(*this, drive);
        anyDrive = true;
    }
    // The failed drives of the enclosure's port and box, wherever they hang below its parent,
    // except those attached to the controller directly.
    Core::DeviceList failed = FindDevicesBelow(enclosure->GetParent(),
                                               {{"ATTR_NAME_TYPE", ATTR_VALUE_TYPE_PHYSICAL_DRIVE},
                                                {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"}});
    failed.Unique();
    for (const Core::DevicePtr& drive : failed) {
        if (!drive) continue;
        std::string itsBoxIndex = boxIndex;
        const Core::DevicePtr owner = KVTSCL_PRIVATE::FindOwningEnclosure(drive);
        if (owner && owner.Get() != drive.Get())
            itsBoxIndex = owner->GetAttributeString("ATTR_NAME_BOX_INDEX");
        const Core::DevicePtr parent = drive->GetParent();
        const Core::DevicePtr itsController = KVTCOMMON::FindOwningController(drive);
        if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                   "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") ||
            drive->GetAttributeString("ATTR_NAME_PORT") != port || itsBoxIndex != boxIndex ||
            (parent && itsController && parent.Get() == itsController.Get()))
            continue;
        KVTSCL_PRIVATE::ShowDriveInListing(*this, drive);
        anyDrive = true;
    }
    if (!anyDrive) showPrinter.PrintLine("      None attached");

    const auto group = [this, &enclosure](
                           const char* title,
                           const std::vector<std::pair<std::string, std::string>>& pairs) {
        const Core::DeviceList found = FindDevicesBelow(enclosure, pairs);
        if (found.Empty()) return;
        showPrinter.PrintLine(title);
        for (const Core::DevicePtr& member : found)
            if (member) KVTSCL_PRIVATE::ShowDriveInListing(*this, member);
    };
    group("\n   Unsupported for RAID Configuration",
          {{"ATTR_NAME_TYPE", ATTR_VALUE_TYPE_PHYSICAL_DRIVE},
           {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
           {"ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"}});
    group("\n   Unsupported Drives",
          {{"ATTR_NAME_TYPE", ATTR_VALUE_TYPE_PHYSICAL_DRIVE},
           {"ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"},
           {"ATTR_NAME_DRIVE_EXPOSED_TO_OS", "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE"}});
    group("\n   Tape Drives", {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE"}});
    showPrinter.PrintLine(std::string());
}
