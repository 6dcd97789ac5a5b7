// Controller modes and policies kept in CONTROLLER_PARAMETERS: the sanitize lock, the spare
// activation mode, the drive write cache policy and the HBA mode.

#include <cstdlib>
#include <map>

#include "CONFIGMOD/operations/src/HeldAlready.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/PredictiveSpareRebuild.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace ControllerModesDetail {

namespace {

using namespace Settings;
namespace Place = Schema::Field;

// ---- sanitize lock

struct LockRow {
    const char* text;
    const char* pendingText;
    std::uint8_t code;             // bits 4-7 of bSanitizePolicy
    const char* supportAttribute;  // null: always allowed
};
constexpr LockRow kLocks[] = {
    {ATTR_VALUE_SANITIZE_LOCK_FREEZE, ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE, 1,
     ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED},
    {ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE, ATTR_VALUE_PENDING_SANITIZE_LOCK_ANTIFREEZE, 2,
     ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED},
    {ATTR_VALUE_SANITIZE_LOCK_NONE, ATTR_VALUE_PENDING_SANITIZE_LOCK_NONE, 0, nullptr},
};

class WriteSetSanitizeLockFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        if (answer.IsAvailable() && device &&
            !device->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED) &&
            !device->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED))
            ConfigFilterShape::Fail(answer,
                                    ATTR_VALUE_UNAVAILABLE_REASON_SANITIZE_LOCK_NOT_SUPPORTED,
                                    "The controller does not support freeze or anti-freeze");
        return answer;
    }
};

// ---- spare activation mode

bool IsPredictiveOn(const Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                      ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
}

bool HasBadSedStatus(const Core::Device& drive) {
    for (const char* status : {ATTR_VALUE_STATUS_SED_LOCKED, ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS,
                               ATTR_VALUE_STATUS_SED_QUAL_FAILED})
        if (drive.AttributeEquals(ATTR_NAME_STATUS, status)) return true;
    return false;
}

// The tests of one array and its logical drives while the answer is still available.
void CheckSpareModeArray(Core::FilterReturn& answer, const Common::shared_ptr<Core::Device>& handle,
                         bool predictive) {
    auto* array = dynamic_cast<Schema::Array*>(handle.Get());
    if (!array) return;
    const bool roaming =
        array->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING);
    const bool activeSpares = array->GetActiveSpareDriveMap().CountSetBits() != 0;
    const bool spares = array->GetSpareDriveMap().CountSetBits() != 0;
    const Schema::DeviceHandleList drives =
        Schema::FindDevicesOfType(handle, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    for (auto d = drives.Begin(); d != drives.End() && answer.IsAvailable(); ++d) {
        if (!*d) continue;
        const Core::Device& drive = **d;
        const bool raid0 = predictive && drive.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
        if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY))
            ConfigFilterShape::Fail(
                answer,
                ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_HAS_MISSING_KEYS);
        else if (raid0 && activeSpares)
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ACTIVE_SPARE);
        else if (raid0 && roaming)
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_ROAMING_SPARE_ARRAY_HAS_RAID_0_DRIVE);
        else if (HasBadSedStatus(drive))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_BAD_SED_STATUS,
                "One or more logical drives have the status of ATTR_VALUE_STATUS_SED_LOCKED || "
                "ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS || ATTR_VALUE_STATUS_SED_QUAL_FAILED");
        else if (raid0 && spares &&
                 (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_MANAGED_SED_LOCKED) ||
                  drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)))
            ConfigFilterShape::Fail(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_RAID_0_DRIVE_WITH_BAD_STATUS,
                "One or more RAID 0 logical drives have spares and the status of "
                "ATTR_VALUE_STATUS_MANAGED_SED_LOCKED | ATTR_VALUE_STATUS_FAILED");
    }
    if (answer.IsAvailable() && array->AttributeEquals(ATTR_NAME_IS_ARRAY_TRANSFORMING,
                                                       ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE))
        ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING);
}

class SpareModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) {
            ConfigFilterShape::FailMissingDevice(answer, "No controller");
            return answer;
        }
        if (!device->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED,
                                     ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE)) {
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        ConfigFilterShape::Chain(answer, FilterAbnormalVolumeState(), device);
        if (!WriteSetCapabilityMask::KvtScripting.load())
            ConfigFilterShape::Chain(answer, FilterConfiguredController(), device);
        const bool predictive = IsPredictiveOn(*device);
        const Schema::DeviceHandleList arrays =
            Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY);
        for (auto a = arrays.Begin(); a != arrays.End() && answer.IsAvailable(); ++a)
            CheckSpareModeArray(answer, *a, predictive);
        return answer;
    }
};

