#include "STORAGEMOD/operations/src/maintenance/BootRecord.h"

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/HexPairs.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

bool SendBootBlock(Core::Device& drive, ScsiCommand& command, Core::OperationReturn& result) {
    command.SetBypassCache(true);
    return ExecuteAndReport(command, dynamic_cast<SCSIDevice*>(&drive), result);
}

}  // namespace

bool BootBlock::Read(Core::Device& drive, Core::OperationReturn& result) {
    blockSize_ = drive.HasAttribute(ATTR_NAME_BLOCK_SIZE)
                     ? Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_BLOCK_SIZE))
                     : 0;
    if (blockSize_ < kBootRecordBytes) {
        result = Core::OperationReturn::Failure();
        return false;
    }
    bytes_.assign(blockSize_, 0);
    SCSIRead10 read(0, bytes_.data(), blockSize_, blockSize_);
    return SendBootBlock(drive, read, result);
}

bool BootBlock::Write(Core::Device& drive, Core::OperationReturn& result) {
    SCSIWrite10 write(0, bytes_.data(), blockSize_, blockSize_);
    return SendBootBlock(drive, write, result);
}

ReadBootRecord::ReadBootRecord() : Core::DeviceOperation(0) {}
ReadBootRecord::~ReadBootRecord() = default;

Core::OperationReturn ReadBootRecord::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    BootBlock block;
    if (block.Read(drive, result))
        result.SetAttributeFromString(ATTR_NAME_BOOT_RECORD,
                                      HexPairsOf({block.Record(), kBootRecordBytes}));
    return result;
}

}  // namespace Operations
