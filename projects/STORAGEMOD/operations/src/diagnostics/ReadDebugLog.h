// Operations::ReadDebugLog: reads one of the controller's internal logs (BMIC 77h) into the result,
// optionally clearing it. ATTR_NAME_LOG_TYPE: the crash dump (default) and the shim log always, the
// others only where the controller says it supports them; missing is ARGUMENT_MISSING, not offered
// ARGUMENT_INVALID, nothing sent. ATTR_NAME_CLEAR_LOG: clear after a complete read.
// It asks the size, reads chunks of at most 16384 bytes and publishes ATTR_NAME_DEBUG_LOG_SIZE and
// the content (the debug token as hex text, the persistent event log cut to whole 188-byte records,
// others whole); a size of 0 does nothing more. A log over kMaxLogSize is refused before any
// allocation (FAILURE, _DEBUG_LOG_TOO_LARGE, the size). A failed chunk publishes nothing more.
// Unavailable (_NOT_APPLICABLE) outside six firmware families or during a running activation. On
// request (kind 1, action mask 0); one thread at a time per object.
#pragma once

#include <cstdint>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadDebugLog : public Schema::VisitorArrayController,
                     public Core::DeviceOperation,
                     public Core::CapabilityPublisher {
public:
    // The largest log read: the controller's 32-bit size is not trusted with an allocation.
    static constexpr std::uint64_t kMaxLogSize = 64ull * 1024 * 1024;
    static constexpr std::uint32_t kChunkSize = 16384;
    static constexpr std::uint32_t kEventRecordSize = 188;

    ReadDebugLog();
    ~ReadDebugLog() override;

    const char* GetName() const override { return "OPERATION_READ_DEBUG_LOG"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
