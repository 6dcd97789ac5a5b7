#include "CONFIGMOD/operations/src/encryption/VolumeEncryption.h"

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

constexpr std::uint32_t kUserRekeyPermission = 0x40;

bool IsType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// The controller the engine works on: the device itself when it is one, else its owner.
Core::DevicePtr VolumeControllerOf(const Core::DevicePtr& device) {
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return device;
    return device ? Schema::FindOwningController(device) : Core::DevicePtr();
}

Schema::ArrayController* AsArrayController(const Core::DevicePtr& device) {
    return dynamic_cast<Schema::ArrayController*>(device.Get());
}

using EncryptionFrame::IsEncryptedVolume;

bool IsSedLockedStatus(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_LOCKED) ||
           drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS) ||
           drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_QUAL_FAILED);
}

bool IsSplitMirrorOrCacheArray(const Core::Device& array) {
    for (const char* type :
         {ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY,
          ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
          ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP, ATTR_VALUE_ARRAY_TYPE_CACHE})
        if (array.AttributeEquals(ATTR_NAME_ARRAY_TYPE, type)) return true;
    return false;
}

// The array tests of the encode and removal filters, with the comments of their caller.
struct ArrayComments {
    const char* type;
    const char* initializing;
    const char* erasing;
};

void TestArrayState(Core::FilterReturn& answer, const Core::Device& array,
                    const ArrayComments& comments) {
    if (IsSplitMirrorOrCacheArray(array))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE, comments.type);
    else if (array.AttributeEquals(ATTR_NAME_STATUS,
                                   ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE,
             comments.initializing, "Wait for the initialization to complete");
    else if (array.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_HAS_ERASING_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ERASING_LOGICAL_DRIVE,
             comments.erasing, "Wait for the erase to complete, or cancel the erase");
}

bool CacheVolumeOk(const Core::DevicePtr& drive) {
    if (!drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
        return true;
    return FilterIsCacheVolumeStatusOK().Apply(drive).IsAvailable();
}

VolumeList VolumesWhere(const Core::DevicePtr& device, bool encrypted) {
    VolumeList kept;
    if (!device) return kept;
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device);
    for (auto it = drives.Begin(); it != drives.End(); ++it) {
        const Core::DevicePtr& drive = *it;
        if (!drive) continue;
        const char* wanted = encrypted ? ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON
                                       : ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF;
        if (drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, wanted) &&
            drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) && CacheVolumeOk(drive))
            kept.PushBack(drive);
    }
    return kept;
}

// FilterCacheStatus (battery check off), then FilterTransformationCapable, leave it available.
bool IsTransformable(const Core::DevicePtr& device) {
    Core::FilterReturn answer = FilterCacheStatus(false).Apply(device);
    Chain(answer, FilterTransformationCapable(), device);
    return answer.IsAvailable();
}

Common::shared_ptr<Core::Capability> StringClass(const char* name, const char* range) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

Common::shared_ptr<Core::Capability> Instance(const std::string& value, bool isDefault) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, false));
}

// The role and password classes, unless a current login is remembered.
void AddLoginParameters(Core::Capability& capability, const Core::DevicePtr& controller) {
    Encryption engine(AsArrayController(controller));
    if (!engine.HasController() || (engine.IsLoggedIn() && engine.IsLoginCurrent())) return;
    if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE) &&
        engine.RoleHasPermission(kUserRekeyPermission, Encryption::kUser)) {
        auto role = StringClass(ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        role->ReceiveCapability(Instance(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, true));
        role->ReceiveCapability(Instance(ATTR_VALUE_ENCRYPTION_MYROLE_USER, false));
        capability.ReceiveCapability(role);
    }
    auto password = StringClass(ATTR_NAME_ENCRYPTION_PASSWORD, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    password->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue("16"));
    password->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue("8"));
    password->ReceiveCapability(Instance("", false));
    capability.ReceiveCapability(password);
}

