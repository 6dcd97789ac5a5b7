#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteManageArrayAccelerator::WriteManageArrayAccelerator() : Core::DeviceOperation(7) {}
WriteManageArrayAccelerator::~WriteManageArrayAccelerator() = default;
Core::OperationReturn WriteManageArrayAccelerator::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteManageLogicalDriveAcceleration::WriteManageLogicalDriveAcceleration()
    : Core::DeviceOperation(7) {}
WriteManageLogicalDriveAcceleration::~WriteManageLogicalDriveAcceleration() = default;
Core::OperationReturn WriteManageLogicalDriveAcceleration::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteFlushDisableCache::WriteFlushDisableCache() : Core::DeviceOperation(7) {}
WriteFlushDisableCache::~WriteFlushDisableCache() = default;
Core::OperationReturn WriteFlushDisableCache::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteManageSSDCaching::WriteManageSSDCaching() : Core::DeviceOperation(7) {}
WriteManageSSDCaching::~WriteManageSSDCaching() = default;
Core::OperationReturn WriteManageSSDCaching::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

WriteDeleteSSDCaching::WriteDeleteSSDCaching() : Core::DeviceOperation(7) {}
WriteDeleteSSDCaching::~WriteDeleteSSDCaching() = default;
Core::OperationReturn WriteDeleteSSDCaching::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
