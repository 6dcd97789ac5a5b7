// Display texts of attribute values and sizes for the command-line output, through the text
// catalogue (CLIStringMapper.h).
//
// FormatAttributeValue(name, value, deviceType) gives a value's display text:
// - ATTR_NAME_VOLUME_SIZE_KB, ATTR_NAME_USED_KB: the KiB count as a size text (SizeTextFromKiB);
// - ATTR_NAME_FREE_KB: KiB / 1024, truncated, a blank and the text of STR_MB (" MB": "1023  MB");
// - expand, fault-tolerance rebuild and extended parity-initialisation progress: the number with
//   two decimals and "%" ("37.50%"); the other progress and cache-hit rates without decimals;
// - the six cache-size attributes (KiB): GiB with one decimal and no unit ("4.0");
// - ATTR_NAME_DRIVE_NUMBER: the zero-based number plus one ("0" gives "1");
// - any other value: its catalogue text, or the value itself when it is no key (unique ids,
//   counters, group numbers, sectors, stripe sizes).
// FormatAttributeValueWithMapper does the same with another catalogue.
//
// Sizes are counts of 512-byte blocks for ConvertSize (unit 0 blocks, 1 TiB, 2 GiB, 3 MiB, 4 KiB)
// and ConvertSizeText (the count as decimal text). SizeTextFromKiB writes a size with a binary
// unit under the words "TB", "GB", "MB" (KVTCOMMON::FormatCapacity: one decimal for TB and GB,
// whole MB) and "KB" below 1 MiB ("512 MB", "1.5 GB", "4 KB"); ConvertSizeToText is that text of a
// block count.
//
// Thread-safety: stateless apart from the catalogue, which is read-only.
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