// The choice of volumes of an array form.
void AddVolumeChoice(Core::Capability& capability, const VolumeList& volumes) {
    Common::shared_ptr<Core::Capability> ids(
        new Core::CapabilityClass(Core::AttributeValue(ATTR_NAME_UNIQUE_ID),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_DEVICE),
                                  Core::AttributeValue(ATTR_VALUE_CARDINALITY_MULTIPLE),
                                  Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
                                  Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
    for (auto it = volumes.Begin(); it != volumes.End(); ++it)
        ids->ReceiveCapability(Instance((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID), false));
    ids->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM, Core::AttributeValue("1"));
    ids->SetAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM,
                      Core::AttributeValue(std::to_string(volumes.Size())));
    capability.ReceiveCapability(ids);
}

// The login step. With passwordOverridesLogin (rekey) a password given while logged in is
// verified again; otherwise (encode, removal) a remembered login always wins.
void CheckVolumeLogin(const Core::DeviceOperation& operation, Encryption& engine, bool& verified,
                      Core::OperationReturn& result, bool passwordOverridesLogin) {
    const bool hasPassword = operation.HasAttribute(ATTR_NAME_ENCRYPTION_PASSWORD);
    if (engine.IsLoggedIn() && (!hasPassword || !passwordOverridesLogin)) {
        if (engine.IsLoginExpired())
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
        return;
    }
    if (!hasPassword) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_NOT_LOGGED_IN);
        return;
    }
    std::string password = operation.GetAttributeString(ATTR_NAME_ENCRYPTION_PASSWORD);
    // A longer text would log in on its first 16 bytes: refused instead, nothing sent.
    if (Encryption::IsPasswordTooLong(password)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ENCRYPTION_PASSWORD);
        return;
    }
    const std::uint32_t role =
        operation.AttributeEquals(ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_ENCRYPTION_MYROLE_USER)
            ? Encryption::kUser
            : Encryption::kCryptoOfficer;
    if (engine.UnlockAttemptsExhausted(role)) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_LOGIN_ATTEMPTS_EXCEEDED);
        return;
    }
    if (engine.VerifyPassword(role, password))
        verified = true;
    else
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
}

// The drive numbers the operation's ATTR_NAME_UNIQUE_ID entries name among eligible, in entry
// order. An id naming no device below the controller is skipped; one naming a device that is not
// eligible makes the whole request invalid (false), so nothing is sent for it.
bool ChosenDriveNumbers(const Core::DeviceOperation& operation, const Core::DevicePtr& controller,
                        const VolumeList& eligible, std::vector<std::uint32_t>& numbers) {
    for (auto entry = operation.AttributesBegin(); entry != operation.AttributesEnd(); ++entry) {
        if (entry->first != Core::DeviceOperation::ACTION_ABSOLUTE ||
            entry->second.first != ATTR_NAME_UNIQUE_ID)
            continue;
        const std::string id = entry->second.second.ToString();
        Core::DevicePtr found;
        for (auto it = eligible.Begin(); it != eligible.End() && !found; ++it)
            if ((*it)->AttributeEquals(ATTR_NAME_UNIQUE_ID, id)) found = *it;
        if (found) {
            numbers.push_back(Schema::GetDriveNumber(*found));
            continue;
        }
        if (!controller) return false;
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        if (finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) return false;
    }
    return !numbers.empty();
}

// The feature test of the rekey filter: only an explicit false refuses.
bool RekeyFeatureMissing(const Core::DevicePtr& device, const Core::DevicePtr& controller) {
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DRIVE_REKEY) ||
               controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_MASTER_KEY_REKEY);
    if (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
        IsType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        return controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DATA_REKEY);
    return false;
}

constexpr const char* kLockedSedComment = "Cannot rekey a locked SED drive.";
constexpr const char* kNoEncryptedVolumes = "No encrypted volumes exist on the controller";

