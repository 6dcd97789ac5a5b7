// CShowOp::ShowTapeDrive: a tape drive under its controller heading (an empty line first in a
// configuration listing), addressed by port:box:bay when it carries box and bay, else by SCSI
// bus:id. The one-line entry: "   Tape Drive 1I:1:5 (port 1I:box 1:bay 5, OK)" (the SCSI form
// pads the id to three characters: "   Tape Drive 0:5   (port 0:id 5, OK)"); with detail the
// title line, the labelled lines and, for more than one path, the paths.
#include <cstdint>
#include <string>

#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"

namespace {

// One piece of a tape drive's line: attribute, label, suffix, indent levels, width.
struct TapePiece {
    const char* name;
    std::string label;
    const char* suffix;
    std::uint32_t indent;
    std::int32_t width;
};

}  // namespace

void CShowOp::ShowTapeDrive(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    if (configListing) showPrinter.PrintLine(std::string());
    const std::string word = KVTSCL_PRIVATE::LookupText("ATTR_VALUE_TYPE_TAPE_DRIVE") + " ";
    const bool boxBay = KVTSCL_PRIVATE::UsesBoxBayAddressing(device, true);
    const bool hasPort = device->HasAttribute("ATTR_NAME_PORT");
    const auto print = [this, &device](const TapePiece& piece) {
        PrintAttributeLine(device, piece.name, piece.label, piece.suffix, piece.indent,
                           piece.width);
    };

    if (detail) {
        if (boxBay && hasPort) {
            print({"ATTR_NAME_PORT", word, ":", 1, 0});
            print({"ATTR_NAME_BOX", "", ":", 0, 0});
        } else if (boxBay) {
            print({"ATTR_NAME_BOX", word, ":", 1, 0});
        } else {
            print({"ATTR_NAME_SCSI_BUS", word, ":", 1, 0});
        }
        print({boxBay ? "ATTR_NAME_BAY" : "ATTR_NAME_SCSI_ID", "", "\n", 0, 0});
        const auto line = [&print](const char* name, const char* label) {
            print({name, label, "\n", 2, 0});
        };
        if (boxBay) {
            line("ATTR_NAME_PORT", "Port: ");
            line("ATTR_NAME_BOX", "Box: ");
            line("ATTR_NAME_BAY", "Bay: ");
        } else {
            line("ATTR_NAME_SCSI_BUS", "SCSI Bus: ");
            line("ATTR_NAME_SCSI_ID", "SCSI ID: ");
        }
        line("ATTR_NAME_STATUS", "Status: ");
        line("ATTR_NAME_SERIAL_NUMBER", "Serial Number: ");
        line("ATTR_NAME_DEVICE_NUMBER", "Device Number: ");
        line("ATTR_NAME_REVISION_LEVEL", "Firmware Revision: ");
        line("ATTR_NAME_VENDOR_ID", "Vendor ID: ");
        line("ATTR_NAME_ZEKTRA_PRODUCT_ID", "Product ID: ");
        if (device->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS") &&
            device->GetAttributeString("ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS") != "1")
            PrintMultiDomainPaths(device);
        return;
    }

    showPrinter.Print(PhysicalDriveGroupHeading(device));
    if (boxBay && hasPort) {
        print({"ATTR_NAME_PORT", word, ":", 1, 0});
        print({"ATTR_NAME_BOX", "", ":", 0, 0});
        print({"ATTR_NAME_BAY", "", "", 0, 0});
        print({"ATTR_NAME_PORT", " (port ", "", 0, 0});
        print({"ATTR_NAME_BOX", ":box ", "", 0, 6});
        print({"ATTR_NAME_BAY", ":bay ", "", 0, 6});
    } else if (boxBay) {
        print({"ATTR_NAME_BOX", word, ":", 1, 0});
        print({"ATTR_NAME_BAY", "", "", 0, 0});
        print({"ATTR_NAME_BOX", " (box ", "", 0, 0});
        print({"ATTR_NAME_BAY", ":bay ", "", 0, 6});
    } else {
        print({"ATTR_NAME_SCSI_BUS", word, ":", 1, 0});
        print({"ATTR_NAME_SCSI_ID", "", "", 0, 3});
        print({"ATTR_NAME_SCSI_BUS", " (port ", "", 0, 0});
        print({"ATTR_NAME_SCSI_ID", ":id ", "", 0, 5});
    }
    print({"ATTR_NAME_STATUS", ", ", "", 0, 0});
    showPrinter.PrintLine(")");
}
