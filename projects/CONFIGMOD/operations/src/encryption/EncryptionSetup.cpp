// The one-button encryption setup (WriteSetEncryptionOneButtonSetup, declared in
// EncryptionOperations.h) and the pieces EncryptionSetup.h shares.
#include "CONFIGMOD/operations/src/encryption/EncryptionSetup.h"

#include <cstdint>
#include <functional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/SecretText.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/encryption/VolumeEncryption.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/OneButtonEncryptionMarker.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "platform/src/Random.h"
#include "platform/src/Services.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using EncryptionFrame::CapabilityPtr;

constexpr std::size_t kPasswordLength = 12;
constexpr std::size_t kRecoveryAnswerLength = 32;
constexpr std::size_t kKeyNameLength = 14;
// A random source that keeps failing must not spin forever.
constexpr int kMaxDrawsPerCharacter = 4096;

// Low bytes of draws in 32-126, the others dropped uncounted.
std::string RandomPrintable(std::size_t length) {
    std::string text;
    Platform::Random& random = Platform::Services::GetRandom();
    int misses = 0;
    while (text.size() < length) {
        std::uint32_t draw = 0;
        if (!random.Next(draw)) break;
        const auto c = static_cast<std::uint8_t>(draw & 0xFF);
        if (c >= 32 && c <= 126) {
            text.push_back(static_cast<char>(c));
            misses = 0;
        } else if (++misses > kMaxDrawsPerCharacter) {
            break;
        }
    }
    if (text.size() != length) Common::WipeText(text);
    return text;
}

// Condition of a logical drive that keeps the setup from starting, first match wins.
struct DriveBlock {
    std::initializer_list<const char*> statuses;
    const char* reason;
};

const char* BlockingReason(const Core::Device& drive) {
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS))
        return ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ERASING_LOGICAL_DRIVE;
    if (drive.IsAttributeTrue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM))
        return ATTR_VALUE_UNAVAILABLE_REASON_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM;
    static const DriveBlock kBlocks[] = {
        {{ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
          ATTR_VALUE_STATUS_RECOVERING},
         ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE},
        {{ATTR_VALUE_STATUS_EXPANDING, ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION},
         ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING},
        {{ATTR_VALUE_STATUS_UNKNOWN, ATTR_VALUE_STATUS_RPI_IN_PROGRESS,
          ATTR_VALUE_STATUS_RPI_QUEUED},
         ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING},
        {{ATTR_VALUE_STATUS_SED_LOCKED}, ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_SED_LOCKED},
    };
    for (const DriveBlock& block : kBlocks)
        for (const char* status : block.statuses)
            if (drive.AttributeEquals(ATTR_NAME_STATUS, status)) return block.reason;
    if (!drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        return ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK;
    return nullptr;
}

class WriteSetEncryptionOneButtonSetupFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        Chain(answer, FilterOFAStatus(1), device);
        Chain(answer, FilterEncryptionStatus(), device);
        EncryptionFrame::FeatureStep(answer, *device,
                                     ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_EXPRESS,
                                     "FEAT_ONE_BUTTON is not enabled");
        if (answer.IsAvailable() &&
            device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_ENABLED);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        Chain(answer, FilterEncryptionCheckAllPortsHBA(), device);
        if (!answer.IsAvailable()) return answer;
        const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device);
        for (auto it = drives.Begin(); it != drives.End(); ++it) {
            if (!*it) continue;
            const Core::DevicePtr array = Schema::FindOwningArray(*it);
            if (array && !array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA))
                continue;
            if (const char* reason = BlockingReason(**it)) {
                Fail(answer, reason);
                break;
            }
        }
        return answer;
    }
};

constexpr std::uint32_t kSetModeMask = 0x10;
using EncryptionFrame::AnyLogicalDrive;
using EncryptionFrame::IsEncryptedVolume;
using EncryptionFrame::IsKeyTransforming;
using EncryptionFrame::IsVolumeWithoutKey;