Core::FilterReturn RekeyLogicalDriveCheck(const Core::DevicePtr& drive) {
    Core::FilterReturn answer;
    if (!IsEncryptedVolume(*drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_ENCRYPTED_VOLUMES,
             "The logical drive is not encrypted");
    else if (drive->AttributeEquals(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
             "The logical drive status is bad - ATTR_NAME_STATUS is FAILED",
             "Replace the failed drives/Run Heal Array/Unlock any locked SEDs");
    else if (IsSedLockedStatus(*drive))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK, kLockedSedComment);
    if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
             "The array has a logical volume with the wrong drive replaced, causing an abnormal "
             "status.");
    Chain(answer, FilterControllerStatus(), drive);
    Chain(answer, FilterOFAStatus(1), drive);
    if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                               ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
        Chain(answer, FilterIsCacheVolumeStatusOK(), drive);
    Chain(answer, FilterIsNotBackupSet(), drive);
    if (!answer.IsAvailable()) return answer;
    if (drive->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ONE_OR_MORE_VOLUMES_ARE_VOLATILE,
             "The encrypted volume have volatile keys enabled");
    else if (drive->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS) &&
             !drive->AttributeEquals(
                 ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
                 ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_VOLATILE_KEY_BACKUP_ACTIVE,
             "DEK backup or restore is in progress");
    else if (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE,
             "One or more volumes have a Rapid Parity Initialization in progress",
             "Wait for the RPI to complete");
    if (!answer.IsAvailable()) return answer;
    if (const Core::DevicePtr array = Schema::FindOwningArray(drive)) {
        TestArrayState(
            answer, *array,
            {"The array type is not supported for this operation - ATTR_NAME_ARRAY_TYPE "
             "is CACHE, SPLIT_MIRROR_SET_PRIMARY, SPLIT_MIRROR_SET_BACKUP or "
             "SPLIT_MIRROR_SET_BACKUP_ORPHAN",
             "A volume is initializing - ATTR_NAME_STATUS = "
             "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE",
             "The volume is erasing - ATTR_NAME_STATUS = ATTR_VALUE_STATUS_HAS_ERASING_DRIVE"});
        if (answer.AttributeEquals(ATTR_NAME_UNAVAILABLE_REASON,
                                   ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ERASING_LOGICAL_DRIVE))
            answer.SetFixAdvice("Wait for the erase to complete or cancel it");
    }
    return answer;
}

// The first locked self-encrypting volume of drives, then each encrypted one's own check.
void RekeyVolumesCheck(Core::FilterReturn& answer, const Schema::DeviceHandleList& drives,
                       bool lockedFirst) {
    if (drives.Size() == 0)
        return Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_ENCRYPTED_VOLUMES,
                    kNoEncryptedVolumes);
    auto lockedTest = [&] {
        for (auto it = drives.Begin(); it != drives.End() && answer.IsAvailable(); ++it)
            if (*it && IsSedLockedStatus(**it))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
                     kLockedSedComment);
    };
    if (lockedFirst) lockedTest();
    bool anyEncrypted = false;
    for (auto it = drives.Begin(); it != drives.End() && answer.IsAvailable(); ++it) {
        if (!*it || !IsEncryptedVolume(**it)) continue;
        anyEncrypted = true;
        answer = RekeyLogicalDriveCheck(*it);
    }
    if (answer.IsAvailable() && !anyEncrypted)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_ENCRYPTED_VOLUMES, kNoEncryptedVolumes);
    if (!lockedFirst && answer.IsAvailable()) lockedTest();
}

// Physical drives are not rekeyed on their own.
void RekeyPhysicalDriveCheck(Core::FilterReturn& answer) {
    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
         "Fix this when Pervan supports pdrive transforms");
}

// A controller rekeys in remote key manager mode only, and not in UEFI remote mode; then its
// volumes, the locked test last.
void RekeyControllerCheck(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE,
             "The controller must be in remote key manager mode");
    else if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_UEFI_REMOTE_MODE,
             "UEFI remote mode doesn't support drive key rekey.");
    else
        RekeyVolumesCheck(answer, Schema::FindLogicalDrives(controller), false);
}

// An array's volumes, the locked test first.
void RekeyArrayCheck(Core::FilterReturn& answer, const Core::DevicePtr& array) {
    RekeyVolumesCheck(answer, Schema::FindLogicalDrives(array), true);
}

}  // namespace

VolumeList FindEncodableLogicalDrives(const Common::shared_ptr<Core::Device>& device) {
    return VolumesWhere(device, false);
}

