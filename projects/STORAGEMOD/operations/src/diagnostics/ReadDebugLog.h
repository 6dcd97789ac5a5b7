// Operations::ReadDebugLog: reads one of the controller's internal logs (BMIC 77h) and hands its
// bytes back in the result, optionally clearing the log afterwards.
//
// Parameters: ATTR_NAME_CLEAR_LOG (TRUE / FALSE, default FALSE) and ATTR_NAME_LOG_TYPE (the last
// crash dump, the default, and the shim log always; the virtualization statistics, the debug token
// and the persistent event log only on a controller whose ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED,
// ATTR_NAME_DEBUG_TOKEN_SUPPORTED or ATTR_NAME_PERSISTENT_EVENT_LOG_SUPPORTED is true). A missing
// log type is ATTR_VALUE_STATUS_ARGUMENT_MISSING, one not offered
// ATTR_VALUE_STATUS_ARGUMENT_INVALID; nothing is sent then.
//
// A read asks the log's size (index 0), reads it in chunks of at most 16384 bytes at their offsets
// (index 1) and publishes ATTR_NAME_DEBUG_LOG_SIZE (the size the controller reported) and the
// content: the debug token as upper-case hexadecimal text (ATTR_NAME_DEBUG_TOKEN), the persistent
// event log cut to whole 188-byte records (ATTR_NAME_PERSISTENT_EVENT_LOG), any other log whole
// (ATTR_NAME_DEBUG_LOG_TEXT). A size of 0 reads, publishes and clears nothing. The clear (index 2)
// follows a complete read when asked. A log larger than kMaxLogSize is refused before anything is
// allocated: ATTR_VALUE_STATUS_FAILURE with the reason
// ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_LOG_TOO_LARGE and the reported size. A failed command
// leaves the run-and-report status on the result; a failed chunk publishes nothing more.
//
// Filter: unavailable (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE) outside the firmware
// families Galvish, Fenward, Portell, Pervan, OEM1 and Trasken; then the online-firmware-activation
// filter (a pending activation does not block).
//
// On request (kind 1); action mask 0. Thread-safety: one thread at a time per object.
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
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

}  // namespace Operations
