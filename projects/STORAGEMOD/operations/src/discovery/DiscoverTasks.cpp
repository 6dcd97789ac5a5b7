#include "STORAGEMOD/operations/src/discovery/DiscoverTasks.h"

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/Tasks.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr char kSurfaceScanTaskName[] = "SurfaceScan";

class DiscoverTasksFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        FilterOFAStatus activation(0);
        return activation.Apply(device);
    }
};

void SetTaskValue(Core::Device& task, const char* name, const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(task, Core::Attribute(name, value), false);
}

}  // namespace

DiscoverTasks::DiscoverTasks() : Core::DeviceOperation(7) {}

DiscoverTasks::~DiscoverTasks() = default;

Common::shared_ptr<Core::Filter> DiscoverTasks::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverTasksFilter());
}

Core::OperationReturn DiscoverTasks::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    if (!controller.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return result;
    Common::shared_ptr<Core::Device> task(new Schema::Tasks(kSurfaceScanTaskName));
    SetTaskValue(*task, ATTR_NAME_TASK_NAME, Core::AttributeValue(kSurfaceScanTaskName));
    SetTaskValue(*task, ATTR_NAME_TASK_TYPE,
                 Core::AttributeValue(ATTR_VALUE_TASK_TYPE_SURFACE_SCAN));
    // The scan's own failure stays out of the discovery's result.
    Core::OperationReturn scanResult;
    SenseControllerCommand<SenseSurfaceStatusTrait> status;
    ExecuteAndReport(status, &controller, scanResult);
    if (scanResult.IsSuccess()) {
        // The controller keeps this word non-zero while a surface scan runs.
        const auto& running =
            StructureCatalogue::CatalogueField<"SURFACE_STATUS", "wSurfaceDelay">();
        SetTaskValue(*task, ATTR_NAME_TASK_STATUS,
                     Core::AttributeValue(
                         ReplyNumber(status.GetBytes(), status.GetBufferSize(), running) != 0
                             ? ATTR_VALUE_TASK_STATUS_RUNNING
                             : ATTR_VALUE_TASK_STATUS_STOPPED));
    }
    controller.ReceiveDevice(task);
    return result;
}

}  // namespace Operations
