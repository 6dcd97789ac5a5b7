// The configuration module's operations of ports, links and hardware interfaces. Each class derives
// from the visitor interfaces of the device classes it serves (the first its primary base), then
// Core::DeviceOperation (action mask 7; 0 for the two enclosure-processor reads, which only their
// callers perform) and, where listed, Core::CapabilityPublisher. Every argument is checked before
// the first command: a refused one (ARGUMENT_INVALID or _MISSING naming it) sends and changes
// nothing.
// Thread-safety: one thread at a time per object; one per device or caller through the registry's
// creators.
#pragma once

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

// The class declares no data members, so whatever persists between calls lives in its bases. Those
// bases are separate subobjects: a pointer to the visitor and one to Core::DeviceOperation can
// hold different addresses for the same object, so convert between them with C++ casts and not
// through void*.
class WriteSetPowerMode : public Schema::VisitorArrayController,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
public:
    WriteSetPowerMode();
    // The override compiles only while a base has a virtual destructor, which is what lets an
    // owner delete the operation through that base.
    ~WriteSetPowerMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_POWER_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    // Const, so building the filter cannot alter the operation's non-mutable state; the result is
    // returned with shared ownership.
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // Not const, unlike the filter method, so it needs a modifiable operation. The device arrives
    // as a shared pointer by value, which keeps it alive for the length of the call.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // Declaring any visit here would hide the overloads of Core::DeviceOperation; the
    // using-declaration above keeps them callable on this type. For a Schema::ArrayController this
    // overload still wins.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Serves two device classes, so it carries two visitor bases. Ports come first here, which makes
// Schema::VisitorPort the primary base; swapping the two would change the object's layout and the
// order in which its bases are constructed.
class WriteSetPortMode : public Schema::VisitorPort,
                         public Schema::VisitorArrayController,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    WriteSetPortMode();
    ~WriteSetPortMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_PORT_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // The argument's static type picks between this overload and the controller one below. Each
    // overrides the visit of its own visitor base, so neither can stand in for the other.
    Core::OperationReturn visit(Schema::Port& device) override;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Takes the same two device classes as WriteSetPortMode but in the opposite order: the controller
// visitor is the primary base here, so don't assume that the two classes share a layout.
class WriteSetPortPhyRateLimit : public Schema::VisitorArrayController,
                                 public Schema::VisitorPort,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WriteSetPortPhyRateLimit();
    ~WriteSetPortPhyRateLimit() override;

    // The constant says PORT_PHY_LIMIT, without the "Rate" of the class name, so search for both
    // spellings when tracing this operation.
    const char* GetName() const override { return OPERATION_WRITE_SET_PORT_PHY_LIMIT; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::Port& device) override;
};

