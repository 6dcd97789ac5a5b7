/*
 * Supplies the sort number of a device: operator() takes one from each handle through KeyOf and
 * leaves the direction to Before.
 */
#include "STORAGEMOD/schema/src/common/DeviceSort.h"

#include <cstdint>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {

namespace {

std::uint64_t NumberOf(const Common::shared_ptr<Core::Device>& device, const std::string& name) {
    // A null handle reads as empty text and so sorts as 0.
    const std::string text = device ? device->GetAttributeString(name) : std::string();
    // The cast places negative numbers above all positive ones: -1 becomes 18446744073709551615.
    return static_cast<std::uint64_t>(Common::ParseInt64Value(text));
}

}  // namespace

bool AttributeNumberCompare::operator()(const Common::shared_ptr<Core::Device>& a,
                                        const Common::shared_ptr<Core::Device>& b) const {
    return Before(KeyOf(a), KeyOf(b));
}

std::uint64_t AttributeNumberCompare::KeyOf(const Common::shared_ptr<Core::Device>& device) const {
    return NumberOf(device, attributeName_);
}

}  // namespace Schema
