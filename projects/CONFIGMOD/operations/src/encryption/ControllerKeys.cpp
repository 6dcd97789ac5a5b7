// The controller side of key management: key rescan, volume unlock with the boot password, the
// local key cache, the boot-password skip and the foreign local key import.

#include <string>

#include "COMMON/src/SecretText.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/encryption/KeyManagement.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

constexpr std::uint32_t kLocalKeyCachePermission = 0x20;
constexpr std::uint32_t kImportKeyPermission = 0x8000;
// The command fields the texts go into: longer texts would be cut to another secret.
constexpr std::size_t kBootPasswordBytes = 32;
constexpr std::size_t kForeignKeyNameBytes = 32;
constexpr std::uint32_t kCacheEnabled = 0x01;
constexpr std::uint32_t kSkipBootPassword = 0x02;

Schema::ArrayController* ControllerKeyController(const Core::DevicePtr& device) {
    return dynamic_cast<Schema::ArrayController*>(device.Get());
}

bool ControllerAttributeIs(const Core::Device& device, const char* name, const char* value) {
    return device.AttributeEquals(name, value);
}

// The text parameter fits its field; otherwise the result names it.
bool TextFits(const std::string& text, std::size_t field, const char* name,
              Core::OperationReturn& result) {
    if (text.size() <= field) return true;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
    return false;
}

// A retry parameter: a plain decimal within the limits the controller publishes, and only where
// the controller lets it be set. value keeps what was read when the parameter is absent.
bool RetryParameter(const Core::DeviceOperation& operation, const char* name, bool settable,
                    std::uint16_t minimum, std::uint16_t maximum, std::uint16_t& value,
                    Core::OperationReturn& result) {
    if (!operation.HasAttribute(name)) return true;
    const std::string text = operation.GetAttributeString(name);
    bool digits = !text.empty() && text.size() <= 5;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    const unsigned long number = digits ? std::stoul(text) : 0;
    if (!settable || !digits || number < minimum || number > maximum) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
        return false;
    }
    value = static_cast<std::uint16_t>(number);
    return true;
}

// Sends the cache's control word and retries when a login is current (the timeout otherwise)
// and they differ from what the controller holds (held, read just before).
void SendLocalKeyCache(Encryption& engine, const Encryption::LocalKEKCacheAttributes& held,
                       std::uint32_t control, std::uint16_t attempts, std::uint16_t interval,
                       Core::OperationReturn& result) {
    if (!result.IsSuccess()) return;
    if (!engine.IsLoginCurrent()) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
        return;
    }
    // The cache as the controller holds it (read just before): nothing to send.
    if (control == held.flags && attempts == held.currentAttempts &&
        interval == held.currentInterval) {
        result = Core::NothingChanged(EncryptionFrame::kEncryptionSettingKept);
        return;
    }
    engine.SetLocalKEKCache(control, attempts, interval, result);
}

// One retry class: the limits, and the current value brought within them (the minimum wins when
// the limits cross) as its one current instance and default.
Common::shared_ptr<Core::Capability> RetryClass(const char* name, std::uint16_t minimum,
                                                std::uint16_t maximum, std::uint16_t current) {
    std::uint16_t d = current > maximum ? maximum : current;
    if (d < minimum) d = minimum;
    Common::shared_ptr<Core::Capability> retry =
        EncryptionFrame::TextClass(name, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    retry->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(std::to_string(maximum)));
    retry->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(std::to_string(minimum)));
    Common::shared_ptr<Core::Capability> instance =
        EncryptionFrame::ValueInstance(std::to_string(d), false, true);
    instance->SetAttribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue(d));
    retry->ReceiveCapability(instance);
    return retry;
}

}  // namespace

// ---- key rescan ----

Core::FilterReturn WriteSetEncryptionRescanKeysFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!ControllerKeyController(device)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    Chain(answer, FilterOFAStatus(1), device);
    Chain(answer, FilterEncryptionStatus(), device);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), device);
    if (!answer.IsAvailable()) return answer;
    if (!ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_ENABLED,
                               ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    else if (!ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                    ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE);
    else if (device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_UEFI_REMOTE_MODE);
    return answer;
}

