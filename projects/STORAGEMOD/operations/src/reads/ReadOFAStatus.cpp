#include "STORAGEMOD/operations/src/reads/ReadOFAStatus.h"

#include "STORAGEMOD/operations/src/reads/DeviceReadKeys.h"
#include "STORAGEMOD/operations/src/reads/PublishOFAProgress.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

class ReadOFAStatusFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        if (!device->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            answer.SetUnavailableComment("OFA Not supported on this controller");
        } else if (!device->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            answer.SetUnavailableComment("OFA supported but not Enabled on this controller");
        }
        return answer;
    }
};

}  // namespace

ReadOFAStatus::ReadOFAStatus() : Core::DeviceOperation(15) {}

ReadOFAStatus::~ReadOFAStatus() = default;

Common::shared_ptr<Core::Filter> ReadOFAStatus::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadOFAStatusFilter());
}

Core::OperationReturn ReadOFAStatus::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    PublishOFAProgress(controller, result);
    return result;
}

}  // namespace Operations
