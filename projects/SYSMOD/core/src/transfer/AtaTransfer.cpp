#include "SYSMOD/core/src/transfer/AtaTransfer.h"

#include <algorithm>
#include <cstring>

#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Command {

namespace Layout = Platform::Layout;

namespace {

constexpr std::uint8_t kAtaPassThrough16 = 0x85;
constexpr std::uint8_t kSatProtocolNonData = 3;
constexpr std::uint8_t kSatProtocolPioIn = 4;
constexpr std::uint8_t kSatProtocolPioOut = 5;
constexpr std::uint8_t kSatCheckConditionByteBlockCount =
    0x26;  // CK_COND, BYTE_BLOCK, length in count
constexpr std::uint8_t kSatFromDevice = 0x08;
constexpr std::uint8_t kStatusReturnDescriptor = 0x09;
constexpr std::uint8_t kStatusReturnLength = 0x0C;
constexpr std::uint32_t kDescriptorEnd = 22;  // sense bytes 8..21 hold the status return descriptor
constexpr std::uint8_t kAtaErrorBit = 0x01;

std::uint8_t ResponseCode(const std::uint8_t* sense) {
    return sense[0] & 0x7F;
}
bool IsFixed(std::uint8_t code) {
    return code == 0x70 || code == 0x71;
}
bool IsDescriptor(std::uint8_t code) {
    return code == 0x72 || code == 0x73;
}

// Sense byte `index` when it was received, else 0.
std::uint8_t At(const std::uint8_t* sense, std::uint32_t length, std::uint32_t index) {
    return index < length ? sense[index] : 0;
}

// The ATA status return descriptor opens the descriptor list, and all of it was received and
// lies within the sense data's own additional length.
bool HasStatusReturnDescriptor(const std::uint8_t* sense, std::uint32_t length) {
    if (length < kDescriptorEnd) return false;
    const std::uint32_t declared = 8u + sense[7];
    return sense[7] != 0 && declared >= kDescriptorEnd && sense[8] == kStatusReturnDescriptor &&
           sense[9] == kStatusReturnLength;
}

}  // namespace

bool BuildSatCdb(const ATARequest& request, std::uint8_t* cdb, std::size_t size) {
    if (!cdb || size != kSatCdbLength) return false;
    const std::uint8_t* prev = request.previousTaskFile;
    const std::uint8_t* cur = request.currentTaskFile;
    std::uint8_t protocol = kSatProtocolNonData;
    if (request.direction == kDirectionIn) {
        protocol = kSatProtocolPioIn;
    } else if (request.direction == kDirectionOut || request.direction == kDirectionBoth) {
        protocol = kSatProtocolPioOut;
    }
    std::memset(cdb, 0, size);
    cdb[0] = kAtaPassThrough16;
    cdb[1] = static_cast<std::uint8_t>(protocol * 2 + 1);  // EXTEND
    cdb[2] =
        kSatCheckConditionByteBlockCount | (request.direction == kDirectionIn ? kSatFromDevice : 0);
    cdb[3] = prev[kTaskFeatures];
    cdb[4] = cur[kTaskFeatures];
    // A zero count register means "the buffer's length in 512-byte blocks".
    cdb[5] =
        prev[kTaskCount] != 0 ? prev[kTaskCount] : static_cast<std::uint8_t>(request.length >> 17);
    cdb[6] =
        cur[kTaskCount] != 0 ? cur[kTaskCount] : static_cast<std::uint8_t>(request.length >> 9);
    cdb[7] = prev[kTaskLbaLow];
    cdb[8] = cur[kTaskLbaLow];
    cdb[9] = prev[kTaskLbaMid];
    cdb[10] = cur[kTaskLbaMid];
    cdb[11] = prev[kTaskLbaHigh];
    cdb[12] = cur[kTaskLbaHigh];
    cdb[13] = cur[kTaskDevice];
    cdb[14] = cur[kTaskCommand];
    cdb[15] = 0;
    return true;
}

bool AtaSenseShowsNoError(const std::uint8_t* sense, std::uint32_t length) {
    if (!sense || length == 0) return false;
    const std::uint8_t code = ResponseCode(sense);
    if (IsDescriptor(code)) {
        return HasStatusReturnDescriptor(sense, length) && (sense[21] & kAtaErrorBit) == 0;
    }
    if (IsFixed(code)) return length > 4 && (sense[4] & kAtaErrorBit) == 0;
    return code == 0;
}

