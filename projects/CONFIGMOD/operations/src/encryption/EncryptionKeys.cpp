// The encryption operations that change a set-up controller's key management and mode: its master
// key (by the mode in force, or as the key-encryption key), the conversion between local and
// remote key management, the key server name, encryption on or off, mixed volumes and the return
// to factory mode. Their classes are declared in EncryptionOperations.h, the frame they share in
// EncryptionFrame.h.
//
// Master keys and key names are user data: read into local texts that are wiped before the body
// returns, handed to the engine and never put into a result, a log or the tree. A text longer than
// its field (32 bytes for a local key, 64 for a key name or a server name) is refused before
// anything is sent: cut, it would set a key nobody chose. A choice outside the offered values is
// refused too, as it would otherwise take the destructive branch (disable, remote, mixed off).

#include <string>

#include "COMMON/src/SecretText.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using EncryptionFrame::AnyLogicalDrive;
using EncryptionFrame::CapabilityPtr;
using EncryptionFrame::ChoiceClass;
using EncryptionFrame::IsEncryptedVolume;
using EncryptionFrame::IsKeyTransforming;
using EncryptionFrame::IsVolumeWithoutKey;
using EncryptionFrame::RequireChoice;

constexpr std::uint32_t kKeyMask = 0x2;
constexpr std::uint32_t kServerNameMask = 0x4;
constexpr std::uint32_t kModeMask = 0x10;
constexpr std::size_t kServerNameBytes = 64;

// A key text read from the operation, wiped when dropped.
class KeyText {
public:
    KeyText(const Core::DeviceOperation& operation, const char* name)
        : present_(operation.HasAttribute(name)), text_(operation.GetAttributeString(name)) {}
    bool Present() const { return present_; }
    const std::string& Text() const { return text_.Text(); }

private:
    bool present_;
    Common::SecretText text_;
};

// The filter steps after the frame of the operations that need a crypto officer password and a
// current login, and the privilege of mask.
void LoggedInWithPrivilegeSteps(Core::FilterReturn& answer, const Core::DevicePtr& device,
                                std::uint32_t mask) {
    Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
    EncryptionFrame::PrivilegeStep(answer, device, mask);
}

bool KeyIsTrue(const Core::Device& device, const char* name, const char* trueValue) {
    return device.AttributeEquals(name, trueValue);
}

bool KeyRekeyInProgress(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_ENCRYPTION_IKEY_REKEY_IN_PROGRESS,
                                      ATTR_VALUE_ENCRYPTION_IKEY_REKEY_IN_PROGRESS_TRUE);
}

bool ControllerEncryptionOn(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                      ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
}

// The master-key text of the key management in force: 10 to 32 characters for a local key, 1 to
// 63 for the name of a key held by the key manager.
CapabilityPtr MasterKeyClass(bool local) {
    return local ? EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "10", "32")
                 : EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "1", "63");
}

CapabilityPtr MasterKeyCapability(const Core::DevicePtr& device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device) return capability;
    Encryption engine = Encryption::EncryptionFromDevice(device);
    capability->ReceiveCapability(MasterKeyClass(engine.IsLocalKeyMode()));
    return capability;
}

// The key-name and key-encryption-key bodies: the key text, the engine's wait for a remote key.
// keyManagerFirst: a remote key manager that cannot deliver fails the body before anything is
// sent.
void SetMasterKey(const Core::DeviceOperation& operation, Schema::ArrayController& device,
                  bool keyManagerFirst, Core::OperationReturn& result) {
    const KeyText key(operation, ATTR_NAME_KEK_NAME);
    if (!key.Present()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_KEK_NAME);
        return;
    }
    Encryption engine(&device);
    const bool local = engine.IsLocalKeyMode();
    if (!engine.IsLoginCurrent()) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
        return;
    }
    if (!EncryptionFrame::KeyFits(key.Text(), local, result)) return;
    if (keyManagerFirst && !local) engine.CheckKeyManagerStatus(result);
    if (result.IsSuccess()) engine.SetKeyEncryptionKey(key.Text(), local, result);
}

}  // namespace

// ---- master key by the mode in force ----

