// The boot record and statistics commands:
// - showmbr on a logical drive: the boot record (the first 512 bytes of logical block 0) as a hex
//   dump of upper-case byte values, 16 to a line.
// - fixmbr on a logical drive: a boot record whose signature (bytes 510 and 511) was replaced by
//   DE AD gets 55 AA back; the volume is hidden from the host during the write and made visible
//   again afterwards, whatever the write's outcome. A healthy record is left alone.
// - vstats [file=<path>] [clearstats=true] on a controller: the virtualization statistics log,
//   printed or written to the file (a regular file reached without a symbolic link, a new one
//   0600), optionally cleared after the read.
//
// Block 0 is read and written as one block of the drive's own size (512, 520 or 4096 bytes), so
// the transfer length is never 0 whatever the block size; a drive reporting block size 0 is left
// alone. Reads and writes bypass the command cache. The log size is read in 32 bits.

#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/WritesElsewhere.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Printer.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

using MbrDevicePtr = Common::shared_ptr<Core::Device>;

constexpr std::size_t kBootRecordBytes = 512;
constexpr std::size_t kSignatureAt = 510;
constexpr char kVisibilityOperation[] = "OPERATION_WRITE_SET_VOLUME_VISIBILITY";
constexpr char kDebugLogOperation[] = "OPERATION_READ_DEBUG_LOG";

// Block 0 of a logical drive: one block of its size, read, patched and written back whole.
class BootBlock {
public:
    // Reads block 0; false (nothing printed) when the drive has no SCSI transport, no usable
    // block size, or the read fails.
    bool Read(const MbrDevicePtr& drive) {
        transport_ = dynamic_cast<SCSIDevice*>(drive.Get());
        if (transport_ == nullptr || !drive->HasAttribute("ATTR_NAME_BLOCK_SIZE")) return false;
        blockSize_ = Common::StringToUInt16(drive->GetAttributeString("ATTR_NAME_BLOCK_SIZE"));
        if (blockSize_ < kBootRecordBytes) return false;
        bytes_.assign(blockSize_, 0);
        SCSIRead10 read(0, bytes_.data(), blockSize_, blockSize_);
        return Send(drive, read);
    }
    bool Write(const MbrDevicePtr& drive) {
        SCSIWrite10 write(0, bytes_.data(), blockSize_, blockSize_);
        return Send(drive, write);
    }
    std::uint8_t* Record() { return bytes_.data(); }

private:
    bool Send(const MbrDevicePtr& drive, ScsiCommand& command) {
        command.SetBypassCache(true);
        Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
            *drive->GetTreeMutex());
        return command.Execute(*transport_);
    }

    SCSIDevice* transport_ = nullptr;
    std::uint16_t blockSize_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// The page's own tree reads the drive's controller again before its next answer.
void NoteWrittenController(const MbrDevicePtr& drive) {
    const MbrDevicePtr controller = KVTCOMMON::FindOwningController(drive);
    if (controller)
        KVTCOMMON::NoteControllerWrittenElsewhere(
            controller->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
}

// The 512 bytes of the boot record, 16 upper-case values to a line.
void PrintBootRecord(const CLIPrinter& printer, const std::uint8_t* record) {
    for (std::size_t row = 0; row < kBootRecordBytes; row += 16) {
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

// Shows or hides the volume through its own write operation; true on success.
bool SetVolumeVisible(const MbrDevicePtr& drive, bool visible) {
    if (!drive->HasOperation(kVisibilityOperation)) return false;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        drive->GetOperation(kVisibilityOperation);
    if (!operation) return false;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_VOLUME_VISIBLE",
                            Core::AttributeValue(visible ? "ATTR_VALUE_VOLUME_VISIBLE_TRUE"
                                                         : "ATTR_VALUE_VOLUME_VISIBLE_FALSE"));
    return KVTSCL_PRIVATE::PerformChosenOperation(drive, operation).IsSuccess();
}

}  // namespace

void StorageCLI::HandleShowMBR() {
    if (!FirstTargetIsLogicalDrive(*context_, printer_)) return;
    BootBlock block;
    if (!block.Read(context_->targets[0].first)) return;
    PrintBootRecord(printer_, block.Record());
}

void StorageCLI::HandleFixMBR() {
    if (!FirstTargetIsLogicalDrive(*context_, printer_)) return;
    const MbrDevicePtr drive = context_->targets[0].first;
    BootBlock block;
    if (!block.Read(drive)) return;
    std::uint8_t* record = block.Record();
    if (record[kSignatureAt] != 0xDE || record[kSignatureAt + 1] != 0xAD) return;
    printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MBR_FIXING));

    const bool hidden =
        drive->AttributeEquals("ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_FALSE") &&
        SetVolumeVisible(drive, false);
    record[kSignatureAt] = 0x55;
    record[kSignatureAt + 1] = 0xAA;
    if (block.Write(drive)) {
        NoteWrittenController(drive);
        printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MBR_FIXED));
        PrintBootRecord(printer_, record);
    } else {
        printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_MBR_NOT_FIXED));
    }
    // Visible again whether or not the write went through; the outcome is not printed.
    if (hidden) SetVolumeVisible(drive, true);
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
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                              KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    const MbrDevicePtr controller = context.targets[0].first;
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
    const Core::OperationReturn result = controller->PerformOperation(operation);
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
