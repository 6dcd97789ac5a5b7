// WriteFlashSEPFirmware: new firmware for one SEP, or a selection of those behind an array
// controller or CSMI HBA. Needs a CSMI HBA (else _NOT_APPLICABLE) or a controller in order with no
// activation and firmware that allows it (_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE); a SEP with a
// product row (_SEP_NOT_FLASHABLE) at its minimum revision (_SEP_FIRMWARE_BELOW_MINIMUM_REVISION),
// a controller at least one such SEP. On a SEP the image is ATTR_NAME_FIRMWARE_FILE_NAME or a lent
// one, flashed with background activity paused; a deferred-activation product is reset and waited
// for. On a controller a lent image goes to the SEPs chosen by ATTR_NAME_PRODUCT_ID or
// ATTR_NAME_UNIQUE_ID, serially or in batches of ATTR_NAME_MAX_SEPS_PARALLEL_FLASHABLE threads;
// failed SEPs' results come back in ATTR_NAME_OPERATION_RETURN_LIST. Every pause is followed by its
// resume. Thread-safety: one thread at a time per object.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class BMICDevice;
class SCSIDevice;

namespace Operations {

class WriteFlashSEPFirmware : public Schema::VisitorArrayController,
                              public Schema::VisitorSEP,
                              public Schema::VisitorHostBusAdapter,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteFlashSEPFirmware();
    ~WriteFlashSEPFirmware() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_SEP_FIRMWARE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;

    // The list flash on a controller or adapter; `bmic` is null behind a host bus adapter.
    Core::OperationReturn FlashSEPList(Core::Device& controller, BMICDevice* bmic,
                                       SCSIDevice& scsi);
    // The single-SEP flash from a lent image.
    Core::OperationReturn FlashSEPFromBuffer(Schema::SEP& sep);
    // The reset choices under `parent` for a product that offers them.
    static void AddResetChoices(const Common::shared_ptr<Core::Capability>& parent,
                                const std::string& productKey, bool behindArrayController);

private:
    Core::OperationReturn FlashSingleSEP(Schema::SEP& sep, std::span<const std::uint8_t> image);
    bool ResetRequested() const;
    std::uint32_t HotplugArgument() const;
};

}  // namespace Operations
