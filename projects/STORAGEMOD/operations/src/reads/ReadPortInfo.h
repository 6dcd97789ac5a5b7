// Operations::ReadPortInfo: a controller port's settings and state. Below an array controller:
// Identify Controller (a failure is the result), then Sense Subsystem Information and Controller
// Parameters (either failing skips the port publishers) and port discovery's publishers for the
// port's record (internal id i record i, external id i record i - bInternalPortCount; outside its
// group's eight skipped). Then PublishBackplaneDiscoveryProtocol for its connector: where
// supported, the current, next-reboot and default protocols (83h; each decoded only after its own
// sense succeeded, else _UNKNOWN), the link width, the controller's reboot-required mark when
// current and next differ (never cleared here), and from feature page 0Eh/07h the protocol and
// link-width flags and target counts. A connector of 16 or more skips this.
// Nothing is removed: an attribute whose condition no longer holds keeps its last value.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadPortInfo : public Schema::VisitorPort,
                     public Core::DeviceOperation,
                     public Core::CapabilityPublisher {
public:
    // Action mask 7.
    ReadPortInfo();
    ~ReadPortInfo() override;

    const char* GetName() const override { return OPERATION_READ_PORT_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Port& device) override;

    static void ReadPort(Schema::Port& port, Schema::ArrayController& controller,
                         BMICDevice& transport, Core::OperationReturn& result);
    static void PublishBackplaneDiscoveryProtocol(Schema::ArrayController& controller,
                                                  BMICDevice& transport, Schema::Port& port,
                                                  std::uint8_t connector,
                                                  Core::OperationReturn& result);
};

}  // namespace Operations
