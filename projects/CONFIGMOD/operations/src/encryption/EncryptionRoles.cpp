// The encryption operations on the controller's role table and its firmware lock: one role's
// permissions changed (WriteSetEncryptionManageUser), every role reset to the controller's
// defaults (WriteSetEncryptionResetRoles) and the firmware locked or unlocked
// (WriteSetEncryptionFirmwareLock). Their classes are declared in EncryptionOperations.h.
//
// The role table holds at most ten entries however many the controller counts, and a role is
// changed only by a name the table holds: its permission word is the one of that same entry.

#include <iterator>
#include <string>

#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ConfigFilterShape::Fail;
using EncryptionFrame::CapabilityPtr;

constexpr std::uint32_t kManageUserMask = 0x40000;
constexpr std::uint32_t kResetRolesMask = 0x200000;
constexpr std::uint32_t kFirmwareLockMask = 0x80;
// The entries a role table holds.
constexpr std::uint32_t kRoleEntries = 10;
constexpr std::uint16_t kNoRole = 0xFFFF;

// One service of the permission word: its bit is 1 << row; its parameter takes the TRUE or the
// FALSE value; offered rows appear in the capability.
struct RoleService {
    const char* parameter;
    const char* trueValue;
    const char* falseValue;
    bool offered;
};

constexpr RoleService kRoleServices[] = {
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_TIME,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_TIME_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_TIME_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_IKEK,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_IKEK_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_IKEK_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_SERVER,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_SERVER_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_SERVER_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_PASSWORD_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_MODE,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_MODE_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_MODE_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_KEK_CACHE,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_KEK_CACHE_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_KEK_CACHE_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_REKEY,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_REKEY_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_REKEY_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_FACTORYMODE,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_FACTORYMODE_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_FACTORYMODE_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_KEY_PARAMS,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_KEY_PARAMS_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_KEY_PARAMS_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_VERIFY_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_VERIFY_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_VERIFY_PASSWORD_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_RECOVERY_PARAMS,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_RECOVERY_PARAMS_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_RECOVERY_PARAMS_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_CHECK_RECOVERY_PARAMS,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHECK_RECOVERY_PARAMS_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHECK_RECOVERY_PARAMS_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_CHANGE_REMOVE_BOOT_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_CHANGE_REMOVE_BOOT_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_CHANGE_REMOVE_BOOT_PASSWORD_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SUSPEND_RESUME_BOOT_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SUSPEND_RESUME_BOOT_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SUSPEND_RESUME_BOOT_PASSWORD_FALSE", false},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_IMPORT_KEK,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_IMPORT_KEK_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_IMPORT_KEK_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_REMOVE_BOOT_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_REMOVE_BOOT_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_REMOVE_BOOT_PASSWORD_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_GET_PASSWORD_STATUS,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_GET_PASSWORD_STATUS_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_GET_PASSWORD_STATUS_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_DELEGATE_SERVICE,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_DELEGATE_SERVICE_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_DELEGATE_SERVICE_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_CHANGE_CRYPTO_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHANGE_CRYPTO_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHANGE_CRYPTO_PASSWORD_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_CHANGE_USER_PASSWORD,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHANGE_USER_PASSWORD_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHANGE_USER_PASSWORD_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_RESTORE_DEFAULTS,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_RESTORE_DEFAULTS_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_RESTORE_DEFAULTS_FALSE", true},
    {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_MASTER_KEY_NAME,
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_MASTER_KEY_NAME_TRUE",
     "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_LOCAL_MASTER_KEY_NAME_FALSE", true},
};

// The entries the table reports, at most ten.
std::uint32_t RoleEntries(Encryption& engine) {
    const std::uint32_t count = engine.GetNumberOfRoles();
    return count < kRoleEntries ? count : kRoleEntries;
}

// The common steps of the role and lock filters after the frame and status steps: encryption
// enabled (comment when given), the feature, a password set, a current login, the privilege.
struct RoleFilterSteps {
    const char* notEnabledComment;
    const char* feature;
    const char* featureComment;
    std::uint32_t mask;
    bool featureBeforePasswords;
};

