// The deferred drive firmware update: a physical drive behind an array controller takes its new
// firmware at the next reboot, from a drive program the controller's deferred-update engine runs.
//
// Operations::PhysicalDriveWriteDeferredUpdate (OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE)
// builds the program (PhysicalDrivePyrox: the image, the drive's identity, the WRITE BUFFER
// pieces and the steps that make the drive take the new code up), sends it to the controller in
// 32768-byte segments (36h) and queues it (37h with the value 2). The image is one lent through
// FirmwareImageRegistry: ATTR_NAME_BUFFER_ADDRESS is the lease's handle and ATTR_NAME_BUFFER_SIZE
// the bytes to use (1 up to the lent length). ATTR_NAME_SCSI_WRITE_BUFFER_MODE is 5 (one piece),
// 7 (the default) or 14 (pieces, then an activating WRITE BUFFER);
// ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE the piece length, 1 to 131072 (default 32768). Refused with
// ATTR_VALUE_STATUS_ARGUMENT_INVALID before any command: an unknown handle, a size outside the lent
// image, another mode (239 among them: no engine runs its EFh WRITE BUFFERs), a transfer size out
// of range, and a program of more than 255 segments (the segment number and count travel in one
// byte each). A drive whose controller is missing or unreachable answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. A failed segment ends the transfer (no 37h) and writes
// the program's dump to the debug log.
//
// Operations::SenseDeferredUpdate (OPERATION_SENSE_DEFERRED_UPDATE_STATUS) reads the controller's
// 156-byte record of the drive's update (27h) into a buffer lent writable
// (FirmwareImageRegistry::LendWritable; ATTR_NAME_BUFFER_SIZE must be 156, and the lent buffer at
// least that long). It interprets nothing; a failed read leaves the buffer as it was.
//
// Both filters find the drive's array controller below its owning adapter and check the
// controller's status and online activation (a pending activation blocks only the update) and the
// engine: ATTR_NAME_DDFF_VERSION present (else _DDFF_VERSION_NOT_AVAILABLE, also without a
// controller) and taking the drive's protocol (else _DRIVE_TYPE_NOT_SUPPORTED_BY_DDFF). The update
// also needs ATTR_NAME_DRIVE_TYPE (_DRIVE_TYPE_UNAVAILABLE), a drive not in HBA use
// (_DRIVE_TYPE_HBA), and a firmware revision of at most 4 characters
// (_FW_REVISION_LENGTH_NOT_SUPPORTED_BY_DDFF, which replaces _DRIVE_TYPE_HBA).
//
// Thread-safety: one thread at a time per object, under the drive's device mutex.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/pyrox/Pyrox.h"
#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class BMICDevice;
class SCSIDevice;

namespace Operations {

// Length of one program segment, and of the 27h record.
inline constexpr std::uint32_t kDeferredSegmentBytes = 32768;
inline constexpr std::uint32_t kDeferredStatusBytes = 156;

class SenseDeferredUpdate : public Schema::VisitorPhysicalDrive,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
public:
    SenseDeferredUpdate();
    ~SenseDeferredUpdate() override;

    const char* GetName() const override { return OPERATION_SENSE_DEFERRED_UPDATE_STATUS; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

class PhysicalDriveWriteDeferredUpdate : public Schema::VisitorPhysicalDrive,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    // The program for one physical drive: its model, revision (trimmed, at most 4 characters) and
    // serial number, the engine version its protocol needs, and after the download the steps the
    // drive's INQUIRY data ask for (modes 5 and 7), a pause, START STOP UNIT and TEST UNIT READY.
    class PhysicalDrivePyrox : public Pyrox {
    protected:
        void BuildInstructions(const std::uint8_t* data, std::uint32_t dataSize, std::uint32_t mode,
                               bool optionFlag, std::uint32_t transferSize) override;
        std::string GetDriveModel() override;
        std::string GetFirmwareRevision() override;
        std::string GetSerialNumber() override;
        std::string GetInterfaceCode() override;

    private:
        // The drive's attribute text; empty without it.
        std::string GetDriveAttribute(const char* name) const;
        // Reset and pause the drive's INQUIRY data ask for to take new code up.
        void AddActivationSteps(SCSIDevice& transport);
    };

    PhysicalDriveWriteDeferredUpdate();
    ~PhysicalDriveWriteDeferredUpdate() override;

    const char* GetName() const override { return OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;

    // Sends the program in segments (36h); the first failure ends it.
    Core::OperationReturn TransferDeferredUpdate(Core::OperationReturn result,
                                                 Schema::PhysicalDrive& drive,
                                                 const Pyrox& program);
    // Queues the sent program for the next reboot (37h).
    Core::OperationReturn QueueDeferredUpdate(Core::OperationReturn result,
                                              Schema::PhysicalDrive& drive);
    // ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE: 32768 marked, at most 131072.
    static Common::shared_ptr<Core::Capability> BuildDeferredTransferSizeClass();

private:
    // Everything after the buffer parameters were found present.
    Core::OperationReturn UpdateDrive(Schema::PhysicalDrive& drive);
};

}  // namespace Operations
