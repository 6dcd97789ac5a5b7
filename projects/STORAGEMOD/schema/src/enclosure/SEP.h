// Schema::SEP: a storage enclosure processor (the SES device of a backplane or enclosure), created
// below an array controller (one of none of its boxes) or a storage enclosure, or behind a CSMI
// adapter by enclosure discovery. SCSI, SES and SMP requests go to its address, BMIC commands
// through the parent. Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_SEP and ATTR_NAME_DEVICE_NUMBER
// (address field 19). Identity: DeviceAddress::IsSameDevice. Id text: the adapter's id, ",S:", then
// the id text (a CSMI SEP's SAS address) when the use-id-text flag is set, else the device number.
// As Core::Device (the tree mutex); the transports as theirs; the capability tables are constant.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class SEP
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, SEP>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public ConcreteCSMIDevice,
      public DeviceOperationRegistry<SEP> {
public:
    // SCSI and CSMI transports on address; keeps the address's device number, the flag and the id
    // text (controllers' SEPs: false and empty; CSMI SEPs: true and the SAS address).
    SEP(const std::string& address, bool useIdText, const std::string& idText);
    // The device part (attributes), both addresses and the three fields; new mutex, no children.
    SEP(const SEP& other);
    ~SEP() override;

    // DeviceAddress::GetDeviceNumber of the SCSI transport's address.
    std::uint16_t GetDeviceNumber() const;
    const std::string& GetAddress() const { return ConcreteSCSIDevice::GetDevicePath(); }
    bool UsesIdText() const { return useIdText_; }
    const std::string& GetIdTextField() const { return idText_; }

    // The product id is one of the zoning-capable backplane SEPs (all 16 characters) and the
    // firmware revision reads at least 3.1 (single precision).
    bool IsZoningSupported() const;
    // The product id is one of the configuration-mode SEPs and the firmware revision at least 2.
    bool IsConfigurationModeSupported() const;
    // The same test under the name the SEP settings operations use.
    bool IsConfigurable() const { return IsConfigurationModeSupported(); }

    // Same controller path and target.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorSEP's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::uint16_t deviceNumber_;
    bool useIdText_;
    std::string idText_;
};

}  // namespace Schema

// The ATTR_VALUE_SEP_TYPE_* text of a SEP type code; unknown codes read as simple.
const char* SEPTypeText(std::uint8_t type);