Core::FilterReturn ApplyRoleFilter(const Core::DevicePtr& device, const RoleFilterSteps& steps) {
    Core::FilterReturn answer;
    EncryptionFrame::FrameAndStatusSteps(answer, device);
    if (answer.IsAvailable() &&
        !device->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, steps.notEnabledComment);
    if (steps.featureBeforePasswords)
        EncryptionFrame::FeatureStep(answer, *device, steps.feature, steps.featureComment);
    if (answer.IsAvailable() && !EncryptionFrame::AnyPasswordSet(*device))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET);
    if (!steps.featureBeforePasswords)
        EncryptionFrame::FeatureStep(answer, *device, steps.feature, steps.featureComment);
    EncryptionFrame::LoggedInAndCurrentStep(answer, device);
    EncryptionFrame::PrivilegeStep(answer, device, steps.mask);
    return answer;
}

constexpr char kUserRolesFeature[] = "FEAT_CONFIG_USER_ROLES is not enabled";

class WriteSetEncryptionManageUserFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        return ApplyRoleFilter(device,
                               {"Encryption is not enabled on the controller",
                                ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_CONFIGURABLE_USER_ROLES,
                                kUserRolesFeature, kManageUserMask, true});
    }
};

class WriteSetEncryptionResetRolesFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        return ApplyRoleFilter(
            device, {nullptr, ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_CONFIGURABLE_USER_ROLES,
                     kUserRolesFeature, kResetRolesMask, true});
    }
};

class WriteSetEncryptionFirmwareLockFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        return ApplyRoleFilter(
            device,
            {"Encryption is not enabled", ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_FIRMWARE_LOCK,
             "FEAT_FIRMWARE_LOCK is not enabled", kFirmwareLockMask, false});
    }
};

}  // namespace

// ---- one role's permissions ----

WriteSetEncryptionManageUser::WriteSetEncryptionManageUser() : Core::DeviceOperation(7) {}
WriteSetEncryptionManageUser::~WriteSetEncryptionManageUser() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionManageUser::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionManageUserFilter());
}

void WriteSetEncryptionManageUser::AddPermissionClasses(Core::Capability& role,
                                                        std::uint32_t word) {
    for (std::uint32_t bit = 0; bit < std::size(kRoleServices); ++bit) {
        const RoleService& service = kRoleServices[bit];
        if (!service.offered) continue;
        const bool set = (word & (1u << bit)) != 0;
        CapabilityPtr permission =
            EncryptionFrame::TextClass(service.parameter, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        permission->ReceiveCapability(EncryptionFrame::ValueInstance(service.trueValue, set, set));
        permission->ReceiveCapability(
            EncryptionFrame::ValueInstance(service.falseValue, !set, !set));
        role.ReceiveCapability(permission);
    }
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionManageUser::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    Encryption engine = Encryption::EncryptionFromDevice(device);
    CapabilityPtr user = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_USER_CAPS_USER,
                                                    ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    const std::uint32_t entries = engine.HasController() ? RoleEntries(engine) : 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t word = engine.GetRolePermissions(i);
        CapabilityPtr role = EncryptionFrame::ValueInstance(engine.GetRoleName(i), i == 0, i == 0);
        AddPermissionClasses(*role, word);
        user->ReceiveCapability(role);
    }
    capability->ReceiveCapability(user);
    return capability;
}

std::uint16_t WriteSetEncryptionManageUser::FindRoleNumber(const std::string& name,
                                                           Schema::ArrayController& controller,
                                                           std::uint32_t& position) {
    Encryption engine(&controller);
    std::uint16_t number = kNoRole;
    const std::uint32_t entries = RoleEntries(engine);
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (engine.GetRoleName(i) != name) continue;
        number = static_cast<std::uint16_t>(engine.GetRoleValue(i) & 0xFFFFu);
        position = i;
    }
    return number;
}

