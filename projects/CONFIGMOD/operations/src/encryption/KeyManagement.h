// Key management of a controller running controller-based encryption, for a caller logged in before
// (volume and drive forms) or giving the boot password (unlock): crypto erase, volatile data keys,
// key rescan, volume unlock, the local key cache, the boot-password skip and the foreign local key
// import. Classes are in EncryptionOperations.h; here their filters and shared per-drive checks.
// A login-carrying body without a current login fails with _ENCRYPTION_TIMEOUT, nothing sent. A
// device without an owning array controller is _NOT_APPLICABLE. Texts too long for their field
// (boot password or key name over 32 bytes) are refused as arguments, never cut to another secret.
// Thread-safety: one thread per operation object; the login store has its own lock.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

// The per-drive volatile-key tests on answer (each only while it is still available).
void VolatileKeyLogicalDriveCheck(const Common::shared_ptr<Core::Device>& drive,
                                  Core::FilterReturn& answer);
// The drive-options answer for a physical drive of controller.
Core::FilterReturn DriveOptionsPhysicalDriveCheck(
    const Common::shared_ptr<Core::Device>& drive,
    const Common::shared_ptr<Core::Device>& controller);
// Some logical drive at or below device is an encrypted volume without its key.
bool HasEncryptedVolumeWithoutKey(const Common::shared_ptr<Core::Device>& device);

class WriteSetEncryptionCryptoEraseFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionDriveOptionsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionVolatileKeyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionRescanKeysFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionUnlockVolumeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionLocalKEKCacheFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionControllerPasswordSkipFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionForeignLocalKeyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations
