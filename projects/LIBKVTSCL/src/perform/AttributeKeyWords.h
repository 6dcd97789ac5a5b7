// AttributeKeyToCLIWord(device, key): the command-line word of an attribute key, as option lists,
// "?" answers, refusals, drive lists and headings show it ("caching" for
// ATTR_NAME_ARRAY_ACCELERATOR, "sas_hdd" for ATTR_VALUE_ARRAY_DRIVE_SAS_HDD, "SMR-HM" for a
// host-managed shingled drive). Keys compare whole and case-sensitively; a key without a row comes
// back unchanged. Only ATTR_NAME_ACCELERATION_MODE's word depends on the device:
// "ssdbrisklane" under a controller of the maker's own vendor, else "ssdiobypass" (also for an
// empty handle). Words are not unique ("cacheratio" serves two names, a drive type has one word
// under ATTR_VALUE_ARRAY_DRIVE_ and ATTR_VALUE_INTERFACE_).
//
// AttributeKeyWordTable(): every row but ATTR_NAME_ACCELERATION_MODE's, built once.
//
// The opposite direction is CLIValueToAttributeValue (AttributeValueWords.h); the two tables are
// not inverses. Thread-safety: the table is built once and then only read.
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
