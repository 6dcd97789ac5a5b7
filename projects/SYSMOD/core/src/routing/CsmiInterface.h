// The I/O-control layer below the command handlers: CSMI operations, RAID controllers' pass-through
// packet, the bus rescan, and DeviceIoControlWithRetry, which issues every pass-through I/O
// control. It retries only on ERROR_BUSY, at most `attempts` times, sleeping 1, 2, 4, 8, then 10 s
// on the platform clock, never over kBusyWaitBudgetMs in all (a busy device must not hold the
// server's one request for minutes). A handle that ran out of retries is tried once, without
// waiting, for kBusyMemoryMs or until answered. AbandonBusyWaits (the process ends) cuts every wait
// within kBusyPauseSliceMs; later controls are tried once.
// Results are bool; the low-level status (0, the I/O-control or open error) lands in the context;
// device-supplied lengths are clamped to the caller's buffers.
// Thread-safety: no shared state; a CsmiIoctlContext is used by one thread at a time.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "platform/src/DeviceIo.h"

namespace Interface::SysMod::Discovery {
struct NodeHandle;
}

namespace Interface::SysMod {

// Every caller passes this many attempts.
inline constexpr int kIoControlAttempts = 10;
// The longest an I/O control waits on a busy device in all (1 + 2 + 4 + 8 s).
inline constexpr std::uint32_t kBusyWaitBudgetMs = 15000;
// How long a handle that stayed busy is tried once only.
inline constexpr std::uint32_t kBusyMemoryMs = 60000;
inline constexpr std::uint32_t kBusyPauseSliceMs = 250;

// One I/O control through the platform DeviceIo, retried while the device answers busy.
bool DeviceIoControlWithRetry(Platform::Handle handle, std::uint32_t code, const void* in,
                              std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t& returned, std::uint32_t& error, int attempts);

// Forgets that a handle stayed busy (its node is closed).
void ForgetBusyHandle(Platform::Handle handle);
// Ends every busy wait now and makes later I/O controls try once (the process ends).
void AbandonBusyWaits();
// Forgets the busy handles and the abandonment (tests).
void ResetBusyState();
// How many I/O controls of the calling thread have run out of busy retries so far: a caller
// compares it before and after a run to tell a device that stayed busy from other failures.
std::uint64_t BusyRetriesRanOut();

}  // namespace Interface::SysMod

namespace Interface::SysMod::Command {

// The control block of the CSMI queries, the signature choice and the last low-level status.
struct CsmiIoctlContext {
    explicit CsmiIoctlContext(bool useMakerSignature = false)
        : makerSignature(useMakerSignature ? 1 : 0) {}
    std::uint8_t buffer[208] = {};    // the last query's block (answer after the 28-byte header)
    std::uint8_t makerSignature = 0;  // 1: "ZKTCSMI" where allowed; 0: "CSMIALL"
    std::uint32_t status = 0;         // low-level status of the last operation
};

// Sends a CSMI block ("CSMISAS", timeout 60) in place; returnCode = the header's return code.
bool CsmiIoctl(CsmiIoctlContext& context, const Discovery::NodeHandle& node,
               std::uint32_t controlCode, std::uint8_t* block, std::uint32_t blockSize,
               std::uint32_t& returnCode);

// SSP pass-through to address = {PHY identifier, 8-byte SAS or LUN address}. dataLength is in/out
// (bytes moved, at most the caller's length). True when the CSMI return code is 0.
bool CsmiSspPassThrough(CsmiIoctlContext& context, const Discovery::NodeHandle& node,
                        std::uint32_t direction, const std::uint8_t* address,
                        const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint8_t* buffer,
                        std::uint32_t& dataLength, std::uint8_t* sense, std::uint32_t senseSize,
                        std::uint8_t& scsiStatus);

// SMP pass-through; requestLength counts the frame from its first byte, `request` holds the bytes
// after the 4-byte header; the response (at most responseLength and 1016 bytes) lands in
// `response`.
bool CsmiSmpPassThrough(CsmiIoctlContext& context, const Discovery::NodeHandle& node,
                        std::uint32_t unused, std::uint8_t phyIdentifier,
                        std::uint8_t portIdentifier, const std::uint8_t* sasAddress,
                        std::uint8_t& frameType, std::uint8_t& function,
                        const std::uint8_t* request, std::uint32_t requestLength,
                        std::uint8_t& functionResult, std::uint8_t& responseByte3,
                        std::uint8_t* response, std::uint32_t responseLength,
                        std::uint8_t& connectionStatus);

// Queries answered in the context's buffer (the caller judges the return code there).
bool CsmiGetDriverInfo(CsmiIoctlContext& context, const Discovery::NodeHandle& node);
bool CsmiGetControllerStatus(CsmiIoctlContext& context, const Discovery::NodeHandle& node);
bool CsmiGetControllerConfig(CsmiIoctlContext& context, const Discovery::NodeHandle& node);
bool CsmiGetShortControllerConfig(CsmiIoctlContext& context, const Discovery::NodeHandle& node);

// Pauses (flag not 0, control code 37) or resumes (38) a device's background activity.
bool CsmiSetBackgroundActivity(CsmiIoctlContext& context, const Discovery::NodeHandle& node,
                               const std::uint8_t* address, std::uint8_t pause);

// The protocol text (field 20) the node was opened with.
std::string GetNodeProtocol(const Discovery::NodeHandle& node);

// Controller pass-through packet ("ZKTCISS") to a LUN address. True when the I/O control
// succeeded and the packet's return code is 0; then data (directions 0, 4), SCSI status,
// command status and up to 40 sense bytes come back, and dataLength (in: the buffer's size) is
// lowered to the bytes that moved by the packet's residual count. `timeout` is not used (180 s
// always).
bool CissPassThrough(CsmiIoctlContext& context, const Discovery::NodeHandle& node,
                     const std::uint8_t* lunAddress, std::uint32_t direction,
                     const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint32_t timeout,
                     std::uint8_t* buffer, std::uint32_t& dataLength, std::uint8_t* sense,
                     std::uint32_t senseSize, std::uint8_t& scsiStatus,
                     std::uint16_t& commandStatus);

// IOCTL_SCSI_RESCAN_BUS to the node, holding OperatingSystemViewMutex exclusive.
bool RescanBus(const Discovery::NodeHandle& node);
// The same in the routing's handler form (the status and protocol are not used).
bool RescanBus(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
               std::uint16_t protocol);
// A rescan may rebuild the operating system's device tree and volume list, leaving the node
// handles of a walk begun before it stale: a rescan holds this exclusive, and a walk of that view
// holds it shared, so one controller's rescan does not cut short the disk walk of another read
// beside it.
Common::Synchronization::SharedTransferMutex& OperatingSystemViewMutex();

}  // namespace Interface::SysMod::Command
