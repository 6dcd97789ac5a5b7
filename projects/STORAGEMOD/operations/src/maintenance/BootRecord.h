// The boot record of a logical drive: block 0 as the host sees it, read and written whole in the
// drive's own block size (512, 520 or 4096) with READ(10) / WRITE(10) past the command cache, so
// the transfer is never empty. BootBlock::Read is false, the failure in result, without a SCSI
// transport, a usable block size (512 or more) or a successful read; Write writes the block back as
// it stands. ReadBootRecord (OPERATION_READ_BOOT_RECORD, on request, action mask 0) answers the
// first 512 bytes in ATTR_NAME_BOOT_RECORD as hex digit pairs (HexPairs.h).
// Under the drive's tree mutex, as every operation runs.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;
};

}  // namespace Operations