// Accepts array controllers only. A port or an enclosure processor has no overload of its own here
// and can match only what Core::DeviceOperation brings in.
class WriteSetI2C : public Schema::VisitorArrayController,
                    public Core::DeviceOperation,
                    public Core::CapabilityPublisher {
public:
    WriteSetI2C();
    ~WriteSetI2C() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_I2C; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // The device is a non-const reference: there is no null case to handle, and the signature
    // allows the visit to modify the device object.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Without any of its four numbers it still senses MCTP_INFO first, then fails with
// ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT and writes nothing.
class WriteSetMCTP : public Schema::VisitorArrayController,
                     public Core::DeviceOperation,
                     public Core::CapabilityPublisher {
public:
    WriteSetMCTP();
    ~WriteSetMCTP() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_MCTP; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // The override keyword ties this signature to a base virtual, so changing the parameter type
    // on one side alone stops the build instead of silently adding an unrelated overload.
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteSetOOBMessageInterface : public Schema::VisitorArrayController,
                                    public Core::DeviceOperation,
                                    public Core::CapabilityPublisher {
public:
    WriteSetOOBMessageInterface();
    ~WriteSetOOBMessageInterface() override;

    // The class name shortens what the constant spells out as OUT_OF_BAND, so a text search for
    // one does not find the other.
    const char* GetName() const override {
        return OPERATION_WRITE_SET_OUT_OF_BAND_MESSAGE_INTERFACE;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WritePCIeRelaxedOrdering : public Schema::VisitorArrayController,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    WritePCIeRelaxedOrdering();
    ~WritePCIeRelaxedOrdering() override;

    // The constant contains SET although the class name does not; the name reported to callers is
    // the constant's value, not the class name.
    const char* GetName() const override { return OPERATION_WRITE_SET_PCIE_RELAXED_ORDERING; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Like WriteSetPortMode, it puts the port visitor before the controller visitor, so the port side
// is the primary base.
class WriteSetBackplaneDiscoveryProtocol : public Schema::VisitorPort,
                                           public Schema::VisitorArrayController,
                                           public Core::DeviceOperation,
                                           public Core::CapabilityPublisher {
public:
    WriteSetBackplaneDiscoveryProtocol();
    ~WriteSetBackplaneDiscoveryProtocol() override;

    const char* GetName() const override {
        return OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // Ports and controllers are handled by separate overloads, so a change to how one is treated
    // has to be considered for the other as well.
    Core::OperationReturn visit(Schema::Port& device) override;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteManageExpanderScanDuration : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    WriteManageExpanderScanDuration();
    ~WriteManageExpanderScanDuration() override;

    // The constant carries MINIMUM, which the class name leaves out.
    const char* GetName() const override {
        return OPERATION_WRITE_MANAGE_EXPANDER_MINIMUM_SCAN_DURATION;
    }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Unlike WriteSetPortPhyRateLimit, this one visits ports only and has no controller overload, so a
// caller holding a controller must select a port first.
class WriteSetPCIePortPhyRateLimit : public Schema::VisitorPort,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteSetPCIePortPhyRateLimit();
    ~WriteSetPCIePortPhyRateLimit() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_PCIE_PORT_PHY_LIMIT; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Port& device) override;
};

// Has no Core::CapabilityPublisher base and declares no GetCapability, so code that looks for
// publishers by casting will not find it among them. The write counterpart below does have that
// base.
class ReadSEPConfigurationMode : public Schema::VisitorSEP, public Core::DeviceOperation {
public:
    ReadSEPConfigurationMode();
    ~ReadSEPConfigurationMode() override;

    const char* GetName() const override { return OPERATION_READ_SEP_CONFIGURATION_MODE; }
    // KIND_READ goes together with the action mask of 0 set in the constructor; the writes pair
    // KIND_ON_REQUEST with 7. Keep the two values in step when adding an operation.
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& device) override;
};

// Shares its visitor base with ReadSEPConfigurationMode, yet the two are unrelated types: neither
// derives from the other, and no state passes between them through this interface.
class WriteSetSEPConfigurationMode : public Schema::VisitorSEP,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
public:
    WriteSetSEPConfigurationMode();
    ~WriteSetSEPConfigurationMode() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& device) override;
};

// Built like ReadSEPConfigurationMode: an enclosure-processor visitor plus Core::DeviceOperation,
// with a filter but no capability to publish.
class ReadSEPZoning : public Schema::VisitorSEP, public Core::DeviceOperation {
public:
    ReadSEPZoning();
    ~ReadSEPZoning() override;

    const char* GetName() const override { return OPERATION_READ_SEP_ZONING; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& device) override;
};

// Adds Core::CapabilityPublisher as the last base, so it is constructed after the visitor and
// Core::DeviceOperation and destroyed before them.
class WriteSetSEPZoning : public Schema::VisitorSEP,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
public:
    WriteSetSEPZoning();
    ~WriteSetSEPZoning() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_SEP_ZONING; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    // The only device type declared here is Schema::SEP; the other visit overloads reachable on
    // this class come from Core::DeviceOperation through the using-declaration.
    Core::OperationReturn visit(Schema::SEP& device) override;
};

}  // namespace Operations
