#include "SYSMOD/core/src/routing/CsmiInterface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandTraces.h"
#include "SYSMOD/core/src/routing/PacketBuffer.h"
#include "platform/src/Clock.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod {

namespace {

// The handles whose last I/O control ran out of busy retries, with when; and whether every wait
// is abandoned (the process ends).
struct BusyState {
    Common::Synchronization::LeafMutex mutex;
    // Keyed by the device service and the handle: a handle names one node of one service.
    std::map<std::pair<const void*, Platform::Handle>, std::chrono::steady_clock::time_point>
        stillBusy;
    // stillBusy's size, read without the mutex: with none remembered (nearly always) an I/O
    // control takes no lock and reads no clock for them.
    std::atomic<std::size_t> remembered{0};
    std::atomic<bool> abandoned{false};

    void Erase(decltype(stillBusy)::iterator at) {
        stillBusy.erase(at);
        remembered.store(stillBusy.size(), std::memory_order_relaxed);
    }
    void Erase(const decltype(stillBusy)::key_type& key) {
        stillBusy.erase(key);
        remembered.store(stillBusy.size(), std::memory_order_relaxed);
    }
    bool NoneRemembered() const { return remembered.load(std::memory_order_relaxed) == 0; }
};

BusyState& Busy() {
    // Never destroyed: commands may run while the process shuts down.
    static auto* state = new BusyState();
    return *state;
}

thread_local std::uint64_t t_busyRanOut = 0;

// A handle that stayed busy to the end of its retries within kBusyMemoryMs is tried once more
// without waiting.
std::pair<const void*, Platform::Handle> BusyKey(Platform::Handle handle) {
    return {&Platform::Services::GetDeviceIo(), handle};
}

// The clock is looked up only when a busy handle is remembered (nearly never).
bool RememberedBusy(Platform::Handle handle) {
    BusyState& state = Busy();
    if (state.NoneRemembered()) return false;
    std::lock_guard<Common::Synchronization::LeafMutex> lock(state.mutex);
    const auto found = state.stillBusy.find(BusyKey(handle));
    if (found == state.stillBusy.end()) return false;
    if (Platform::Services::GetClock().SteadyNow() - found->second <
        std::chrono::milliseconds(kBusyMemoryMs))
        return true;
    state.Erase(found);
    return false;
}

void NoteBusyEnd(Platform::Handle handle, bool ranOut) {
    BusyState& state = Busy();
    if (!ranOut && state.NoneRemembered()) return;
    std::lock_guard<Common::Synchronization::LeafMutex> lock(state.mutex);
    if (ranOut) {
        state.stillBusy[BusyKey(handle)] = Platform::Services::GetClock().SteadyNow();
        state.remembered.store(state.stillBusy.size(), std::memory_order_relaxed);
    } else {
        state.Erase(BusyKey(handle));
    }
}

// Sleeps milliseconds in slices, ending early once the waits are abandoned; false then.
bool BusyPause(std::uint32_t milliseconds) {
    Platform::Clock& clock = Platform::Services::GetClock();
    for (std::uint32_t left = milliseconds; left > 0;) {
        if (Busy().abandoned) return false;
        const std::uint32_t slice = std::min(left, kBusyPauseSliceMs);
        clock.SleepMilliseconds(slice);
        left -= slice;
    }
    return !Busy().abandoned;
}

}  // namespace