namespace {

class WriteSetEncryptionModeKeyNameFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        LoggedInWithPrivilegeSteps(answer, device, kKeyMask);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        if (answer.IsAvailable() && AnyLogicalDrive(device, [](const Core::Device& drive) {
                return IsEncryptedVolume(drive) && IsVolumeWithoutKey(drive);
            }))
            Fail(answer,
                 ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_HAS_MISSING_KEYS);
        if (answer.IsAvailable() && KeyRekeyInProgress(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_REKEY_IN_PROGRESS);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionModeKeyName::WriteSetEncryptionModeKeyName() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeKeyName::~WriteSetEncryptionModeKeyName() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionModeKeyName::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionModeKeyNameFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionModeKeyName::GetCapability(
    Core::DevicePtr device) {
    return MasterKeyCapability(device);
}

Core::OperationReturn WriteSetEncryptionModeKeyName::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SetMasterKey(*this, device, true, result);
    return result;
}

// ---- key-encryption key ----

namespace {

class WriteSetEncryptionKEKFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        LoggedInWithPrivilegeSteps(answer, device, kKeyMask);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        if (!answer.IsAvailable()) return answer;
        // In tree order, up to the first volume whose encryption is off.
        bool encryptionOff = false, keyless = false;
        const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device);
        for (auto it = drives.Begin(); it != drives.End() && !encryptionOff; ++it) {
            if (!*it) continue;
            encryptionOff = (*it)->AttributeEquals(
                ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF);
            keyless = keyless || IsVolumeWithoutKey(**it);
        }
        if (encryptionOff && device->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                                     ATTR_VALUE_ENCRYPTION_ENABLED_FALSE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES);
        else if (keyless && ControllerEncryptionOn(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_NOT_OK);
        else if (KeyRekeyInProgress(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_REKEY_IN_PROGRESS);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionKEK::WriteSetEncryptionKEK() : Core::DeviceOperation(7) {}
WriteSetEncryptionKEK::~WriteSetEncryptionKEK() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionKEK::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionKEKFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionKEK::GetCapability(Core::DevicePtr device) {
    return MasterKeyCapability(device);
}

Core::OperationReturn WriteSetEncryptionKEK::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SetMasterKey(*this, device, false, result);
    return result;
}

// ---- key manager conversion ----

namespace {

class WriteSetEncryptionModeKeyManagerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        LoggedInWithPrivilegeSteps(answer, device, kModeMask);
        if (answer.IsAvailable() &&
            (device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE) ||
             device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE) ||
             device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_KEY_MANAGER_CONVERSION)))
            Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED,
                "FEAT_KEY_MGR_MODE_CONVERSION or FEAT_LOCAL_KEY_MANAGER/FEAT_REMOTE_KEY_MANAGER is "
                "not enabled");
        if (answer.IsAvailable()) {
            if (AnyLogicalDrive(device, IsKeyTransforming))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
            else if (AnyLogicalDrive(device, IsVolumeWithoutKey))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_KEYS_MISSING);
        }
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionModeKeyManager::WriteSetEncryptionModeKeyManager() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeKeyManager::~WriteSetEncryptionModeKeyManager() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionModeKeyManager::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionModeKeyManagerFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionModeKeyManager::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device) return capability;
    const bool localOffered =
        !device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE);
    const bool remoteOffered =
        !device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE);
    if (!localOffered && !remoteOffered) return capability;
    const bool local = Encryption::EncryptionFromDevice(device).IsLocalKeyMode();
    CapabilityPtr mode = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                                    ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    if (localOffered) {
        CapabilityPtr value = EncryptionFrame::ValueInstance(
            ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE, true, local);
        value->ReceiveCapability(MasterKeyClass(true));
        mode->ReceiveCapability(value);
    }
    if (remoteOffered) {
        CapabilityPtr value = EncryptionFrame::ValueInstance(
            ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE, false, !local);
        value->ReceiveCapability(MasterKeyClass(false));
        mode->ReceiveCapability(value);
    }
    capability->ReceiveCapability(mode);
    return capability;
}

Core::OperationReturn WriteSetEncryptionModeKeyManager::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    const bool enabled = engine.IsEncryptionEnabled();
    const bool mixed = engine.CanCreatePlaintext();
    if (!RequireChoice(*this, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                       {ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE,
                        ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE},
                       result))
        return result;
    const bool targetLocal = AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                             ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE);
    const KeyText key(*this, ATTR_NAME_KEK_NAME);
    const bool keyRequired = targetLocal ? !KeyIsTrue(device, ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET,
                                                      ATTR_VALUE_ENCRYPTION_LOCAL_KEK_SET_TRUE)
                                         : !KeyIsTrue(device, ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET,
                                                      ATTR_VALUE_ENCRYPTION_REMOTE_KEK_SET_TRUE);
    if (keyRequired && !key.Present()) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_KEK_NAME);
        return result;
    }
    if (!EncryptionFrame::KeyFits(key.Text(), targetLocal, result) ||
        !EncryptionFrame::LoginNotEnded(engine, result))
        return result;
    if (key.Present()) engine.SetKeyEncryptionKey(key.Text(), targetLocal, result);
    // The master key of the target mode first, the mode bit second; the run-and-report step sends
    // nothing on a failed result.
    if (targetLocal != engine.IsLocalKeyMode())
        engine.SetMode(false, mixed, targetLocal, enabled, result);
    return result;
}