WriteSetEncryptionRescanKeys::WriteSetEncryptionRescanKeys() : Core::DeviceOperation(7) {}
WriteSetEncryptionRescanKeys::~WriteSetEncryptionRescanKeys() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionRescanKeys::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionRescanKeysFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionRescanKeys::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
}

Core::OperationReturn WriteSetEncryptionRescanKeys::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption(&device).RescanKeys(result);
    return result;
}

// ---- volume unlock with the boot password ----

Core::FilterReturn WriteSetEncryptionUnlockVolumeFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller =
        ControllerKeyController(device)
            ? device
            : (device ? Schema::FindOwningController(device) : Core::DevicePtr());
    Encryption engine(ControllerKeyController(controller));
    if (!engine.HasController()) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    Chain(answer, FilterOFAStatus(1), controller);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), device);
    Chain(answer, FilterEncryptionStatus(), device);
    if (answer.IsAvailable() && !ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_ENABLED,
                                                       ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    Chain(answer, FilterControllerStatusNoEncryptionLockoutCheck(), device);
    if (answer.IsAvailable() &&
        !ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                               ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_VOLUMES_NOT_LOCKED);
    EncryptionFrame::FeatureStep(answer, *device,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_BOOT_PASSWORD,
                                 "FEAT_CONTROLLER_PASSWORD is not enabled");
    EncryptionFrame::PrivilegeStep(answer, device, 0);
    if (answer.IsAvailable() && engine.BootPasswordAttemptsExhausted())
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_VOLUME_UNLOCK_ATTEMPTS_EXCEEDED);
    return answer;
}

WriteSetEncryptionUnlockVolumes::WriteSetEncryptionUnlockVolumes() : Core::DeviceOperation(7) {}
WriteSetEncryptionUnlockVolumes::~WriteSetEncryptionUnlockVolumes() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionUnlockVolumes::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionUnlockVolumeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionUnlockVolumes::GetCapability(
    Common::shared_ptr<Core::Device>) {
    return EncryptionFrame::FreeTextCapability({{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD, "8", "32"}});
}

Core::OperationReturn WriteSetEncryptionUnlockVolumes::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_ENCRYPTION_BOOT_PASSWORD);
        return result;
    }
    std::string password = GetAttributeString(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD);
    // A longer text would spend an unlock attempt on its first 32 bytes.
    if (TextFits(password, kBootPasswordBytes, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD, result))
        Encryption(&device).UnlockVolumes(password, result);
    Common::WipeText(password);
    return result;
}

// ---- local key cache ----

Core::FilterReturn WriteSetEncryptionLocalKEKCacheFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    Encryption engine(ControllerKeyController(device));
    if (!engine.HasController()) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    EncryptionFrame::FrameSteps(answer, device);
    EncryptionFrame::FeatureStep(answer, *device,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_KEY_CACHE,
                                 "FEAT_DRIVE_KEY_CACHE is not enabled");
    Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
    if (answer.IsAvailable() && !engine.IsLocalKEKCacheSupported())
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED, "Controller reports no support");
    if (answer.IsAvailable() &&
        !ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                               ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "Encryption not in remote mode");
    if (answer.IsAvailable() && ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_ENABLED,
                                                      ATTR_VALUE_ENCRYPTION_ENABLED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "Encryption not enabled");
    EncryptionFrame::PrivilegeStep(answer, device, kLocalKeyCachePermission);
    Chain(answer, FilterEncryptionCheckControllerLockout(), device);
    return answer;
}

