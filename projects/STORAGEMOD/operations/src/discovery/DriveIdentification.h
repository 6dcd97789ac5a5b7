// Drive identification: what a disk reached without a RAID controller says about itself, through
// its own transports, published on a new Schema::NonQuorvexPhysicalDrive before discovery hands it
// over. Attributes are set only when not empty; a handle of another class gives false and sends
// nothing. IdentifyScsiDrive: INQUIRY, VPD pages and READ CAPACITY past the cache. A disk with a
// WWID (the second NAA designator of two or more, else the first, else a name string or EUI-64)
// gets identity, interface, protocol, media; capacity whenever INQUIRY succeeded. True with a WWID
// or a READ CAPACITY (10). IdentifyAtaDrive: IDENTIFY DEVICE; true when it succeeded.
// IdentifyNvmeDrive: identify controller and the disk's namespace (1 when unsaid) by NVMe
// pass-through, else the system's protocol query; publishes ATTR_NAME_NVME_DATA_EXTRACTION_METHOD
// on the adapter. True when either gave controller data. Block sizes only for 2^0 to 2^15 bytes.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

class SCSIDevice;
namespace Core {
class Device;
}

namespace Operations {

bool IdentifyScsiDrive(const Common::shared_ptr<Core::Device>& drive, bool nvme);
bool IdentifyAtaDrive(const Common::shared_ptr<Core::Device>& drive);
bool IdentifyNvmeDrive(const Common::shared_ptr<Core::Device>& adapter,
                       const Common::shared_ptr<Core::Device>& drive,
                       const std::string& driveAddress);

// The unit serial number page (VPD 80h, 255 bytes, cache bypassed, 15 s) as trimmed text: the
// length byte is believed only as far as the bytes received after the 4-byte header, and the text
// ends at a zero byte. Empty when the page fails.
std::string ReadUnitSerialNumber(SCSIDevice& device);

}  // namespace Operations
