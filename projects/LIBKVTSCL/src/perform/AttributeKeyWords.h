// AttributeKeyToCLIWord(device, key): the command-line word of an attribute key, as option lists,
// "?" answers, refusals, drive lists and headings show it ("caching" for
// ATTR_NAME_ARRAY_ACCELERATOR, "sas_hdd" for ATTR_VALUE_ARRAY_DRIVE_SAS_HDD). Keys compare whole
// and case-sensitively; a key without a row comes back unchanged. Only
// ATTR_NAME_ACCELERATION_MODE's word depends on the device ("ssdbrisklane" under the maker's own
// controllers, else "ssdiobypass"). Words are not unique. AttributeKeyWordTable(): every other row,
// built once and then only read.
// The opposite direction is CLIValueToAttributeValue (AttributeValueWords.h); the two are not
// inverses.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

std::string AttributeKeyToCLIWord(Common::shared_ptr<Core::Device> device, const std::string& key);
const StringMap& AttributeKeyWordTable();

}  // namespace KVTSCL_PRIVATE
