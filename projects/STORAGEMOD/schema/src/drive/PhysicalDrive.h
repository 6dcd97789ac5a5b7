// Schema::PhysicalDrive: a physical drive a RAID controller manages by its drive index, or one LUN
// of a multi-actuator drive; beside it the Identify Physical Drive read and the tables turning
// drive codes into ATTR_VALUE_* texts. Created below an array controller or drive cage; its device
// number is its identity on the controller: the drive index (its bit in every drive map), or per
// LUN MultiActuatorDeviceNumber (index x 100 + LUN + 500). BMIC commands go to the controller
// through the parent, SCSI and ATA to its own address. Publishes ATTR_NAME_TYPE,
// ATTR_NAME_DEVICE_NUMBER, ATTR_NAME_LUN_NUMBER and ATTR_NAME_DRIVE_TYPE (none for an unknown
// code). A drive found again drops every attribute it had and takes the new ones and type. Id text:
// the adapter's id, ",PD:", the number, "." and the LUN ("PD:5.0" without an adapter). Identify
// replies are read bounded by the bytes received (a field beyond reads 0). As Core::Device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/inc/CopyPtr.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

// Drive type codes (ATTR_NAME_DRIVE_TYPE shows 5 and 6 as data and spare; the object keeps them).
namespace PhysicalDriveType {
enum : std::uint32_t {
    Data = 0,            // in the data-drive map of a configured logical drive (also transient)
    Spare = 1,           // a spare of a configured logical drive
    Unassigned = 2,      // in no array
    HbaMode = 3,         // unassigned while the controller runs in HBA mode
    HbaModePending = 4,  // unassigned while HBA mode is pending
    ArrayData = 5,       // a data drive known only from an array without logical drives
    ArraySpare = 6,      // a spare known only from an array without logical drives
    UnsupportedForRaid =
        7,  // LUN 1 and up of a multi-actuator drive; a disk listed as a tape drive
};
}  // namespace PhysicalDriveType

// The Identify Physical Drive reply (BMIC 15h, PHYSICAL_DRIVE_STATUS).
using PhysicalDriveIdentify = Common::copy_ptr<_PHYSICAL_DRIVE_STATUS>;

// A field of an identify reply, named as the catalogue's PHYSICAL_DRIVE_STATUS names it ("dwRPM",
// "bDeviceType", ...) and placed where the catalogue puts it: little-endian, 0 for a field not
// wholly inside the bytes received.
template <StructureCatalogue::FieldName F>
std::uint64_t IdentifyField(const PhysicalDriveIdentify& identify) {
    return Schema::Field::Read(identify.Bytes(), identify.ByteSize(),
                               Schema::Field::PhysicalDriveStatus<F>());
}

