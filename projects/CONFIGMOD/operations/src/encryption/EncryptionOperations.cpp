#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteSetEncryptionModeKeyName::WriteSetEncryptionModeKeyName() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeKeyName::~WriteSetEncryptionModeKeyName() = default;
Core::OperationReturn WriteSetEncryptionModeKeyName::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionModeMixedVols::WriteSetEncryptionModeMixedVols() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeMixedVols::~WriteSetEncryptionModeMixedVols() = default;
Core::OperationReturn WriteSetEncryptionModeMixedVols::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionModeKeyManager::WriteSetEncryptionModeKeyManager() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeKeyManager::~WriteSetEncryptionModeKeyManager() = default;
Core::OperationReturn WriteSetEncryptionModeKeyManager::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionModeEnable::WriteSetEncryptionModeEnable() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeEnable::~WriteSetEncryptionModeEnable() = default;
Core::OperationReturn WriteSetEncryptionModeEnable::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionReturnToFactory::WriteSetEncryptionReturnToFactory() : Core::DeviceOperation(7) {}
WriteSetEncryptionReturnToFactory::~WriteSetEncryptionReturnToFactory() = default;
Core::OperationReturn WriteSetEncryptionReturnToFactory::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionKEK::WriteSetEncryptionKEK() : Core::DeviceOperation(7) {}
WriteSetEncryptionKEK::~WriteSetEncryptionKEK() = default;
Core::OperationReturn WriteSetEncryptionKEK::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionSetServerName::WriteSetEncryptionSetServerName() : Core::DeviceOperation(7) {}
WriteSetEncryptionSetServerName::~WriteSetEncryptionSetServerName() = default;
Core::OperationReturn WriteSetEncryptionSetServerName::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionRescanKeys::WriteSetEncryptionRescanKeys() : Core::DeviceOperation(7) {}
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

WriteSetEncryptionModeServer::WriteSetEncryptionModeServer() : Core::DeviceOperation(7) {}
WriteSetEncryptionModeServer::~WriteSetEncryptionModeServer() = default;
Core::OperationReturn WriteSetEncryptionModeServer::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

WriteClearEncryptionModeServer::WriteClearEncryptionModeServer() : Core::DeviceOperation(7) {}
WriteClearEncryptionModeServer::~WriteClearEncryptionModeServer() = default;
Core::OperationReturn WriteClearEncryptionModeServer::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionDriveOptions::WriteSetEncryptionDriveOptions() : Core::DeviceOperation(7) {}
WriteSetEncryptionDriveOptions::~WriteSetEncryptionDriveOptions() = default;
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
Core::OperationReturn WriteSetEncryptionCryptoErase::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

WriteSetEncryptionVolatileKey::WriteSetEncryptionVolatileKey() : Core::DeviceOperation(7) {}
WriteSetEncryptionVolatileKey::~WriteSetEncryptionVolatileKey() = default;
Core::OperationReturn WriteSetEncryptionVolatileKey::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteSetEncryptionVolatileKey::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
