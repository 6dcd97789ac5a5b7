// Codes of the SCSI command protocol that the device interface carries, shared by the library and
// the simulated devices: status bytes, sense keys and codes, and the controller's vendor CDBs (BMIC
// read and write, the pass-through wrapped in a BMIC write, the notify-on-event parameter). Defined
// here once, as the lowest module both sides build on.
#pragma once

#include <cstdint>

namespace Platform::Scsi {

// Status bytes.
inline constexpr std::uint8_t kStatusGood = 0x00;
inline constexpr std::uint8_t kStatusCheckCondition = 0x02;

// Sense keys.
inline constexpr std::uint8_t kSenseNoSense = 0x00;
inline constexpr std::uint8_t kSenseRecoveredError = 0x01;
inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseMediumError = 0x03;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kSenseUnitAttention = 0x06;

// Additional sense codes of ILLEGAL REQUEST: a field of the CDB, or of the data it sent, that the
// device would not take.
inline constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr std::uint8_t kAscInvalidFieldInParameterList = 0x26;

// BMIC CDB byte 0: read (data from the controller) and write.
inline constexpr std::uint8_t kBmicRead = 0x26;
inline constexpr std::uint8_t kBmicWrite = 0x27;
// A BMIC write whose opcode (byte 6) is kBmicWrap carries an SSP or SMP request to a device behind
// the controller; byte 5 says which.
inline constexpr std::uint8_t kBmicWrap = 0x68;
inline constexpr std::uint8_t kWrapSsp = 0x18;
inline constexpr std::uint8_t kWrapSmp = 0x17;
// The parameter of NOTIFY ON EVENT that asks for any event, console text included.
inline constexpr std::uint32_t kNotifyOnEventParameter = 0x18001;

}  // namespace Platform::Scsi
