// Shared filters of the controller encryption operations (FilterShape.h gives their shape), applied
// to controllers; their names say the test. FilterEncryptionStatus: supported, self-test not
// failed, no controller-managed SED encryption; ...WithCryptoPasswordSetAndLoggedIn adds a
// crypto-officer password, a login and its currency (IsLoginCurrent publishes the timeout).
// FilterEncryptionCheckPrivilege: Apply always passes; EncryptionRoleCheck(device, mask) asks
// LoggedInRoleHasPermission (mask 0 passes). FilterEncryptionCheckAllPortsHBA: with mixed mode and
// no HBA encryption, not every port in (or pending) HBA mode.
// A device that is not an array controller where the engine is needed answers
// _ENCRYPTION_NOT_SUPPORTED.
// Thread-safety: stateless; the login store has its own lock.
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
