// Block reads and writes of a logical drive, by the protocol of its controller: READ (16) /
// WRITE (16) through the controller pass-through packet to the drive's LUN address, or a BMIC
// logical-drive read / write (opcodes 20h / 30h) to the controller for SIS and CSMI-PQI
// controllers. Length / block size blocks move (block size 0 means 512).
//
// A transfer counts as done only when the path delivered it and the device answered with GOOD
// status; a controller that rejects the packet fails it, and a read that moved fewer than the
// blocks asked fails with kShortTransfer.
// Thread-safety: no state; each call owns its CDB.
#pragma once

#include <cstdint>
#include <string>

namespace Interface::SysMod::Discovery {
struct NodeHandle;
}

namespace Interface::SysMod::Command {

// The CDB of a transfer: 16 bytes, false for protocols without a block path (1, 3, 5, 6, 9 and
// above). For protocols 2 and 4 the drive number comes from `address` ("CISS:" LUN bytes 1 and 0,
// or "BMIC:<n>").
bool BuildLogicalIOCdb(std::uint16_t protocol, const std::string& address, bool write,
                       std::uint64_t lba, std::uint32_t blocks, std::uint8_t* cdb);

// Sends one transfer (direction 0 read, any other value write; 60-second timeout). address and
// parentAddress are fields 21 and 24 of the logical drive's address.
bool SendLogicalIOCommand(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                          std::uint16_t protocol, const std::string& address,
                          const std::string& parentAddress, std::uint32_t direction,
                          std::uint64_t lba, std::uint8_t* buffer, std::uint32_t length,
                          std::uint32_t blockSize);

}  // namespace Interface::SysMod::Command
