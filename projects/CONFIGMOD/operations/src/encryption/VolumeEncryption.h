// The volume encryption operations of a controller that runs controller-based encryption: rekey
// (WriteSetEncryptionRekey: the controller key, a logical drive's key, the keys of an array's
// encrypted volumes), encode (WriteSetEncryptionEncode: plaintext volumes made encrypted, keeping
// their data or not) and encryption removal (WriteSetEncryptionDisableOnUnit: registered, offered
// on no device). Their classes are declared in EncryptionOperations.h; this header holds their
// filters and the volume lists their filters, capabilities and bodies share.
//
// Login: a password given as ATTR_NAME_ENCRYPTION_PASSWORD (role ATTR_NAME_ENCRYPTION_MYROLE) is
// verified for this one operation and the controller logged out at the end; a current login made
// before is used as it is. A password over 16 bytes is refused as
// ATTR_VALUE_STATUS_ARGUMENT_INVALID before anything is sent, and so is a chosen unique id that is
// not one of the array's eligible volumes (encodable, resp. encrypted): a request names volumes
// only among those it was offered.
//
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