bool DeviceIoControlWithRetry(Platform::Handle handle, std::uint32_t code, const void* in,
                              std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t& returned, std::uint32_t& error, int attempts) {
    Platform::DeviceIo& io = Platform::Services::GetDeviceIo();
    const bool once = Busy().abandoned || RememberedBusy(handle);
    std::uint32_t waited = 0;
    for (int k = 1;; ++k) {
        error = 0;
        returned = 0;
        if (io.IoControl(handle, code, in, inSize, out, outSize, returned, error)) {
            error = 0;
            NoteBusyEnd(handle, false);
            return true;
        }
        if (error != Platform::kErrorBusy) {
            NoteBusyEnd(handle, false);
            return false;
        }
        const std::uint32_t seconds = k <= 4 ? (1u << (k - 1)) : 10u;
        const std::uint32_t pause = seconds * 1000u;
        if (once || k >= attempts || waited + pause > kBusyWaitBudgetMs || !BusyPause(pause)) {
            ++t_busyRanOut;
            NoteBusyEnd(handle, true);
            return false;
        }
        waited += pause;
    }
}

void ForgetBusyHandle(Platform::Handle handle) {
    BusyState& state = Busy();
    if (state.NoneRemembered()) return;
    std::lock_guard<Common::Synchronization::LeafMutex> lock(state.mutex);
    state.Erase(BusyKey(handle));
}

void AbandonBusyWaits() {
    Busy().abandoned = true;
}

void ResetBusyState() {
    BusyState& state = Busy();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(state.mutex);
    state.stillBusy.clear();
    state.remembered.store(0, std::memory_order_relaxed);
    state.abandoned = false;
}

std::uint64_t BusyRetriesRanOut() {
    return t_busyRanOut;
}

}  // namespace Interface::SysMod

namespace Interface::SysMod::Command {

namespace Layout = Platform::Layout;
using Discovery::NodeHandle;

namespace {

void PutHeader(std::uint8_t* block, const char* signature, std::uint32_t timeout,
               std::uint32_t controlCode, std::uint32_t length) {
    Layout::Store(block, 0, Layout::MakeSrbIoControl(signature, timeout, controlCode, length));
}

std::uint32_t CsmiFlagsFor(std::uint32_t direction) {
    switch (direction) {
        case kDirectionIn:
            return Layout::kCsmiSspFlagRead;
        case kDirectionOut:
        case kDirectionBoth:
            return Layout::kCsmiSspFlagWrite;
        case kDirectionNone:
            return Layout::kCsmiSspFlagUnspecified;
        default:
            return 0;
    }
}

std::uint32_t CissDirectionFor(std::uint32_t direction) {
    switch (direction) {
        case kDirectionIn:
            return Layout::kCissDirectionRead;
        case kDirectionOut:
        case kDirectionBoth:
            return Layout::kCissDirectionWrite;
        case kDirectionNone:
            return Layout::kCissDirectionNone;
        default:
            return 0;
    }
}

bool DataComesBack(std::uint32_t direction) {
    return direction == kDirectionIn || direction == kDirectionBoth;
}
bool DataGoesOut(std::uint32_t direction) {
    return direction == kDirectionOut || direction == kDirectionBoth;
}

// Sends one of the four queries in the context's buffer.
bool CsmiQuery(CsmiIoctlContext& context, const NodeHandle& node, std::uint32_t controlCode,
               const char* signature, std::uint32_t blockSize, std::uint32_t length) {
    std::memset(context.buffer, 0, blockSize);
    if (!Discovery::IsValid(node)) return false;
    context.status = 0;
    PutHeader(context.buffer, signature, Layout::kCsmiTimeout, controlCode, length);
    std::uint32_t returned = 0;
    return DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiMiniport, context.buffer,
                                    blockSize, context.buffer, blockSize, returned, context.status,
                                    kIoControlAttempts);
}

}  // namespace

