// The NVMe miniport pass-through ("NvmeMini"): an admin command (IDENTIFY, GET LOG PAGE) to an NVMe
// device, its data and the completion status.

#include <algorithm>
#include <cstring>
#include <string>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/MachineInternal.h"
#include "sim/src/device/Devices.h"
#include "sim/src/transport/Transports.h"

namespace sim::transport {

namespace L = Platform::Layout;
namespace Code = Platform::MiniportCode;

// Runs one admin command in place: the request block is loaded from the packet, the command
// executed, and the block stored back with its completion. A command that fails on the device
// still returns true, with the failure in the completion entry; false is kept for requests that
// could not be served.
bool Nvme(Call& call, const L::SrbIoControl& h) {
    NvmeDevice* n = call.adapter.nvme;
    if (!n || h.controlCode != Code::kNvmePassThrough)
        return call.Unsupported(Platform::kErrorInvalidFunction);
    std::vector<std::uint8_t>& p = call.packet;
    if (p.size() < L::kNvmeDataOffset) return call.Unsupported(Platform::kErrorInvalidParameter);
    auto block = L::Load<L::NvmePassThroughBlock>(p.data(), 0);
    const std::size_t area = p.size() - L::kNvmeDataOffset;
    CommandRecord rec;
    rec.transport = Transport::Nvme;
    rec.controlCode = h.controlCode;
    rec.nvmeOpcode = block.command[0];
    // The submission queue entry stands in for a CDB, so rules match its opcode (OnScsi).
    rec.cdb.assign(block.command, block.command + 64);
    // Bytes 4 to 7 of the entry hold the namespace identifier in little-endian order. Zero names
    // no namespace and is logged as "controller"; 1 is logged as "ns 1".
    const std::uint32_t nsid = Common::GetLe32(block.command, 4);
    rec.device = nsid ? "ns " + std::to_string(nsid) : "controller";
    rec.direction = block.direction == 2   ? DataDirection::In
                    : block.direction == 1 ? DataDirection::Out
                    : block.direction == 3 ? DataDirection::Both
                                           : DataDirection::None;
    // The record takes the room behind the block, not the length the caller declared.
    rec.length = static_cast<std::uint32_t>(area);
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    Exchange x;
    x.room = static_cast<std::uint32_t>(area);
    // The outgoing data is bounded by both the declared length and the bytes present: 4096
    // declared with 512 in the packet takes 512.
    if (block.direction == 1 || block.direction == 3) {
        x.dataOut.assign(p.begin() + L::kNvmeDataOffset,
                         p.begin() + static_cast<std::ptrdiff_t>(
                                         L::kNvmeDataOffset +
                                         std::min<std::size_t>(area, block.dataBufferLength)));
    }
    std::uint16_t status = 0;
    // NVMe has no SCSI check condition, so that fault and a rejection give the same status here.
    // With either of them, or an injected status, the device is not touched.
    if (b.hit && (b.hit->rule.action == FaultAction::Reject ||
                  b.hit->rule.action == FaultAction::CheckCondition)) {
        status = 0x01;  // invalid command opcode
    } else if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        status = b.hit->rule.commandStatus;
    } else {
        status = ExecuteNvmeAdmin(*n, block.command, x.dataOut, x.dataIn);
        // PostFault follows the execution because it acts on the data the command has produced.
        PostFault(b.hit, x);
    }
    std::memset(block.completion, 0, sizeof block.completion);
    // The status goes above bit 16 of the last completion dword, which NVMe uses for the phase tag
    // and which stays 0 here. Status 0x01 becomes 0x00020000, and 0x10A becomes 0x02140000.
    block.completion[3] = (std::uint32_t{status} & 0x3FF) << 17;
    L::Store(p.data(), 0, block);
    // After a failure or a command without incoming data, the packet keeps its full size and its
    // data area is left alone.
    if (status == 0 && (block.direction == 2 || block.direction == 3)) {
        CopyBytes(p.data() + L::kNvmeDataOffset, x.dataIn.data(), x.DataInCount());
        // The driver returns the block and the data that moved, no more.
        p.resize(L::kNvmeDataOffset + x.DataInCount());
    }
    // End receives the status through the exchange, faults included, so the log agrees with the
    // completion entry.
    x.commandStatus = status;
    call.End(b, x);
    return true;
}