bool IsFirstSetup(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                      ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE);
}

bool OfficerPasswordSet(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                      ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE);
}

// Every logical drive on a data array (or on none) is OK and its stripe fits a transform.
bool VolumesReadyForAutomaticSetup(const Core::DevicePtr& controller) {
    return !AnyLogicalDrive(controller, [](const Core::Device& drive) {
        const Core::DevicePtr self = const_cast<Core::Device&>(drive).GetSelf();
        const Core::DevicePtr array = Schema::FindOwningArray(self);
        if (array && !array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA))
            return false;
        return !drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
               drive.IsAttributeTrue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM);
    });
}

// The logical drives the setup may encode: OK, not a cache volume and not yet encrypted, on an
// array that is a healthy, idle data array. The tree was read before encryption was enabled, so the
// volumes' plaintext attribute may be absent.
VolumeList OneButtonEncodableDrives(const Core::DevicePtr& controller) {
    VolumeList kept;
    if (!controller) return kept;
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(controller);
    for (auto it = drives.Begin(); it != drives.End(); ++it) {
        const Core::DevicePtr& drive = *it;
        if (!drive || !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
            drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                   ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN) ||
            IsEncryptedVolume(*drive))
            continue;
        const Core::DevicePtr array = Schema::FindOwningArray(drive);
        if (!array) {
            kept.PushBack(drive);
            continue;
        }
        bool skip = array->IsAttributeTrue(ATTR_NAME_IS_ARRAY_TRANSFORMING);
        for (const char* type :
             {ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
              ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
              ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP, ATTR_VALUE_ARRAY_TYPE_CACHE})
            skip = skip || array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, type);
        for (const char* status :
             {ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE,
              ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE,
              ATTR_VALUE_STATUS_HAS_ERASING_DRIVE})
            skip = skip || array->AttributeEquals(ATTR_NAME_STATUS, status);
        if (!skip) kept.PushBack(drive);
    }
    return kept;
}

class WriteSetEncryptionModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameAndStatusSteps(answer, device);
        if (answer.IsAvailable() &&
            device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE) &&
            device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_EXPRESS) &&
            device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED,
                 "FEAT_LOCAL_KEY_MANAGER/FEAT_REMOTE_KEY_MANAGER/FEAT_ONE_BUTTON is not enabled");
        if (answer.IsAvailable() && OfficerPasswordSet(*device)) {
            Encryption engine = Encryption::EncryptionFromDevice(device);
            if (!engine.IsLoggedIn())
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NEEDS_LOGIN);
            else if (!engine.IsLoginCurrent())
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT);
            EncryptionFrame::PrivilegeStep(answer, device, kSetModeMask);
        }
        if (answer.IsAvailable() && AnyLogicalDrive(device, IsKeyTransforming))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        Chain(answer, FilterEncryptionCheckAllPortsHBA(), device);
        return answer;
    }
};

using EncryptionFrame::ChoiceClass;
using EncryptionFrame::RequireOneOf;

}  // namespace

std::string MakeRandomPassword() {
    // A source stuck on a few values never yields a valid password: give up rather than spin.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string password = RandomPrintable(kPasswordLength);
        if (password.empty() || Encryption::IsValidPassword(password)) return password;
        Common::WipeText(password);
    }
    return std::string();
}

std::string MakeRandomRecoveryAnswer() {
    return RandomPrintable(kRecoveryAnswerLength);
}

std::string MakeRandomKeyName() {
    return RandomPrintable(kKeyNameLength);
}

