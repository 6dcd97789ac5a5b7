// WriteFlashPhysicalDrive: a lent image (ATTR_NAME_BUFFER_ADDRESS, _SIZE) into one physical drive,
// behind a controller or not. SCSI drives get WRITE BUFFER (mode 5, 7, 14, 239 = 14 then 15;
// default 7, 239 for NVMe behind a controller), ATA drives DOWNLOAD MICROCODE when its sub-command
// is given, NVMe drives without a controller Image Download and Commit
// (ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION, _SLOT). Refused before any command: bad mode, handle,
// size or transfer size (ARGUMENT_INVALID); a missing buffer parameter (ARGUMENT_MISSING). The
// transfer stops at the first failure. Afterwards the drive is read again:
// ATTR_NAME_DRIVE_FIRMWARE_BEFORE, _AFTER (absent when not reached), _DEFERRED; an immediate flash
// leaving the old revision fails with _INVALID_FIRMWARE. ATTR_VALUE_WAIT_UNTIL_READY_TRUE waits up
// to 30 s for the drive. One thread at a time per object, under the drive's device mutex.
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