// ---- drive write cache policy

constexpr const char* kPolicyActions[] = {ATTR_VALUE_ACTION_DEFAULT, ATTR_VALUE_ACTION_ENABLE,
                                          ATTR_VALUE_ACTION_DISABLE, ATTR_VALUE_ACTION_UNCHANGED};
constexpr const char* kPolicyValues[] = {
    ATTR_VALUE_DWC_POLICY_DWC_DEFAULT, ATTR_VALUE_DWC_POLICY_DWC_ENABLE,
    ATTR_VALUE_DWC_POLICY_DWC_DISABLE, ATTR_VALUE_DWC_POLICY_DWC_UNCHANGED};
constexpr std::size_t kPolicyBytes = 6;

// The 2-bit code of a policy text; empty for a text that keeps the old code. Only configured
// drives know "unchanged" (3), and only where the controller supports it; elsewhere it is 0.
std::optional<std::uint8_t> PolicyCode(const std::string& text, bool configured,
                                       bool unchangedSupported) {
    for (std::uint8_t code = 0; code < std::size(kPolicyActions); ++code) {
        if (text != kPolicyActions[code]) continue;
        if (code == 3 && !(configured && unchangedSupported)) return std::uint8_t{0};
        return code;
    }
    return std::nullopt;
}

class WriteManageDriveWriteCachePolicyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device || !device->IsAttributeTrue(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT)) {
            ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                                    "This controller does not support the Drive Write Cache "
                                    "Policy feature");
            return answer;
        }
        ConfigFilterShape::Chain(answer, FilterControllerStatus(), device);
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        return answer;
    }
};

void AddPolicyClass(const Common::shared_ptr<Core::Capability>& root, const char* name,
                    const std::string& current, bool unchanged) {
    const auto node =
        NewClass(name, ATTR_VALUE_INSTANCE_TYPE_STRING, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (std::size_t k = 0; k < std::size(kPolicyActions); ++k)
        if (k < 3 || unchanged)
            AddInstance(node, Core::AttributeValue(kPolicyActions[k]), k == 0,
                        current == kPolicyValues[k]);
    Core::CapabilitySubscriber::AddCapability(root, node);
}

// ---- HBA mode

class WriteSetHBAModeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        using ConfigFilterShape::Fail;
        if (!device || !device->AttributeEquals(ATTR_NAME_HBA_MODE_SUPPORTED,
                                                ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "The controller is reporting it does not support HBA mode - "
                 "(pIDControllerBuffer->dwYetMoreControllerFlags & BIT25)",
                 "Upgrade the controller and/or FW");
            return answer;
        }
        const Core::Device& c = *device;
        ConfigFilterShape::Chain(answer, FilterOFAStatus(), device);
        if (!answer.IsAvailable()) return answer;
        if (c.AttributeEquals(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                              ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                 "The controller is reporting it supports Mixed mode\n",
                 "Use the WriteSetPortMode operation.");
            return answer;
        }
        if (!CheckHBAFirmware(c, answer)) return answer;
        if (c.AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                              ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT,
                 "Encryption is configured on the controller", "Clear Encryption Configuration");
            return answer;
        }
        // Only a count known to be 0 lets the switch through: an absent count may hide volumes
        // that HBA mode would make inaccessible.
        if (!c.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_COUNT, "0"))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_VOLUMES,
                 "There are existing logical volumes on the controller",
                 "Delete all arrays and volumes prior to switching to HBA mode");
        return answer;
    }
};

}  // namespace

}  // namespace ControllerModesDetail

// ---- WriteSetSanitizeLock

WriteSetSanitizeLock::WriteSetSanitizeLock() : Core::DeviceOperation(7) {}
WriteSetSanitizeLock::~WriteSetSanitizeLock() = default;

Common::shared_ptr<Core::Filter> WriteSetSanitizeLock::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new ControllerModesDetail::WriteSetSanitizeLockFilter());
}

