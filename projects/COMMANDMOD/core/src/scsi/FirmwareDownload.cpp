#include "COMMANDMOD/core/src/scsi/FirmwareDownload.h"

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"
#include "platform/src/Clock.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/Services.h"

namespace {

namespace Cmd = Interface::SysMod::Command;

// WRITE BUFFER carries offsets and lengths in 24 bits.
constexpr std::uint32_t kMaxWriteBufferBytes = 0xFFFFFF;
// DOWNLOAD MICROCODE carries them as 16-bit block numbers of 512 bytes.
constexpr std::uint32_t kAtaBlock = 512;
constexpr std::uint32_t kMaxAtaBytes = 0xFFFF * kAtaBlock + (kAtaBlock - 1);

using Platform::Scsi::kSenseUnitAttention;
constexpr std::uint8_t kTaskSetFull = 0x28;

std::uint8_t* Writable(const std::uint8_t* image) {
    return const_cast<std::uint8_t*>(image);
}

// Sends [0, length) in pieces of `segment` bytes, the shorter remainder last; stops at the first
// piece that fails. setPiece(offset, length) prepares a piece, sendPiece() sends it, afterFull()
// runs after each full piece that succeeded.
template <class SetPiece, class SendPiece, class AfterFull>
bool SendInSegments(std::uint32_t length, std::uint32_t segment, SetPiece setPiece,
                    SendPiece sendPiece, AfterFull afterFull) {
    std::uint32_t offset = 0;
    std::uint32_t remaining = length;
    while (remaining >= segment) {
        setPiece(offset, segment);
        if (!sendPiece()) return false;
        afterFull();
        offset += segment;
        remaining -= segment;
    }
    if (remaining == 0) return true;
    setPiece(offset, remaining);
    return sendPiece();
}

bool IsLineBreak(std::uint8_t c) {
    return c == '\r' || c == '\n';
}

int HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Blank characters an image may end with after its last record.
bool IsTrailingFiller(std::uint8_t c) {
    return IsLineBreak(c) || c == ' ' || c == '\t' || c == '\0' || c == 0x1A;
}

}  // namespace

// ---- SCSIWriteBuffer ----

SCSIWriteBuffer::SCSIWriteBuffer(std::uint8_t mode, const std::uint8_t* image, std::uint32_t length,
                                 std::uint8_t bufferId)
    : CdbCommand({0x3B, mode, bufferId, 0, 0, 0, 0, 0, 0, 0},
                 image == nullptr && length == 0 ? Cmd::kDirectionNone : Cmd::kDirectionOut,
                 Writable(image), length),
      image_(image),
      imageLength_(length) {
    if (length > kMaxWriteBufferBytes) MarkRefused();
    PutCdbField(6, 3, length);
}

void SCSIWriteBuffer::SetPiece(std::uint32_t offset, std::uint32_t length) {
    PutCdbField(3, 3, offset);
    PutCdbField(6, 3, length);
    SetTransfer(Cmd::kDirectionOut, Writable(image_) + offset, length);
}

// ---- FlashPhysicalDriveFirmware ----

FlashPhysicalDriveFirmware::FlashPhysicalDriveFirmware(std::uint32_t mode,
                                                       const std::uint8_t* image,
                                                       std::uint32_t length,
                                                       std::uint32_t segmentSize,
                                                       std::uint8_t bufferId)
    : SCSIWriteBuffer(static_cast<std::uint8_t>(mode), image, length, bufferId),
      mode_(mode),
      segmentSize_(segmentSize) {}

bool FlashPhysicalDriveFirmware::Send(SCSIDevice& device) {
    if (IsRefused()) return Refuse();
    switch (mode_) {
        case 4:
        case 5:
        case 15:
            return SendObserved(device);
        case 1:
        case 6:
        case 7:
        case 14:
            if (segmentSize_ == 0 || image_ == nullptr) return Refuse();
            return SendInSegments(
                imageLength_, segmentSize_,
                [this](std::uint32_t o, std::uint32_t l) { SetPiece(o, l); },
                [this, &device] { return SendObserved(device); }, [] {});
        default:
            return Refuse();
    }
}

