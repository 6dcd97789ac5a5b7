// Small attribute conversions the show printers and the configuration commands share, and the
// NVMe slot listing ("show nvmeslots", CShowOp::ShowNVMePCIInformation in NvmeSlotShow.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace Core {
class AttributeSource;
}

namespace KVTSCL_PRIVATE {

// The attribute's text as one unsigned byte: leading white space skipped, an optional sign,
// decimal digits up to the first other character, the value modulo 256 (negated in 8 bits after
// "-"). An absent attribute or a text without leading digits gives 0. The same rule as
// Common::StringToUInt8 and Core::DeviceOperation::GetAttributeAsUInt8.
std::uint8_t GetAttributeAsByte(const Core::AttributeSource& source, const std::string& name);

}  // namespace KVTSCL_PRIVATE
