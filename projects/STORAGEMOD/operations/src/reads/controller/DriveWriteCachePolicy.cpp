/*
 * Turns a policy row's name into an index pair, byte and 2-bit code, and the code into the row's
 * value text. The three functions keep no state, and DwcPolicyValue joins the other two.
 */
#include "STORAGEMOD/operations/src/reads/controller/DriveWriteCachePolicy.h"

#include <iterator>

namespace Operations {

namespace {

// The position in this table is the index into the six policy bytes, so the order must match the
// layout of those bytes.
constexpr const char* kDriveTypes[] = {
    "ATTR_NAME_DWC_POLICY_SAS_HDD",  "ATTR_NAME_DWC_POLICY_SAS_SSD",
    "ATTR_NAME_DWC_POLICY_SATA_HDD", "ATTR_NAME_DWC_POLICY_SATA_SSD",
    "ATTR_NAME_DWC_POLICY_NVME_HDD", "ATTR_NAME_DWC_POLICY_NVME_SSD",
};
constexpr const char* kPolicies[] = {
    "ATTR_VALUE_DWC_POLICY_DWC_DEFAULT",
    "ATTR_VALUE_DWC_POLICY_DWC_ENABLE",
    "ATTR_VALUE_DWC_POLICY_DWC_DISABLE",
    "ATTR_VALUE_DWC_POLICY_DWC_UNCHANGED",
};
constexpr std::size_t kUnchanged = 3;

}  // namespace

std::uint16_t DwcPolicyDriveType(const std::string& name) {
    for (std::uint16_t type = 0; type < std::size(kDriveTypes); ++type)
        if (name.rfind(kDriveTypes[type], 0) == 0) return type;
    return 0;
}

std::uint16_t DwcPolicyConfiguration(const std::string& name) {
    // UNCONFIGURED contains CONFIGURED, so it has to be tested first, or unconfigured rows would
    // read the configured bits.
    if (name.find("UNCONFIGURED") != std::string::npos) return 1;
    if (name.find("CONFIGURED") != std::string::npos) return 0;
    if (name.find("HBA") != std::string::npos) return 2;
    return 0;
}

std::string DwcPolicyValue(const std::string& name, const std::uint8_t (&policies)[6]) {
    // For a SATA_SSD row marked UNCONFIGURED, byte 3 is shifted right by 2: 0x09 gives code 2, the
    // DISABLE text.
    const std::size_t code =
        (policies[DwcPolicyDriveType(name)] >> (2 * DwcPolicyConfiguration(name))) & 0x3;
    // "_CONFIGURED" is no part of the ..._UNCONFIGURED names.
    if (code == kUnchanged && name.find("_CONFIGURED") == std::string::npos) return kPolicies[0];
    return kPolicies[code];
}

}  // namespace Operations