bool CsmiIoctl(CsmiIoctlContext& context, const NodeHandle& node, std::uint32_t controlCode,
               std::uint8_t* block, std::uint32_t blockSize, std::uint32_t& returnCode) {
    Common::DebugLog::Printf(Common::DebugLog::CategoryCsmi, "CSMI(Opcode: 0x%08X) BS:%d",
                             controlCode, static_cast<int>(blockSize));
    if (!Discovery::IsValid(node)) {
        context.status = node.lastError;
        Common::DebugLog::Printf(Common::DebugLog::CategoryCsmi,
                                 "CSMI(Opcode: 0x%08X) Failed. LLError: 0x%08X", controlCode,
                                 context.status);
        return false;
    }
    if (!block || blockSize < Layout::kSrbIoControlSize) {
        context.status = Platform::kErrorInvalidParameter;
        return false;
    }
    context.status = 0;
    auto header = Layout::Load<Layout::SrbIoControl>(block, 0);
    const std::uint32_t callerReturnCode = header.returnCode;
    header = Layout::MakeSrbIoControl(Layout::kSignatureCsmiSas, Layout::kCsmiTimeout, controlCode,
                                      blockSize - Layout::kSrbIoControlSize);
    header.returnCode = callerReturnCode;
    Layout::Store(block, 0, header);
    std::uint32_t returned = 0;
    const bool ok =
        DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiMiniport, block, blockSize,
                                 block, blockSize, returned, context.status, kIoControlAttempts);
    returnCode = Layout::Load<Layout::SrbIoControl>(block, 0).returnCode;
    Common::DebugLog::Printf(Common::DebugLog::CategoryCsmi,
                             "CSMI(Opcode: 0x%08X) Status: %s, ReturnCode: 0x%08X, LLError: 0x%08X",
                             controlCode, ok ? "OK" : "Failed", returnCode, context.status);
    return ok;
}

bool CsmiSspPassThrough(CsmiIoctlContext& context, const NodeHandle& node, std::uint32_t direction,
                        const std::uint8_t* address, const std::uint8_t* cdb,
                        std::uint8_t cdbLength, std::uint8_t* buffer, std::uint32_t& dataLength,
                        std::uint8_t* sense, std::uint32_t senseSize, std::uint8_t& scsiStatus) {
    static const std::uint8_t kNoAddress[9] = {};
    if (!address) address = kNoAddress;
    const std::uint8_t usedCdbLength = std::min<std::uint8_t>(cdbLength, cdb ? 16 : 0);
    if (Common::DebugLog::IsActive()) {
        TraceCsmiPassThrough(address[0], address + 1, direction, cdb, cdbLength, dataLength,
                             senseSize);
    }
    bool result = false;
    if (!Discovery::IsValid(node)) {
        context.status = node.lastError;
    } else {
        const std::uint32_t callerLength = buffer ? dataLength : 0;
        PacketBuffer block(Layout::kCsmiSspDataOffset + static_cast<std::size_t>(callerLength));
        Layout::CsmiSspPassThroughParameters params{};
        params.flags = CsmiFlagsFor(direction);
        params.phyIdentifier = address[0];
        params.portIdentifier = 0xFF;
        params.connectionRate = 0;
        std::memcpy(params.destinationSasAddress, address + 1, 8);
        const std::string protocol = GetNodeProtocol(node);
        if (!protocol.empty()) {
            std::uint16_t code = 0;
            Common::ParseUInt16(code, protocol);
            if (code == DeviceAddress::kProtocolCsmiPqi ||
                code == DeviceAddress::kProtocolCissPqi || code == 8) {
                std::memcpy(params.lun, address + 1, 8);
            }
        }
        params.cdbLength = usedCdbLength;
        if (usedCdbLength) std::memcpy(params.cdb, cdb, usedCdbLength);
        params.dataLength = callerLength;
        Layout::Store(block.data(), offsetof(Layout::CsmiSspPassThroughBuffer, parameters), params);
        if (DataGoesOut(direction) && callerLength) {
            std::memcpy(block.data() + Layout::kCsmiSspDataOffset, buffer, callerLength);
        }

        std::uint32_t returnCode = 0;
        if (CsmiIoctl(context, node, Platform::MiniportCode::kCsmiSspPassThrough, block.data(),
                      static_cast<std::uint32_t>(block.size()), returnCode)) {
            const auto status = Layout::Load<Layout::CsmiSspPassThroughStatus>(
                block.data(), offsetof(Layout::CsmiSspPassThroughBuffer, status));
            result = returnCode == Layout::kCsmiReturnSuccess;
            scsiStatus = status.status;
            if (result) {
                // The device's count never exceeds the caller's buffer.
                const std::uint32_t moved = std::min(status.dataBytes, callerLength);
                if (DataComesBack(direction) && moved) {
                    std::memcpy(buffer, block.data() + Layout::kCsmiSspDataOffset, moved);
                }
                dataLength = moved;
                Common::DebugLog::Printf(Common::DebugLog::CategoryCsmi, "BSSPStatus = 0x%02X",
                                         status.sspStatus);
                if (status.dataPresent == Layout::kCsmiDataPresentSense && sense && senseSize) {
                    const std::uint32_t responseLength = Common::GetBe16(status.responseLength, 0);
                    const std::uint32_t n = std::min(
                        {senseSize, responseLength, std::uint32_t{sizeof status.response}});
                    std::memcpy(sense, status.response, n);
                }
            } else {
                Common::DebugLog::Printf(Common::DebugLog::CategoryCsmi,
                                         "CSMIPT Failed. Code 0x%08X", returnCode);
            }
        }
    }
    if (Common::DebugLog::IsActive()) {
        TraceCsmiPassThroughStatus(result, cdb, cdbLength, dataLength, scsiStatus, context.status);
    }
    return result;
}

