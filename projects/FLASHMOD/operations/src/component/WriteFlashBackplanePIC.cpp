#include "FLASHMOD/operations/src/component/WriteFlashBackplanePIC.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using PICImageCommand = SetControllerCommand<FlashTrevoBackplaneTrait>;
using PICCloseCommand = NoTransferControllerCommand<FlashTrevoBackplaneTraitNoTransfer>;
constexpr std::uint32_t kPICSegmentBytes = 16384;
constexpr std::uint32_t kChunkedUbmVersion = 5;

// A backplane of UBM version 5 or later behind a controller that takes chunked UBM firmware.
bool BackplaneTakesChunks(const Common::shared_ptr<Core::Device>& enclosure) {
    if (!enclosure) return false;
    const Common::shared_ptr<Core::Device> owner = Schema::FindOwningController(enclosure);
    return dynamic_cast<Schema::ArrayController*>(owner.Get()) != nullptr &&
           owner->IsAttributeTrue(ATTR_NAME_UBM_FW_CHUNKING_SUPPORTED) &&
           enclosure->HasAttribute(ATTR_NAME_BACKPLANE_UBM_VERSION) &&
           static_cast<std::uint32_t>(Common::StringToInt(enclosure->GetAttributeString(
               ATTR_NAME_BACKPLANE_UBM_VERSION))) >= kChunkedUbmVersion;
}

class WriteFlashBackplanePICFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            return answer;
        }
        answer = FilterOFAStatus(1).Apply(device);
        if (answer.IsAvailable() &&
            !device->AttributeEquals(ATTR_NAME_BACKPLANE_PIC_PRESENT,
                                     ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE);
            answer.SetUnavailableComment(
                "The operation is only supported for when the backplane has PIC present.");
        }
        return answer;
    }
};

}  // namespace

WriteFlashBackplanePIC::WriteFlashBackplanePIC() : Core::DeviceOperation(7) {}
WriteFlashBackplanePIC::~WriteFlashBackplanePIC() = default;

Common::shared_ptr<Core::Filter> WriteFlashBackplanePIC::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashBackplanePICFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashBackplanePIC::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_ADDRESS, std::string()));
    root->ReceiveCapability(OpenNumber(ATTR_NAME_BUFFER_SIZE, std::string()));
    return root;
}

Core::OperationReturn WriteFlashBackplanePIC::FlashPICInSegments(
    Schema::ArrayController& controller, std::uint8_t box, std::span<const std::uint8_t> image) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> self = controller.GetSelf();
    if (IsOFAPending(self) || IsOFAInProgress(self)) {
        return Core::OperationReturn::WithReason(ATTR_VALUE_STATUS_FAILED,
                                                 ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING);
    }
    const auto count =
        static_cast<std::uint16_t>((image.size() + kPICSegmentBytes - 1) / kPICSegmentBytes);
    FreeCollectBufferComponent free;
    free.Execute(controller);
    std::size_t at = 0;
    for (std::uint16_t n = 1; n <= count && at < image.size() && result.IsSuccess(); ++n) {
        const std::size_t size = std::min<std::size_t>(kPICSegmentBytes, image.size() - at);
        CollectBufferComponent::Buffer segment(std::uint64_t{size});
        std::memcpy(segment.Bytes(), image.data() + at, size);
        CollectBufferComponent collect(segment, FirmwareSegmentParameter(count, n));
        ExecuteAndReport(collect, static_cast<BMICDevice*>(&controller), result);
        at += size;
    }
    if (result.IsSuccess()) {
        PICCloseCommand close(ComponentFlashParameter(box, FlashComponentCode::BackplanePIC), 0);
        ExecuteAndReport(close, static_cast<BMICDevice*>(&controller), result);
    }
    return result;
}

std::uint64_t LargestBackplaneImage(const Common::shared_ptr<Core::Device>& enclosure) {
    return BackplaneTakesChunks(enclosure) ? kMaxFirmwareImageBytes : kComponentImageLimit;
}

Core::OperationReturn WriteFlashBackplanePIC::visit(Schema::StorageEnclosure& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    const Common::shared_ptr<Core::Device> owner = Schema::FindOwningController(self);
    auto* controller = dynamic_cast<Schema::ArrayController*>(owner.Get());
    const bool chunking = BackplaneTakesChunks(self);
    // The collect buffer takes what a segment count can number; one request what 6Ch announces.
    const auto image =
        LentComponentImage(*this, static_cast<std::uint32_t>(LargestBackplaneImage(self)), result);
    if (!image) return result;
    if (controller == nullptr)
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    unsigned char box = 0;
    Common::ParseUInt8(box, device.GetAttributeString(ATTR_NAME_BOX_INDEX));
    if (chunking && image->size() > kPICSegmentBytes)
        return FlashPICInSegments(*controller, box, *image);
    PICImageCommand::Buffer data(std::uint64_t{image->size()});
    std::memcpy(data.Bytes(), image->data(), image->size());
    PICImageCommand flash(data, ComponentFlashParameter(box, FlashComponentCode::BackplanePIC), 0);
    ExecuteAndReport(flash, static_cast<BMICDevice*>(controller), result);
    return result;
}

}  // namespace Operations
