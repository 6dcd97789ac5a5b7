// CShowOp::ShowNonQuorvexPhysicalDrive: a drive behind an unmanaged host bus adapter: under its
// controller heading (not in the SSD mode), "         Unmanaged HBA <protocol> <media>      Drive
// Type: <type> Drive", then ", <size>" (one-line form) or an empty line, size, firmware, serial
// number, model, temperature and the SSD wear-out lines (detail); an empty line ends both.
#include <string>

#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/Device.h"

void CShowOp::ShowNonQuorvexPhysicalDrive(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    if (!ssdInfo)
        showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    if (device->AttributeEquals("ATTR_NAME_PROTOCOL", "ATTR_VALUE_PROTOCOL_OTHER"))
        showPrinter.Print("         Unmanaged HBA");
    else
        PrintAttributeLine(device, "ATTR_NAME_PROTOCOL", "         Unmanaged HBA ", "", 0, 0);
    PrintAttributeLine(device, "ATTR_NAME_MEDIA_TYPE", " ", "", 0, 0);
    PrintAttributeLine(device, "ATTR_NAME_DRIVE_TYPE", "Drive Type: ", " Drive\n", 2, 0);
    if (detail) {
        showPrinter.PrintLine(std::string());
        PrintAttributeLine(device, "ATTR_NAME_TOTAL_BLOCKS", "Size: ", "\n", 3, 0);
        PrintAttributeLine(device, "ATTR_NAME_FIRMWARE_REVISION", "Firmware Revision: ", "\n", 3,
                           0);
        PrintAttributeLine(device, "ATTR_NAME_SERIAL_NUMBER", "Serial Number: ", "\n", 3, 0);
        PrintAttributeLine(device, "ATTR_NAME_DRIVE_MODEL", "Model: ", "\n", 3, 0);
        PrintAttributeLine(device, "ATTR_NAME_CURRENT_TEMPERATURE",
                           "Current Temperature (C): ", "\n", 3, 0);
        PrintSSDWearout(device);
    } else if (device->HasAttribute("ATTR_NAME_TOTAL_BLOCKS")) {
        PrintAttributeLine(device, "ATTR_NAME_TOTAL_BLOCKS", ", ", "", 0, 0);
    } else {
        showPrinter.Print(", 0 GB");
    }
    showPrinter.PrintLine(std::string());
}
