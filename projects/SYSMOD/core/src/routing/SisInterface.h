// The SIS controller interface: SCSI request blocks, adapter request blocks and the controller
// reset, all sent as IOCTL_SCSI_MINIPORT requests with the "OSTAPI" signature through
// DeviceIoControlWithRetry. Device-supplied sizes (the request block's transfer and sense
// lengths, an adapter block's size field) are clamped to the caller's buffers.
//
// Thread-safety: no shared state; each call owns its packet.
#pragma once

#include <cstdint>
#include <string>

#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Interface::SysMod::Command {

// One CDB to bus/target/LUN in a SCSI request block. True when the driver completed the request
// (request-block status not 0), also with an error status; the operating-system error stays
// inside. dataLengthOut = bytes moved (at most dataLength); senseLengthOut = sense bytes copied.
bool SisScsiPassThrough(const Discovery::NodeHandle& node, std::uint8_t bus, std::uint8_t target,
                        std::uint8_t lun, std::uint8_t cdbLength, const std::uint8_t* cdb,
                        std::uint32_t& dataLengthOut, std::uint8_t* buffer,
                        std::uint32_t dataLength, std::uint32_t direction,
                        std::uint32_t& senseLengthOut, std::uint8_t* sense, std::uint32_t senseSize,
                        std::uint8_t& scsiStatus, std::uint8_t& srbStatus);

// One adapter request block; the reply block (its own size field, at most replyDataSize + 32
// bytes) lands in `reply`.
bool SendOstapiRequestBlock(const Discovery::NodeHandle& node, const std::uint8_t* block,
                            std::uint32_t inputDataSize, std::uint8_t* reply,
                            std::uint32_t replyDataSize, std::uint32_t& bytesReturned,
                            std::uint32_t& error);

// The driver's preliminary handshake; true once the first exchange succeeded.
bool OstapiPreliminaryQuery(const Discovery::NodeHandle& node, std::uint32_t& first,
                            std::uint32_t& second);

// Learns the management device's "SCSI:<bus>:<target>:<lun>" and stores it in fields 21 and 24.
bool ResolveSisScsiAddress(DeviceAddress::Fields& fields);

// Resets the controller of an address (1 processor, 2 driver soft, 3 full reset); true when the
// driver answers return code 1.
bool ResetController(const std::string& address, std::uint8_t resetType);

}  // namespace Interface::SysMod::Command