bool FlashPhysicalDriveFirmware::SendObserved(SCSIDevice& device) {
    const bool ok = SendCdb(device);
    if (afterEach_) afterEach_(*this);
    return ok;
}

// ---- SCSIATADownloadMicrocode ----

SCSIATADownloadMicrocode::SCSIATADownloadMicrocode(std::uint8_t subcommand,
                                                   const std::uint8_t* image, std::uint32_t length)
    : CdbCommand({0x85, 0x0A, 0x06, 0, subcommand, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x92, 0},
                 Cmd::kDirectionOut, Writable(image), length),
      image_(image),
      imageLength_(length) {
    if (length > kMaxAtaBytes) MarkRefused();
    SetPiece(0, length);
}

void SCSIATADownloadMicrocode::SetPiece(std::uint32_t offset, std::uint32_t length) {
    const std::uint32_t blocks = length / kAtaBlock;
    const std::uint32_t at = offset / kAtaBlock;
    Cdb()[6] = static_cast<std::uint8_t>(blocks);
    Cdb()[8] = static_cast<std::uint8_t>(blocks >> 8);
    Cdb()[10] = static_cast<std::uint8_t>(at);
    Cdb()[12] = static_cast<std::uint8_t>(at >> 8);
    SetTransfer(Cmd::kDirectionOut, Writable(image_) + offset, length);
}

FlashATAPhysicalDriveFirmware::FlashATAPhysicalDriveFirmware(std::uint32_t mode,
                                                             const std::uint8_t* image,
                                                             std::uint32_t length,
                                                             std::uint32_t segmentSize)
    : SCSIATADownloadMicrocode(static_cast<std::uint8_t>(mode), image, length),
      mode_(mode),
      segmentSize_(segmentSize) {}

bool FlashATAPhysicalDriveFirmware::Send(SCSIDevice& device) {
    if (IsRefused()) return Refuse();
    switch (mode_) {
        case 7:
        case 15:
            return SendCdb(device);
        case 3:
        case 14:
            // Offsets travel in whole blocks: a segment that is not one would misplace the next.
            if (segmentSize_ == 0 || segmentSize_ % kAtaBlock != 0 || image_ == nullptr)
                return Refuse();
            return SendInSegments(
                imageLength_, segmentSize_,
                [this](std::uint32_t o, std::uint32_t l) { SetPiece(o, l); },
                [this, &device] { return SendCdb(device); }, [] {});
        default:
            return Refuse();
    }
}

// ---- FlashSESFirmware ----

FlashSESFirmware::FlashSESFirmware(std::uint32_t mode, const std::uint8_t* image,
                                   std::uint32_t length, std::uint32_t segmentSize,
                                   std::uint8_t bufferId)
    : SCSIWriteBuffer(static_cast<std::uint8_t>(mode), image, length, bufferId),
      mode_(mode),
      segmentSize_(segmentSize) {}

Common::Synchronization::TransferMutex& FlashSESFirmware::DownloadMutex() {
    static Common::Synchronization::TransferMutex* mutex =
        new Common::Synchronization::TransferMutex();
    return *mutex;
}

