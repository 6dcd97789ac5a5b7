// Key management of a controller that runs controller-based encryption, for a caller who logged in
// before (the volume and drive forms) or who gives the boot password (the unlock): crypto erase,
// volatile data keys (WriteSetEncryptionDriveOptions switches them, WriteSetEncryptionVolatileKey
// backs them up, restores or removes them), key rescan, volume unlock, the local key cache, the
// boot-password skip and the foreign local key import. Their classes are declared in
// EncryptionOperations.h; this header holds their filters and the per-drive checks they share.
//
// Bodies that send a login-carrying command fail with
// ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT, nothing sent, without a current login.
// A device without an owning array controller (a drive behind a host bus adapter) is refused as
// ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE and nothing is sent. Texts that do not fit their
// command field (a boot password over 32 bytes, a key name over 32) are refused as arguments
// instead of being cut to another secret.
//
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
