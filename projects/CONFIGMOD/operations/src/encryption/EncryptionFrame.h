// The frame the controller encryption operations share: their capability classes, the failure
// form of their bodies and the steps of their filters.
//
// Filters run their steps in order, each later one only while the answer is still available
// (ConfigFilterShape); a step marked "regardless" runs whatever the answer so far and, when it
// fires, its reason alone replaces the earlier one (comment and advice included).
//
// Thread-safety: stateless helpers; the login store has its own lock (Encryption.h).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations::EncryptionFrame {

using CapabilityPtr = Common::shared_ptr<Core::Capability>;

// Why an encryption setting's write sent nothing (Core::NothingChanged): the controller holds it.
inline constexpr char kEncryptionSettingKept[] = "STR_NOTE_NOTHING_CHANGED_ENCRYPTION";

// A single, absolute text parameter with the given range.
inline CapabilityPtr TextClass(const char* name, const char* range) {
    return CapabilityPtr(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE), Core::AttributeValue(range)));
}

inline CapabilityPtr ValueInstance(const std::string& value, bool isDefault, bool isCurrent) {
    return CapabilityPtr(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
}

// A free text of minimum to maximum characters: an open class with one empty instance.
inline CapabilityPtr FreeTextClass(const char* name, const char* minimum, const char* maximum) {
    CapabilityPtr text = TextClass(name, ATTR_VALUE_INSTANCE_RANGE_OPEN);
    text->SetAttribute(ATTR_NAME_MAXIMUM_VALUE, Core::AttributeValue(maximum));
    text->SetAttribute(ATTR_NAME_MINIMUM_VALUE, Core::AttributeValue(minimum));
    text->ReceiveCapability(ValueInstance("", false, false));
    return text;
}

// A capability of free texts only (none: no parameters), in the order given.
struct FreeText {
    const char* name;
    const char* minimum;
    const char* maximum;
};
inline CapabilityPtr FreeTextCapability(std::initializer_list<FreeText> texts) {
    CapabilityPtr capability(new Core::Capability());
    for (const FreeText& text : texts)
        capability->ReceiveCapability(FreeTextClass(text.name, text.minimum, text.maximum));
    return capability;
}

// The first steps of most filters: no pending firmware activation, not in one-button mode.
inline void FrameSteps(Core::FilterReturn& answer, const Core::DevicePtr& device) {
    ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
    ConfigFilterShape::Chain(answer, FilterEncryptionCheckControllerOneButtonMode(), device);
}

// The frame steps, then FilterEncryptionStatus.
inline void FrameAndStatusSteps(Core::FilterReturn& answer, const Core::DevicePtr& device) {
    FrameSteps(answer, device);
    ConfigFilterShape::Chain(answer, FilterEncryptionStatus(), device);
}

// The privilege step: the logged-in role (or nobody) may use a service of mask.
inline void PrivilegeStep(Core::FilterReturn& answer, const Core::DevicePtr& device,
                          std::uint32_t mask) {
    if (answer.IsAvailable())
        answer = FilterEncryptionCheckPrivilege().EncryptionRoleCheck(device, mask);
}

// A step that runs regardless: its reason replaces whatever the answer held.
inline void FailRegardless(Core::FilterReturn& answer, const char* reason) {
    answer = Core::FilterReturn();
    ConfigFilterShape::Fail(answer, reason);
}

// Unless the answer is already unavailable: the reason when the attribute holds its _FALSE value
// (absent passes).
inline void FeatureStep(Core::FilterReturn& answer, const Core::Device& device,
                        const char* attribute, const char* comment) {
    if (answer.IsAvailable() && device.IsAttributeFalse(attribute))
        ConfigFilterShape::Fail(
            answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED, comment);
}

// The login steps of the role and lock operations: logged in, then the login current.
inline void LoggedInAndCurrentStep(Core::FilterReturn& answer, const Core::DevicePtr& device) {
    if (!answer.IsAvailable()) return;
    Encryption engine = Encryption::EncryptionFromDevice(device);
    if (!engine.IsLoggedIn())
        ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN);
    else if (!engine.IsLoginCurrent())
        ConfigFilterShape::Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT);
}

// A login that ended (aged out) since the page was built fails the body with the timeout, so no
// command goes out on it; false then.
inline bool LoginNotEnded(Encryption& engine, Core::OperationReturn& result) {
    if (!engine.IsLoggedIn() || engine.IsLoginCurrent()) return true;
    result = Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
    return false;
}

// Either password of the controller is set.
inline bool AnyPasswordSet(const Core::Device& device) {
    return device.AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                  ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE) ||
           device.AttributeEquals(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET,
                                  ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE);
}

// A closed class of the given values, each with its default and current marks; a value not
// offered is left out.
struct Choice {
    const char* value;
    bool isDefault;
    bool isCurrent;
    bool offered = true;
};
inline CapabilityPtr ChoiceClass(const char* name, std::initializer_list<Choice> choices) {
    CapabilityPtr choice = TextClass(name, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    for (const Choice& c : choices)
        if (c.offered) choice->ReceiveCapability(ValueInstance(c.value, c.isDefault, c.isCurrent));
    return choice;
}

// The parameter is absent or one of the values; otherwise the result names it. A misspelt
// choice must not take the other branch (disable, remote, mixed off).
inline bool RequireOneOf(const Core::DeviceOperation& operation, const char* name,
                         std::initializer_list<const char*> values, Core::OperationReturn& result) {
    if (!operation.HasAttribute(name)) return true;
    for (const char* value : values)
        if (operation.AttributeEquals(name, value)) return true;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
    return false;
}

// The parameter is present and one of the values; otherwise the result names it (missing or
// invalid).
inline bool RequireChoice(const Core::DeviceOperation& operation, const char* name,
                          std::initializer_list<const char*> values,
                          Core::OperationReturn& result) {
    if (operation.HasAttribute(name)) return RequireOneOf(operation, name, values, result);
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
    return false;
}

// Some logical drive below the controller passes test (all of them are looked at).
inline bool AnyLogicalDrive(const Core::DevicePtr& controller,
                            const std::function<bool(const Core::Device&)>& test) {
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(controller);
    bool found = false;
    for (auto it = drives.Begin(); it != drives.End(); ++it)
        if (*it && test(**it)) found = true;
    return found;
}

// A rekey or an encode runs or waits on the drive.
inline bool IsKeyTransforming(const Core::Device& drive) {
    return drive.IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING) ||
           drive.IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT) ||
           drive.IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING) ||
           drive.IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING);
}

inline bool IsEncryptedVolume(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                 ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
}

inline bool IsVolumeWithoutKey(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY);
}

// Field widths of the key texts: a longer text would be cut to a key nobody chose.
constexpr std::size_t kLocalKeyBytes = 32;
constexpr std::size_t kKeyNameBytes = 64;

// The key text fits the field of the key management it is meant for; otherwise the result names
// the parameter (nothing is sent).
inline bool KeyFits(const std::string& key, bool local, Core::OperationReturn& result,
                    const char* name = ATTR_NAME_KEK_NAME) {
    if (key.size() <= (local ? kLocalKeyBytes : kKeyNameBytes)) return true;
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name);
    return false;
}

}  // namespace Operations::EncryptionFrame
