// The details page of a physical drive (BuildPhysicalDriveDetails, DetailsBuilders.h), behind a
// RAID controller or a non-RAID path (HBA, NVMe slot):
// - "L0" (level 0 and above): size, trimmed serial number, location, bay, label, icon by protocol
//   and media, the status overlay (worst severity of the drive's status messages and those of the
//   devices below it), special, state, erase-task and type overlays, the sector-format, SMR and SED
//   flags, and the type, drive type, interface, protocol and media texts;
// - level 3 and above: "STR_PHYSICAL_DRIVE_DETAILS", "STR_PHYSICAL_DRIVE_AUTHENTICATION" (an
//   own-make controller supporting carrier authentication), "STR_DEVICE_PATH" (always, possibly
//   without rows), "STR_NVME_LOG_PAGE_1" and "STR_NVME_LOG_PAGE_2" (health logs the controller
//   passes and the drive supports), "STR_LESS_INFO" (always last: status and size).
// The controller-side conditions read the master device (the controller of the current
// selection); without one they read as absent: no encryption, boot, boot-connector, managed-SED,
// authentication or health-log rows, no controller path row, and the drive-type row shown.
// Device texts (serial number, firmware revisions, rotational speed, carrier versions, log
// numbers) enter the page escaped (Param); keys and ids as they are.
//
// Thread-safety: as the device manager (one request at a time); reads through the devices'
// locked accessors.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

// The values the header and the main section share, computed once per page.
struct PhysicalDriveValues {
    bool activeSpare = false;
    // ATTR_NAME_DRIVE_TYPE, a spare refined to active, roaming or shared; empty when absent.
    std::string driveType;
    bool nonRaid = false;
    std::string blockSize;        // "512" when absent
    std::string nativeBlockSize;  // "512" when absent
    bool is4Kn = false;
    bool is512e = false;
    bool smr = false;
};

PhysicalDriveValues GetPhysicalDriveValues(const Common::shared_ptr<Core::Device>& drive);

DetailsSection BuildPhysicalDriveHeader(const Common::shared_ptr<Core::Device>& drive,
                                        const PhysicalDriveValues& values);
// controller: the master device, possibly empty.
DetailsSection BuildPhysicalDriveMainSection(const Common::shared_ptr<Core::Device>& drive,
                                             const PhysicalDriveValues& values,
                                             const Common::shared_ptr<Core::Device>& controller);
// Appends the sections after the main one, each under its condition.
void AppendPhysicalDriveTrailingSections(const Common::shared_ptr<Core::Device>& drive,
                                         const Common::shared_ptr<Core::Device>& controller,
                                         DetailsPage& page);

}  // namespace KVTSAL