VolumeList FindEncryptedLogicalDrives(const Common::shared_ptr<Core::Device>& device) {
    return VolumesWhere(device, true);
}

// ---- rekey ----

Core::FilterReturn WriteSetEncryptionRekeyFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = VolumeControllerOf(device);
    if (!controller) {
        ConfigFilterShape::FailMissingDevice(answer, "Cannot find the controller");
        return answer;
    }
    if (RekeyFeatureMissing(device, controller))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED,
             "FEAT_DATA_REKEY/FEAT_DRIVE_REKEY/FEAT_RESET_MASTER_KEY is not enabled");
    if (answer.IsAvailable() &&
        device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    Chain(answer, FilterOFAStatus(1), controller);
    Chain(answer, FilterEncryptionStatus(), controller);
    if (answer.IsAvailable() && !controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_DISABLED,
             "Encryption is not enabled on the controller");
    if (answer.IsAvailable() && controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE,
             "The controller has been set up in One Button encryption mode",
             "Disable One Button Encryption by performing a factory reset");
    if (!answer.IsAvailable()) return answer;
    if (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        RekeyPhysicalDriveCheck(answer);
    } else if (IsType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        RekeyControllerCheck(answer, controller);
    } else if (IsType(device, ATTR_VALUE_TYPE_ARRAY)) {
        RekeyArrayCheck(answer, device);
        Chain(answer, FilterCacheStatus(false), device);
        Chain(answer, FilterTransformationCapable(), device);
    } else {
        answer = RekeyLogicalDriveCheck(device);
        Chain(answer, FilterCacheStatus(false), device);
        Chain(answer, FilterTransformationCapable(), device);
    }
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
    return answer;
}

WriteSetEncryptionRekey::WriteSetEncryptionRekey() : Core::DeviceOperation(7) {}
WriteSetEncryptionRekey::~WriteSetEncryptionRekey() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionRekey::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionRekeyFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionRekey::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    if (const Core::DevicePtr controller = VolumeControllerOf(device))
        AddLoginParameters(*capability, controller);
    return capability;
}

void WriteSetEncryptionRekey::CheckLogin(Encryption& engine, bool& verified,
                                         Core::OperationReturn& result) {
    CheckVolumeLogin(*this, engine, verified, result, true);
}

namespace {

// One body: the operation's login step, send while the result is a success, and a logout when the
// login was made for this operation only.
template <class Operation, class Send>
Core::OperationReturn RunVolumeBody(Operation& operation, const Core::DevicePtr& device,
                                    Send send) {
    Core::OperationReturn result;
    Encryption engine(AsArrayController(VolumeControllerOf(device)));
    if (!engine.HasController()) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    bool verified = false;
    operation.CheckLogin(engine, verified, result);
    if (result.IsSuccess()) send(engine, result);
    if (verified) engine.Logout();
    return result;
}

}  // namespace

Core::OperationReturn WriteSetEncryptionRekey::visit(Schema::ArrayController& device) {
    return RunVolumeBody(*this, device.GetSelf(),
                         [](Encryption& e, Core::OperationReturn& r) { e.SendControllerRekey(r); });
}

Core::OperationReturn WriteSetEncryptionRekey::visit(Schema::LogicalDrive& device) {
    const std::uint32_t number = Schema::GetDriveNumber(device);
    return RunVolumeBody(
        *this, device.GetSelf(),
        [number](Encryption& e, Core::OperationReturn& r) { e.SendLogicalDriveRekey(number, r); });
}

Core::OperationReturn WriteSetEncryptionRekey::visit(Schema::Array& device) {
    std::vector<std::uint32_t> numbers;
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device.GetSelf());
    for (auto it = drives.Begin(); it != drives.End(); ++it)
        if (*it && IsEncryptedVolume(**it) &&
            (*it)->IsAttributeFalse(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE))
            numbers.push_back(Schema::GetDriveNumber(**it));
    return RunVolumeBody(*this, device.GetSelf(),
                         [&numbers](Encryption& e, Core::OperationReturn& r) {
                             for (std::uint32_t number : numbers)
                                 e.SendLogicalDriveRekey(number, r);
                         });
}

