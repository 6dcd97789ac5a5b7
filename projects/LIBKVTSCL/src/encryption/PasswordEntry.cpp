/*
 * Obtains a password or master key for the encryption commands and checks it before any operation
 * receives it. EnterPassword finds the controller that owns the first target, lets GetSecretLimits
 * read the kind and length range from that controller's operation, prompts when the value is
 * empty, and then applies length, character classes and text rules in that order. The caller's
 * SecretText is both input and output, and it may be used only after a true return. The master-key
 * block is printed separately and handles no secret.
 */
#include "LIBKVTSCL/src/encryption/PasswordEntry.h"
#include "COMMON/src/SecretText.h"

#include <string.h>

#include <cctype>
#include <string>
#include <utility>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/HostAndUser.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

// Read for the limits when a caller names no operation.
constexpr char kLoginOperationName[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGIN";
constexpr char kSedEnableOperation[] = "OPERATION_MANAGED_SED_ENABLE";
constexpr char kSedDisableOperation[] = "OPERATION_MANAGED_SED_DISABLE";
// The host-name buffer of the information block holds 127 bytes and its end.
constexpr std::size_t kHostNameBytesForBlock = 127;

}  // namespace

// Works down from controller to operation to capability node. Each early return leaves the
// defaults of SecretLimits in place, so a password of 7 bytes is then too short and one of 8 to 32
// fits.
SecretLimits GetSecretLimits(const Common::shared_ptr<Core::Device>& controller,
                             const std::string& operationName) {
    SecretLimits limits;
    if (!controller) return limits;
    // The kind is decided by the operation's name and by the controller offering it. If it is not
    // offered, the secret counts as a password and the next check returns with the default
    // lengths.
    limits.masterKey =
        (operationName == kSedEnableOperation || operationName == kSedDisableOperation) &&
        controller->HasOperation(operationName);
    const std::string operationToRead = operationName.empty() ? kLoginOperationName : operationName;
    if (!controller->HasOperation(operationToRead)) return limits;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(operationToRead);
    if (!operation) return limits;
    Core::CapabilityFinder finder(operation->GetCapability(controller));
    // The two kinds of secret are described under different attributes, so the kind must be
    // settled before this search.
    const Common::shared_ptr<Core::Capability> node = finder.FindByAttributeName(
        limits.masterKey ? "ATTR_NAME_MANAGED_SED_MASTER_KEY" : "ATTR_NAME_CURRENT_PASSWORD");
    if (!node) return limits;
    // A limit the node lacks reads as 0; a negative one as 0 as well.
    const int minimum = Common::StringToInt(node->GetAttributeString("ATTR_NAME_MINIMUM_VALUE"));
    const int maximum = Common::StringToInt(node->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE"));
    // The sign is tested before the cast, because a converted -1 would become 4294967295 and
    // refuse every password as too short.
    limits.minimum = minimum > 0 ? static_cast<std::uint32_t>(minimum) : 0;
    limits.maximum = maximum > 0 ? static_cast<std::uint32_t>(maximum) : 0;
    return limits;
}

// Collects what occurs in one pass and judges afterwards, so the rule reported does not depend on
// the order of the characters. "Passw0rd" has an upper-case letter, lower-case letters and a digit
// but nothing else, so it yields the non-alphanumeric key.
const char* FindBrokenSecretRule(const std::string& secret) {
    bool upper = false, lower = false, digit = false, other = false, nonAscii = false;
    for (const char byte : secret) {
        // The character functions are defined for unsigned char values, and a plain char may be
        // negative for bytes of 80h and above.
        const unsigned char c = static_cast<unsigned char>(byte);
        // Bytes of 80h and above belong to no class: only the ASCII rule looks at them.
        if (c >= 0x80) {
            nonAscii = true;
            continue;
        }
        if (std::isupper(c))
            upper = true;
        else if (std::islower(c))
            lower = true;
        else if (std::isdigit(c))
            digit = true;
        else
            other = true;
    }
    if (!upper) return STR_CLI_PASSWORD_NEEDS_UPPER_CASE;
    if (!lower) return STR_CLI_PASSWORD_NEEDS_LOWER_CASE;
    if (!digit) return STR_CLI_PASSWORD_NEEDS_NUMERIC;
    if (!other) return STR_CLI_PASSWORD_NEEDS_NON_ALPHANUMERIC;
    // Tested last, so a secret that also lacks a class is reported for the class first.
    if (nonAscii) return STR_CLI_PASSWORD_ASCII_ONLY;
    return nullptr;
}

}  // namespace KVTSCL_PRIVATE

namespace {

using KVTSCL_PRIVATE::SecretLimits;

std::string FormatSecretRules(const SecretLimits& limits, bool masterKeyText) {
    return KVTSCL_PRIVATE::FormatString(
        masterKeyText ? KVTSCL_PRIVATE::STR_CLI_MASTER_KEY_RULES
                      : KVTSCL_PRIVATE::STR_CLI_PASSWORD_RULES,
        {std::to_string(limits.minimum), std::to_string(limits.maximum)});
}

// Both ends are included and bytes are counted, not characters: a letter that takes two bytes in
// UTF-8 counts as 2.
bool SecretLengthWithin(const std::string& value, const SecretLimits& limits) {
    return value.size() >= limits.minimum && value.size() <= limits.maximum;
}

}  // namespace

