// Shared filters of the controller encryption operations (FilterShape.h gives their common
// shape). All are applied to controllers and read the device they are applied to.
//
//   FilterEncryptionCheckControllerLockout   not locked by a missing boot password, not waiting
//       for the managed-SED adapter password.
//   FilterEncryptionCheckControllerOneButtonMode  not set up in one-button encryption mode.
//   FilterEncryptionStatus                  encryption supported, self-test not failed,
//       controller-managed SED encryption not enabled.
//   FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn  FilterEncryptionStatus, a
//       crypto-officer password set, someone logged in (Encryption::IsLoggedIn) and the login
//       current (Encryption::IsLoginCurrent, which publishes the timeout status when it is not).
//   FilterEncryptionCheckPrivilege          Apply is always available; EncryptionRoleCheck(device,
//       mask) asks Encryption::LoggedInRoleHasPermission (mask 0 always passes).
//   FilterEncryptionCheckAllPortsHBA         on a controller with mixed-mode support and no HBA
//       encryption support: not every port in HBA mode, and not every port pending HBA mode.
// A device that is not an array controller where the engine is needed answers
// ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_SUPPORTED.
//
// Thread-safety: stateless; the login store has its own lock (Encryption.h).
#pragma once

#include <cstdint>

#include "VELDMOD/core/src/Filter.h"

class FilterEncryptionCheckControllerLockout : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterEncryptionCheckControllerOneButtonMode : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterEncryptionStatus : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterEncryptionCheckPrivilege : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
    virtual Core::FilterReturn EncryptionRoleCheck(Common::shared_ptr<Core::Device> device,
                                                   std::uint32_t permissionMask);
};

class FilterEncryptionCheckAllPortsHBA : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
