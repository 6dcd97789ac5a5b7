// The configuration module's operations of array and logical-drive transformations and mirrors.
// Each class derives from the visitor interfaces of the device classes it serves (the first its
// primary base), then Core::DeviceOperation (action mask 7; 0 for the two enclosure-processor
// reads) and, where listed, Core::CapabilityPublisher. On a device class without a visit it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE; without a filter of its own it is available wherever its
// pair is enabled.
// Thread-safety: one thread at a time per object; one per device or caller through the registry's
// creators.
#pragma once

#include <cstdint>
#include <string>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class WriteRemoveArrayGaps : public Schema::VisitorArray, public Core::DeviceOperation {
public:
    WriteRemoveArrayGaps();
    ~WriteRemoveArrayGaps() override;

    const char* GetName() const override { return OPERATION_WRITE_REMOVE_ARRAY_GAPS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteAlignLogicalDrives : public Schema::VisitorArray, public Core::DeviceOperation {
public:
    WriteAlignLogicalDrives();
    ~WriteAlignLogicalDrives() override;

    const char* GetName() const override { return OPERATION_WRITE_ALIGN_LOGICAL_DRIVES; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteExpandArray : public Schema::VisitorArray,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    WriteExpandArray();
    ~WriteExpandArray() override;

    const char* GetName() const override { return OPERATION_WRITE_EXPAND_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteJoinArray : public Schema::VisitorArray,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
public:
    WriteJoinArray();
    ~WriteJoinArray() override;

    const char* GetName() const override { return OPERATION_WRITE_JOIN_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteManageSpareDrive : public Schema::VisitorArray,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteManageSpareDrive();
    ~WriteManageSpareDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_SPARE_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteMirrorArray : public Schema::VisitorArray,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    WriteMirrorArray();
    ~WriteMirrorArray() override;

    const char* GetName() const override { return OPERATION_WRITE_MIRROR_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // Whether the online expansion road (the transformation chain) or the temporary re-mirror
    // road (split-mirror support and a free logical-drive number) is open for the array; the
    // verdict is written into answer, which starts available.
    bool CheckExpandExisting(Common::shared_ptr<Core::Device> array, Core::FilterReturn& answer);
    bool CheckTempRemirror(Common::shared_ptr<Core::Device> array, Core::FilterReturn& answer);
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteReplaceArray : public Schema::VisitorArray,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
public:
    WriteReplaceArray();
    ~WriteReplaceArray() override;

    const char* GetName() const override { return OPERATION_WRITE_REPLACE_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteMoveArray : public Schema::VisitorArray,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
public:
    WriteMoveArray();
    ~WriteMoveArray() override;

    const char* GetName() const override { return OPERATION_WRITE_MOVE_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    // The transformation type this class carries out.
    virtual const char* TransformationType() const;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteHealArray : public Schema::VisitorArray,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
public:
    WriteHealArray();
    ~WriteHealArray() override;

    const char* GetName() const override { return OPERATION_WRITE_HEAL_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteDeleteArrayDrive : public Schema::VisitorArray,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteDeleteArrayDrive();
    ~WriteDeleteArrayDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_DELETE_ARRAY_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteShrinkArray : public Schema::VisitorArray,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    WriteShrinkArray();
    ~WriteShrinkArray() override;

    const char* GetName() const override { return OPERATION_WRITE_SHRINK_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteSplitArray : public Schema::VisitorArray,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
public:
    WriteSplitArray();
    ~WriteSplitArray() override;

    const char* GetName() const override { return OPERATION_WRITE_SPLIT_ARRAY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;

    // One ATTR_NAME_UNIQUE_ID class per mirror pair (two-way mirrors) or group of three copies,
    // from the mirror drive-pair tables (5Dh) of the logical drives, which must all agree; the
    // classes go under root only then. True when they agreed and a class was made.
    static bool BuildMirrorPairCapability(const PhysicalDriveMap& dataDrives,
                                          const Common::list<Common::shared_ptr<Core::Device>>& lds,
                                          const Common::shared_ptr<Core::Device>& controller,
                                          const Common::shared_ptr<Core::Capability>& root);
    static bool BuildMirrorGroupCapability(
        const PhysicalDriveMap& dataDrives,
        const Common::list<Common::shared_ptr<Core::Device>>& lds,
        const Common::shared_ptr<Core::Device>& controller,
        const Common::shared_ptr<Core::Capability>& root);
    // ATTR_NAME_UNIQUE_ID of the controller's physical drive of that index; empty when none.
    static std::string FindPhysicalDriveUniqueId(const Common::shared_ptr<Core::Device>& controller,
                                                 std::uint16_t index);

protected:
    // The split of every logical drive of the array (backup: hidden, marked, stamped, labelled).
    Core::OperationReturn SplitLogicalDrives(Schema::Array& array, bool backup);
    // The mirror classes of the array under root; false when the drives do not pair up.
    static bool BuildSplitChoices(const Common::shared_ptr<Core::Device>& array,
                                  const Common::shared_ptr<Core::Capability>& root);
};

class WriteManageSplitMirrorBackup : public Schema::VisitorArray,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteManageSplitMirrorBackup();
    ~WriteManageSplitMirrorBackup() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;

    // The backup array whose logical drives pair with the primary's (cross signatures, split
    // partners, OK, marked as backups); empty when none.
    static Common::shared_ptr<Core::Device> FindMatchingBackupArray(
        const Common::shared_ptr<Core::Device>& array);
    // Sets the bit of every logical drive at or below device in map.
    static void CollectLogicalDriveNumbers(const Common::shared_ptr<Core::Device>& device,
                                           LogicalDriveMap& map);
};

class WriteManageDataDrives : public Schema::VisitorArray,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteManageDataDrives();
    ~WriteManageDataDrives() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_DATA_DRIVES; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteExtendLogicalDrive : public Schema::VisitorLogicalDrive,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteExtendLogicalDrive();
    ~WriteExtendLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_EXTEND_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteMigrateLogicalDrive : public Schema::VisitorLogicalDrive,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WriteMigrateLogicalDrive();
    ~WriteMigrateLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteMoveLogicalDrive : public Schema::VisitorLogicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteMoveLogicalDrive();
    ~WriteMoveLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_MOVE_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteReenableLogicalDrive : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    WriteReenableLogicalDrive();
    ~WriteReenableLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_REENABLE_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteRenumberLogicalDrive : public Schema::VisitorLogicalDrive,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
public:
    WriteRenumberLogicalDrive();
    ~WriteRenumberLogicalDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_REORDER_LOGICAL_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteMoveArrayAcrossBootConnector : public WriteMoveArray {
public:
    WriteMoveArrayAcrossBootConnector();
    ~WriteMoveArrayAcrossBootConnector() override;

    const char* GetName() const override {
        return OPERATION_WRITE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR;
    }
    const char* TransformationType() const override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

class WriteCreateSplitMirrorBackup : public WriteSplitArray {
public:
    WriteCreateSplitMirrorBackup();
    ~WriteCreateSplitMirrorBackup() override;

    const char* GetName() const override { return OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

}  // namespace Operations