void DecodeAtaReturnRegisters(const std::uint8_t* sense, std::uint32_t length,
                              ATARequest& request) {
    std::uint8_t* regs = request.returnRegisters;
    std::memset(regs, 0, kReturnRegisterCount);
    request.senseResponseCode = 0;
    if (!sense || length == 0) return;
    const std::uint8_t code = ResponseCode(sense);
    request.senseResponseCode = code;
    if (IsFixed(code)) {
        regs[kReturnError] = At(sense, length, 3);
        regs[kReturnStatus] = At(sense, length, 4);
        regs[kReturnDevice] = At(sense, length, 5);
        regs[kReturnCount7_0] = At(sense, length, 6);
        if (At(sense, length, 7) > 3) {
            // Byte 8 carries the EXTEND / COUNT UPPER NONZERO / LBA UPPER NONZERO flags.
            regs[kReturnLba47_40] = At(sense, length, 8);
            regs[kReturnLba7_0] = At(sense, length, 9);
            regs[kReturnLba15_8] = At(sense, length, 10);
            regs[kReturnLba23_16] = At(sense, length, 11);
        }
    } else if (IsDescriptor(code) && HasStatusReturnDescriptor(sense, length)) {
        std::memcpy(regs, sense + 11, kReturnRegisterCount);
    }
}

bool HandleAtaRequest(std::uint32_t& lowLevelStatus, const Discovery::NodeHandle& node,
                      std::uint32_t direction, const std::uint8_t* previousTaskFile,
                      const std::uint8_t* currentTaskFile, std::uint8_t* buffer,
                      std::uint32_t& length, std::uint32_t timeout, std::uint8_t* output,
                      std::uint32_t outputLength, std::uint8_t* returnRegisters) {
    if (!Discovery::IsValid(node)) {
        lowLevelStatus = node.lastError;
        return false;
    }
    Layout::AtaPassThroughDirect apt{};
    apt.length = sizeof apt;
    apt.ataFlags = Layout::kAtaFlag48Bit | Layout::kAtaFlagDrdyRequired;
    if (direction == kDirectionIn) {
        apt.ataFlags |= Layout::kAtaFlagDataIn;
    } else if (direction == kDirectionOut || direction == kDirectionBoth) {
        apt.ataFlags |= Layout::kAtaFlagDataOut;
    }
    apt.dataTransferLength = buffer ? length : 0;
    apt.timeOutValue = timeout == 0 ? 1 : timeout;
    apt.dataBuffer = Layout::AddressOf(buffer);
    if (previousTaskFile)
        std::memcpy(apt.previousTaskFile, previousTaskFile, sizeof apt.previousTaskFile);
    if (currentTaskFile)
        std::memcpy(apt.currentTaskFile, currentTaskFile, sizeof apt.currentTaskFile);

    std::uint32_t returned = 0;
    const bool ok = DeviceIoControlWithRetry(
        node.handle, Platform::IoControl::kAtaPassThroughDirect, &apt, sizeof apt, &apt, sizeof apt,
        returned, lowLevelStatus, kIoControlAttempts);
    if (output && outputLength) {
        std::memcpy(output, apt.currentTaskFile,
                    std::min<std::uint32_t>(outputLength, sizeof apt.currentTaskFile));
    }
    // The driver leaves the bytes that moved in the transfer length.
    if (ok && (apt.ataFlags & Layout::kAtaFlagDataIn) && buffer)
        length = std::min(apt.dataTransferLength, length);
    if (ok && returnRegisters && returned >= sizeof apt) {
        // The returned task files hold error in the features and status in the command position.
        const std::uint8_t* hi = apt.previousTaskFile;
        const std::uint8_t* lo = apt.currentTaskFile;
        returnRegisters[kReturnError] = lo[kTaskFeatures];
        returnRegisters[kReturnCount15_8] = hi[kTaskCount];
        returnRegisters[kReturnCount7_0] = lo[kTaskCount];
        returnRegisters[kReturnLba31_24] = hi[kTaskLbaLow];
        returnRegisters[kReturnLba7_0] = lo[kTaskLbaLow];
        returnRegisters[kReturnLba39_32] = hi[kTaskLbaMid];
        returnRegisters[kReturnLba15_8] = lo[kTaskLbaMid];
        returnRegisters[kReturnLba47_40] = hi[kTaskLbaHigh];
        returnRegisters[kReturnLba23_16] = lo[kTaskLbaHigh];
        returnRegisters[kReturnDevice] = lo[kTaskDevice];
        returnRegisters[kReturnStatus] = lo[kTaskCommand];
    }
    return ok;
}

}  // namespace Interface::SysMod::Command
