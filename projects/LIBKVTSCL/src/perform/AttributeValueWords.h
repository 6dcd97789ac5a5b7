// CLIValueToAttributeValue(name, word): the attribute value a typed command-line word stands for
// under an attribute name ("enable" under ATTR_NAME_ARRAY_ACCELERATOR gives
// ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED, "1+0tvl" under ATTR_NAME_RAID gives
// ATTR_VALUE_RAID_10TVL). Names and words compare whole and case-sensitively; a name or word
// without a row (free values, numbers, "?", the empty word) comes back unchanged, and the caller
// judges it. Drive types: under ATTR_NAME_INTERFACE each drive-type word ("sas_hdd_4k") gives its
// ATTR_VALUE_ARRAY_DRIVE_* value and each such value gives back its word; under
// ATTR_NAME_NONSED_TYPE each value gives the value of its interface and medium alone
// (..._SAS_HDD_ENTERPRISE_SED_4K gives ATTR_VALUE_ARRAY_DRIVE_SAS_HDD).
//
// AttributeValueWordTable(): the whole table (name to word to value), built once.
//
// The opposite direction is AttributeKeyToCLIWord (AttributeKeyWords.h). Thread-safety: the table
// is built once and then only read; nothing else is touched.
#pragma once

#include <string>

#include "LIBKVTSCL/src/base/CLIContainers.h"

namespace KVTSCL_PRIVATE {

std::string CLIValueToAttributeValue(const std::string& name, const std::string& word);
const WordTables& AttributeValueWordTable();

}  // namespace KVTSCL_PRIVATE