bool CsmiSmpPassThrough(CsmiIoctlContext& context, const NodeHandle& node, std::uint32_t,
                        std::uint8_t phyIdentifier, std::uint8_t portIdentifier,
                        const std::uint8_t* sasAddress, std::uint8_t& frameType,
                        std::uint8_t& function, const std::uint8_t* request,
                        std::uint32_t requestLength, std::uint8_t& functionResult,
                        std::uint8_t& responseByte3, std::uint8_t* response,
                        std::uint32_t responseLength, std::uint8_t& connectionStatus) {
    if (!Discovery::IsValid(node)) {
        context.status = node.lastError;
        return false;
    }
    context.status = 0;
    auto block = std::make_unique<Layout::CsmiSmpPassThroughBuffer>();
    std::memset(block.get(), 0, sizeof *block);
    block->header = Layout::MakeSrbIoControl(
        "", Layout::kCsmiTimeout, Platform::MiniportCode::kCsmiSmpPassThrough,
        Layout::kCsmiSmpBufferSize - Layout::kSrbIoControlSize);
    block->phyIdentifier = phyIdentifier;
    block->portIdentifier = portIdentifier;
    block->connectionRate = 0;
    if (sasAddress) std::memcpy(block->destinationSasAddress, sasAddress, 8);
    block->requestLength = requestLength;
    block->requestFrameType = frameType;
    block->requestFunction = function;
    // The request length counts the whole frame; `request` holds the bytes after its 4-byte header.
    if (request && requestLength > 4) {
        std::memcpy(block->requestBytes, request,
                    std::min(requestLength - 4, Layout::kCsmiSmpMaxBytes));
    }

    std::uint32_t returnCode = 0;
    auto* bytes = reinterpret_cast<std::uint8_t*>(block.get());
    if (!CsmiIoctl(context, node, Platform::MiniportCode::kCsmiSmpPassThrough, bytes,
                   Layout::kCsmiSmpBufferSize, returnCode)) {
        return false;
    }
    connectionStatus = block->connectionStatus;
    if (returnCode != Layout::kCsmiReturnSuccess) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryCsmi, "CSMIPT Failed. Code 0x%08X",
                                 returnCode);
        return false;
    }
    frameType = block->responseFrameType;
    function = block->responseFunction;
    functionResult = block->functionResult;
    responseByte3 = block->responseByte3;
    if (response) {
        const std::uint32_t n =
            std::min({block->responseBytes, responseLength, Layout::kCsmiSmpMaxBytes});
        std::memcpy(response, block->response, n);
    }
    return true;
}

