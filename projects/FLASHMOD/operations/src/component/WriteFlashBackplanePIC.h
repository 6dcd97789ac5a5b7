// WriteFlashBackplanePIC (OPERATION_WRITE_FLASH_BACKPLANE_PIC): a lent image
// (FirmwareImageRegistry) into a backplane's PIC through the enclosure's owning controller. A
// backplane of UBM version 5 or later behind a controller taking chunked UBM firmware gets an image
// over 16384 bytes in 16 KiB segments through the component collect buffer (D3h, D2h per segment),
// then the component flash (6Ch) without data; that way is refused with
// _OPERATION_FAILURE_REASON_OFA_RUNNING while an activation is pending or running. Otherwise one
// 6Ch request (at most 65535 bytes).
// Available with no activation pending or running and the PIC reported; without an owning array
// controller ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
// Thread-safety: one thread at a time per object, under the enclosure's lock.
#pragma once

#include <cstdint>
#include <span>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

// The largest image the enclosure's backplane PIC takes: what a segment count can number
// (kMaxFirmwareImageBytes) when it takes chunks, else what one request carries
// (kComponentImageLimit).
std::uint64_t LargestBackplaneImage(const Common::shared_ptr<Core::Device>& enclosure);

class WriteFlashBackplanePIC : public Schema::VisitorStorageEnclosure,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteFlashBackplanePIC();
    ~WriteFlashBackplanePIC() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_BACKPLANE_PIC; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;

private:
    // The segmented transfer of image to the PIC of box, through controller.
    Core::OperationReturn FlashPICInSegments(Schema::ArrayController& controller, std::uint8_t box,
                                             std::span<const std::uint8_t> image);
};

}  // namespace Operations