Core::OperationReturn WriteSetEncryptionRekey::visit(Schema::PhysicalDrive& device) {
    const std::uint32_t index = device.GetDriveMapIndex();
    return RunVolumeBody(*this, device.GetSelf(), [index](Encryption& e, Core::OperationReturn& r) {
        e.SendPhysicalDriveRekey(index, r);
    });
}

// ---- encode ----

namespace {

const ArrayComments kEncodeArrayComments = {
    "Cannot encode this array type - ATTR_NAME_ARRAY_TYPE is CACHE, SPLIT_MIRROR_SET_PRIMARY, "
    "SPLIT_MIRROR_SET_BACKUP or SPLIT_MIRROR_SET_BACKUP_ORPHAN",
    "The array has an initializing logical drive", "The array has an erasing logical drive"};
const ArrayComments kEncodeDriveArrayComments = {
    "Cannot encode an array type - ATTR_NAME_ARRAY_TYPE is CACHE, SPLIT_MIRROR_SET_PRIMARY, "
    "SPLIT_MIRROR_SET_BACKUP or SPLIT_MIRROR_SET_BACKUP_ORPHAN",
    "An array has an initializing logical drive", "An array has an erasing logical drive"};

void FailEncryptionDisabled(Core::FilterReturn& answer, const Core::DevicePtr& controller) {
    if (answer.IsAvailable() && !controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_DISABLED,
             "Encryption is not enabled on the controller",
             "Initialize/Enable encryption on the controller");
}

Core::FilterReturn EncodePhysicalDriveCheck(const Core::DevicePtr& drive,
                                            const Core::DevicePtr& controller) {
    Core::FilterReturn answer = FilterOFAStatus(1).Apply(controller);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    FailEncryptionDisabled(answer, controller);
    Chain(answer, FilterControllerStatus(), drive);
    Chain(answer, FilterEncryptionStatus(), controller);
    if (!drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The physical drive status is not OK - ATTR_NAME_STATUS != OK");
    if (answer.IsAvailable() && drive->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CIPHERTEXT,
             "The physical drive is already encrypted");
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
    return answer;
}

}  // namespace

Core::FilterReturn WriteSetEncryptionEncodeFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    if (!controller) {
        ConfigFilterShape::FailMissingDevice(answer, "Cannot find the controller");
        return answer;
    }
    if (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        return EncodePhysicalDriveCheck(device, controller);
    if (device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    Chain(answer, FilterOFAStatus(1), controller);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    if (answer.IsAvailable() &&
        controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ENCODE) &&
        controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DESTRUCTIVE_ENCODE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED,
             "FEAT_ENCODE/FEAT_DESTRUCTIVE_ENCODE is not enabled");
    FailEncryptionDisabled(answer, controller);
    Chain(answer, FilterControllerStatus(), device);
    Chain(answer, FilterEncryptionStatus(), controller);
    Chain(answer, FilterIsNotBackupSet(), device);
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY)) {
        TestArrayState(answer, *device, kEncodeArrayComments);
        if (answer.IsAvailable() && FindEncodableLogicalDrives(device).Size() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CIPHERTEXT,
                 "All volumes are already encrypted or not applicable");
        Chain(answer, FilterArrayTransformationCapable(), device);
    } else {
        if (!device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
                 "The volume status is not OK - ATTR_NAME_STATUS != OK");
        if (device->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                    ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
            Chain(answer, FilterIsCacheVolumeStatusOK(), device);
        if (const Core::DevicePtr array = Schema::FindOwningArray(device)) {
            if (answer.IsAvailable()) TestArrayState(answer, *array, kEncodeDriveArrayComments);
            Chain(answer, FilterArrayTransformationCapable(), array);
        }
        if (answer.IsAvailable() && IsEncryptedVolume(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CIPHERTEXT,
                 "The volume is already encrypted");
    }
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
    return answer;
}

WriteSetEncryptionEncode::WriteSetEncryptionEncode() : Core::DeviceOperation(7) {}
WriteSetEncryptionEncode::~WriteSetEncryptionEncode() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionEncode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionEncodeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionEncode::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    if (!controller) return capability;
    auto preserve =
        StringClass(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    preserve->ReceiveCapability(Instance(ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE, false));
    if (!IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) && IsTransformable(device))
        preserve->ReceiveCapability(
            Instance(ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE, true));
    if (!controller->IsAttributeFalse(ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_ENCODE))
        capability->ReceiveCapability(preserve);
    AddLoginParameters(*capability, controller);
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY))
        AddVolumeChoice(*capability, FindEncodableLogicalDrives(device));
    return capability;
}