// Serves firmware download and activation. Downloads gather in the device's `firmwareImage` over
// several calls, and an activation commits what was gathered, so the calls depend on each other
// through that buffer. The outcome is returned in the header's return code.
bool NvmeFirmware(Call& call, const L::SrbIoControl&) {
    NvmeDevice* n = call.adapter.nvme;
    if (!n) return call.Unsupported(Platform::kErrorInvalidFunction);
    std::vector<std::uint8_t>& p = call.packet;
    // This minimum holds for downloads too. A packet that passes it but is shorter than the image
    // offset falls through to the last branch and is answered as an illegal request.
    if (p.size() < L::kFirmwareDataOffset + sizeof(L::StorageFirmwareActivate))
        return call.Unsupported(Platform::kErrorInvalidParameter);
    const auto request = L::Load<L::FirmwareRequestBlock>(p.data(), L::kFirmwareRequestOffset);
    CommandRecord rec;
    rec.transport = Transport::Nvme;
    rec.controlCode = Code::kFirmware;
    rec.device = "controller";
    rec.direction = DataDirection::Out;
    // The request block and the download header stand in for a CDB.
    rec.cdb.assign(p.begin() + L::kFirmwareRequestOffset,
                   p.begin() + static_cast<std::ptrdiff_t>(
                                   std::min<std::size_t>(p.size(), L::kFirmwareImageOffset)));
    rec.length = static_cast<std::uint32_t>(p.size());
    const Call::Begun b = call.Begin(rec);
    if (call.IoFault(b)) return false;
    std::uint32_t returnCode = L::kFirmwareStatusSuccess;
    if (b.hit && b.hit->rule.action == FaultAction::CommandStatus) {
        returnCode = b.hit->rule.commandStatus;  // the driver's answer, nothing run
    } else if (b.hit && (b.hit->rule.action == FaultAction::Reject ||
                         b.hit->rule.action == FaultAction::CheckCondition)) {
        returnCode = L::kFirmwareStatusIllegalRequest;
    } else if (request.function == L::kFirmwareFunctionDownload &&
               p.size() >= L::kFirmwareImageOffset) {
        const auto download = L::Load<L::StorageFirmwareDownload>(p.data(), L::kFirmwareDataOffset);
        const std::size_t room = p.size() - L::kFirmwareImageOffset;
        // Offset 0 starts a new image and drops the old one, even if the checks below then refuse
        // the piece.
        if (download.offset == 0) n->firmwareImage.clear();
        // Pieces must arrive in order with no gap or overlap: after a first piece of 4096 bytes,
        // the next must have offset 4096. One at 8192 is refused and the bytes gathered so far
        // remain. The size is also held to the bytes present in the packet and to the image limit.
        if (download.offset != n->firmwareImage.size() || download.bufferSize > room ||
            download.offset + download.bufferSize > kMaxFirmwareImage) {
            returnCode = L::kFirmwareStatusIllegalRequest;
        } else {
            const auto from = p.begin() + static_cast<std::ptrdiff_t>(L::kFirmwareImageOffset);
            n->firmwareImage.insert(n->firmwareImage.end(), from,
                                    from + static_cast<std::ptrdiff_t>(download.bufferSize));
        }
    } else if (request.function == L::kFirmwareFunctionActivate) {
        const auto activate = L::Load<L::StorageFirmwareActivate>(p.data(), L::kFirmwareDataOffset);
        // A downloaded image goes into the slot first. The slot then runs at once where the drive
        // activates without a reset; otherwise it runs at the next reset, and the driver answers
        // that a power cycle is required.
        const std::uint8_t slot = activate.slotToActivate & 7;
        // The commit argument holds the slot in its low three bits and the action above them. For
        // slot 2, storing the image is 0x02, activating at the next reset is 0x12, and activating
        // at once is 0x1A.
        std::uint16_t status = 0;
        // With no image gathered this step is skipped, and the activation applies to what the slot
        // already holds.
        if (!n->firmwareImage.empty()) status = ExecuteNvmeFirmwareCommit(*n, slot | (0u << 3));
        const bool atOnce = (n->firmwareUpdates & kNvmeActivationWithoutReset) != 0;
        // Runs only if the store succeeded; otherwise the store's own status is the one translated
        // below.
        if (status == 0) status = ExecuteNvmeFirmwareCommit(*n, slot | ((atOnce ? 3u : 2u) << 3));
        // An activation at once that succeeds matches none of these cases and keeps the success
        // code set at the start.
        if (status == 0 && !atOnce)
            returnCode = L::kFirmwareStatusPowerCycleRequired;
        else if (status == kNvmeStatusInvalidSlot || status == kNvmeStatusReadOnlySlot)
            returnCode = L::kFirmwareStatusInvalidSlot;
        else if (status == kNvmeStatusInvalidImage)
            returnCode = L::kFirmwareStatusInvalidImage;
        else if (status != 0)
            returnCode = L::kFirmwareStatusError;
    } else {
        returnCode = L::kFirmwareStatusIllegalRequest;
    }
    // Just the return code changes; the rest of the packet goes back as it came.
    auto header = L::Load<L::SrbIoControl>(p.data(), 0);
    header.returnCode = returnCode;
    L::Store(p.data(), 0, header);
    Exchange x;
    x.commandStatus = static_cast<std::uint16_t>(returnCode);
    call.End(b, x);
    return true;
}

}  // namespace sim::transport