void OneButtonEncryptionSetup(Encryption& engine, Core::OperationReturn& result) {
    std::string key = MakeRandomKeyName();
    std::string password = MakeRandomPassword();
    if (key.empty() || password.empty()) {
        // No randomness: nothing is sent with a guessable secret.
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
    }
    if (result.IsSuccess())
        engine.SetPassword(Encryption::kCryptoOfficer, Encryption::kCryptoOfficer, password, true,
                           result);
    Common::WipeText(password);
    std::string answer = MakeRandomRecoveryAnswer();
    if (result.IsSuccess()) engine.SetRecoveryParams(kOneButtonEncryptionMarker, answer, result);
    Common::WipeText(answer);
    if (result.IsSuccess()) engine.SetKeyEncryptionKey(key, true, result);
    Common::WipeText(key);
    if (result.IsSuccess()) engine.SetMode(false, false, true, true, result);
    if (result.IsSuccess()) engine.SetFirmwareLock(false, result);
}

bool IsEncodeDataChoice(const std::string& text) {
    return text == ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE ||
           text == ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE;
}

void EncodeLogicalDrivesInPlace(Schema::ArrayController& controller, const std::string& text,
                                Core::OperationReturn& result, int& accepted) {
    if (text != ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE) {
        if (text != ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_ENCRYPTION_ENCODE_DATA);
        return;
    }
    Encryption engine(&controller);
    const VolumeList drives = OneButtonEncodableDrives(controller.GetSelf());
    for (auto it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it) {
        const std::uint16_t number = Schema::GetDriveNumber(**it);
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
        status.SetBypassCache(true);
        if (!ExecuteAndReport(status, &controller, result)) break;
        if (status.GetBufferSize() > 1026 && (status.GetBytes()[1026] & 0x01) != 0) continue;
        engine.SendRekeyWithMode(Encryption::kLogicalDrive, number, true, result);
        if (result.IsSuccess()) ++accepted;
    }
}

void RunOneButtonSetup(Schema::ArrayController& controller, const std::string* encodeChoice,
                       Core::OperationReturn& result) {
    result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    // Checked before the setup, so a mistyped choice costs no setup and no factory reset.
    if (encodeChoice && !IsEncodeDataChoice(*encodeChoice)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_ENCODE_DATA);
        return;
    }
    Encryption engine(&controller);
    OneButtonEncryptionSetup(engine, result);
    int accepted = 0;
    if (result.IsSuccess() && encodeChoice)
        EncodeLogicalDrivesInPlace(controller, *encodeChoice, result, accepted);
    // A factory reset over volumes being encoded would lose their data: once the controller took
    // a rekey the setup stays and the failure is reported as it is.
    if (!result.IsSuccess() && accepted == 0) {
        Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
        engine.ReturnToFactory(std::string(), own);
    }
    engine.Logout();
}

WriteSetEncryptionOneButtonSetup::WriteSetEncryptionOneButtonSetup() : Core::DeviceOperation(7) {}
WriteSetEncryptionOneButtonSetup::~WriteSetEncryptionOneButtonSetup() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionOneButtonSetup::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionOneButtonSetupFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionOneButtonSetup::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device || OneButtonEncodableDrives(device).Size() == 0 ||
        device->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_DRAVEL) ||
        device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ENCODE))
        return capability;
    CapabilityPtr encode = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_ENCODE_DATA,
                                                      ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    encode->ReceiveCapability(
        EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE, true, false));
    encode->ReceiveCapability(
        EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE, false, false));
    capability->ReceiveCapability(encode);
    return capability;
}

Core::OperationReturn WriteSetEncryptionOneButtonSetup::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (HasAttribute(ATTR_NAME_ENCRYPTION_ENCODE_DATA)) {
        const std::string choice = GetAttributeString(ATTR_NAME_ENCRYPTION_ENCODE_DATA);
        RunOneButtonSetup(device, &choice, result);
    } else {
        RunOneButtonSetup(device, nullptr, result);
    }
    return result;
}