Common::shared_ptr<Core::Capability> WriteSetSanitizeLock::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ControllerModesDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device || !device->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED)) return root;
    const Core::Device& c = *device;
    const bool pending = c.HasAttribute(ATTR_NAME_PENDING_SANITIZE_LOCK);
    const bool vendorDefault = c.AttributeEquals(ATTR_NAME_CONTROLLER_VENDOR_ID, "Vantor") ||
                               c.AttributeEquals(ATTR_NAME_CONTROLLER_VENDOR_ID, "ZL");
    const auto node = NewClass(ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const LockRow& row : kLocks) {
        // A pending change shows as the current value.
        const bool current =
            pending ? c.AttributeEquals(ATTR_NAME_PENDING_SANITIZE_LOCK, row.pendingText)
                    : c.AttributeEquals(ATTR_NAME_SANITIZE_LOCK, row.text);
        const bool isDefault = row.code == (vendorDefault ? 2 : 0) && row.code != 1;
        AddInstance(node, Core::AttributeValue(row.text), isDefault, current);
    }
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteSetSanitizeLock::visit(Schema::ArrayController& controller) {
    using namespace ControllerModesDetail;
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_SANITIZE_LOCK)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SANITIZE_LOCK);
        return result;
    }
    // The lock asked for is checked before anything is sent.
    const std::string text = GetAttributeString(ATTR_NAME_SANITIZE_LOCK);
    const LockRow* lock = nullptr;
    for (const LockRow& row : kLocks)
        if (text == row.text &&
            (!row.supportAttribute || controller.IsAttributeTrue(row.supportAttribute)))
            lock = &row;
    if (!lock) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SANITIZE_LOCK);
        return result;
    }
    ParametersBuffer parameters;
    if (!SenseParameters(controller, parameters, result)) return result;
    const ParametersBuffer sensed = parameters;
    const auto& policy = Place::ControllerParameters<"bSanitizePolicy">();
    WriteField(parameters, policy,
               (ReadField(parameters, policy) & 0x0F) | (std::uint64_t{lock->code} << 4));
    if (auto kept = Held::Unchanged(parameters, sensed, kSettingsKept)) return *kept;
    SetParameters(controller, parameters, result);
    return result;
}

// ---- WriteSetSpareMode

WriteSetSpareMode::WriteSetSpareMode() : Core::DeviceOperation(7) {}
WriteSetSpareMode::~WriteSetSpareMode() = default;

Common::shared_ptr<Core::Filter> WriteSetSpareMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ControllerModesDetail::SpareModeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetSpareMode::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ControllerModesDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const bool predictive = device && IsPredictiveOn(*device);
    const auto node = NewClass(ATTR_NAME_SPARE_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    AddInstance(node, Core::AttributeValue(ATTR_VALUE_SPARE_MODE_LEGACY), true, !predictive);
    AddInstance(node, Core::AttributeValue(ATTR_VALUE_SPARE_MODE_PREDICTIVE_SPARE_REBUILD), false,
                predictive);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteSetSpareMode::visit(Schema::ArrayController& controller) {
    using namespace ControllerModesDetail;
    Core::OperationReturn result;
    if (!HasAttribute(ATTR_NAME_SPARE_MODE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SPARE_MODE);
        return result;
    }
    const std::string text = GetAttributeString(ATTR_NAME_SPARE_MODE);
    const bool toPredictive = text == ATTR_VALUE_SPARE_MODE_PREDICTIVE_SPARE_REBUILD;
    if (!toPredictive && text != ATTR_VALUE_SPARE_MODE_LEGACY) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SPARE_MODE);
        return result;
    }
    // The bit is set to the mode asked for, never flipped blindly: a published mode that is no
    // longer the controller's cannot turn the request around. The mode the controller is in
    // (found by the sense) is not written again.
    if (!SetPredictiveSpareRebuild(controller, toPredictive, result) && result.IsSuccess())
        return Core::NothingChanged("STR_NOTE_NOTHING_CHANGED_SPARE_MODE");
    return result;
}

// ---- WriteManageDriveWriteCachePolicy

WriteManageDriveWriteCachePolicy::WriteManageDriveWriteCachePolicy() : Core::DeviceOperation(7) {}
WriteManageDriveWriteCachePolicy::~WriteManageDriveWriteCachePolicy() = default;

Common::shared_ptr<Core::Filter> WriteManageDriveWriteCachePolicy::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new ControllerModesDetail::WriteManageDriveWriteCachePolicyFilter());
}

Common::shared_ptr<Core::Capability> WriteManageDriveWriteCachePolicy::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ControllerModesDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    const Core::Device& c = *device;
    if (c.IsAttributeTrue(ATTR_NAME_DWC_POLICY_SUPPORTS_CONFIGURED))
        AddPolicyClass(root, ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED,
                       c.GetAttributeString(ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED),
                       c.IsAttributeTrue(ATTR_NAME_DWC_UNCHANGED_SUPPORTED));
    if (c.IsAttributeTrue(ATTR_NAME_DWC_POLICY_SUPPORTS_UNCONFIGURED))
        AddPolicyClass(root, ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_UNCONFIGURED,
                       c.GetAttributeString(ATTR_NAME_DWC_POLICY_SAS_HDD_UNCONFIGURED), false);
    if (c.IsAttributeTrue(ATTR_NAME_DWC_POLICY_SUPPORTS_HBA) &&
        c.IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED))
        AddPolicyClass(root, ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_HBA,
                       c.GetAttributeString(ATTR_NAME_DWC_POLICY_SAS_HDD_HBA), false);
    return root;
}

