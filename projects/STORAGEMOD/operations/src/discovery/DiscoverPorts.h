// Operations::DiscoverPorts: the ports of an array controller. Identify Controller (a failure is
// the result), then Sense Subsystem Information and Controller Parameters (either failing: success,
// no ports). Internal ports are numbered 0 to n-1, external ones continue (at most eight each); a
// port's name is its long connector name where supported, else its two-character name, else the
// running number with "I" or "E". Each carries location, PHY count, rate limits, SAS address,
// connection number and with mixed mode its current and pending modes (a connection number of 16 or
// more has no pending mode); external ports their managed cable when the reply exceeds 1260 bytes.
// Handed over internal first, each kind sorted by name. Discovery (kind 2, action mask 7,
// top-down); filter DiscoverPortsFilter; serves Schema::ArrayController only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Schema {
class ArrayController;
}

namespace Operations {

// The port publishers port discovery and the port read (ReadPortInfo) share, over the Sense
// Subsystem Information reply (66h) and, for the modes, the controller parameters (64h). A port
// is record `index` of its group (internal or external; eight records each, external cables by
// the same index); an index of 8 or more reads nothing from the reply.
//   PublishPortPhyRateLimits  ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT.
//   PublishPortModeInfo  SAS address and connection number; on a controller with mixed mode the
//       current and pending modes, mode support, one-mode and changed flags, boot connector.
//   PublishPortCableInfo  the ATTR_NAME_MANAGED_CABLE_* attributes of an external port.
void PublishPortPhyRateLimits(
    Core::Device& port, const Common::copy_ptr<SenseSubsystemInformationTrait::Structure>& reply,
    bool external, std::uint64_t index);
void PublishPortModeInfo(
    Core::Device& port, const Common::copy_ptr<SenseSubsystemInformationTrait::Structure>& reply,
    const Common::copy_ptr<SenseControllerParametersTrait::Structure>& parameters, bool external,
    std::uint64_t index, std::uint8_t portId, const Schema::ArrayController& controller);
void PublishPortCableInfo(Core::Device& port,
                          const Common::copy_ptr<SenseSubsystemInformationTrait::Structure>& reply,
                          std::uint64_t index);

class DiscoverPorts : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverPorts();
    ~DiscoverPorts() override;

    const char* GetName() const override { return OPERATION_DISCOVER_PORTS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
