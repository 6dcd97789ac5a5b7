// The configuration module's operations of controller, cache, boot and volume settings, one file
// per setting (ControllerParameters.cpp, ControllerModes.cpp, BootVolume.cpp, VolumeVisibility.cpp,
// SsdCaching.cpp, ...). Each checks its arguments before the first command and reads the structure
// it writes fresh and writes it back whole; the cache settings share CacheConfiguration.h.
// Each class derives from the visitor interfaces of the device classes it serves (the first its
// primary base), then Core::DeviceOperation (action mask 7; 0 for the two enclosure-processor
// reads) and, where listed, Core::CapabilityPublisher. On a device class without a visit it answers
// PERFORM_NOT_REACHABLE; without a filter of its own it is available wherever enabled.
// Thread-safety: one thread at a time per object; one per device or caller.
#pragma once

#include <optional>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteManageAdvancedControllerParameters : public Schema::VisitorArrayController,
                                                public Core::DeviceOperation,
                                                public Core::CapabilityPublisher {
public:
    WriteManageAdvancedControllerParameters();
    ~WriteManageAdvancedControllerParameters() override;

    const char* GetName() const override {
        return OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteManageArrayAccelerator : public Schema::VisitorArrayController,
                                    public Core::DeviceOperation,
                                    public Core::CapabilityPublisher {
public:
    WriteManageArrayAccelerator();
    ~WriteManageArrayAccelerator() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteManageControllerParameters : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteManageControllerParameters();
    ~WriteManageControllerParameters() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteManageDriveWriteCachePolicy : public Schema::VisitorArrayController,
                                         public Core::DeviceOperation,
                                         public Core::CapabilityPublisher {
public:
    WriteManageDriveWriteCachePolicy();
    ~WriteManageDriveWriteCachePolicy() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteSetSanitizeLock : public Schema::VisitorArrayController,
                             public Core::DeviceOperation,
                             public Core::CapabilityPublisher {
public:
    WriteSetSanitizeLock();
    ~WriteSetSanitizeLock() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_SANITIZE_LOCK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// On a logical or physical drive the parameter sense goes first; a missing precedence or a drive
// the host does not see is refused after it, and nothing is written.
class WriteSetBootVolume : public Schema::VisitorArrayController,
                           public Schema::VisitorLogicalDrive,
                           public Schema::VisitorPhysicalDrive,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
public:
    WriteSetBootVolume();
    ~WriteSetBootVolume() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_BOOT_VOLUME; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // The volume choices of one precedence on a controller target, current where the identifier
    // equals current.
    static Common::shared_ptr<Core::Capability> BuildVolumeChoices(
        Common::shared_ptr<Core::Device> target, const std::string& current);
    // False for a volume the host cannot boot from (failed, missing, erasing, SED-locked).
    static bool IsValidBootVolume(Common::shared_ptr<Core::Device> volume);
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

class WriteSetBootController : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteSetBootController();
    ~WriteSetBootController() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_BOOT_CONTROLLER; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteSetHBAMode : public Schema::VisitorArrayController,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
public:
    WriteSetHBAMode();
    ~WriteSetHBAMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_HBA_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteSetSplitReadCache : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteSetSplitReadCache();
    ~WriteSetSplitReadCache() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_SPLIT_READCACHE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteManageTasks : public Schema::VisitorTasks,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    WriteManageTasks();
    ~WriteManageTasks() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_TASKS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Tasks& device) override;
};

class WriteSetBootDevice : public Schema::VisitorModRoot,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
public:
    WriteSetBootDevice();
    ~WriteSetBootDevice() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_BOOT_DEVICE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

class WriteSetVolumeVisibility : public Schema::VisitorLogicalDrive,
                                 public Schema::VisitorArray,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WriteSetVolumeVisibility();
    ~WriteSetVolumeVisibility() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_VOLUME_VISIBILITY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    // Each drive of the array, then one bus rescan; a drive's failure puts the drives written
    // before it back as they were and is the array's result.
    Core::OperationReturn visit(Schema::Array& device) override;

private:
    std::optional<bool> HideArgument(Core::OperationReturn& result) const;

    // Set when an array visit starts, never cleared: its drive visits leave the rescan to it.
    bool arrayVisit_ = false;
};

class WriteManageLogicalDriveAcceleration : public Schema::VisitorArray,
                                            public Core::DeviceOperation,
                                            public Core::CapabilityPublisher {
public:
    WriteManageLogicalDriveAcceleration();
    ~WriteManageLogicalDriveAcceleration() override;

    const char* GetName() const override {
        return OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteSetSpareMode : public Schema::VisitorArrayController,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
public:
    WriteSetSpareMode();
    ~WriteSetSpareMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_SPARE_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// The disable-automatic-rebuild bit of CONTROLLER_PARAMETERS set to ATTR_NAME_CURRENT_REBUILD_MODE
// (manual or automatic), every other byte written back as read; a block too short to hold the bit
// fails with ATTR_VALUE_OPERATION_FAILURE_REASON_REBUILD_MODE_FIXED and nothing is written.
class WriteSetRebuildMode : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    WriteSetRebuildMode();
    ~WriteSetRebuildMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_REBUILD_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Tells a controller in manual rebuild mode to rebuild now; one in automatic mode refuses.
class WriteStartRebuild : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    WriteStartRebuild();
    ~WriteStartRebuild() override;

    const char* GetName() const override { return OPERATION_WRITE_START_REBUILD; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteFlushDisableCache : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteFlushDisableCache();
    ~WriteFlushDisableCache() override;

    const char* GetName() const override { return OPERATION_WRITE_FLUSH_DISABLE_CACHE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteSetLogicalDriveName : public Schema::VisitorLogicalDrive,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WriteSetLogicalDriveName();
    ~WriteSetLogicalDriveName() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteSetVolumeMixFlag : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteSetVolumeMixFlag();
    ~WriteSetVolumeMixFlag() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_VOLUME_MIX_FLAG; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteManageSSDCaching : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteManageSSDCaching();
    ~WriteManageSSDCaching() override;

    const char* GetName() const override { return OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteDeleteSSDCaching : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteDeleteSSDCaching();
    ~WriteDeleteSSDCaching() override;

    const char* GetName() const override { return OPERATION_WRITE_DELETE_SSD_CACHING; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

}  // namespace Operations
