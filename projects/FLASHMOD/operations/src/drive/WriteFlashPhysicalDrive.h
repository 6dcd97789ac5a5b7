// Operations::WriteFlashPhysicalDrive (OPERATION_WRITE_FLASH_PHYSICAL_DRIVE): writes a firmware
// image into one physical drive, behind an array controller (its pass-through) or reached without
// one, and activates it as the mode asks.
//
// The image is one the caller lent through FirmwareImageRegistry: ATTR_NAME_BUFFER_ADDRESS is the
// lease's handle, never a memory address, and ATTR_NAME_BUFFER_SIZE the bytes to send (1 up to
// the lent length). SCSI drives get WRITE BUFFER (ATTR_NAME_SCSI_WRITE_BUFFER_MODE: 5 whole, 7 or
// 14 in segments of ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, 239 = segments in mode 14 then mode 15
// to activate; default 7, 239 for an NVMe drive behind a controller). Giving
// ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND selects ATA DOWNLOAD MICROCODE (7 whole,
// 3 or 14 segmented, 239 segments in 14 then 15). Segments default to 32768 bytes.
//
// Refused with ATTR_VALUE_STATUS_ARGUMENT_INVALID before any command: another mode, an unknown
// handle or a size outside the lent image, a transfer size below 1 or above the drive's maximum,
// lengths or offsets that do not fit the command's fields (24 bits for WRITE BUFFER, 16-bit
// block counts for ATA), and ATA sizes that are not whole 512-byte blocks. A missing buffer
// parameter answers ATTR_VALUE_STATUS_ARGUMENT_MISSING naming it. The transfer stops at the first
// failing command; the drive's ATTR_NAME_UNIQUE_ID is added to every result.
//
// Once a SCSI or ATA transfer has sent commands (and after the wait below), the drive is read
// again and the result tells what it runs, whatever the commands answered:
// ATTR_NAME_DRIVE_FIRMWARE_BEFORE (the revision it reported before), ATTR_NAME_DRIVE_FIRMWARE_AFTER
// (the one it reports now; absent when the read did not reach it) and, for the deferred mode 14,
// ATTR_NAME_DRIVE_FIRMWARE_DEFERRED. A flash that was to run the image at once and leaves the
// drive reporting the revision it had fails with ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_
// FIRMWARE (the drive did not take it); one whose drive cannot be read fails without a reason.
//
// With ATTR_NAME_WAIT_UNTIL_READY = ATTR_VALUE_WAIT_UNTIL_READY_TRUE the run ends by waiting for
// the drive, whatever the flash answered: TEST UNIT READY (past the command cache) every 500 ms
// of the platform clock until it answers or 30 s have passed, then 500 ms more; a drive without a
// SCSI transport is not waited for. A caller that reads the drive again next asks for it.
//
// NVMe drives reached without a controller get Firmware Image Download (11h, 4096-byte pieces)
// and Firmware Commit (10h) with ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION (default
// _REPLACE_NO_ACTIVATE) and ATTR_NAME_NVME_FIRMWARE_SLOT (default 0: the drive chooses); the
// replace actions need the buffer parameters (a size that is a multiple of 4). The result tells in
// ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW whether a reset must follow. Behind an adapter read
// through the operating system (ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_WIND10SDK) the drive's
// ATTR_NAME_DEVICE_NODE_NAME gets the system's firmware requests instead (actions _ACTIVATE and
// _REPLACE_ACTIVATE only, slot 1 by default).
//
// Thread-safety: one thread at a time per object, under the drive's device mutex.
#pragma once

#include <cstdint>
#include <string>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class NVMEDevice;
class SCSIDevice;

namespace Operations {

// Default segment of the SCSI and ATA forms.
inline constexpr std::uint32_t kDriveFlashSegmentBytes = 32768;

// The largest segment a drive takes: 258048 behind the "dravhba.sys" and "ostraid" drivers,
// else 16777215 (the 24-bit WRITE BUFFER length).
std::uint32_t GetDriveMaxTransferSize(const Common::shared_ptr<Core::Device>& drive);

// The largest image a WRITE BUFFER flash takes: mode 5 sends it in one command (its 24-bit
// length); modes 7, 14 and 239 in segments of segmentBytes, the last of which must start at a
// 24-bit offset. 0 for another mode or no segment.
std::uint64_t LargestWriteBufferImage(int mode, std::uint32_t segmentBytes);

// NVMe commit actions: 0-3 as the Firmware Commit command numbers them, 256 and 512 the operating
// system's activate and download-then-activate.
enum class NVMeCommitAction : std::uint32_t {
    ReplaceNoActivate = 0,
    ReplaceActivateOnReset = 1,
    ActivateOnReset = 2,
    ActivateWithoutReset = 3,
    Activate = 256,
    ReplaceActivate = 512,
};
// Any other text gives ReplaceNoActivate; any other number the first text.
NVMeCommitAction NVMeCommitActionFromText(const std::string& text);
const char* NVMeCommitActionToText(NVMeCommitAction action);
// _REPLACE_ACTIVATE behind an adapter read through the operating system, else
// _REPLACE_NO_ACTIVATE.
NVMeCommitAction GetDefaultNVMeCommitAction(const Common::shared_ptr<Core::Device>& drive);

class WriteFlashPhysicalDrive : public Schema::VisitorPhysicalDrive,
                                public Schema::VisitorNonQuorvexPhysicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteFlashPhysicalDrive();
    ~WriteFlashPhysicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_PHYSICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::NonQuorvexPhysicalDrive& device) override;

    // WRITE BUFFER or DOWNLOAD MICROCODE through the drive's SCSI transport.
    Core::OperationReturn FlashSCSIOrATADrive(const Common::shared_ptr<Core::Device>& drive,
                                              SCSIDevice* transport);
    // Firmware Image Download and Firmware Commit through the drive's NVMe transport.
    Core::OperationReturn FlashNVMeDrive(const Common::shared_ptr<Core::Device>& drive,
                                         NVMEDevice* transport);

private:
    // The wait for the drive, when the caller asked for it.
    void WaitUntilReadyIfAsked(SCSIDevice* transport) const;
    // After a SCSI or ATA transfer that sent commands: the drive read again, the revision it
    // reports added to result (none when the read did not reach it), and a flash that was to
    // run at once but left the revision as it was (or not known) made a failure.
    void ReadFirmwareAfter(const Common::shared_ptr<Core::Device>& drive,
                           Core::OperationReturn& result) const;
};

}  // namespace Operations