bool CsmiGetDriverInfo(CsmiIoctlContext& context, const NodeHandle& node) {
    const bool maker = context.makerSignature != 0;
    return CsmiQuery(context, node, Platform::MiniportCode::kCsmiGetDriverInfo,
                     maker ? Layout::kSignatureCsmiMaker : Layout::kSignatureCsmiAll,
                     Layout::kCsmiDriverInfoBlockSize,
                     maker ? Layout::kCsmiDriverInfoLengthMaker : Layout::kCsmiDriverInfoLengthAll);
}

bool CsmiGetControllerStatus(CsmiIoctlContext& context, const NodeHandle& node) {
    return CsmiQuery(
        context, node, Platform::MiniportCode::kCsmiGetControllerStatus,
        context.makerSignature ? Layout::kSignatureCsmiMaker : Layout::kSignatureCsmiAll,
        Layout::kCsmiControllerStatusBlockSize, Layout::kCsmiControllerStatusLength);
}

bool CsmiGetControllerConfig(CsmiIoctlContext& context, const NodeHandle& node) {
    return CsmiQuery(context, node, Platform::MiniportCode::kCsmiGetControllerConfig,
                     Layout::kSignatureCsmiAll, Layout::kCsmiControllerConfigBlockSize,
                     Layout::kCsmiControllerConfigLength);
}

bool CsmiGetShortControllerConfig(CsmiIoctlContext& context, const NodeHandle& node) {
    return CsmiQuery(context, node, Platform::MiniportCode::kCsmiGetControllerConfig,
                     Layout::kSignatureCsmiMaker, Layout::kCsmiShortControllerConfigBlockSize,
                     Layout::kCsmiShortControllerConfigLength);
}

bool CsmiSetBackgroundActivity(CsmiIoctlContext& context, const NodeHandle& node,
                               const std::uint8_t* address, std::uint8_t pause) {
    if (!Discovery::IsValid(node)) {
        context.status = node.lastError;
        return false;
    }
    std::uint8_t block[Layout::kCsmiBackgroundActivityBlockSize] = {};
    if (address) std::memcpy(block + Layout::kCsmiBackgroundActivitySasAddress, address + 1, 8);
    std::uint32_t returnCode = 0;
    return CsmiIoctl(context, node,
                     pause ? Platform::MiniportCode::kCsmiPauseBackgroundActivity
                           : Platform::MiniportCode::kCsmiResumeBackgroundActivity,
                     block, sizeof block, returnCode);
}

std::string GetNodeProtocol(const NodeHandle& node) {
    return node.protocol;
}

