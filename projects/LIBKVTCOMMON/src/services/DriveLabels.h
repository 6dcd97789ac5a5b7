// The texts a physical drive is named by on both roads: location, bay and one-line label (lists,
// selectors, operation pages), the label with the estimated sanitize time, a data drive's activated
// spare, the total size. Labels are composed texts (DisplayText.h). The location is
// "STR_PORT_BOX_BAY|port|box|bay" or its NOBOX/NOBAY forms (with a LUN from 1 for a multi-actuator
// drive); a drive without a box or usable port has none. The label carries size (decimal units),
// protocol, sector-format, SMR and SED suffixes and media type, then the location, else the serial
// number. Port, box, bay and serial enter escaped (Param, EscapedText.h).
// Nothing fails: missing attributes give the empty text (sizes "0 GB", sector sizes "512"),
// unparsable numbers read as 0. Stateless.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSAL {

std::string GetPhysicalDriveLocationLabel(Common::shared_ptr<Core::Device> drive);
std::string GetPhysicalDriveBayLabel(Common::shared_ptr<Core::Device> drive);
// The label; assigns location, bay, size, interface, protocol and media type, and appends the
// three suffixes (callers pass them empty).
std::string GetPhysicalDriveLabelParts(Common::shared_ptr<Core::Device> drive,
                                       std::string& location, std::string& bay, std::string& size,
                                       std::string& interfaceType, std::string& protocol,
                                       std::string& mediaType, std::string& sectorSuffix,
                                       std::string& smrSuffix, std::string& sedSuffix);
std::string GetPhysicalDriveLabel(Common::shared_ptr<Core::Device> drive);
// erasePattern: ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE, _OVERWRITE or _CRYPTO_SCRAMBLE; the plain
// label for any other pattern or without an estimated time.
std::string GetPhysicalDriveSanitizeLabel(Common::shared_ptr<Core::Device> drive,
                                          const std::string& erasePattern);
// Label "|" id of the first activated spare of a data drive; else empty.
std::string GetMappedActiveSpareText(Common::shared_ptr<Core::Device> drive);
// ATTR_NAME_TOTAL_KB in 1024- and 1000-based units (FormatCapacityText).
std::string GetPhysicalDriveTotalSizeText(Common::shared_ptr<Core::Device> drive);
}  // namespace KVTSAL
