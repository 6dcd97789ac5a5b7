// The drive write cache policies of CONTROLLER_PARAMETERS (bDriveWriteCachePolicy): one byte per
// drive type (SAS HDD, SAS SSD, SATA HDD, SATA SSD, NVMe HDD, NVMe SSD), each holding three 2-bit
// codes, bits 0-1 for drives in a configured array, 2-3 for unconfigured drives and 4-5 for drives
// in HBA mode. Codes 0 default, 1 enable, 2 disable, 3 unchanged (which only configured drives
// report; the others read it as default).
//
// The 18 policy rows are ATTR_NAME_DWC_POLICY_<type>_<configuration>; the helpers below take the
// drive type and configuration from such a name.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace Operations {

// 0 to 5 by the name's drive-type prefix (0 for a name without one).
std::uint16_t DwcPolicyDriveType(const std::string& name);
// 1 for an ..._UNCONFIGURED name, else 0 for ..._CONFIGURED, else 2 for ..._HBA, else 0.
std::uint16_t DwcPolicyConfiguration(const std::string& name);
// The policy row's value from the six policy bytes.
std::string DwcPolicyValue(const std::string& name, const std::uint8_t (&policies)[6]);

}  // namespace Operations
