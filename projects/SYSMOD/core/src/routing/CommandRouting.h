// Command routing by device address: the entry points through which every command of the command
// objects and of discovery leaves for the system. Each splits the address into its 28 fields (or
// takes DeviceAddress::Parsed), opens field 4's node read-write, picks the handler by protocol code
// (field 20), own and parent address (21, 24) and node kind (23), copies the statuses back and
// closes the node; no handle is kept.
// Results: true when the command was carried and, where the route checks it, succeeded. An
// unopenable node gives false with the open error as low-level status; a rejected packet (command
// status 4 or above) gives false, the status kept where reported. Nothing throws.
// Thread-safety: no state. Callers serialise per device; two threads may route to one node, each
// with its own handle.
#pragma once

#include <cstdint>
#include <string>

#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Interface::SysMod::Command {

struct BMICRequest;
struct SCSIRequest;
struct ATARequest;
struct NVMERequest;
struct SMPRequest;
struct LogicalIORequest;
struct CSMIRequest;

// ---- Entry points (address text of the device the command is for) ----------------------------

// BMIC command in its 10-byte CDB. Writes lowLevelStatus, commandStatus (protocol 0 only, 0
// elsewhere), scsiStatus and the sense bytes; the handler may shorten `length`.
bool SendBmic(const std::string& address, BMICRequest& request);
// SCSI CDB. Writes lowLevelStatus, commandStatus (controller pass-through paths, else 0),
// scsiStatus, sense; some paths update length and senseLength.
bool SendScsi(const std::string& address, SCSIRequest& request);
// ATA command: directly to an operating-system disk, or in ATA PASS-THROUGH (16) through a SCSI
// path; the returned registers come from the sense data on the SCSI-carried paths.
bool SendAta(const std::string& address, ATARequest& request);
// Pauses or resumes background activity of a "CSMI:<phy>:<sas>" device; the request gets no status.
bool SendCsmi(const std::string& address, CSMIRequest& request);
// SMP frame to an expander. Writes functionResult, responseLength, the response and lowLevelStatus.
bool SendSmp(const std::string& address, SMPRequest& request);
// NVMe command through the NVMe pass-through; a failure writes one line to debug category 256.
bool SendNvme(const std::string& address, NVMERequest& request);
// Logical-drive block transfer; the low-level status goes to request.status.
bool SendLogicalIO(const std::string& address, LogicalIORequest& request);
// Asks the operating system to rescan the bus of the address's adapter.
bool SendRescanBus(const std::string& address);
// True when field 23 is "EXPANDER" and the protocol can carry SMP to it (1, 2, 4 or 8); no I/O.
bool IsExpanderAddress(const std::string& address);

// The same sends for an address split before (the text's sends split it and call these).
bool SendBmic(const DeviceAddress::Parsed& address, BMICRequest& request);
bool SendScsi(const DeviceAddress::Parsed& address, SCSIRequest& request);
bool SendAta(const DeviceAddress::Parsed& address, ATARequest& request);
bool SendCsmi(const DeviceAddress::Parsed& address, CSMIRequest& request);
bool SendSmp(const DeviceAddress::Parsed& address, SMPRequest& request);
bool SendNvme(const DeviceAddress::Parsed& address, NVMERequest& request);
bool SendLogicalIO(const DeviceAddress::Parsed& address, LogicalIORequest& request);

// ---- Routes (an open node, the address's fields, the request) --------------------------------

bool RouteBmic(const Discovery::NodeHandle& node, const DeviceAddress::Fields& fields,
               BMICRequest& request);
bool RouteScsi(const Discovery::NodeHandle& node, const DeviceAddress::Fields& fields,
               SCSIRequest& request);
bool RouteAta(const Discovery::NodeHandle& node, const DeviceAddress::Fields& fields,
              ATARequest& request);
bool RouteCsmi(const Discovery::NodeHandle& node, const DeviceAddress::Fields& fields,
               CSMIRequest& request);
bool RouteSmp(const Discovery::NodeHandle& node, const DeviceAddress::Fields& fields,
              SMPRequest& request);
bool RouteLogicalIO(const Discovery::NodeHandle& node, const DeviceAddress::Fields& fields,
                    LogicalIORequest& request);

// Protocol code of field 20 (empty or non-numeric: 0).
std::uint16_t ProtocolOf(const DeviceAddress::Fields& fields);
// The protocol's name in the log ("CISS", "CISS_PQI", ..., "Unknown").
const char* ProtocolName(std::uint16_t protocol);

}  // namespace Interface::SysMod::Command
