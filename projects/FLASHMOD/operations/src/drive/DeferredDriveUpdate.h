// The deferred drive firmware update: a drive behind an array controller takes new firmware at the
// next reboot from a program the controller's engine runs. PhysicalDriveWriteDeferredUpdate builds
// it from a lent image (ATTR_NAME_BUFFER_ADDRESS / _SIZE; write-buffer mode 5, 7 or 14, transfer
// size 1 to 131072), sends it in 32768-byte segments (36h) and queues it (37h). Bad arguments or
// over 255 segments are ARGUMENT_INVALID before any command; an unreachable controller
// PERFORM_NOT_REACHABLE; a failed segment ends it (no 37h).
// SenseDeferredUpdate reads the 156-byte update record (27h) into a buffer lent writable.
// Both need the controller in order and its engine (ATTR_NAME_DDFF_VERSION) taking the drive's
// protocol; a pending activation blocks only the update, which also needs a known drive type, no
// HBA use and a revision of at most 4 characters. Under the drive's device mutex.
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