void WriteSetEncryptionManageUser::ApplyPermissionParameter(const char* name, std::uint32_t mask,
                                                            std::uint32_t& word) const {
    if (!HasAttribute(name)) return;
    const std::string value = GetAttributeString(name);
    const bool set = value.size() >= 4 && value.compare(value.size() - 4, 4, "TRUE") == 0;
    word = set ? (word | mask) : (word & ~mask);
}

Core::OperationReturn WriteSetEncryptionManageUser::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ENCRYPTION_USER_CAPS_USER)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_ENCRYPTION_USER_CAPS_USER);
        return result;
    }
    std::uint32_t position = 0;
    const std::uint16_t role =
        FindRoleNumber(GetAttributeString(ATTR_NAME_ENCRYPTION_USER_CAPS_USER), device, position);
    // A name the table does not hold names no role: nothing is changed for it.
    if (role == kNoRole) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_USER_CAPS_USER);
        return result;
    }
    Encryption engine(&device);
    if (!EncryptionFrame::LoginNotEnded(engine, result)) return result;
    const std::uint32_t old = engine.GetRolePermissions(position);
    std::uint32_t word = old;
    for (std::uint32_t bit = 0; bit < std::size(kRoleServices); ++bit)
        ApplyPermissionParameter(kRoleServices[bit].parameter, 1u << bit, word);
    if (word != old) engine.SetRoleServices(word, role, result);
    return result;
}

// ---- role reset ----

WriteSetEncryptionResetRoles::WriteSetEncryptionResetRoles() : Core::DeviceOperation(7) {}
WriteSetEncryptionResetRoles::~WriteSetEncryptionResetRoles() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionResetRoles::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionResetRolesFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionResetRoles::GetCapability(Core::DevicePtr) {
    return EncryptionFrame::FreeTextCapability({});
}

Core::OperationReturn WriteSetEncryptionResetRoles::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    if (EncryptionFrame::LoginNotEnded(engine, result)) engine.ResetRoleServices(result);
    return result;
}

// ---- firmware lock ----

WriteSetEncryptionFirmwareLock::WriteSetEncryptionFirmwareLock() : Core::DeviceOperation(7) {}
WriteSetEncryptionFirmwareLock::~WriteSetEncryptionFirmwareLock() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionFirmwareLock::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionFirmwareLockFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionFirmwareLock::GetCapability(
    Core::DevicePtr device) {
    const bool locked = device && device->AttributeEquals(ATTR_NAME_ENCRYPTION_FW_LOCKED,
                                                          ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE);
    CapabilityPtr capability(new Core::Capability());
    CapabilityPtr action = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_FWLOCK_ACTION,
                                                      ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    action->ReceiveCapability(
        EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK, false, locked));
    action->ReceiveCapability(
        EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_UNLOCK, false, !locked));
    capability->ReceiveCapability(action);
    return capability;
}

Core::OperationReturn WriteSetEncryptionFirmwareLock::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_ENCRYPTION_FWLOCK_ACTION)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_ENCRYPTION_FWLOCK_ACTION);
        return result;
    }
    // Only the two offered actions: a misspelt one would unlock.
    const bool lock = AttributeEquals(ATTR_NAME_ENCRYPTION_FWLOCK_ACTION,
                                      ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK);
    if (!lock && !AttributeEquals(ATTR_NAME_ENCRYPTION_FWLOCK_ACTION,
                                  ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_UNLOCK)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_FWLOCK_ACTION);
        return result;
    }
    Encryption engine(&device);
    if (!EncryptionFrame::LoginNotEnded(engine, result)) return result;
    // The firmware locked (bit 14) or not as asked already: nothing to send.
    bool locked = false;
    if (engine.ReadStatusBit(0x4000u, locked) && locked == lock)
        return Core::NothingChanged(EncryptionFrame::kEncryptionSettingKept);
    engine.SetFirmwareLock(lock, result);
    return result;
}

}  // namespace Operations