// A given value is checked as it is, while an empty one is prompted for. With enforceRules off, a
// wrong length and missing character classes are tolerated, but the text rules in accept still
// apply.
bool StorageCLI::EnterPassword(Common::SecretText& value, bool repeated, bool enforceRules,
                               const std::string& operationName) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    // Without a target the controller stays empty, and GetSecretLimits then answers with the
    // default password limits.
    const Common::shared_ptr<Core::Device> first =
        context.targets.Empty() ? Common::shared_ptr<Core::Device>() : context.targets[0].first;
    const Common::shared_ptr<Core::Device> controller =
        first ? KVTCOMMON::FindOwningController(first) : Common::shared_ptr<Core::Device>();
    const SecretLimits limits = GetSecretLimits(controller, operationName);
    const bool masterKey = limits.masterKey;
    // Returns false so that a refusal can be written as one return statement.
    const auto fail = [this](const std::string& message) {
        printer_.PrintError(message, std::string(), 1);
        return false;
    };
    // What the pages refuse in a secret (invalid UTF-8, a control character) is never sent from
    // here either, with or without the rules.
    const auto accept = [&] {
        KVTCOMMON::TextValueRules rules;
        // ASCII is a matter for the enforced rules, which FindBrokenSecretRule checks, so it is
        // not demanded here. Emptiness is allowed because no path reaches accept with an empty
        // value.
        rules.asciiOnly = false;
        rules.emptyAllowed = true;
        const std::string rule = KVTCOMMON::BrokenTextRule(value.Text(), rules);
        if (rule.empty()) return true;
        // A refused secret is cleared so that the caller does not keep it.
        value.Clear();
        return fail(FormatDisplayText(
            KVTCOMMON::RefusedValueLine(masterKey ? "masterkey" : "password", rule)));
    };

    // An empty value is always asked for, whatever minimum the controller publishes: an empty
    // secret is never handed on.
    if (value.Empty() || !SecretLengthWithin(value.Text(), limits)) {
        if (!value.Empty()) {
            // A given value of the wrong length is never replaced by a prompt. With limits of 8
            // and 32, "abc" goes on to the text rules when enforceRules is off and brings the
            // rules error when it is on.
            if (!enforceRules) return accept();
            return fail(FormatSecretRules(limits, false));
        }
        if (repeated) {
            bool matched = false;
            for (int attempt = 0; attempt < 3 && !matched; ++attempt) {
                Common::SecretText answer(AskPassword(LookupText(
                    masterKey ? STR_CLI_MASTER_KEY_ENTER_NEW : STR_CLI_PASSWORD_ENTER_NEW)));
                if (answer.Empty()) return false;
                const Common::SecretText confirmation(AskPassword(LookupText(
                    masterKey ? STR_CLI_MASTER_KEY_REENTER_NEW : STR_CLI_PASSWORD_REENTER_NEW)));
                if (confirmation.Empty()) return false;
                // The comparison has to come before the move on the next line, which takes the
                // text out of answer.
                matched = answer.Text() == confirmation.Text();
                value = std::move(answer);
                if (!matched)
                    printer_.PrintLine(LookupText(masterKey ? STR_CLI_MASTER_KEY_MISMATCH
                                                            : STR_CLI_PASSWORD_MISMATCH));
            }
            if (!matched) {
                // The loop stores each first entry in value, matched or not, so after three
                // mismatches the last one must be removed.
                value.Clear();
                return fail(LookupText(masterKey ? STR_CLI_MASTER_KEY_MISMATCH
                                                 : STR_CLI_PASSWORD_MISMATCH));
            }
        } else {
            // An existing secret is asked for once, since the controller itself will tell whether
            // it is right.
            value = AskPassword(
                LookupText(masterKey ? STR_CLI_MASTER_KEY_ENTER : STR_CLI_LOGIN_ENTER_PASSWORD));
            if (value.Empty()) return false;
        }
        // Applies to what was just typed, and a value of the wrong length is not asked for a
        // second time.
        if (!SecretLengthWithin(value.Text(), limits)) {
            if (!enforceRules) return accept();
            return fail(FormatSecretRules(limits, masterKey));
        }
    }
    if (!enforceRules) return accept();
    const char* broken = FindBrokenSecretRule(value.Text());
    if (broken) return fail(LookupText(broken));
    return accept();
}

// Works without a device as well: the host line is still printed and the controller label stays
// without a title.
void StorageCLI::PrintMasterKeyInfo(Common::shared_ptr<Core::Device> device) {
    using namespace KVTSCL_PRIVATE;
    const Common::shared_ptr<Core::Device> controller =
        device ? KVTCOMMON::FindOwningController(device) : Common::shared_ptr<Core::Device>();
    std::string host = KVTCOMMON::GetHostName();
    if (host.empty()) host = LookupText(STR_CLI_MASTER_KEY_INFO_UNKNOWN_HOST);
    // The cut is made by bytes: a name of 130 bytes loses its last 3.
    if (host.size() > kHostNameBytesForBlock) host.resize(kHostNameBytesForBlock);
    std::string text = LookupText(STR_CLI_MASTER_KEY_INFO_HEADING) + "\n" +
                       LookupText("ATTR_NAME_HOST_NAME") + ": " + host + "\n" +
                       LookupText(STR_CLI_MASTER_KEY_INFO_CONTROLLER_NAME);
    if (controller) {
        text += GetDeviceTitle(controller, 0);
        if (controller->HasAttribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER"))
            text += "\n" + LookupText(STR_CLI_MASTER_KEY_INFO_CONTROLLER_SERIAL) +
                    controller->GetAttributeString("ATTR_NAME_CONTROLLER_SERIAL_NUMBER");
    }
    printer_.PrintLine(text);
}