namespace Schema {

class PhysicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      PhysicalDrive>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public ConcreteATADevice,
      public DeviceOperationRegistry<PhysicalDrive> {
public:
    // SCSI and ATA transports on address; the flag false; publishes the four attributes.
    PhysicalDrive(const std::string& address, std::uint32_t deviceNumber, std::uint32_t driveType,
                  std::uint8_t lunNumber);
    // The device part (attributes), both addresses and the four fields; new mutex, no children.
    PhysicalDrive(const PhysicalDrive& other);
    ~PhysicalDrive() override;

    // The bit position in drive maps: the device number, or the drive index discovery gives a
    // multi-actuator unit (SetDriveMapIndex). The identity stays the device number, whatever the
    // index.
    std::uint32_t GetDriveMapIndex() const { return driveMapIndex_; }
    void SetDriveMapIndex(std::uint32_t index) { driveMapIndex_ = index; }
    std::uint32_t GetDeviceNumber() const { return deviceNumber_; }
    std::uint8_t GetLunNumber() const { return lunNumber_; }
    // A PhysicalDriveType code.
    std::uint32_t GetDriveType() const { return driveType_; }
    // The one-byte flag: false at construction, kept by copies.
    bool GetFlag() const { return flag_; }
    void SetFlag(bool flag) { flag_ = flag; }
    // The address both transports use.
    const std::string& GetAddress() const { return ConcreteSCSIDevice::GetDevicePath(); }

    // A physical drive with the same device number.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    // Empties the attributes and takes the newer drive's type code.
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override;
    std::string GetIdText() override;
    // attributes (the drive's, or what a merge left it) hold in ATTR_NAME_UNIQUE_ID the id text
    // GetIdText gives with their ATTR_NAME_DEVICE_NUMBER text below an adapter of unique id
    // adapterId (null: none). Compared in place: a caller that knows the adapter spares its search.
    bool HoldsIdText(const Core::AttributeSource& attributes, const std::string* adapterId) const;
    // Schema::VisitorPhysicalDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    bool flag_ = false;
    std::uint32_t deviceNumber_;
    std::uint32_t driveMapIndex_;
    std::uint8_t lunNumber_;
    std::uint32_t driveType_;
    // The id text last made, for the next ask (every operation run asks) while the adapter it
    // begins with is the same object of the same content (AttributeSource::ContentStamp: an
    // adapter's id is made of its attributes and its fixed identity) and the device number is the
    // text at numberAt. Under the tree mutex; empty in a copy.
    struct KeptId {
        std::string text;
        const Core::Device* adapter = nullptr;
        std::uint64_t adapterStamp = 0;
        std::uint32_t numberAt = 0;
        std::uint32_t numberSize = 0;
    } keptId_;
};

}  // namespace Schema

// The ATTR_VALUE_DRIVE_TYPE_* text of a type code; null for an unknown code.
const char* PhysicalDriveTypeText(std::uint32_t driveType);

// Sends Identify Physical Drive (15h) for the drive index and LUN through transport, which the
// controller handle stands behind (held for the call). Sets result to success first; a failure is
// recorded in result (ExecuteAndReport). identify takes the command's reply buffer, zero-filled
// before the send, whether or not the command succeeded; a buffer identify held of that form (a
// byte array of the reply's size, as a read leaves it) is that buffer, so a caller reading drive
// after drive into one identify allocates none. Answers result.
Core::OperationReturn& ReadPhysicalDriveIdentify(Core::OperationReturn& result,
                                                 Common::shared_ptr<Core::Device> controller,
                                                 BMICDevice& transport, std::uint16_t driveIndex,
                                                 PhysicalDriveIdentify& identify, std::uint8_t lun);

// Device numbers of the LUNs of a multi-actuator drive.
std::uint32_t MultiActuatorDeviceNumber(std::uint32_t driveIndex,
                                        std::uint8_t lun);          // index x 100 + LUN + 500
std::uint32_t MultiActuatorDriveIndex(std::uint32_t deviceNumber);  // (number - 500) / 100
bool IsMultiActuatorDeviceNumber(std::uint32_t deviceNumber);       // number >= 500

// Texts of the identify reply's codes.
std::string InterfaceCodeText(std::uint8_t interfaceCode);              // ATTR_VALUE_INTERFACE_*
std::string DriveInterfaceText(const PhysicalDriveIdentify& identify);  // with SSD / UNKNOWN / _4K
std::string DriveMediaTypeText(const PhysicalDriveIdentify& identify);  // ATTR_VALUE_MEDIA_TYPE_*
std::string DriveProtocolText(const PhysicalDriveIdentify& identify);   // ATTR_VALUE_PROTOCOL_*
std::string DriveSMRSupportText(
    const PhysicalDriveIdentify& identify);  // ATTR_VALUE_SHINGLED_..._*
// Link-rate texts of a rate code; with pcie the codes read as PCIe generations.
std::string MaximumLinkRateText(std::uint8_t rate, bool pcie);
std::string NegotiatedLinkRateText(std::uint8_t rate, bool pcie);
std::string NegotiatedPhysicalLinkRateText(std::uint8_t rate, bool pcie);
// ATTR_VALUE_LAST_FAILURE_REASON_* of the controller's failure code.
std::string DriveLastFailureReasonText(std::uint8_t reason);
