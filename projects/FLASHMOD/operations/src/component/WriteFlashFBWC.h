// The component flash request (BMIC 6Ch) and the cache module flash that owns it. One 6Ch command
// programs one component: parameter byte 3 the target (0 cache module, a backplane's box index, a
// carrier's device number low byte), byte 2 the component code, the index byte a carrier's number
// high byte; the image goes in one request whose CDB length is 16 bits, so one over 65535 bytes is
// refused before anything is sent. WriteFlashFBWC (OPERATION_WRITE_FLASH_FBWC) writes a lent image
// (ATTR_NAME_BUFFER_ADDRESS the lease's handle, ATTR_NAME_BUFFER_SIZE its bytes) into the
// flash-backed cache module. Available when the controller is in order, no activation is pending or
// running, its family is QUELLAN or DOSKER (_OPERATION_NOT_SUPPORTED) and it supports
// (_WRITE_CACHE_NOT_SUPPORTED) and has (_WRITE_CACHE_NOT_INSTALLED) the module. Thread-safety: one
// thread at a time per object, under the controller's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

class BMICDevice;

namespace Operations {

enum class FlashComponentCode : std::uint8_t {
    CacheModule = 0,
    DriveCarrier = 1,
    BackplanePIC = 2
};

inline constexpr std::uint32_t kComponentImageLimit = 0xFFFF;

inline std::uint32_t ComponentFlashParameter(std::uint8_t target, FlashComponentCode code) {
    return (std::uint32_t{target} << 24) | (std::uint32_t{static_cast<std::uint8_t>(code)} << 16);
}

// The lent image the operation names; none, with the argument named in `result`, when a parameter
// is missing, names no lease, or asks for no bytes or more than the lease or `limit` holds.
std::optional<std::span<const std::uint8_t>> LentComponentImage(
    const Core::DeviceOperation& operation, std::uint32_t limit, Core::OperationReturn& result);

class WriteFlashFBWC : public Schema::VisitorArrayController,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
public:
    WriteFlashFBWC();
    ~WriteFlashFBWC() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_FBWC; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

}  // namespace Operations