void WriteSetEncryptionEncode::CheckLogin(Encryption& engine, bool& verified,
                                          Core::OperationReturn& result) {
    CheckVolumeLogin(*this, engine, verified, result, false);
}

namespace {

// How an encode body starts: the preserve-data choice must be given, and preserving the data is
// refused for a volume that cannot be transformed. False with the argument error on result.
bool EncodeChoice(const Core::DeviceOperation& operation, const Core::DevicePtr& device,
                  Core::OperationReturn& result, bool& preserve) {
    if (!operation.HasAttribute(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA);
        return false;
    }
    preserve = operation.AttributeEquals(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                                         ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE);
    if (preserve && !IsTransformable(device)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA);
        return false;
    }
    return true;
}

}  // namespace

Core::OperationReturn WriteSetEncryptionEncode::visit(Schema::LogicalDrive& device) {
    const Core::DevicePtr self = device.GetSelf();
    Core::OperationReturn result;
    bool preserve = false;
    if (!EncodeChoice(*this, self, result, preserve)) return result;
    const std::uint32_t number = Schema::GetDriveNumber(device);
    return RunVolumeBody(*this, self, [number, preserve](Encryption& e, Core::OperationReturn& r) {
        e.SendRekeyWithMode(Encryption::kLogicalDrive, number, preserve, r);
    });
}

