/*
 * Gives eight encryption operations their constructors, destructors and visit bodies. Every
 * constructor hands the same action mask, 7, to Core::DeviceOperation, and every visit passes the
 * operation itself to NotYetBuilt and returns the result unchanged. The bodies neither read nor
 * change the device they are given, which is why its parameter has no name. They keep no state
 * between calls, so their order does not matter.
 */
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteSetEncryptionRescanKeys::WriteSetEncryptionRescanKeys() : Core::DeviceOperation(7) {}
// Defaulted here rather than in the class, so the code that destroys the bases is generated in
// this one place.
WriteSetEncryptionRescanKeys::~WriteSetEncryptionRescanKeys() = default;
Core::OperationReturn WriteSetEncryptionRescanKeys::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionUnlockVolumes::WriteSetEncryptionUnlockVolumes() : Core::DeviceOperation(7) {}
WriteSetEncryptionUnlockVolumes::~WriteSetEncryptionUnlockVolumes() = default;
Core::OperationReturn WriteSetEncryptionUnlockVolumes::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionLocalKEKCache::WriteSetEncryptionLocalKEKCache() : Core::DeviceOperation(7) {}
WriteSetEncryptionLocalKEKCache::~WriteSetEncryptionLocalKEKCache() = default;
Core::OperationReturn WriteSetEncryptionLocalKEKCache::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionForeignLocalKeyImport::WriteSetEncryptionForeignLocalKeyImport()
    : Core::DeviceOperation(7) {}
WriteSetEncryptionForeignLocalKeyImport::~WriteSetEncryptionForeignLocalKeyImport() = default;
Core::OperationReturn WriteSetEncryptionForeignLocalKeyImport::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionControllerPasswordSkip::WriteSetEncryptionControllerPasswordSkip()
    : Core::DeviceOperation(7) {}
WriteSetEncryptionControllerPasswordSkip::~WriteSetEncryptionControllerPasswordSkip() = default;
Core::OperationReturn WriteSetEncryptionControllerPasswordSkip::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionDriveOptions::WriteSetEncryptionDriveOptions() : Core::DeviceOperation(7) {}
WriteSetEncryptionDriveOptions::~WriteSetEncryptionDriveOptions() = default;
// The three overloads share one body but stay separate, because the class of the device picks the
// overload at compile time.
Core::OperationReturn WriteSetEncryptionDriveOptions::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteSetEncryptionDriveOptions::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteSetEncryptionDriveOptions::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionCryptoErase::WriteSetEncryptionCryptoErase() : Core::DeviceOperation(7) {}
WriteSetEncryptionCryptoErase::~WriteSetEncryptionCryptoErase() = default;
// A logical drive is the one device class served here, so this is the single body.
Core::OperationReturn WriteSetEncryptionCryptoErase::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionVolatileKey::WriteSetEncryptionVolatileKey() : Core::DeviceOperation(7) {}
WriteSetEncryptionVolatileKey::~WriteSetEncryptionVolatileKey() = default;
// Logical and physical drives have a body each; arrays have none in this operation.
Core::OperationReturn WriteSetEncryptionVolatileKey::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteSetEncryptionVolatileKey::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
