// Display texts of attribute values and sizes for the command-line output, through the catalogue.
// FormatAttributeValue(name, value, deviceType): sizes in KiB as size texts (ATTR_NAME_FREE_KB as
// whole MB), progress with two decimals and "%" where partial progress matters ("37.50%") and
// without elsewhere, the six cache sizes as GiB with one decimal and no unit,
// ATTR_NAME_DRIVE_NUMBER plus one, any other value its catalogue text or itself when no key.
// FormatAttributeValueWithMapper takes another catalogue.
// ConvertSize counts 512-byte blocks (unit 0 blocks, 1 TiB, 2 GiB, 3 MiB, 4 KiB); SizeTextFromKiB
// writes binary units under the words "TB", "GB", "MB" (one decimal for TB and GB) and "KB" below 1
// MiB.
// Thread-safety: stateless apart from the read-only catalogue.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/text/StringMapper.h"

namespace Core {
class AttributeSource;
class Device;
}  // namespace Core

namespace KVTSCL_PRIVATE {

// The units of ConvertSize.
enum SizeUnit : int { kSizeBlocks = 0, kSizeTiB = 1, kSizeGiB = 2, kSizeMiB = 3, kSizeKiB = 4 };

std::string FormatAttributeValue(const std::string& name, const std::string& value,
                                 const std::string& deviceType);
std::string FormatAttributeValueWithMapper(const std::string& name, const std::string& value,
                                           const std::string& deviceType,
                                           const SMUCOMMON::StringMapper& mapper);

// The block count in the unit; 0 for another unit.
double ConvertSize(std::uint64_t blocks, int unit);
double ConvertSizeText(const std::string& blocks, int unit);
std::string ConvertSizeToText(std::uint64_t blocks);
std::string SizeTextFromKiB(std::uint64_t kib);

// A signed 64-bit decimal number (Common's decimal parsing rule: 0 without digits).
std::int64_t ParseInteger(const std::string& text);

// The catalogue texts of the values of an attribute ("*-*"-joined text, or a list of values as an
// operation's result holds them), in order, joined by separator; empty when the attribute is
// absent.
std::string JoinAttributeValueTexts(const Core::AttributeSource& source, const std::string& name,
                                    const std::string& separator);

// The display name (model, mode, slot) of the controller the device belongs to.
std::string GetControllerDisplayName(Common::shared_ptr<Core::Device> device);

}  // namespace KVTSCL_PRIVATE
