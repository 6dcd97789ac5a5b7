// CLIValueToAttributeValue(name, word): the attribute value a typed word stands for under a name
// ("enable" under ATTR_NAME_ARRAY_ACCELERATOR gives ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED, "1+0tvl"
// under ATTR_NAME_RAID ATTR_VALUE_RAID_10TVL). Names and words compare whole and case-sensitively;
// without a row (free values, numbers, "?", empty) the word comes back unchanged for the caller to
// judge. Under ATTR_NAME_INTERFACE drive-type words and ATTR_VALUE_ARRAY_DRIVE_* values map both
// ways; under ATTR_NAME_NONSED_TYPE a value gives that of its interface and medium alone.
// AttributeValueWordTable(): the whole table, built once and then only read. The opposite direction
// is AttributeKeyToCLIWord.
#pragma once

#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace KVTSCL_PRIVATE {

std::string CLIValueToAttributeValue(const std::string& name, const std::string& word);
const WordTables& AttributeValueWordTable();

}  // namespace KVTSCL_PRIVATE