Core::OperationReturn WriteSetEncryptionEncode::visit(Schema::Array& device) {
    const Core::DevicePtr self = device.GetSelf();
    Core::OperationReturn result;
    bool preserve = false;
    if (!EncodeChoice(*this, self, result, preserve)) return result;
    std::vector<std::uint32_t> numbers;
    if (!ChosenDriveNumbers(*this, Schema::FindOwningController(self),
                            FindEncodableLogicalDrives(self), numbers)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    return RunVolumeBody(
        *this, self, [&numbers, preserve](Encryption& e, Core::OperationReturn& r) {
            for (std::uint32_t number : numbers)
                e.SendRekeyWithMode(Encryption::kLogicalDrive, number, preserve, r);
        });
}

Core::OperationReturn WriteSetEncryptionEncode::visit(Schema::PhysicalDrive& device) {
    const bool preserve = AttributeEquals(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                                          ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE);
    const std::uint32_t index = device.GetDriveMapIndex();
    return RunVolumeBody(*this, device.GetSelf(),
                         [index, preserve](Encryption& e, Core::OperationReturn& r) {
                             e.SendRekeyWithMode(Encryption::kPhysicalDrive, index, preserve, r);
                         });
}

// ---- encryption removal ----

namespace {

Core::FilterReturn DisableOnUnitPhysicalDriveCheck(const Core::DevicePtr& drive,
                                                   const Core::DevicePtr& controller) {
    Core::FilterReturn answer = FilterOFAStatus(1).Apply(drive);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    Chain(answer, FilterControllerStatus(), drive);
    Chain(answer, FilterEncryptionStatus(), controller);
    if (answer.IsAvailable() && !drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The physical drive status is not OK - ATTR_NAME_STATUS != OK");
    if (answer.IsAvailable() && !drive->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENCRYPTED_DRIVE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
             "The physical drive is not encrypted");
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
    return answer;
}

}  // namespace

Core::FilterReturn WriteSetEncryptionDisableOnUnitFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    if (!controller) {
        ConfigFilterShape::FailMissingDevice(answer, "Cannot find the controller");
        return answer;
    }
    if (device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    Chain(answer, FilterOFAStatus(1), controller);
    Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), controller);
    FailEncryptionDisabled(answer, controller);
    if (IsType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        if (answer.IsAvailable()) answer = DisableOnUnitPhysicalDriveCheck(device, controller);
        return answer;
    }
    Chain(answer, FilterEncryptionStatus(), controller);
    Chain(answer, FilterControllerStatus(), controller);
    Chain(answer, FilterTransformationCapable(), device);
    Chain(answer, FilterCacheStatus(false), device);
    if (answer.IsAvailable() &&
        controller->IsAttributeFalse(
            ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_DISABLE_ENCRYPTION_ON_UNIT))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED,
             "FEAT_DISABLE_ENCRYPTION_ON_UNIT is not enabled");
    Chain(answer, FilterIsNotBackupSet(), device);
    if (IsType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        if (answer.IsAvailable() &&
            !device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
                 "The volume status is not OK - ATTR_NAME_STATUS != OK");
        if (device->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                    ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
            Chain(answer, FilterIsCacheVolumeStatusOK(), device);
        if (const Core::DevicePtr array = Schema::FindOwningArray(device))
            if (answer.IsAvailable()) TestArrayState(answer, *array, kEncodeDriveArrayComments);
        if (answer.IsAvailable() && !IsEncryptedVolume(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                 "The volume is not encrypted");
    } else if (answer.IsAvailable()) {
        TestArrayState(answer, *device, kEncodeArrayComments);
        if (answer.IsAvailable() && FindEncryptedLogicalDrives(device).Size() == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, "No volumes are encrypted");
    }
    Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
    return answer;
}

WriteSetEncryptionDisableOnUnit::WriteSetEncryptionDisableOnUnit() : Core::DeviceOperation(7) {}
WriteSetEncryptionDisableOnUnit::~WriteSetEncryptionDisableOnUnit() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionDisableOnUnit::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionDisableOnUnitFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionDisableOnUnit::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> capability(new Core::Capability());
    const Core::DevicePtr controller =
        device ? Schema::FindOwningController(device) : Core::DevicePtr();
    if (!controller) return capability;
    AddLoginParameters(*capability, controller);
    if (IsType(device, ATTR_VALUE_TYPE_ARRAY))
        AddVolumeChoice(*capability, FindEncryptedLogicalDrives(device));
    return capability;
}

void WriteSetEncryptionDisableOnUnit::CheckLogin(Encryption& engine, bool& verified,
                                                 Core::OperationReturn& result) {
    CheckVolumeLogin(*this, engine, verified, result, false);
}

Core::OperationReturn WriteSetEncryptionDisableOnUnit::visit(Schema::LogicalDrive& device) {
    const std::uint32_t number = Schema::GetDriveNumber(device);
    return RunVolumeBody(*this, device.GetSelf(),
                         [number](Encryption& e, Core::OperationReturn& r) {
                             e.SendRekey(Encryption::kLogicalDrive, number, r);
                         });
}

Core::OperationReturn WriteSetEncryptionDisableOnUnit::visit(Schema::Array& device) {
    const Core::DevicePtr self = device.GetSelf();
    std::vector<std::uint32_t> numbers;
    if (!ChosenDriveNumbers(*this, Schema::FindOwningController(self),
                            FindEncryptedLogicalDrives(self), numbers)) {
        Core::OperationReturn result;
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
        return result;
    }
    return RunVolumeBody(*this, self, [&numbers](Encryption& e, Core::OperationReturn& r) {
        for (std::uint32_t number : numbers) e.SendRekey(Encryption::kLogicalDrive, number, r);
    });
}

Core::OperationReturn WriteSetEncryptionDisableOnUnit::visit(Schema::PhysicalDrive& device) {
    const std::uint32_t index = device.GetDriveMapIndex();
    return RunVolumeBody(*this, device.GetSelf(), [index](Encryption& e, Core::OperationReturn& r) {
        e.SendRekey(Encryption::kPhysicalDrive, index, r);
    });
}

}  // namespace Operations
