#include "STORAGEMOD/schema/src/enclosure/SEP.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Schema {

namespace {

constexpr std::size_t kProductIdLength = 16;

// SEP product ids (inquiry, 16 characters) of the backplanes that support drive zoning, and of
// the pass-through module and enclosure that support configuration modes.
constexpr const char* kZoningProductIds[] = {"ZK BPZ-8 SEP    ", "ZK BPZ-12 SEP   ",
                                             "ZK BPZ-24 SEP   "};
constexpr const char* kConfigurationModeProductIds[] = {"ZK PTM-16 SEP   ", "ZK ENC-D3 SEP   "};

constexpr bool AllOfLength(std::initializer_list<const char*> ids) {
    for (const char* id : ids)
        if (std::char_traits<char>::length(id) != kProductIdLength) return false;
    return true;
}
static_assert(AllOfLength({kZoningProductIds[0], kZoningProductIds[1], kZoningProductIds[2],
                           kConfigurationModeProductIds[0], kConfigurationModeProductIds[1]}));

// The SEP carries a product id that is one of ids over all 16 characters, and a firmware
// revision that reads (as the C library's atof, in single precision) at least minimum.
template <std::size_t N>
bool Capable(const SEP& sep, const char* const (&ids)[N], float minimum) {
    if (!sep.HasAttribute(ATTR_NAME_PRODUCT_ID) || !sep.HasAttribute(ATTR_NAME_FIRMWARE_REVISION))
        return false;
    const std::string product = sep.GetAttributeString(ATTR_NAME_PRODUCT_ID);
    bool listed = false;
    for (const char* id : ids)
        listed = listed || std::strncmp(product.c_str(), id, kProductIdLength) == 0;
    if (!listed) return false;
    const float revision =
        static_cast<float>(std::atof(sep.GetAttributeString(ATTR_NAME_FIRMWARE_REVISION).c_str()));
    return revision >= minimum;
}

}  // namespace

SEP::SEP(const std::string& address, bool useIdText, const std::string& idText)
    : ConcreteSCSIDevice(address),
      ConcreteCSMIDevice(address),
      deviceNumber_(DeviceAddress::GetDeviceNumber(address)),
      useIdText_(useIdText),
      idText_(idText) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SEP));
    SetAttribute(ATTR_NAME_DEVICE_NUMBER,
                 Core::AttributeValue(Common::UInt16ToString(GetDeviceNumber())));
}

SEP::SEP(const SEP& other)
    : CloneableInherit(other),
      BMICForwardDevice(),
      ConcreteSCSIDevice(other.ConcreteSCSIDevice::GetDevicePath()),
      ConcreteCSMIDevice(other.ConcreteCSMIDevice::GetDevicePath()),
      DeviceOperationRegistry<SEP>(),
      deviceNumber_(other.deviceNumber_),
      useIdText_(other.useIdText_),
      idText_(other.idText_) {}

SEP::~SEP() = default;

std::uint16_t SEP::GetDeviceNumber() const {
    return DeviceAddress::GetDeviceNumber(GetAddress());
}

bool SEP::IsZoningSupported() const {
    return Capable(*this, kZoningProductIds, 3.1f);
}

bool SEP::IsConfigurationModeSupported() const {
    return Capable(*this, kConfigurationModeProductIds, 2.0f);
}

bool SEP::IsSameDevice(Core::Device& other) {
    auto* sep = dynamic_cast<SEP*>(&other);
    return sep && DeviceAddress::IsSameDevice(GetAddress(), sep->GetAddress());
}

bool SEP::GetIdentityKey(std::string& key) {
    key = "S\n" + DeviceAddress::IdentityOf(GetAddress());
    return true;
}

std::string SEP::GetIdText() {
    return AdapterIdPrefix(*this, ",S:") +
           (useIdText_ ? idText_ : Common::UInt16ToString(GetDeviceNumber()));
}

Core::OperationReturn SEP::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorSEP>(*this, visitor);
}

}  // namespace Schema

const char* SEPTypeText(std::uint8_t type) {
    switch (type) {
        case 1:
            return ATTR_VALUE_SEP_TYPE_DIRECT_SGPIO;
        case 2:
            return ATTR_VALUE_SEP_TYPE_SGPIO_OVER_SMP;
        case 3:
            return ATTR_VALUE_SEP_TYPE_SSP;
        case 4:
            return ATTR_VALUE_SEP_TYPE_DIRECT_I2C;
        default:
            return ATTR_VALUE_SEP_TYPE_SIMPLE;
    }
}
