// Publishers of the physical drive read for a drive behind a RAID controller: the drive's own unit
// serial number (SCSI VPD page 80h), whether the operating system sees it (host exposure), its OEM
// SKU and part number (BMIC 84h) and the controller's monitoring statistics of it (BMIC A0h).
// None changes the read's result: a failed command leaves only the attributes it owns unset.
//
// Thread-safety: no state; runs inside the physical drive read.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

namespace Operations {

// VPD page 80h through the drive's SCSI transport: the text of the page's length (byte 3) from
// byte 4, to the first NUL, as ATTR_NAME_VPD80_SERIAL_NUMBER; nothing when the page is empty.
void PublishVPD80SerialNumber(Common::shared_ptr<Core::Device> drive);
// ATTR_NAME_MASKED_FROM_HBA_HAS_RIS (always) and ATTR_NAME_DRIVE_EXPOSED_TO_OS from the
// connector mode, the controller's mode and the drive's miscellaneous flags.
void PublishDriveHostExposure(PhysicalDriveIdentify identify,
                              Common::shared_ptr<Core::Device> controller,
                              Schema::PhysicalDrive& drive);
// SKU and part number (both always set) when the controller supports extended drive data and the
// identify data names OEM id 1.
void PublishExtendedDriveData(Schema::PhysicalDrive& drive, PhysicalDriveIdentify identify,
                              Common::shared_ptr<Core::Device> controller);
// The ATTR_NAME_MNP_* texts of a stamped drive; a field with all bits set is skipped.
void PublishMNPStatistics(Common::shared_ptr<Core::Device> adapter, Schema::PhysicalDrive& drive,
                          PhysicalDriveIdentify identify);

}  // namespace Operations
