// Operations::ReadLinkErrors: reads the four link-error counters of each of the controller's SAS
// PHYs.
//
// The PHY count is the number of set bits in the sixteen connector PHY maps of the subsystem
// information (66h: internal ports, then external ones), published as ATTR_NAME_PHY_COUNT. PHYs 0
// to count - 1 are then asked in turn with the link-error request of the controller's CSMI
// interface, carried in a BMIC 68h write (control code 22, never resetting the counters), sent to
// the controller past the command cache's lookup. Each PHY that answers gives
// INVALID_DWORD_COUNT_PHY_<n>, RUNNING_DISPARITY_ERROR_COUNT_PHY_<n>,
// LOSS_OF_DWORD_SYNC_COUNT_PHY_<n> and PHY_RESET_PROBLEM_COUNT_PHY_<n>; a PHY whose request fails
// or whose return code is not 0 makes the status ATTR_VALUE_STATUS_FAILURE and the others are still
// read. A failed subsystem information read leaves the run-and-report status and publishes nothing.
//
// Filter: only an array controller (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE otherwise), then
// the online-firmware-activation filter (a pending activation does not block).
//
// On request (kind 1); action mask 0; no parameters. Thread-safety: one thread at a time per
// object.
#pragma once

#include <cstdint>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadLinkErrors : public Schema::VisitorArrayController,
                       public Core::DeviceOperation,
                       public Core::AttributeCompositePublisher,
                       public Core::CapabilityPublisher {
public:
    // The CSMI control code of the link-error request and the bytes its buffer holds.
    static constexpr std::uint8_t kLinkErrorsControlCode = 0x16;
    static constexpr std::uint32_t kLinkErrorsBufferSize = 48;

    ReadLinkErrors();
    ~ReadLinkErrors() override;

    const char* GetName() const override { return "OPERATION_READ_LINK_ERRORS"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