// ---- server name ----

namespace {

// The server name sets what the controller's key management talks to: it needs the login and the
// service the roles grant for it, like the other key settings.
class WriteSetEncryptionSetServerNameFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        Chain(answer, FilterOFAStatus(1), device);
        LoggedInWithPrivilegeSteps(answer, device, kServerNameMask);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionSetServerName::WriteSetEncryptionSetServerName() : Core::DeviceOperation(7) {}
WriteSetEncryptionSetServerName::~WriteSetEncryptionSetServerName() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionSetServerName::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionSetServerNameFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionSetServerName::GetCapability(
    Core::DevicePtr) {
    CapabilityPtr capability(new Core::Capability());
    CapabilityPtr name = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_SERVER_NAME,
                                                    ATTR_VALUE_INSTANCE_RANGE_OPEN);
    name->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue("64"));
    name->ReceiveCapability(EncryptionFrame::ValueInstance("", false, false));
    capability->ReceiveCapability(name);
    return capability;
}

Core::OperationReturn WriteSetEncryptionSetServerName::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ENCRYPTION_SERVER_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_ENCRYPTION_SERVER_NAME);
        return result;
    }
    const std::string name = GetAttributeString(ATTR_NAME_ENCRYPTION_SERVER_NAME);
    if (name.size() > kServerNameBytes) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_SERVER_NAME);
        return result;
    }
    Encryption engine(&device);
    if (EncryptionFrame::LoginNotEnded(engine, result)) engine.SetServerName(name, result);
    return result;
}

// ---- encryption on or off ----

namespace {

bool RebootPendingForRemoteKeys(const Core::Device& controller) {
    if (!controller.HasAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS)) return false;
    for (const Core::AttributeValue& value :
         controller.GetAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS).ToAttributeList())
        if (value.ToString() ==
            ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UEFI_KMS_ENCRYPTION_ENABLEMENT)
            return true;
    return false;
}

class WriteSetEncryptionModeEnableFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        LoggedInWithPrivilegeSteps(answer, device, kModeMask);
        const bool enabled = ControllerEncryptionOn(*device);
        if (answer.IsAvailable()) {
            if (AnyLogicalDrive(device, IsEncryptedVolume) &&
                !WriteSetCapabilityMask::Offline.load() && enabled)
                Fail(
                    answer,
                    ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES_AND_NOT_OFFLINE);
            else if (device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_BOOT_PASSWORD_SET);
            else if (AnyLogicalDrive(device, IsKeyTransforming))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
        }
        if (answer.IsAvailable() && !enabled) {
            if (RebootPendingForRemoteKeys(*device))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UEFI_KMS_OPERATION_PENDING,
                     "A reboot is required to setup remote encryption");
            else if (device->AttributeEquals(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED,
                                             ATTR_VALUE_ENCRYPTION_VOLUME_CREATION_ENABLED_FALSE))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_KEYS_NOT_READY);
        }
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionModeEnable::WriteSetEncryptionModeEnable() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeEnable::~WriteSetEncryptionModeEnable() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionModeEnable::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionModeEnableFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionModeEnable::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device) return capability;
    const bool enabled = ControllerEncryptionOn(*device);
    capability->ReceiveCapability(ChoiceClass(
        ATTR_NAME_ENCRYPTION_ENABLED, {{ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, true, enabled},
                                       {ATTR_VALUE_ENCRYPTION_ENABLED_FALSE, false, !enabled}}));
    const bool remoteWithoutKey =
        !enabled &&
        device->AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE) &&
        device->AttributeEquals(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET,
                                ATTR_VALUE_ENCRYPTION_REMOTE_KEK_SET_FALSE);
    const bool localWithoutKey =
        device->AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE) &&
        device->AttributeEquals(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET,
                                ATTR_VALUE_ENCRYPTION_LOCAL_KEK_SET_FALSE);
    if (remoteWithoutKey || localWithoutKey)
        capability->ReceiveCapability(
            EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "8", "64"));
    return capability;
}

