// Operations::ReadPortInfo: reads a controller port's settings and state.
//
// Below an array controller: Identify Controller (a failure is the result); then Sense Subsystem
// Information and Sense Controller Parameters (either failing: the port publishers are skipped,
// nothing recorded) and the port publishers of port discovery (DiscoverPorts.h) for the port's
// record: internal port id i is record i, external port id i record i - bInternalPortCount; a
// record outside the eight of its group is skipped. Then, with the port's connection number c as
// its connector, PublishBackplaneDiscoveryProtocol:
//   on a controller whose ATTR_NAME_CONTROLLER_SUPPORTS_BP_DISCOVERY_PROTOCOL_CMD_GET_CURRENT is
//   true, the current, next-reboot and default backplane discovery protocols (83h, sub-commands
//   0, 1, 3; failures go into the result) of connector c. Each reply is decoded only after its own
//   sense succeeded; a value not read stays _UNKNOWN (widths 0). ATTR_NAME_LINK_WIDTH after a good
//   current sense; the controller's ATTR_NAME_REBOOT_REQUIRED_FOR_BACKPLANE_DISCOVERY_PROTOCOL
//   goes TRUE when both current and next-reboot senses succeeded with different codes (never
//   FALSE here); the five BP texts always. From feature page 0Eh/07h (61h, failure recorded
//   nowhere): the six protocol-supported flags of bAllowedProtocols[c] and, when direct attach
//   is allowed, the three link-width flags and the current and pending target counts (PHY count
//   over the link width, when it is 1, 2, 4 or 8 and the protocol is direct attach). A connector
//   of 16 or more (beyond the records and allowed bytes) skips all of this.
// Nothing is removed: an attribute whose condition no longer holds keeps its last value.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
