#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"

#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

using ConfigFilterShape::Fail;

namespace {

constexpr char kLogInAdvice[] = "Log in to the controller";

void FailNotAController(Core::FilterReturn& answer) {
    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_SUPPORTED,
         "Encryption is not supported on this device");
}

}  // namespace

Core::FilterReturn FilterEncryptionCheckControllerLockout::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (device->AttributeEquals(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED,
             "The controller is locked (boot password missing) - ENCRYPTION_BOOT_PASSWORD_STATUS "
             "(pBootPasswordStatus->wStatus & BIT1)",
             "Enter or remove the boot-time controller password");
    else if (device->IsAttributeTrue(
                 ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
             "Can't delete volumes when adapter is waiting for the managed SED password");
    return answer;
}

Core::FilterReturn FilterEncryptionCheckControllerOneButtonMode::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (device->AttributeEquals(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE,
             "The controller has been set up in One Button encryption mode",
             "Disable One Button Encryption by performing a factory reset");
    return answer;
}

Core::FilterReturn FilterEncryptionStatus::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device->AttributeEquals(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                 ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_SUPPORTED,
             "Encryption is not supported on this controller");
    else if (device->AttributeEquals(ATTR_NAME_ENCRYPTION_SELFTEST_STATUS,
                                     ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_SELFTEST_FAILED,
             "The Encryption Selftest failed on the controller - ID Controller "
             "(dwEncryptionStatus & BIT3)",
             "Replace the controller");
    else if (device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_ENABLED,
             "SED based encryption is already enabled for this controller");
    return answer;
}

Core::FilterReturn FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer = FilterEncryptionStatus().Apply(device);
    if (!answer.IsAvailable()) return answer;
    if (!device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                 ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET,
             "There is no password set for the crypto officer on this controller",
             "Initialize the controller encryption setup");
        return answer;
    }
    Encryption engine = Encryption::EncryptionFromDevice(device);
    if (!engine.HasController()) {
        FailNotAController(answer);
    } else if (!engine.IsLoggedIn()) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NEEDS_LOGIN,
             "There is no encryption user logged in on this controller", kLogInAdvice);
    } else if (!engine.IsLoginCurrent()) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT,
             "There is an encryption user logged in on this controller but the login has timed "
             "out",
             kLogInAdvice);
    }
    return answer;
}

Core::FilterReturn FilterEncryptionCheckPrivilege::Apply(Common::shared_ptr<Core::Device>) {
    return Core::FilterReturn();
}

Core::FilterReturn FilterEncryptionCheckPrivilege::EncryptionRoleCheck(
    Common::shared_ptr<Core::Device> device, std::uint32_t permissionMask) {
    Core::FilterReturn answer;
    if (permissionMask == 0) return answer;
    Encryption engine = Encryption::EncryptionFromDevice(device);
    if (!engine.HasController())
        FailNotAController(answer);
    else if (!engine.LoggedInRoleHasPermission(permissionMask))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INSUFFICIENT_PRIVILEGE,
             "The logged in user does not have the ability to run the requested operation - "
             "ENCRYPTION_ROLE_ATTRIBUTES",
             "Logout and then log back in as the CRYPTO user");
    return answer;
}

Core::FilterReturn FilterEncryptionCheckAllPortsHBA::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED) ||
        !device->IsAttributeFalse(ATTR_NAME_HBA_ENCRYPTION_SUPPORTED))
        return answer;
    bool allHba = true;
    bool allPendingHba = true;
    for (const Core::DevicePtr& port : Schema::FindDescendants(
             device, Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PORT)))) {
        if (port->HasAttribute(ATTR_NAME_PORT_MODE) &&
            !port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA))
            allHba = false;
        if (!port->AttributeEquals(ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_HBA))
            allPendingHba = false;
    }
    if (allHba)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_HBA,
             "Encryption cannot be configured because all controller ports are in HBA mode",
             "Change a port to either RAID or mixed mode and reboot");
    else if (allPendingHba)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_PENDING_HBA,
             "Encryption cannot be configured because all controller ports will be in HBA mode "
             "after a reboot",
             "Change a port to either RAID or mixed mode");
    return answer;
}