bool CissPassThrough(CsmiIoctlContext& context, const NodeHandle& node,
                     const std::uint8_t* lunAddress, std::uint32_t direction,
                     const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint32_t,
                     std::uint8_t* buffer, std::uint32_t& dataLength, std::uint8_t* sense,
                     std::uint32_t senseSize, std::uint8_t& scsiStatus,
                     std::uint16_t& commandStatus) {
    if (!Discovery::IsValid(node)) {
        context.status = node.lastError;
        return false;
    }
    context.status = 0;
    if (Common::DebugLog::IsActive()) TraceCiss(direction, cdb, cdbLength, dataLength, senseSize);

    const std::uint32_t callerLength = buffer ? dataLength : 0;
    std::uint32_t dataSize = dataLength;
    if (direction == kDirectionNone && dataSize == 0) dataSize = Layout::kCissNoDataSize;
    // A read's data area goes out unset: the device writes the bytes it answers, and the caller
    // gets those and zeros after them, as from a cleared area (a 63 KiB mode page read answers a
    // few hundred bytes).
    const bool readOnly = DataComesBack(direction) && !DataGoesOut(direction);
    const std::size_t packetSize = Layout::kCissDataOffset + static_cast<std::size_t>(dataSize);
    // The head's fields written into the head the buffer cleared.
    using Packet = Layout::CissPassThroughPacket;
    PacketBuffer packet(packetSize, readOnly ? Layout::kCissDataOffset : packetSize);
    std::uint8_t* const head = packet.data();
    Layout::Store(head, offsetof(Packet, header),
                  Layout::MakeSrbIoControl(Layout::kSignatureCiss, Layout::kCissTimeout,
                                           Platform::MiniportCode::kCissPassThrough,
                                           dataSize + Layout::kCissLengthExtra));
    if (lunAddress) std::memcpy(head + offsetof(Packet, lunAddress), lunAddress, 8);
    Layout::Store(head, offsetof(Packet, timeout),
                  static_cast<std::uint16_t>(Layout::kCissTimeout));
    head[offsetof(Packet, cdbLength)] = cdbLength;
    if (cdb)
        std::memcpy(head + offsetof(Packet, cdb), cdb,
                    std::min<std::size_t>(cdbLength, sizeof Packet::cdb));
    Layout::Store(head, offsetof(Packet, direction), CissDirectionFor(direction));
    if (DataGoesOut(direction) && callerLength) {
        std::memcpy(packet.data() + Layout::kCissDataOffset, buffer, callerLength);
    }

    std::uint32_t returned = 0;
    const auto sent = static_cast<std::uint32_t>(packetSize);
    const bool ioOk = DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiMiniport,
                                               packet.data(), sent, packet.data(), sent, returned,
                                               context.status, kIoControlAttempts);
    // The answer's fields, read where they lie.
    const std::uint8_t* const answer = packet.data();
    const bool result = ioOk && Layout::Load<std::uint32_t>(
                                    answer, offsetof(Packet, header) +
                                                offsetof(Layout::SrbIoControl, returnCode)) == 0;
    if (result) {
        if (DataComesBack(direction) && callerLength) {
            const auto residual =
                Layout::Load<std::uint32_t>(answer, offsetof(Packet, residualCount));
            const std::uint32_t moved = callerLength - std::min(residual, callerLength);
            const std::uint8_t* data = packet.data() + Layout::kCissDataOffset;
            if (readOnly) {
                std::memcpy(buffer, data, moved);
                std::memset(buffer + moved, 0, callerLength - moved);
            } else {
                std::memcpy(buffer, data, callerLength);
            }
            dataLength = moved;
        }
        scsiStatus = answer[offsetof(Packet, scsiStatus)];
        commandStatus = Layout::Load<std::uint16_t>(answer, offsetof(Packet, commandStatus));
        if (sense && senseSize)
            std::memcpy(sense, answer + offsetof(Packet, senseData),
                        std::min(senseSize, Layout::kCissSenseSize));
    }
    if (Common::DebugLog::IsActive())
        TraceCissStatus(result, cdb, cdbLength, dataSize, context.status);
    return result;
}

Common::Synchronization::SharedTransferMutex& OperatingSystemViewMutex() {
    // Never destroyed: commands may run while the process shuts down.
    static auto* mutex = new Common::Synchronization::SharedTransferMutex();
    return *mutex;
}

bool RescanBus(const NodeHandle& node) {
    if (!Discovery::IsValid(node)) return false;
    std::uint32_t returned = 0, error = 0;
    const std::lock_guard<Common::Synchronization::SharedTransferMutex> rebuilding(
        OperatingSystemViewMutex());
    const bool ok =
        DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiRescanBus, nullptr, 0,
                                 nullptr, 0, returned, error, kIoControlAttempts);
    Common::DebugLog::Printf(Common::DebugLog::CategoryOsCalls,
                             "Sent IOCTL_SCSI_RESCAN_BUS to controller");
    return ok;
}

bool RescanBus(std::uint32_t&, const NodeHandle& node, std::uint16_t) {
    return RescanBus(node);
}

}  // namespace Interface::SysMod::Command
