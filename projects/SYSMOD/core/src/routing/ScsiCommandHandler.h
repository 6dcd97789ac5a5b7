// The handler behind every BMIC and SCSI request: one CDB with its data and sense buffers to one
// device over the path its protocol code names (controller pass-through packet, SIS request block
// with or without a BMIC 68h wrapper, CSMI SSP pass-through, system SCSI pass-through), and the
// same for one SMP frame.
// The low-level status is written on protocols 0, 1, 3, 4 and 5; the command status comes from the
// packet on 0 and 1. A caller that does not ask for the command status gets false for a rejected
// packet (status 4 or above). On the wrapped SIS path the SCSI status is the device's own and
// success needs CSMI return code 0 and a completed SSP exchange.
// Packet dumps (category 8192) never show the data of security, encryption or managed-SED commands.
// Thread-safety: no shared state; each call owns its buffers.
#pragma once

#include <cstdint>
#include <string>

namespace Interface::SysMod::Discovery {
struct NodeHandle;
}

namespace Interface::SysMod::Command {

// Sends one CDB (protocol = field 20, address = field 21, parentAddress = field 24, nodeKind =
// field 23 or "ARRAY_CONTROLLER" for BMIC requests). bufferLength and senseLength are in/out:
// every path lowers bufferLength of a read to the data bytes that moved; sense may be null with
// senseLength 0; commandStatus may be null. secret is the request's flag (CommandRequests.h): a
// dump of the packet withholds its data, as it does for IsSecurityCommand's CDBs. addressLun, when
// given, holds the 8 bytes of a "CISS:" address read already (DeviceAddress::Parsed::TargetId).
bool HandleScsiRequest(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                       std::uint16_t protocol, const std::string& address,
                       const std::string& parentAddress, const std::string& nodeKind,
                       std::uint32_t direction, const std::uint8_t* cdb, std::uint8_t cdbLength,
                       std::uint8_t* buffer, std::uint32_t& bufferLength, std::uint32_t timeout,
                       std::uint8_t* sense, std::uint32_t& senseLength, std::uint8_t& scsiStatus,
                       std::uint16_t* commandStatus, bool secret = false,
                       const std::uint8_t* addressLun = nullptr);

// Sends one SMP frame (protocols 1, 2, 4; 8 dumps and fails).
bool HandleSmpRequest(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                      std::uint16_t protocol, const std::string& address,
                      const std::string& parentAddress, const std::string& nodeKind,
                      std::uint8_t phyIdentifier, std::uint8_t portIdentifier,
                      const std::uint8_t* sasAddress, std::uint8_t& frameType,
                      std::uint8_t& function, std::uint8_t requestByte2, std::uint8_t requestByte3,
                      const std::uint8_t* request, std::uint32_t requestLength,
                      std::uint8_t& functionResult, std::uint8_t& responseByte3,
                      std::uint8_t* response, std::uint32_t responseLength);

// Reads "SCSI:<bus>:<target>:<lun>": nothing without a first colon, only the bus without a
// second one. Callers preset the outputs.
void ParseScsiAddress(const std::string& text, std::uint8_t& bus, std::uint8_t& target,
                      std::uint8_t& lun);

// True for the SCSI commands whose data must never be dumped or cached, whoever built them: SCSI
// security protocol in/out, ATA trusted and security commands carried by ATA PASS-THROUGH. Which
// controller (BMIC) commands carry secrets their traits say, and the request's flag carries.
bool IsSecurityCommand(const std::uint8_t* cdb, std::uint8_t cdbLength);

}  // namespace Interface::SysMod::Command
