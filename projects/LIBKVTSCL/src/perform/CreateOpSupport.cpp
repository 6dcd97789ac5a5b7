#include "LIBKVTSCL/src/perform/CreateOpSupport.h"

#include <string>

#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE::CreateDetail {

Common::shared_ptr<Core::Device> FindDeviceBelow(
    const Common::shared_ptr<Core::Device>& root,
    std::initializer_list<std::pair<std::string, std::string>> criteria) {
    if (!root) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(root);
    for (const auto& [name, value] : criteria)
        finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

void ReenumerateDevice(const Common::shared_ptr<Core::Device>& device) {
    if (!device) return;
    KVTCOMMON::DeferredDefaultReenumeratePredicate policy(device);
    device->Reenumerate(policy);
}

const char* HbaModeKey(const Common::shared_ptr<Core::Device>& controller) {
    return controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                                     "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE")
               ? STR_CLI_HBA_MODE_UNSUPPORTED_ENCRYPTION
               : STR_CLI_HBA_MODE_UNSUPPORTED;
}

std::string FeatureText(const Common::shared_ptr<Core::Device>& device, const char* vantorKey,
                        const char* otherKey) {
    return LookupText(KVTCOMMON::IsVantorVendorDevice(device) ? vantorKey : otherKey);
}

Core::OperationReturn PerformWith(const Common::shared_ptr<Core::Device>& device,
                                  const Common::shared_ptr<Core::DeviceOperation>& operation,
                                  const AttributePairs& arguments) {
    if (!operation) return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
    // Nothing another caller left on the shared object joins this run.
    operation->ClearAttributes();
    for (const auto& argument : arguments)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, argument.first,
                                Core::AttributeValue(argument.second));
    return PerformChosenOperation(device, operation);
}

Core::OperationReturn PerformEncryptionLogin(const Common::shared_ptr<Core::Device>& controller,
                                             const std::string& role, const std::string& password) {
    using LoginPair = Common::pair<std::string, std::string>;
    AttributePairs login;
    login.PushBack(LoginPair("ATTR_NAME_ENCRYPTION_MYROLE",
                             CLIValueToAttributeValue("ATTR_NAME_ENCRYPTION_MYROLE", role)));
    login.PushBack(LoginPair("ATTR_NAME_CURRENT_PASSWORD", password));
    const Core::OperationReturn outcome = PerformWith(
        controller, controller->GetOperation(KVTCOMMON::kEncryptionLoginOperation), login);
    for (auto& entry : login) Common::WipeText(entry.second);
    return outcome;
}

AttributePairs VolatileKeyArguments(const Common::shared_ptr<Core::Capability>& capability,
                                    const std::string& word) {
    using VolatilePair = Common::pair<std::string, std::string>;
    AttributePairs arguments;
    if (word == "on") {
        const CapabilityPtr instance =
            FindMatchingInstance(FirstArgumentClass(capability, "ATTR_NAME_VOLATILE_KEY"),
                                 "ATTR_NAME_VOLATILE_KEY", "ATTR_VALUE_VOLATILE_KEY_TRUE");
        if (instance && instance->ChildrenBegin() != instance->ChildrenEnd() &&
            AnyChildHasAttributeValue(*instance->ChildrenBegin(), "ATTR_NAME_VOLATILE_KEY_ACTION",
                                      "ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP"))
            arguments.PushBack(VolatilePair("ATTR_NAME_VOLATILE_KEY_ACTION",
                                            "ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP"));
    }
    arguments.PushBack(VolatilePair("ATTR_NAME_VOLATILE_KEY",
                                    CLIValueToAttributeValue("ATTR_NAME_VOLATILE_KEY", word)));
    return arguments;
}

}  // namespace KVTSCL_PRIVATE::CreateDetail