WriteSetEncryptionMode::WriteSetEncryptionMode() : Core::DeviceOperation(7) {}
WriteSetEncryptionMode::~WriteSetEncryptionMode() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionModeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionMode::GetCapability(Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    if (!device) return capability;
    Encryption engine = Encryption::EncryptionFromDevice(device);
    const bool enabled = engine.IsEncryptionEnabled();
    const bool local = engine.IsLocalKeyMode();
    const bool mixed = engine.CanCreatePlaintext();
    const bool officerSet = OfficerPasswordSet(*device);
    const bool encrypted = AnyLogicalDrive(device, IsEncryptedVolume);

    CapabilityPtr type = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_SETUP_TYPE,
                                                    ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    // The automatic setup replaces the crypto-officer password: only before there is one.
    if (!officerSet &&
        !device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_EXPRESS) &&
        VolumesReadyForAutomaticSetup(device)) {
        CapabilityPtr automatic =
            EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO, false, false);
        if (OneButtonEncodableDrives(device).Size() != 0 &&
            !device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ENCODE))
            automatic->ReceiveCapability(
                ChoiceClass(ATTR_NAME_ENCRYPTION_ENCODE_DATA,
                            {{ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE, false, false, true},
                             {ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE, true, false, true}}));
        type->ReceiveCapability(automatic);
    }
    CapabilityPtr manual =
        EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_SETUP_TYPE_MANUAL, true, false);
    if (!officerSet)
        manual->ReceiveCapability(
            EncryptionFrame::FreeTextClass(ATTR_NAME_NEW_PASSWORD, "8", "16"));
    manual->ReceiveCapability(
        ChoiceClass(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                    {{ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE, false, mixed, true},
                     {ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE, true, !mixed, true}}));
    if (!enabled || (!device->IsAttributeTrue(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET) &&
                     (WriteSetCapabilityMask::Offline.load() || !encrypted)))
        manual->ReceiveCapability(
            ChoiceClass(ATTR_NAME_ENCRYPTION_ENABLED,
                        {{ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, true, enabled, true},
                         {ATTR_VALUE_ENCRYPTION_ENABLED_FALSE, false, !enabled, true}}));
    if (!AnyLogicalDrive(device, IsVolumeWithoutKey)) {
        CapabilityPtr standalone = EncryptionFrame::TextClass(
            ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        if (!device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE)) {
            CapabilityPtr value = EncryptionFrame::ValueInstance(
                ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE, true, local);
            CapabilityPtr key = EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "10", "32");
            (*key->ChildrenBegin())
                ->SetAttribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue("1"));
            value->ReceiveCapability(key);
            standalone->ReceiveCapability(value);
        }
        if (!device->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE)) {
            CapabilityPtr value = EncryptionFrame::ValueInstance(
                ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE, false, !local);
            CapabilityPtr key = EncryptionFrame::FreeTextClass(ATTR_NAME_KEK_NAME, "1", "63");
            (*key->ChildrenBegin())
                ->SetAttribute(ATTR_NAME_DEFAULT_VALUE, Core::AttributeValue("1"));
            value->ReceiveCapability(key);
            standalone->ReceiveCapability(value);
        }
        manual->ReceiveCapability(standalone);
    }
    type->ReceiveCapability(manual);
    capability->ReceiveCapability(type);
    return capability;
}

Core::OperationReturn WriteSetEncryptionMode::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // A misspelt choice would take the other branch (disable, remote, mixed off): refused.
    if (!RequireOneOf(
            *this, ATTR_NAME_ENCRYPTION_SETUP_TYPE,
            {ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO, ATTR_VALUE_ENCRYPTION_SETUP_TYPE_MANUAL},
            result) ||
        !RequireOneOf(*this, ATTR_NAME_ENCRYPTION_ENABLED,
                      {ATTR_VALUE_ENCRYPTION_ENABLED_TRUE, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE},
                      result) ||
        !RequireOneOf(*this, ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                      {ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE,
                       ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE},
                      result) ||
        !RequireOneOf(*this, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                      {ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE,
                       ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE},
                      result))
        return result;
    if (AttributeEquals(ATTR_NAME_ENCRYPTION_SETUP_TYPE, ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO)) {
        // The automatic setup would replace a crypto-officer password nobody then knows.
        if (OfficerPasswordSet(device)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                     ATTR_NAME_ENCRYPTION_SETUP_TYPE);
            return result;
        }
        if (HasAttribute(ATTR_NAME_ENCRYPTION_ENCODE_DATA)) {
            const std::string choice = GetAttributeString(ATTR_NAME_ENCRYPTION_ENCODE_DATA);
            RunOneButtonSetup(device, &choice, result);
        } else {
            RunOneButtonSetup(device, nullptr, result);
        }
        return result;
    }
    ManualSetup(device, result);
    return result;
}

