#include "LIBKVTCOMMON/src/services/SupportedControllers.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

void RegisterSupportedControllers(Common::shared_ptr<Core::Device> root) {
    if (!root) return;
    Common::shared_ptr<Core::DeviceOperation> operation =
        root->NewOperation(OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY);
    if (!operation) return;
    constexpr auto kAbsolute = Core::DeviceOperation::ACTION_ABSOLUTE;
    operation->SetAttribute(kAbsolute, ATTR_NAME_MASK_TYPE,
                            Core::AttributeValue(ATTR_VALUE_MASK_TYPE_ENABLED));
    for (const std::string& name : SupportedControllerNames())
        operation->SetAttribute(kAbsolute, ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue(name));
    root->PerformOperation(operation);
}

}  // namespace KVTCOMMON
