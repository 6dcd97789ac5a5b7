#include "STORAGEMOD/operations/src/NotYetBuilt.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"

namespace Operations {

Core::OperationReturn NotYetBuilt(const Core::DeviceOperation& operation) {
    const bool runsInPasses =
        operation.GetKind() != Core::DeviceOperation::KIND_ON_REQUEST && operation.GetAction() != 0;
    if (runsInPasses) return Core::OperationReturn();
    return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
}

}  // namespace Operations
