#include "LIBKVTSCL/src/perform/PerformOp.h"

#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

bool CPerformOp::Perform(Common::shared_ptr<Core::Device> /*device*/,
                         Common::shared_ptr<Core::DeviceOperation>& /*operation*/) {
    return false;
}

void CPerformOp::Run(Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::DeviceOperation> operation;
    if (Perform(device, operation))
        CMFacade(printer_).PrintOperationReturn(
            KVTSCL_PRIVATE::PerformChosenOperation(device, operation));
}

void CPerformOp::RunForTarget(const KVTSCL_PRIVATE::TargetEntry& entry) {
    Run(entry.first);
}

namespace KVTSCL_PRIVATE {

// SEAM: the shared perform service of LIBKVTCOMMON (controller lock, fresh operation object,
// reenumeration after the run) takes this step's place once it is available here.
Core::OperationReturn PerformChosenOperation(const Common::shared_ptr<Core::Device>& device,
                                             const Common::shared_ptr<Core::DeviceOperation>& operation) {
    if (!operation) return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
    if (!device) {
        operation->ClearAttributes();
        return Core::OperationReturn("ATTR_VALUE_STATUS_DEVICE_DELETED");
    }
    // The device clears the operation's arguments after the run.
    return device->PerformOperation(operation);
}

}  // namespace KVTSCL_PRIVATE
