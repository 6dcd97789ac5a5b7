// Drive identification: what a disk reached without a RAID controller says about itself, asked
// through the drive's own transports, published on a new Schema::NonQuorvexPhysicalDrive before
// discovery hands it to its parent.
//
//   IdentifyScsiDrive  INQUIRY, VPD 00h/83h/80h/B1h (or MODE SENSE page 4) and READ CAPACITY
//       (10), (16) after FFFFFFFFh; every command bypasses the command cache, timeout 15 s. A disk
//       (INQUIRY byte 0 = 0) with a WWID gets its identity, interface, protocol and media type;
//       the WWID is the second NAA designator when there are two or more, else the first, else a
//       SCSI name string or EUI-64. Capacity is published whenever INQUIRY succeeded (0 blocks of
//       512 when READ CAPACITY fails). True when a WWID was found or READ CAPACITY (10) succeeded.
//   IdentifyAtaDrive  IDENTIFY DEVICE: serial, WWID (not when all zero), interface from the
//       solid-state word and the large-sector flag, blocks, model, firmware (a full 8-character
//       field keeps its last 4). True when IDENTIFY succeeded.
//   IdentifyNvmeDrive  identify controller and the drive's own namespace (the one its disk, the
//       drive address's node in field 4, presents; namespace 1 when the disk does not say)
//       through NVMe pass-through (the drive's NVMe path); failing that, through the operating
//       system's storage protocol query on that node. Publishes
//       ATTR_NAME_NVME_DATA_EXTRACTION_METHOD on the adapter (NONE, NATIVE, WIND10SDK). True when
//       either path gave controller data.
// A block size is taken from the namespace's LBA format only for 2^0 to 2^15 bytes; a larger
// exponent publishes no block size and no kilobytes.
//
// Every attribute is set only when its text is not empty. A handle to any other class than
// Schema::NonQuorvexPhysicalDrive gives false and sends nothing.
//
// Thread-safety: one thread per drive; the drive is not yet in the tree.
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
