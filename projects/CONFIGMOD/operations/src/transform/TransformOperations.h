// The configuration module's operations of array and logical-drive transformations and mirrors
// (registered by CONFIGMOD::RegisterOperations).
//
// Each class derives from the visitor interfaces of the device classes it serves (the first is
// its primary base), then Core::DeviceOperation (action mask 7; 0 for the two enclosure-processor
// reads) and, where its bases list it, Core::CapabilityPublisher. Until its body is built every
// visit answers as Operations::NotYetBuilt describes (on request: ATTR_VALUE_STATUS_NOT_SUPPORTED,
// nothing sent or changed). An operation without a filter of its own is available wherever its
// pair is enabled (Core::NullFilter).
//
// Thread-safety: one thread at a time per object; create one per device or caller through the
// registry's creators.
#pragma once

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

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
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

class WriteManageSplitMirrorBackup : public Schema::VisitorArray,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteManageSplitMirrorBackup();
    ~WriteManageSplitMirrorBackup() override;

    const char* GetName() const override { return OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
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
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

}  // namespace Operations
