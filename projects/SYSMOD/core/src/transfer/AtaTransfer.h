// ATA commands on their way to a drive: the SAT ATA PASS-THROUGH (16) CDB that carries a command
// through a SCSI path (a RAID controller, a CSMI adapter, an operating-system disk on a SCSI
// bus), the reading of the ATA registers that come back in sense data, and the operating
// system's own ATA pass-through for other disks. The routing (CommandRouting.h) picks the path.
//
// Sense data is read only within the bytes received: a descriptor that does not fit, or a fixed
// field beyond the sense length, reads as absent.
// Thread-safety: no state; each call owns its buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Interface::SysMod::Discovery {
struct NodeHandle;
}

namespace Interface::SysMod::Command {

struct ATARequest;

inline constexpr std::uint8_t kSatCdbLength = 16;
inline constexpr std::uint32_t kSatSenseSize = 64;

// The SAT ATA PASS-THROUGH (16) CDB of a request (check condition requested, so the device
// returns its registers); false, nothing written, unless `size` is 16.
bool BuildSatCdb(const ATARequest& request, std::uint8_t* cdb, std::size_t size);

// True when the sense data shows no ATA error: no sense (response code 0), fixed sense whose
// status register has the error bit clear, or descriptor sense whose first descriptor is the
// ATA status return descriptor with the error bit clear. False for no bytes and anything else.
bool AtaSenseShowsNoError(const std::uint8_t* sense, std::uint32_t length);

// Clears the request's returned registers and sense response code, then fills them from sense
// data (fixed or descriptor format, as much as was received).
void DecodeAtaReturnRegisters(const std::uint8_t* sense, std::uint32_t length, ATARequest& request);

// The operating system's ATA pass-through (48-bit flag set; timeout 0 becomes 1 second). The
// output, when given, receives min(outputLength, 8) bytes of the returned current task file,
// whatever the outcome; returnRegisters (when given) receives the returned task files in the
// order of the status return descriptor when the I/O control succeeded. The result is the I/O
// control's success; lowLevelStatus its error or the node's open error. length (in: the buffer's
// size) of a read comes back as the data bytes that moved.
bool HandleAtaRequest(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                      std::uint32_t direction, const std::uint8_t* previousTaskFile,
                      const std::uint8_t* currentTaskFile, std::uint8_t* buffer,
                      std::uint32_t& length, std::uint32_t timeout, std::uint8_t* output,
                      std::uint32_t outputLength, std::uint8_t* returnRegisters = nullptr);

}  // namespace Interface::SysMod::Command
