/*
 * Answers questions about a controller's encryption state and about the length of a secret by
 * reading device attributes and capability nodes afresh on each call. The checks hand back a
 * catalogue key, a finished message or a bool and leave the printing to their caller; only the
 * master-key notice and ErrorRecord print. For lengths, OperationArgument finds an argument's
 * class in an operation's capability, ModeKeyLengthRefusal walks such a class down to the limits
 * of one mode, and LengthLimitRefusal compares. PerformAndWipe is the step that sends values to a
 * device, and it leaves the caller's pairs without them.
 */
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "COMMON/src/SecretText.h"

#include <cstdint>

#include "COMMON/src/CompilerQuirks.h"

#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

const char* EncryptionStateRefusal(const Common::shared_ptr<Core::Device>& target,
                                   bool needEnabled) {
    // An empty target is told as "not supported", which also lets the checks below use target
    // without testing it again.
    if (!target || !target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_SUPPORTED"))
        return STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED;
    if (needEnabled && !target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_ENABLED"))
        return STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED;
    if (IsInHBAMode(target)) return STR_CLI_LOGIN_HBA_MODE;
    return nullptr;
}

std::string LengthLimitRefusal(const Common::shared_ptr<Core::Capability>& node,
                               const std::string& name, const std::string& value) {
    // No node means no published limits, so nothing is refused.
    if (!node) return std::string();
    const std::string minimum = node->GetAttributeString("ATTR_NAME_MINIMUM_VALUE");
    const std::string maximum = node->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE");
    std::uint64_t limit = 0;
    // The limit is compared only after its own text has parsed, since both checks share the
    // variable. With limits "8" and "32", 7 bytes are too short, 8 and 32 fit, and 33 are too
    // long. The message carries the name and the limit but not the value, which may be a secret.
    if (ParseDecimalDigits(minimum, limit) && value.size() < limit)
        return FormatString(STR_CLI_ENCRYPTION_VALUE_TOO_SHORT, {name, minimum});
    if (ParseDecimalDigits(maximum, limit) && value.size() > limit)
        return FormatString(STR_CLI_ENCRYPTION_VALUE_TOO_LONG, {name, maximum});
    return std::string();
}

Common::shared_ptr<Core::Capability> OperationArgument(
    const Common::shared_ptr<Core::Device>& device, const std::string& operation,
    const std::string& name) {
    // Each miss here gives an empty capability, which the length checks read as "no limits".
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
    // The pairs come in by reference, so it is the caller's own strings that are wiped, whatever
    // the outcome; the attribute names stay. Values needed afterwards must be copied before the
    // call.
    for (auto& pair : pairs) Common::WipeText(pair.second);
    return outcome;
}

bool IsEncryptionLoggedIn(const Common::shared_ptr<Core::Device>& controller) {
    return IsCryptoOfficerLoggedIn(controller) ||
           (controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                                      "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER"));
}

bool IsCryptoOfficerLoggedIn(const Common::shared_ptr<Core::Device>& controller) {
    return controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                                     "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO");
}

bool IsExpressLocalEncryption(const Common::shared_ptr<Core::Device>& controller) {
    return controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE",
                                                     "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE");
}

std::string OnOffOptions() {
    std::string options;
    KVT_GCC12_BOGUS_RESTRICT(options =
                                 "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n   on\n   off";)
    return options;
}

// The match is exact: "On" or an empty word is refused.
bool IsOnOrOff(const std::string& word) {
    return word == "on" || word == "off";
}

std::string ModeKeyLengthRefusal(const Common::shared_ptr<Core::Capability>& modeClass,
                                 const std::string& mode, const std::string& key) {
    if (!modeClass) return std::string();
    // The class has two levels: its children are the modes, and the children of a mode hold the
    // limits. If the second child is the one that matches, the first is skipped along with its
    // limits. A mode that matches no child gives no refusal.
    for (auto value = modeClass->ChildrenBegin(); value != modeClass->ChildrenEnd(); ++value) {
        if (!*value ||
            !(*value)->AttributeEquals("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED", mode))
            continue;
        for (auto limits = (*value)->ChildrenBegin(); limits != (*value)->ChildrenEnd(); ++limits) {
            // A child counts as a limits node by its maximum; its minimum is then checked as well.
            if (!*limits || !(*limits)->HasAttribute("ATTR_NAME_MAXIMUM_VALUE")) continue;
            const std::string refusal = LengthLimitRefusal(*limits, "masterkey", key);
            if (!refusal.empty()) return refusal;
        }
    }
    return std::string();
}

// The flag is only ever raised, here and in SetFailed, so one error marks the whole record as
// failed even when later steps succeed. The constant false lets a caller report and fail in one
// return statement.
bool ErrorRecord::Report(const std::string& message) {
    printer_.PrintError(message, std::string(), 1);
    failed_ = true;
    return false;
}

}  // namespace KVTSCL_PRIVATE
