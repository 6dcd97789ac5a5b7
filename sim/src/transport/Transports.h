// Internal to the simulator's transports: what they share (answer codes, the log fields, the sense
// copy) and each transport's entry point, which ServeMiniport picks by the request's signature.
// Each decodes one kind of I/O-control buffer (the Windows x64 layouts of
// platform/src/WinIoLayouts.h), logs it, lets the fault rules act, runs the command and writes the
// answer into the same buffer, bounded by what the caller sent; one file per kind
// (CissTransport.cpp, CsmiTransport.cpp, SisTransport.cpp, NvmeTransport.cpp,
// PassThroughTransport.cpp; the dispatch and bus rescan in Transports.cpp).
// Thread-safety: used under MachineState::mutex, as everything of MachineInternal.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/src/WinIoLayouts.h"
#include "sim/src/CommandLog.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Exchange.h"

namespace sim::transport {

inline constexpr std::uint32_t kCsmiReturnFailed = 1;
inline constexpr std::uint32_t kCsmiReturnBadControlCode = 3;
inline constexpr std::uint8_t kSrbStatusNoDevice = 0x08;
using Platform::Scsi::kBmicRead;
using Platform::Scsi::kBmicWrap;
using Platform::Scsi::kBmicWrite;
using Platform::Scsi::kWrapSmp;
using Platform::Scsi::kWrapSsp;

// Writes the SRB_IO_CONTROL return code of a miniport request.
void SetReturnCode(std::vector<std::uint8_t>& packet, std::uint32_t code);
// The log fields of a SCSI command: its CDB and direction, a BMIC command's opcode, parameter,
// unit and transfer (when it goes to the controller itself), an ATA PASS-THROUGH (16)'s command.
void FillScsi(CommandRecord& rec, const Exchange& x, bool bmicTarget);
// Sense copied into a fixed area; the rest zeroed.
void PutSense(std::uint8_t* area, std::size_t size, const std::vector<std::uint8_t>& sense);

// The SSP request of a CSMI SSP pass-through buffer of at least kCsmiSspDataOffset bytes, as an
// exchange: CDB, direction, the data written, the room for data read. Answers the buffer's
// parameters (the LUN or SAS address that names the device); dataLength is what the buffer's data
// area holds of the length the parameters give.
Platform::Layout::CsmiSspPassThroughParameters TakeCsmiSsp(const std::vector<std::uint8_t>& buffer,
                                                           Exchange& x, std::size_t& dataLength);
// The exchange's answer into the CSMI SSP buffer: status, sense, data count and the data read (at
// most dataLength bytes); an unanswered request is a connection failure. Answers the CSMI return
// code for the buffer's header.
std::uint32_t PutCsmiSspAnswer(std::vector<std::uint8_t>& buffer, const Exchange& x,
                               std::size_t dataLength);

// The packet is call.packet or, served in place, the caller's buffer.
bool Ciss(Call& call, std::span<std::uint8_t> p);
bool Csmi(Call& call, const Platform::Layout::SrbIoControl& h);
bool Sis(Call& call, const Platform::Layout::SrbIoControl& h);
bool Nvme(Call& call, const Platform::Layout::SrbIoControl& h);
// The operating system's firmware requests to an NVMe device: download pieces in order, activate.
bool NvmeFirmware(Call& call, const Platform::Layout::SrbIoControl& h);

}  // namespace sim::transport