void WriteSetEncryptionMode::ManualSetup(Schema::ArrayController& device,
                                         Core::OperationReturn& result) {
    const Core::DevicePtr self = device.GetSelf();
    Encryption engine(&device);
    const bool localNow = engine.IsLocalKeyMode();
    const bool enabledNow = engine.IsEncryptionEnabled();
    const bool mixedNow = engine.CanCreatePlaintext();
    const bool firstSetup = IsFirstSetup(device);
    const bool localKeySet = device.AttributeEquals(ATTR_NAME_ENCRYPTION_LOCAL_KEK_SET,
                                                    ATTR_VALUE_ENCRYPTION_LOCAL_KEK_SET_TRUE);
    const bool remoteKeySet = device.AttributeEquals(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET,
                                                     ATTR_VALUE_ENCRYPTION_REMOTE_KEK_SET_TRUE);
    const bool encrypted = AnyLogicalDrive(self, IsEncryptedVolume);
    const bool offline = WriteSetCapabilityMask::Offline.load();
    const bool hasKey = HasAttribute(ATTR_NAME_KEK_NAME);
    std::string key = hasKey ? GetAttributeString(ATTR_NAME_KEK_NAME) : std::string();
    const bool standaloneGiven = HasAttribute(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED);
    const bool targetLocal =
        standaloneGiven ? AttributeEquals(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                          ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE)
                        : localNow;
    // A key longer than its field would be cut to one nobody chose; checked before anything is
    // sent.
    if (!EncryptionFrame::KeyFits(key, targetLocal, result)) {
        Common::WipeText(key);
        return;
    }
    if (HasAttribute(ATTR_NAME_NEW_PASSWORD)) {
        std::string password = GetAttributeString(ATTR_NAME_NEW_PASSWORD);
        if (Encryption::IsValidPassword(password))
            engine.SetPassword(Encryption::kCryptoOfficer, Encryption::kCryptoOfficer, password,
                               true, result);
        else
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
        Common::WipeText(password);
    } else if (!enabledNow && firstSetup) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_NEW_PASSWORD);
    }
    const bool disable =
        AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE);
    const bool enable =
        AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
    if (result.IsSuccess() && disable && encrypted && !offline)
        result = Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_OFFLINE);
    if (result.IsSuccess() && enable && standaloneGiven &&
        (targetLocal ? !localKeySet : !remoteKeySet)) {
        if (!hasKey)
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_KEK_NAME);
        else if (key.empty())
            result =
                Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_KEYNAME_SIZE);
    }
    if (result.IsSuccess() && !key.empty()) {
        if (!targetLocal) engine.CheckKeyManagerStatus(result);
        if (result.IsSuccess()) engine.SetKeyEncryptionKey(key, targetLocal, result);
    }
    Common::WipeText(key);
    if (result.IsSuccess()) {
        const bool mixed = HasAttribute(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED)
                               ? AttributeEquals(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                                 ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE)
                               : mixedNow;
        const bool enabled = HasAttribute(ATTR_NAME_ENCRYPTION_ENABLED) ? enable : enabledNow;
        engine.SetMode(false, mixed, targetLocal, enabled, result);
    }
    if (firstSetup && !result.IsSuccess()) {
        Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
        engine.ReturnToFactory(std::string(), own);
        engine.Logout();
    }
}

}  // namespace Operations
