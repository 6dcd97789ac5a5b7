// The boot record of a logical drive: block 0 as the host sees it, read and written as one whole
// block of the drive's own size (512, 520 or 4096 bytes) with READ(10) and WRITE(10) past the
// command cache, so the transfer is never empty whatever the block size.
//
//   BootBlock::Read      block 0; false with the failure in result when the drive has no SCSI
//                        transport, no usable block size (under 512) or the read fails.
//   BootBlock::Write     the block back as it now stands.
//   Operations::ReadBootRecord (OPERATION_READ_BOOT_RECORD, on request, action mask 0): answers the
//       record, the first 512 bytes of block 0, in ATTR_NAME_BOOT_RECORD as hexadecimal digit
//       pairs (HexPairs.h).
//
// Thread-safety: under the tree mutex of the drive, as every operation runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

inline constexpr std::size_t kBootRecordBytes = 512;
// Bytes 510 and 511 of the record: its signature, 55 AA when sound.
inline constexpr std::size_t kBootSignatureAt = 510;
inline constexpr char ATTR_NAME_BOOT_RECORD[] = "ATTR_NAME_BOOT_RECORD";

class BootBlock {
public:
    bool Read(Core::Device& drive, Core::OperationReturn& result);
    bool Write(Core::Device& drive, Core::OperationReturn& result);
    // The record: the first kBootRecordBytes of the block read.
    std::uint8_t* Record() { return bytes_.data(); }

private:
    std::uint16_t blockSize_ = 0;
    std::vector<std::uint8_t> bytes_;
};

class ReadBootRecord : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    ReadBootRecord();
    ~ReadBootRecord() override;

    const char* GetName() const override { return OPERATION_READ_BOOT_RECORD; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;
};

}  // namespace Operations
