// The volume encryption operations: rekey (WriteSetEncryptionRekey: the controller key, a logical
// drive's, an array's encrypted volumes'), encode (WriteSetEncryptionEncode: plaintext volumes made
// encrypted, data kept or not) and removal (WriteSetEncryptionDisableOnUnit: offered on no device).
// Classes are in EncryptionOperations.h; here their filters and shared volume lists.
// A password given as ATTR_NAME_ENCRYPTION_PASSWORD (role ATTR_NAME_ENCRYPTION_MYROLE) is verified
// for this operation and logged out at the end; a current login is used as it is. A password over
// 16 bytes, or a unique id not among the array's eligible volumes, is ARGUMENT_INVALID before
// anything is sent.
// Thread-safety: one thread per operation object; the login store has its own lock.
#pragma once

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using VolumeList = Common::list<Common::shared_ptr<Core::Device>>;

// The array's plaintext logical drives whose status is OK (a primary caching volume also with a
// cache volume that is OK), in the array's order.
VolumeList FindEncodableLogicalDrives(const Common::shared_ptr<Core::Device>& device);
// The device's encrypted logical drives whose status is OK (same caching test).
VolumeList FindEncryptedLogicalDrives(const Common::shared_ptr<Core::Device>& device);

class WriteSetEncryptionRekeyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionEncodeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteSetEncryptionDisableOnUnitFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

}  // namespace Operations
