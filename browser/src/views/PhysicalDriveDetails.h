// The details page of a physical drive behind a RAID controller or a non-RAID path (HBA, NVMe
// slot): "L0" (size, serial, location, bay, label, icon, the worst status of it and below, state,
// erase, type and format overlays and texts) and from level 3 the details, authentication, device
// path, NVMe health log and "STR_LESS_INFO" (last) sections.
// The controller-side conditions read the master device; without one they read as absent (no
// encryption, boot, managed-SED, authentication or health-log rows). Device texts (serial number,
// firmware revisions, speeds, carrier versions, log numbers) enter escaped (Param); keys and ids as
// they are.
// Thread-safety: as the device manager (one request at a time); locked accessors.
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