bool FlashSESFirmware::SendWithRetry(SCSIDevice& device) {
    int unitAttentions = 0;
    int queueFull = 0;
    for (;;) {
        ClearAnswer();
        if (device.SendScsi(*this) && request_.scsiStatus == 0) return true;
        const std::uint8_t key = SenseByte(request_.sense, request_.senseLength, 2) & 0x0F;
        if (key == kSenseUnitAttention) {
            ++unitAttentions;
            Common::DebugLog::PrintfDefault("Unit Attention %d Retrying Command\n", unitAttentions);
        } else if (request_.scsiStatus == kTaskSetFull) {
            ++queueFull;
            // A transfer that keeps finding the task set full gives up after a minute in all.
            if (queueFullWaitedMs_ >= kQueueFullLimitMilliseconds) break;
            Common::DebugLog::PrintfDefault("Queue Full %d Retrying Command\n", queueFull);
            Platform::Services::GetClock().SleepMilliseconds(kPauseMilliseconds);
            queueFullWaitedMs_ += kPauseMilliseconds;
        } else {
            break;
        }
        if (unitAttentions > kUnitAttentionRetries || queueFull > kQueueFullRetries) break;
    }
    senseInformation_ = 0;
    for (std::uint32_t i = 3; i <= 6; ++i)
        senseInformation_ =
            (senseInformation_ << 8) | SenseByte(request_.sense, request_.senseLength, i);
    return false;
}

bool FlashSESFirmware::Send(SCSIDevice& device) {
    if (IsRefused()) return Refuse();
    queueFullWaitedMs_ = 0;
    auto sendOnce = [this, &device] {
        request_.cdb = Cdb();
        request_.cdbLength = GetCdbLength();
        request_.direction = GetDirection();
        request_.buffer = Buffer();
        request_.length = GetLength();
        return SendWithRetry(device);
    };
    switch (mode_) {
        case 5:
        case 15:
            return sendOnce();
        case 1:
        case 7:
        case 14:
            if (segmentSize_ == 0 || image_ == nullptr) return Refuse();
            return SendInSegments(
                imageLength_, segmentSize_,
                [this](std::uint32_t o, std::uint32_t l) { SetPiece(o, l); },
                [&sendOnce] {
                    std::lock_guard lock(DownloadMutex());
                    return sendOnce();
                },
                [] { Platform::Services::GetClock().SleepMilliseconds(kPauseMilliseconds); });
        case kSRecordMode7:
        case kSRecordMode14: {
            std::vector<Chunk> chunks;
            if (image_ == nullptr || !SplitSRecords(image_, imageLength_, chunks)) return Refuse();
            for (const Chunk& chunk : chunks) {
                SetPiece(chunk.offset, chunk.length);
                if (!sendOnce()) return false;
            }
            return true;
        }
        default:
            return Refuse();
    }
}

bool FlashSESFirmware::SplitSRecords(const std::uint8_t* image, std::uint32_t length,
                                     std::vector<Chunk>& chunks) {
    chunks.clear();
    if (image == nullptr) return false;
    std::uint32_t at = 0;
    for (int i = 0; i < 2 && at < length && IsLineBreak(image[at]); ++i) ++at;
    while (at < length) {
        // What is left after the last record may only be blank.
        bool blankTail = true;
        for (std::uint32_t k = at; k < length && blankTail; ++k)
            blankTail = IsTrailingFiller(image[k]);
        if (blankTail) break;

        const std::uint32_t start = at;
        while (at < length && at - start < kChunkLimit) {
            if (image[at] != 'S') {
                bool tail = true;
                for (std::uint32_t k = at; k < length && tail; ++k)
                    tail = IsTrailingFiller(image[k]);
                if (tail && at > start) break;
                return false;
            }
            if (std::uint64_t{at} + 4 > length) return false;
            const int high = HexDigit(image[at + 2]);
            const int low = HexDigit(image[at + 3]);
            if (high < 0 || low < 0) return false;
            const std::uint64_t recordEnd =
                std::uint64_t{at} + 4 + 2u * static_cast<std::uint32_t>(high * 16 + low);
            if (recordEnd > length) return false;
            at = static_cast<std::uint32_t>(recordEnd);
            for (int i = 0; i < 2 && at < length && IsLineBreak(image[at]); ++i) ++at;
        }
        if (at == start) return false;
        // Offsets and lengths travel in 24 bits.
        if (at > kMaxWriteBufferBytes + 1u || at - start > kMaxWriteBufferBytes) return false;
        chunks.push_back(Chunk{start, at - start});
    }
    return !chunks.empty();
}