WriteSetEncryptionLocalKEKCache::WriteSetEncryptionLocalKEKCache() : Core::DeviceOperation(7) {}
WriteSetEncryptionLocalKEKCache::~WriteSetEncryptionLocalKEKCache() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionLocalKEKCache::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionLocalKEKCacheFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionLocalKEKCache::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    Encryption engine(ControllerKeyController(device));
    Encryption::LocalKEKCacheAttributes cache;
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    engine.SenseLocalKEKCacheAttributes(cache, own);
    if (!cache.supported) return capability;
    const bool enabled =
        ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED,
                              ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED_TRUE);
    Common::shared_ptr<Core::Capability> on = EncryptionFrame::ValueInstance(
        ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE, true, enabled);
    if (cache.attemptsValid)
        on->ReceiveCapability(RetryClass(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS,
                                         cache.minAttempts, cache.maxAttempts,
                                         cache.currentAttempts));
    if (cache.intervalValid)
        on->ReceiveCapability(RetryClass(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL,
                                         cache.minInterval, cache.maxInterval,
                                         cache.currentInterval));
    Common::shared_ptr<Core::Capability> enable = EncryptionFrame::TextClass(
        ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    enable->ReceiveCapability(on);
    enable->ReceiveCapability(EncryptionFrame::ValueInstance(
        ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_FALSE, false, !enabled));
    capability->ReceiveCapability(enable);
    return capability;
}

Core::OperationReturn WriteSetEncryptionLocalKEKCache::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    Encryption::LocalKEKCacheAttributes cache;
    engine.SenseLocalKEKCacheAttributes(cache, result);
    if (!cache.supported) return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
    std::uint32_t control = cache.flags;
    std::uint16_t attempts = cache.currentAttempts;
    std::uint16_t interval = cache.currentInterval;
    if (AttributeEquals(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                        ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE))
        control |= kCacheEnabled;
    else if (AttributeEquals(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                             ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_FALSE))
        control = 0;  // the boot-password skip goes with the cache
    else if (HasAttribute(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE);
    // Retry values outside the published limits ("-1" would go out as 65535) are refused.
    if (result.IsSuccess() &&
        RetryParameter(*this, ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS,
                       cache.attemptsValid, cache.minAttempts, cache.maxAttempts, attempts, result))
        RetryParameter(*this, ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL,
                       cache.intervalValid, cache.minInterval, cache.maxInterval, interval, result);
    SendLocalKeyCache(engine, cache, control, attempts, interval, result);
    return result;
}

// ---- boot-password skip ----

Core::FilterReturn WriteSetEncryptionControllerPasswordSkipFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    Encryption engine(ControllerKeyController(device));
    if (!engine.HasController()) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    Chain(answer, FilterOFAStatus(1), device);
    Chain(answer, FilterEncryptionStatus(), device);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), device);
    Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
    if (!answer.IsAvailable()) return answer;
    const Core::Device& d = *device;
    if (ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_DISABLED,
             "Encryption has not been enabled on this controller");
    EncryptionFrame::FeatureStep(answer, d,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_BOOT_TIME_REMOTE_AUTH,
                                 "FEAT_CONTROLLER_PASSWORD_WITH_REMOTE_KEY_MGMT is not enabled");
    if (!answer.IsAvailable()) return answer;
    if (!ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                               ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE,
             "This operation is only valid in remote key manager mode");
    else if (!ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED,
                                    ATTR_VALUE_ENCRYPTION_CONTROLLER_PASSWORD_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "The boot time array controller password is not set");
    else if (!engine.IsLocalKEKCacheSupported())
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "This controller reports it does not support a local key cache - "
             "ENCRYPTION_LOCAL_KEK_CACHE_ATTRIBUTES. A local key cache is required for this "
             "operation");
    else if (ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED,
                                   ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOCAL_KEYCACHE_DISABLED,
             "The local key cache must be enabled for this operation");
    else if (ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED,
                                   ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED_FALSE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "The controller reports it does not support this operation - "
             "pIDControllerBuffer->pbFeaturesSupported[8] & BIT6");
    if (answer.IsAvailable()) {
        Encryption::LocalKEKCacheAttributes cache;
        Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
        engine.SenseLocalKEKCacheAttributes(cache, own);
        if (cache.currentAttempts == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOCAL_KEYCACHE_RETRIES_ZERO,
                 "The local key cache retries must be set to a value greater than 0");
        else if (!cache.persistentValid)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "The local key cache does not support persistence");
    }
    EncryptionFrame::PrivilegeStep(answer, device, kLocalKeyCachePermission);
    Chain(answer, FilterEncryptionCheckControllerLockout(), device);
    return answer;
}

WriteSetEncryptionControllerPasswordSkip::WriteSetEncryptionControllerPasswordSkip()
    : Core::DeviceOperation(7) {}
