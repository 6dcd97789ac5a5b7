#include "STORAGEMOD/operations/src/maintenance/ReadBMICCommand.h"

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughFilters.h"
#include "STORAGEMOD/operations/src/maintenance/PassThroughRecords.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

ReadBMICCommand::ReadBMICCommand() : Core::DeviceOperation(0) {}

ReadBMICCommand::~ReadBMICCommand() = default;

Common::shared_ptr<Core::Filter> ReadBMICCommand::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new PassThroughFilter(PassThroughFilter::Kind::Bmic));
}

Core::OperationReturn ReadBMICCommand::visit(Core::Device& device) {
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_BMIC_COMMAND))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BMIC_COMMAND);
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (!result.IsSuccess() || transport == nullptr) return result;
    BmicCommand* command =
        PassThrough::HeldPointer<BmicCommand>(GetAttribute(ATTR_NAME_BMIC_COMMAND));
    if (command == nullptr) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND);
        return result;
    }
    ExecuteAndReport(*command, transport, result);
    return result;
}

}  // namespace Operations
