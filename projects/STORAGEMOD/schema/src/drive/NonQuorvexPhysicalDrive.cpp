/*
 * Gives a drive a stable identity computed from its two addresses. The constructor passes one
 * address to the SCSI, ATA and CSMI transports and the other to NVMe, then stores the id text
 * derived from both. Comparison and key use that stored text, not the attributes, so they still
 * hold after UpdateFrom has cleared the attributes.
 */
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Schema {

namespace {

// The address as exactly 28 fields joined by CR LF.
std::string Normalised(const std::string& path) {
    // Splitting and rejoining gives each address the same field count, so a shortened address and
    // its full form with empty trailing fields lead to one id.
    DeviceAddress::Fields fields;
    DeviceAddress::Split(path, fields);
    return DeviceAddress::Join(fields);
}

}  // namespace

std::string NonQuorvexPhysicalDrive::IdTextOf(const std::string& devicePath,
                                              const std::string& nvmePath) {
    const std::string text = Normalised(devicePath) + Normalised(nvmePath);
    std::array<unsigned char, 1024> buffer{};
    // At most 1023 characters are copied, so the last byte stays zero; later characters do not
    // affect the id.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), buffer.size() - 1),
                buffer.begin());
    // The CRC covers the whole buffer, zero padding included, so changing the buffer size would
    // change the ids.
    const uLong crc = crc32(0L, buffer.data(), static_cast<uInt>(buffer.size()));
    return "NONQVPD:" + Common::UInt32ToDecimal(static_cast<unsigned int>(crc));
}

NonQuorvexPhysicalDrive::NonQuorvexPhysicalDrive(const std::string& devicePath,
                                                 const std::string& nvmePath)
    : ConcreteSCSIDevice(devicePath),
      ConcreteATADevice(devicePath),
      ConcreteCSMIDevice(devicePath),
      ConcreteNVMEDevice(nvmePath),
      idText_(IdTextOf(devicePath, nvmePath)) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
}

NonQuorvexPhysicalDrive::NonQuorvexPhysicalDrive(const NonQuorvexPhysicalDrive& other)
    : CloneableInherit(other),
      ConcreteSCSIDevice(other.ConcreteSCSIDevice::GetDevicePath()),
      ConcreteATADevice(other.ConcreteATADevice::GetDevicePath()),
      ConcreteCSMIDevice(other.ConcreteCSMIDevice::GetDevicePath()),
      ConcreteNVMEDevice(other.ConcreteNVMEDevice::GetDevicePath()),
      DeviceOperationRegistry<NonQuorvexPhysicalDrive>(),
      idText_(other.idText_) {}

NonQuorvexPhysicalDrive::~NonQuorvexPhysicalDrive() = default;

bool NonQuorvexPhysicalDrive::IsSameDevice(Core::Device& other) {
    auto* drive = dynamic_cast<NonQuorvexPhysicalDrive*>(&other);
    return drive && drive->idText_ == idText_;
}

bool NonQuorvexPhysicalDrive::GetIdentityKey(std::string& key) {
    key = "NQPD\n" + idText_;
    return true;
}

void NonQuorvexPhysicalDrive::UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) {
    // Nothing is taken over from the other object; its arrival only drops the attributes held
    // here. When the handle is this very object they are kept, as clearing would discard its
    // current values.
    if (rediscovered.Get() != this) ClearAttributes();
}

Core::OperationReturn NonQuorvexPhysicalDrive::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorNonQuorvexPhysicalDrive>(*this, visitor);
}

}  // namespace Schema
