// First-block updates of a new logical drive through the controller (BMIC 20h read, 30h write of
// block 0), without the operating system. StampDiskSignature<Buffer> writes the drive's dwSignature
// (most significant byte first) into the master boot record's disk signature (bytes 440-443) only
// when that is all zero, the rest as read; ClearFirstBlock<Buffer> zeroes the first wBlockSize
// bytes of block 0 (never more than the block). Buffer is _READ_WRITE_BUFFER_512 or _4K by
// wBlockSize.
// The read is sent once, past the command cache, so a stale block is never written back; a failed
// read writes nothing; the write's result is not examined. Fields are read through the catalogue's
// LOGICAL_DRIVE_CONFIG. No state; the caller's thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"

namespace FirstBlockDetail {

// Bytes 440-443 of block 0: the master boot record's disk signature.
inline constexpr std::uint32_t kDiskSignatureOffset = 440;

struct ConfigFields {
    bool valid = false;
    std::uint32_t signature = 0;
    std::uint16_t blockSize = 0;
};
// dwSignature and wBlockSize of a configuration; not valid when the layout or the bytes are
// missing.
ConfigFields ReadConfig(const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config);

// Reads block 0 into `block` (exactly one Buffer); false when the read failed.
template <class Buffer>
bool ReadBlockZero(BMICDevice& device, const std::uint16_t& logicalDrive, std::uint32_t blockCount,
                   Common::copy_ptr<Buffer>& block);

// Writes `block` to block 0.
template <class Buffer>
bool WriteBlockZero(BMICDevice& device, const std::uint16_t& logicalDrive, std::uint32_t blockCount,
                    const Common::copy_ptr<Buffer>& block);

}  // namespace FirstBlockDetail

template <class Buffer>
bool StampDiskSignature(BMICDevice& device, const std::uint16_t& logicalDrive, bool flag,
                        const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
    const FirstBlockDetail::ConfigFields fields = FirstBlockDetail::ReadConfig(config);
    if (!fields.valid) return true;
    const std::uint32_t blockCount = flag ? 0 : 1;
    Common::copy_ptr<Buffer> block;
    if (!FirstBlockDetail::ReadBlockZero(device, logicalDrive, blockCount, block)) return false;
    std::uint8_t* field = block.Bytes() + FirstBlockDetail::kDiskSignatureOffset;
    if (field[0] != 0 || field[1] != 0 || field[2] != 0 || field[3] != 0) return true;
    Common::PutBe32({field, 4}, 0, fields.signature);
    return FirstBlockDetail::WriteBlockZero(device, logicalDrive, blockCount, block);
}

template <class Buffer>
void ClearFirstBlock(BMICDevice& device, const std::uint16_t& logicalDrive,
                     const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
    const FirstBlockDetail::ConfigFields fields = FirstBlockDetail::ReadConfig(config);
    if (!fields.valid) return;
    Common::copy_ptr<Buffer> block;
    if (!FirstBlockDetail::ReadBlockZero(device, logicalDrive, 1, block)) return;
    std::memset(block.Bytes(), 0, std::min<std::size_t>(fields.blockSize, sizeof(Buffer)));
    FirstBlockDetail::WriteBlockZero(device, logicalDrive, 1, block);
}

// ---- implementation ----

namespace FirstBlockDetail {

template <class Buffer>
bool ReadBlockZero(BMICDevice& device, const std::uint16_t& logicalDrive, std::uint32_t blockCount,
                   Common::copy_ptr<Buffer>& block) {
    SenseLogicalDriveCommand<ReadLogicalDriveTrait<Buffer>> read(logicalDrive, blockCount);
    const std::uint8_t noRetries = 0;
    const bool on = true;
    read.SetRetryCount(noRetries);
    read.SetBypassCache(on);
    read.SetDoNotCache(on);
    if (!read.Execute(device)) return false;
    // The reply buffer may have grown to a size the controller remembers for the opcode; the
    // block is its first Buffer bytes.
    std::memcpy(block.Bytes(), read.GetBytes(),
                std::min<std::uint64_t>(sizeof(Buffer), read.GetBufferSize()));
    return true;
}

template <class Buffer>
bool WriteBlockZero(BMICDevice& device, const std::uint16_t& logicalDrive, std::uint32_t blockCount,
                    const Common::copy_ptr<Buffer>& block) {
    SetLogicalDriveCommand<WriteLogicalDriveTrait<Buffer>> write(block, logicalDrive, blockCount);
    return write.Execute(device);
}

}  // namespace FirstBlockDetail
