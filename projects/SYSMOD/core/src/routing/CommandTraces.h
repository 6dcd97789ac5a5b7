// Command traces: the one-line debug-log record written before each transported command and
// after it has come back (BMIC and SCSI commands, controller pass-through, CSMI SSP
// pass-through). Lines carry categories 16 (BMIC), 32 (SCSI, controller pass-through) and 64
// (CSMI); data and sense bytes are never shown, only their sizes. Each operation first asks the
// debug log whether anyone listens and formats nothing otherwise.
//
// Thread-safety: no state; the debug log serialises the lines.
#pragma once

#include <cstdint>

#include "COMMON/src/DebugLog.h"

namespace Interface::SysMod::Command {

struct BMICRequest;
struct SCSIRequest;

// The debug log's categories the traces are written under.
inline constexpr int kTraceCategoryBmic = Common::DebugLog::CategoryCommandTiming;
inline constexpr int kTraceCategoryScsi = Common::DebugLog::CategoryAddressing;
inline constexpr int kTraceCategoryCsmi = Common::DebugLog::CategoryCsmi;

// "BMIC(<op>,<param>) Dir:<dir>,DBS:<size>"
void TraceBmic(const BMICRequest& request);
// "BMIC(<op>) Status:<OK|Failed>"
void TraceBmicStatus(bool success, const BMICRequest& request);
// "SCSI(<cdb>)"
void TraceScsi(const SCSIRequest& request);
// "SCSI(<cdb>) Status:<..>,bStatus:<n>,LLCode:0x<hex>"
void TraceScsiStatus(bool success, const SCSIRequest& request);
// "CSMIPT(<cdb>) Address:<phy>,<sas>,Dir:<dir>,DBS:<n>,SBS:<n>"
void TraceCsmiPassThrough(std::uint8_t phyIdentifier, const std::uint8_t* sasAddress,
                          std::uint32_t direction, const std::uint8_t* cdb, std::uint8_t cdbLength,
                          std::uint32_t dataSize, std::uint32_t senseSize);
// "CSMIPT(<cdb>),Status:<..>,DBS:<n>,bStatus:<n>,LLCode:<hex>"
void TraceCsmiPassThroughStatus(bool success, const std::uint8_t* cdb, std::uint8_t cdbLength,
                                std::uint32_t dataSize, std::uint8_t scsiStatus,
                                std::uint32_t lowLevelCode);
// "SCSIPT(<cdb>) Dir:<dir>,DBS:<n>,SBS:<n>"
void TraceCiss(std::uint32_t direction, const std::uint8_t* cdb, std::uint8_t cdbLength,
               std::uint32_t dataSize, std::uint32_t senseSize);
// "SCSIPT(<cdb>) Status:<..>[,LLCode:0x<hex>],DBS:<n>"
void TraceCissStatus(bool success, const std::uint8_t* cdb, std::uint8_t cdbLength,
                     std::uint32_t dataSize, std::uint32_t lowLevelCode);

// Direction word of a direction code ("In", "Out", "InOut", "None", else empty).
const char* DirectionWord(std::uint32_t direction);

}  // namespace Interface::SysMod::Command