Core::OperationReturn WriteSetEncryptionModeEnable::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    const bool local = engine.IsLocalKeyMode();
    const bool mixed = engine.CanCreatePlaintext();
    if (!RequireChoice(*this, ATTR_NAME_ENCRYPTION_ENABLED,
                       {ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE},
                       result))
        return result;
    const bool enable =
        AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
    const KeyText key(*this, ATTR_NAME_KEK_NAME);
    // A key name given when disabling is ignored.
    if ((enable && !EncryptionFrame::KeyFits(key.Text(), local, result)) ||
        !EncryptionFrame::LoginNotEnded(engine, result))
        return result;
    if (!local && enable) engine.CheckKeyManagerStatus(result);
    if (result.IsSuccess() && enable && key.Present())
        engine.SetKeyEncryptionKey(key.Text(), local, result);
    if (result.IsSuccess()) engine.SetMode(false, mixed, local, enable, result);
    return result;
}

// ---- mixed volumes ----

namespace {

class WriteSetEncryptionModeMixedVolsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        EncryptionFrame::FeatureStep(answer, *device,
                                     ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ALLOW_PLAINTEXT_VOLUMES,
                                     "FEAT_ALLOW_PLAINTEXT_VOLUME_CREATION is not enabled");
        LoggedInWithPrivilegeSteps(answer, device, kModeMask);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionModeMixedVols::WriteSetEncryptionModeMixedVols() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeMixedVols::~WriteSetEncryptionModeMixedVols() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionModeMixedVols::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionModeMixedVolsFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionModeMixedVols::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device) return capability;
    const bool mixed = Encryption::EncryptionFromDevice(device).CanCreatePlaintext();
    capability->ReceiveCapability(
        ChoiceClass(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                    {{ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE, false, mixed},
                     {ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE, true, !mixed}}));
    return capability;
}

Core::OperationReturn WriteSetEncryptionModeMixedVols::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    const bool local = engine.IsLocalKeyMode();
    const bool enabled = engine.IsEncryptionEnabled();
    if (!RequireChoice(*this, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                       {ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE,
                        ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE},
                       result) ||
        !EncryptionFrame::LoginNotEnded(engine, result))
        return result;
    const bool mixed = AttributeEquals(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                       ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE);
    // Plaintext volumes allowed (bit 19) as asked already: nothing to send.
    bool held = false;
    if (engine.ReadStatusBit(0x80000u, held) && held == mixed)
        return Core::NothingChanged(EncryptionFrame::kEncryptionSettingKept);
    engine.SetMode(false, mixed, local, enabled, result);
    return result;
}

// ---- return to factory ----

namespace {

bool FactoryEncryptedVolume(const Core::Device& drive) {
    return IsEncryptedVolume(drive) ||
           drive.AttributeEquals(ATTR_NAME_STATUS,
                                 ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF);
}

class WriteSetEncryptionReturnToFactoryFilter : public Core::Filter {
public:
    // No one-button step: the return to factory is the way out of one-button mode.
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        Chain(answer, FilterOFAStatus(1), device);
        Chain(answer, FilterEncryptionStatus(), device);
        EncryptionFrame::FeatureStep(answer, *device,
                                     ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_RETURN_TO_FACTORY,
                                     "FEAT_RETURN_TO_FACTORY is not enabled");
        if (answer.IsAvailable() &&
            device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET);
        if (!answer.IsAvailable()) return answer;
        const bool encrypted = AnyLogicalDrive(device, FactoryEncryptedVolume);
        const bool offline = WriteSetCapabilityMask::Offline.load();
        if (encrypted && offline && device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED))
            Fail(
                answer,
                ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES_AND_CONTROLLER_LOCKED);
        else if (encrypted && !offline)
            Fail(answer,
                 ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES_AND_NOT_OFFLINE);
        else if (encrypted && device->AttributeEquals(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                                      ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE,
                 "The controller has been set up in One Button encryption mode with a secret key "
                 "name and has encrypted volumes",
                 "Clear the configuration");
        else if (AnyLogicalDrive(device, IsKeyTransforming))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionReturnToFactory::WriteSetEncryptionReturnToFactory() : Core::DeviceOperation(7) {}
WriteSetEncryptionReturnToFactory::~WriteSetEncryptionReturnToFactory() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionReturnToFactory::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionReturnToFactoryFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionReturnToFactory::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device) return capability;
    const bool localKey = device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) &&
                          device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET);
    const bool remoteKey = device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED) &&
                           device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET);
    if ((localKey || remoteKey) && AnyLogicalDrive(device, IsEncryptedVolume))
        capability->ReceiveCapability(
            EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "8", "64"));
    return capability;
}

Core::OperationReturn WriteSetEncryptionReturnToFactory::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const KeyText key(*this, ATTR_NAME_KEK_NAME);
    if (!EncryptionFrame::KeyFits(key.Text(), false, result)) return result;
    Encryption(&device).ReturnToFactory(key.Text(), result);
    if (!result.IsSuccess() && !key.Text().empty())
        result.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON,
                            Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_BAD_KEK));
    return result;
}

}  // namespace Operations
