// Schema::NonQuorvexPhysicalDrive: a physical drive reached without one of the maker's RAID
// controllers (below a host bus adapter, or in an enclosure below one), identified by its discovery
// before it is handed to the parent. No BMIC: SCSI, ATA and CSMI requests go to the device path,
// NVMe commands to the NVMe path (the disk's own address behind CSMI adapters and in enclosures,
// the adapter's for an adapter's child disks).
// Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE. Id text, fixed at
// construction: "NONQVPD:" and the CRC-32 of a 1024-byte zero buffer holding both paths normalised
// to 28 fields (cut to 1023 characters). Identity: equal id texts. A drive found again keeps only
// the new identification's attributes (UpdateFrom empties the map first).
// As Core::Device (the tree mutex); the transports as theirs.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class NonQuorvexPhysicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      NonQuorvexPhysicalDrive>,
      public ConcreteSCSIDevice,
      public ConcreteATADevice,
      public ConcreteCSMIDevice,
      public ConcreteNVMEDevice,
      public DeviceOperationRegistry<NonQuorvexPhysicalDrive> {
public:
    // SCSI, ATA and CSMI transports on devicePath, NVMe on nvmePath; publishes the type and
    // computes the id text.
    NonQuorvexPhysicalDrive(const std::string& devicePath, const std::string& nvmePath);
    // The device part (attributes), the four paths and the id text; new mutex, no children.
    NonQuorvexPhysicalDrive(const NonQuorvexPhysicalDrive& other);
    ~NonQuorvexPhysicalDrive() override;

    const std::string& GetDevicePath() const { return ConcreteSCSIDevice::GetDevicePath(); }
    const std::string& GetNvmePath() const { return ConcreteNVMEDevice::GetDevicePath(); }

    // The id text of a drive on these two paths.
    static std::string IdTextOf(const std::string& devicePath, const std::string& nvmePath);

    // A non-Quorvex drive with the same id text.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    // Empties the attributes (the merge then copies the new identification in).
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override;
    std::string GetIdText() override { return idText_; }
    // Schema::VisitorNonQuorvexPhysicalDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE
    // otherwise.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string idText_;
};

}  // namespace Schema
