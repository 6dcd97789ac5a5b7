// The boot record and statistics commands:
// - showmbr on a logical drive: the boot record (the first 512 bytes of logical block 0) as a hex
//   dump of upper-case byte values, 16 to a line.
// - fixmbr on a logical drive: a boot record whose signature (bytes 510 and 511) was replaced by
//   DE AD gets 55 AA back (OPERATION_WRITE_REPAIR_BOOT_RECORD, which hides the volume from the
//   host while it writes). A healthy record is left alone.
// - vstats [file=<path>] [clearstats=true] on a controller: the virtualization statistics log,
//   printed or written to the file (a regular file reached without a symbolic link, a new one
//   0600), optionally cleared after the read.
//
// The record is read through the drive's OPERATION_READ_BOOT_RECORD. The log size is read in 32
// bits.

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/maintenance/BootRecord.h"
#include "STORAGEMOD/operations/src/maintenance/HexPairs.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

constexpr std::size_t kMbrRecordBytes = Operations::kBootRecordBytes;
constexpr std::size_t kSignatureAt = Operations::kBootSignatureAt;
constexpr char kReadRecordOperation[] = "OPERATION_READ_BOOT_RECORD";
constexpr char kRepairRecordOperation[] = "OPERATION_WRITE_REPAIR_BOOT_RECORD";
constexpr char kDebugLogOperation[] = "OPERATION_READ_DEBUG_LOG";

// The record the operation answered, as its bytes; empty when it answered none or failed.
std::vector<std::uint8_t> AnsweredRecord(const Core::OperationReturn& result) {
    if (!result.IsSuccess()) return {};
    std::vector<std::uint8_t> bytes =
        Operations::BytesOfHexPairs(result.GetAttributeString(Operations::ATTR_NAME_BOOT_RECORD));
    if (bytes.size() != kMbrRecordBytes) bytes.clear();
    return bytes;
}

// Block 0's record read through the drive's read operation; empty (nothing printed) when the
// drive has no SCSI transport, no usable block size, or the read fails.
std::vector<std::uint8_t> RecordOfDrive(const Core::DevicePtr& drive) {
    if (!drive->HasOperation(kReadRecordOperation)) return {};
    const Common::shared_ptr<Core::DeviceOperation> operation =
        drive->NewOperation(kReadRecordOperation);
    if (!operation) return {};
    return AnsweredRecord(drive->PerformOperation(operation));
}

// The 512 bytes of the boot record, 16 upper-case values to a line.
void PrintBootRecord(const CLIPrinter& printer, const std::uint8_t* record) {
    for (std::size_t row = 0; row < kMbrRecordBytes; row += 16) {
        std::string line;
        for (std::size_t i = row; i < row + 16; ++i) line += Common::ByteToHex(record[i]) + " ";
        printer.PrintLine(line);
    }
}

// The first target is a logical drive, else the error (code 1).
bool FirstTargetIsLogicalDrive(const StorageUTILS& context, const CLIPrinter& printer) {
    if (!context.targets.Empty() &&
        KVTSCL_PRIVATE::IsDeviceType(context.targets[0].first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"))
        return true;
    printer.PrintError(
        KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE),
        std::string(), 1);
    return false;
}

}  // namespace

void StorageCLI::HandleShowMBR() {
    if (!FirstTargetIsLogicalDrive(*context_, printer_)) return;
    const std::vector<std::uint8_t> record = RecordOfDrive(context_->targets[0].first);
    if (!record.empty()) PrintBootRecord(printer_, record.data());
}

void StorageCLI::HandleFixMBR() {
    if (!FirstTargetIsLogicalDrive(*context_, printer_)) return;
    const Core::DevicePtr drive = context_->targets[0].first;
    const std::vector<std::uint8_t> record = RecordOfDrive(drive);
    if (record.empty() || record[kSignatureAt] != 0xDE || record[kSignatureAt + 1] != 0xAD) return;
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MBR_FIXING));
    // The repair reads the record again under the controller's lock and keeps the volume hidden
    // from the host while it writes.
    const Common::shared_ptr<Core::DeviceOperation> operation =
        drive->HasOperation(kRepairRecordOperation) ? drive->GetOperation(kRepairRecordOperation)
                                                    : Common::shared_ptr<Core::DeviceOperation>();
    const std::vector<std::uint8_t> written =
        AnsweredRecord(KVTSCL_PRIVATE::PerformChosenOperation(drive, operation));
    if (written.empty()) {
        printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MBR_NOT_FIXED));
        return;
    }
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MBR_FIXED));
    PrintBootRecord(printer_, written.data());
}

void StorageCLI::HandleVStats() {
    StorageUTILS& context = *context_;
    const std::string file =
        KVTSCL_PRIVATE::TakeParameter(context.parameters, "file", std::string());
    const std::string clear =
        KVTSCL_PRIVATE::TakeParameter(context.parameters, "clearstats", std::string());
    if (context.ReportUnknownParameter()) {
        printer_.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY),
            std::string(), 1);
        return;
    }
    bool failed = false;
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->HasOperation(kDebugLogOperation) ||
        !controller->IsAttributeTrue("ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED")) {
        printer_.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_APPLICABLE),
            std::string(), 1);
        return;
    }
    // A fresh object: the log type and the clear request never stay behind for another run.
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->NewOperation(kDebugLogOperation);
    if (!operation) return;
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_LOG_TYPE",
                            Core::AttributeValue("ATTR_VALUE_LOG_TYPE_VIRTUALIZATION_STATS"));
    if (clear == "true")
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_CLEAR_LOG",
                                Core::AttributeValue("ATTR_VALUE_CLEAR_LOG_TRUE"));
    // Clearing the log is a write: it runs in the perform frame, under the controller's lock.
    const Core::OperationReturn result =
        clear == "true" ? KVTSCL_PRIVATE::PerformChosenOperation(controller, operation)
                        : controller->PerformOperation(operation);
    if (!result.IsSuccess()) {
        printer_.PrintOperationUnavailable(controller, kDebugLogOperation);
        return;
    }
    unsigned int size = 0;
    Common::ParseUInt32(size, result.GetAttributeString("ATTR_NAME_DEBUG_LOG_SIZE"));
    if (size == 0) return;
    const std::string text = result.GetAttributeString("ATTR_NAME_DEBUG_LOG_TEXT");
    if (file.empty()) {
        printer_.Print(text);
        return;
    }
    Common::OutputStreamToFile out(file, false);
    if (!out.IsOpen()) {
        printer_.PrintError(
            KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_VSTATS_FILE_UNWRITABLE, {file}),
            std::string(), 1);
        return;
    }
    out.WriteString(text);
}
