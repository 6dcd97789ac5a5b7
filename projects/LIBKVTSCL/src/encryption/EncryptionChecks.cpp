#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"

#include <cstdint>

#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Printer.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TextWrap.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

const char* EncryptionStateRefusal(const Common::shared_ptr<Core::Device>& target,
                                   bool needEnabled) {
    if (!target || !target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_SUPPORTED"))
        return STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED;
    if (needEnabled && !target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_ENABLED"))
        return STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED;
    if (IsInHBAMode(target)) return STR_CLI_LOGIN_HBA_MODE;
    return nullptr;
}

std::string LengthLimitRefusal(const Common::shared_ptr<Core::Capability>& node,
                               const std::string& name, const std::string& value) {
    if (!node) return std::string();
    const std::string minimum = node->GetAttributeString("ATTR_NAME_MINIMUM_VALUE");
    const std::string maximum = node->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE");
    std::uint64_t limit = 0;
    if (ParseDecimalDigits(minimum, limit) && value.size() < limit)
        return FormatString(STR_CLI_ENCRYPTION_VALUE_TOO_SHORT, {name, minimum});
    if (ParseDecimalDigits(maximum, limit) && value.size() > limit)
        return FormatString(STR_CLI_ENCRYPTION_VALUE_TOO_LONG, {name, maximum});
    return std::string();
}

Common::shared_ptr<Core::Capability> OperationArgument(
    const Common::shared_ptr<Core::Device>& device, const std::string& operation,
    const std::string& name) {
    if (!device || !device->HasOperation(operation)) return Common::shared_ptr<Core::Capability>();
    const Common::shared_ptr<Core::DeviceOperation> op = device->GetOperation(operation);
    if (!op) return Common::shared_ptr<Core::Capability>();
    return FirstArgumentClass(op->GetCapability(device), name);
}

void PrintMasterKeyNotice(const CLIPrinter& printer) {
    printer.Print(
        WrapText(LookupText(STR_CLI_ENCRYPTION_MASTER_KEY_NOTICE), std::string(), kMessageWidth));
}

Common::shared_ptr<Core::Device> FirstTargetOf(const StorageUTILS& context) {
    return context.targets.Empty() ? Common::shared_ptr<Core::Device>() : context.targets[0].first;
}

Core::OperationReturn PerformAndWipe(const Common::shared_ptr<Core::Device>& device,
                                     const std::string& operation, AttributePairs& pairs) {
    const Core::OperationReturn outcome =
        CreateDetail::PerformWith(device, device->GetOperation(operation), pairs);
    for (auto& pair : pairs) WipeSecretText(pair.second);
    return outcome;
}

bool ErrorRecord::Report(const std::string& message) {
    printer_.PrintError(message, std::string(), 1);
    failed_ = true;
    return false;
}

}  // namespace KVTSCL_PRIVATE