WriteSetEncryptionControllerPasswordSkip::~WriteSetEncryptionControllerPasswordSkip() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionControllerPasswordSkip::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionControllerPasswordSkipFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionControllerPasswordSkip::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    const bool skipping =
        device &&
        ControllerAttributeIs(*device, ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED,
                              ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED_TRUE);
    capability->ReceiveCapability(EncryptionFrame::ChoiceClass(
        ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD,
        {{ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_TRUE, false, skipping},
         {ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_FALSE, true, !skipping}}));
    return capability;
}

Core::OperationReturn WriteSetEncryptionControllerPasswordSkip::visit(
    Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    Encryption::LocalKEKCacheAttributes cache;
    engine.SenseLocalKEKCacheAttributes(cache, result);
    if (!cache.supported || !cache.persistentValid)
        return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
    std::uint32_t control = cache.flags;
    if (AttributeEquals(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD,
                        ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_TRUE))
        control |= kSkipBootPassword;
    else if (AttributeEquals(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD,
                             ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_FALSE))
        control &= ~kSkipBootPassword;
    else
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD);
    SendLocalKeyCache(engine, cache, control, cache.currentAttempts, cache.currentInterval, result);
    return result;
}

// ---- foreign local key import ----

Core::FilterReturn WriteSetEncryptionForeignLocalKeyFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!ControllerKeyController(device)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    EncryptionFrame::FrameAndStatusSteps(answer, device);
    if (!answer.IsAvailable()) return answer;
    const Core::Device& d = *device;
    if (!ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    else if (!ControllerAttributeIs(d, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                    ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_MODE_IS_NOT_LOCAL);
    EncryptionFrame::FeatureStep(answer, d,
                                 ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_IMPORT_FOREIGN_KEYS,
                                 "FEAT_FOREIGN_KEY_IMPORT is not enabled");
    if (answer.IsAvailable()) {
        const auto waiting = [](const Core::Device& drive) {
            return drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,
                                         ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT_TRUE);
        };
        const bool anyWaiting = EncryptionFrame::AnyLogicalDrive(device, waiting);
        const bool anyWithStoredKey =
            EncryptionFrame::AnyLogicalDrive(device, [&](const Core::Device& drive) {
                return waiting(drive) &&
                       drive.AttributeEquals(
                           ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                           ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_FALSE);
            });
        if (!anyWaiting)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_VOLUMES_REQUIRE_KEYS);
        else if (!anyWithStoredKey)
            Fail(answer,
                 ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_ONLY_VOLATILE_KEY_VOLUMES_REQUIRE_KEYS,
                 "Only logical drives using volatile keys are needing a foreign master key");
    }
    EncryptionFrame::PrivilegeStep(answer, device, kImportKeyPermission);
    Chain(answer, FilterEncryptionCheckControllerLockout(), device);
    return answer;
}

WriteSetEncryptionForeignLocalKeyImport::WriteSetEncryptionForeignLocalKeyImport()
    : Core::DeviceOperation(7) {}
WriteSetEncryptionForeignLocalKeyImport::~WriteSetEncryptionForeignLocalKeyImport() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionForeignLocalKeyImport::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionForeignLocalKeyFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionForeignLocalKeyImport::GetCapability(
    Common::shared_ptr<Core::Device>) {
    // The command carries 32 bytes of the name: a longer name is not offered.
    return EncryptionFrame::FreeTextCapability({{ATTR_NAME_KEK_NAME, "8", "32"}});
}

Core::OperationReturn WriteSetEncryptionForeignLocalKeyImport::visit(
    Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_KEK_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_KEK_NAME);
        return result;
    }
    std::string name = GetAttributeString(ATTR_NAME_KEK_NAME);
    // A longer name would import the key its first 32 bytes name.
    if (TextFits(name, kForeignKeyNameBytes, ATTR_NAME_KEK_NAME, result)) {
        Encryption engine(&device);
        if (engine.IsLoginCurrent())
            engine.ImportForeignLocalKey(name, result);
        else
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
    }
    Common::WipeText(name);
    return result;
}

}  // namespace Operations
