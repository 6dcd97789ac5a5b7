// Operations::ReadLinkErrors: the four link-error counters of each SAS PHY of the controller. The
// PHY count (set bits of the sixteen connector PHY maps of 66h) is published as
// ATTR_NAME_PHY_COUNT; each PHY is asked in turn with the CSMI link-error request in a BMIC 68h
// write (never resetting, past the cache's lookup) and publishes INVALID_DWORD_COUNT_PHY_<n>,
// RUNNING_DISPARITY_ERROR_COUNT_PHY_<n>, LOSS_OF_DWORD_SYNC_COUNT_PHY_<n>,
// PHY_RESET_PROBLEM_COUNT_PHY_<n>. A failing PHY makes the status FAILURE and the others are still
// read; a failed 66h publishes nothing.
// Only on an array controller (_NOT_APPLICABLE) without a running activation. On request (kind 1,
// action mask 0); one thread at a time per object.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
