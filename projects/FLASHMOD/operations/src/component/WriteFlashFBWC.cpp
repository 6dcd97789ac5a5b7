#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"

#include <cstring>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/DriveFlashArguments.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

using CacheModuleCommand = SetControllerCommand<FlashFBWCTrait>;

class WriteFlashFBWCFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
            return answer;
        }
        answer = FilterControllerStatus().Apply(device);
        if (answer.IsAvailable()) answer = FilterOFAStatus(1).Apply(device);
        if (!answer.IsAvailable()) return answer;
        if (!device->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN) &&
            !device->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                     ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED);
        else if (!device->AttributeEquals(ATTR_NAME_QUELLAN_CACHE_SUPPORTED,
                                          ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_SUPPORTED);
        else if (!device->AttributeEquals(ATTR_NAME_QUELLAN_CACHE_INSTALLED,
                                          ATTR_VALUE_QUELLAN_CACHE_INSTALLED_TRUE))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_WRITE_CACHE_NOT_INSTALLED);
        return answer;
    }
};

}  // namespace

std::optional<std::span<const std::uint8_t>> LentComponentImage(
    const Core::DeviceOperation& operation, std::uint32_t limit, Core::OperationReturn& result) {
    for (const char* name : {ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE})
        if (!operation.HasAttribute(name))
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    if (!result.IsSuccess()) return std::nullopt;
    const auto lent =
        FirmwareImageRegistry::Find(operation.GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
    if (!lent) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS);
        return std::nullopt;
    }
    const std::optional<long long> size =
        DecimalValue(operation.GetAttributeString(ATTR_NAME_BUFFER_SIZE));
    if (!size || *size < 1 || static_cast<unsigned long long>(*size) > lent->size() ||
        *size > limit) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE);
        return std::nullopt;
    }
    return lent->first(static_cast<std::size_t>(*size));
}

WriteFlashFBWC::WriteFlashFBWC() : Core::DeviceOperation(7) {}
WriteFlashFBWC::~WriteFlashFBWC() = default;

Common::shared_ptr<Core::Filter> WriteFlashFBWC::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteFlashFBWCFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashFBWC::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> file =
        DriveFlashClass(ATTR_NAME_FIRMWARE_FILE_NAME, ATTR_VALUE_INSTANCE_TYPE_FILE,
                        ATTR_VALUE_INSTANCE_RANGE_OPEN);
    file->ReceiveCapability(Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(std::string()), true, false)));
    root->ReceiveCapability(file);
    return root;
}

Core::OperationReturn WriteFlashFBWC::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const auto image = LentComponentImage(*this, kComponentImageLimit, result);
    if (!image) return result;
    CacheModuleCommand::Buffer data(std::uint64_t{image->size()});
    std::memcpy(data.Bytes(), image->data(), image->size());
    CacheModuleCommand flash(data, ComponentFlashParameter(0, FlashComponentCode::CacheModule), 0);
    ExecuteAndReport(flash, static_cast<BMICDevice*>(&device), result);
    return result;
}

}  // namespace Operations