Core::OperationReturn WriteManageDriveWriteCachePolicy::visit(Schema::ArrayController& controller) {
    using namespace ControllerModesDetail;
    Core::OperationReturn result;
    // Bits 1-0 configured, 3-2 unconfigured, 5-4 HBA.
    const struct {
        const char* name;
        unsigned shift;
        bool configured;
    } fields[] = {{ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED, 0, true},
                  {ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_UNCONFIGURED, 2, false},
                  {ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_HBA, 4, false}};
    bool any = false;
    for (const auto& field : fields) any = any || HasAttribute(field.name);
    if (!any) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED);
        return result;
    }
    const bool unchangedSupported = controller.IsAttributeTrue(ATTR_NAME_DWC_UNCHANGED_SUPPORTED);
    ParametersBuffer parameters;
    if (!SenseParameters(controller, parameters, result)) return result;
    const ParametersBuffer sensed = parameters;
    const auto& policies = Place::ControllerParameters<"bDriveWriteCachePolicy">();
    if (!Place::Inside(parameters.ByteSize(), policies)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        return result;
    }
    // Each drive type keeps its own codes in the fields not given; bits 7-6 are written as 0.
    std::uint8_t* bytes = parameters.Bytes() + policies.offset;
    for (std::size_t type = 0; type < kPolicyBytes && type < policies.size; ++type) {
        std::uint8_t policy = bytes[type] & 0x3F;
        for (const auto& field : fields) {
            const auto code =
                PolicyCode(GetAttributeString(field.name), field.configured, unchangedSupported);
            if (!code) continue;
            policy = static_cast<std::uint8_t>((policy & ~(0x3u << field.shift)) |
                                               (unsigned{*code} << field.shift));
        }
        bytes[type] = policy;
    }
    if (auto kept = Held::Unchanged(parameters, sensed, kSettingsKept)) return *kept;
    SetParameters(controller, parameters, result);
    return result;
}

// ---- WriteSetHBAMode

WriteSetHBAMode::WriteSetHBAMode() : Core::DeviceOperation(7) {}
WriteSetHBAMode::~WriteSetHBAMode() = default;

Common::shared_ptr<Core::Filter> WriteSetHBAMode::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ControllerModesDetail::WriteSetHBAModeFilter());
}

Common::shared_ptr<Core::Capability> WriteSetHBAMode::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    using namespace ControllerModesDetail;
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device ||
        !device->AttributeEquals(ATTR_NAME_HBA_MODE_SUPPORTED, ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE))
        return root;
    const bool hba =
        device->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    const auto node = NewClass(ATTR_NAME_HBA_MODE, ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    AddInstance(node, Core::AttributeValue(ATTR_VALUE_HBA_MODE_ENABLE), false, hba);
    AddInstance(node, Core::AttributeValue(ATTR_VALUE_HBA_MODE_DISABLE), true, !hba);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteSetHBAMode::visit(Schema::ArrayController& controller) {
    using namespace ControllerModesDetail;
    Core::OperationReturn result;
    const bool given = HasAttribute(ATTR_NAME_HBA_MODE);
    const std::string text = GetAttributeString(ATTR_NAME_HBA_MODE);
    const bool enable = text == ATTR_VALUE_HBA_MODE_ENABLE;
    // A text that is neither is refused before anything is sent.
    if (given && !enable && text != ATTR_VALUE_HBA_MODE_DISABLE) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_HBA_MODE);
        return result;
    }
    ParametersBuffer parameters;
    if (!SenseParameters(controller, parameters, result) || !given) return result;
    // On a smart-HBA controller bit 2 is the mixed mode, which this operation leaves alone.
    const bool smart = controller.AttributeEquals(ATTR_NAME_DRAVEL_MODE_SUPPORTED,
                                                  ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE);
    const ParametersBuffer sensed = parameters;
    WriteBits(parameters, Place::ControllerParameters<"bNVRAMFlags">(), smart ? 0x08 : 0x0C,
              enable);
    if (auto kept = Held::Unchanged(parameters, sensed, kSettingsKept)) return *kept;
    SetParameters(controller, parameters, result);
    return result;
}

}  // namespace Operations
