#include "CONFIGMOD/operations/src/create/CreateOperations.h"

#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteAutoConfigureStorage::WriteAutoConfigureStorage() : Core::DeviceOperation(7) {}
WriteAutoConfigureStorage::~WriteAutoConfigureStorage() = default;
Core::OperationReturn WriteAutoConfigureStorage::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteClearConfiguration::WriteClearConfiguration() : Core::DeviceOperation(7) {}
WriteClearConfiguration::~WriteClearConfiguration() = default;
Core::OperationReturn WriteClearConfiguration::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteClearControllerConfigBMIC::WriteClearControllerConfigBMIC() : Core::DeviceOperation(7) {}
WriteClearControllerConfigBMIC::~WriteClearControllerConfigBMIC() = default;
Core::OperationReturn WriteClearControllerConfigBMIC::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteClearControllerConfigBMIC::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

WriteConfigureUnassignedPhysicalDrive::WriteConfigureUnassignedPhysicalDrive()
    : Core::DeviceOperation(7) {}
WriteConfigureUnassignedPhysicalDrive::~WriteConfigureUnassignedPhysicalDrive() = default;
Common::shared_ptr<Core::Filter> WriteConfigureUnassignedPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterConfigureUnassignedPhysicalDrive());
}
Core::OperationReturn WriteConfigureUnassignedPhysicalDrive::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteCreateArrayAndR0::WriteCreateArrayAndR0() : Core::DeviceOperation(7) {}
WriteCreateArrayAndR0::~WriteCreateArrayAndR0() = default;
Common::shared_ptr<Core::Filter> WriteCreateArrayAndR0::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateArray(false));
}

WriteCreateArrayClone::WriteCreateArrayClone() : Core::DeviceOperation(7) {}
WriteCreateArrayClone::~WriteCreateArrayClone() = default;
Core::OperationReturn WriteCreateArrayClone::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteClearRIS::WriteClearRIS() : Core::DeviceOperation(7) {}
WriteClearRIS::~WriteClearRIS() = default;
Core::OperationReturn WriteClearRIS::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteClearRIS::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

WriteConfigureUnusedSpace::WriteConfigureUnusedSpace() : Core::DeviceOperation(7) {}
WriteConfigureUnusedSpace::~WriteConfigureUnusedSpace() = default;
Common::shared_ptr<Core::Filter> WriteConfigureUnusedSpace::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterConfigureUnusedSpace());
}
Core::OperationReturn WriteConfigureUnusedSpace::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

Common::shared_ptr<Core::Filter> WriteCreateLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateLogicalDrive(false, false));
}

WriteDeleteArray::WriteDeleteArray() : Core::DeviceOperation(7) {}
WriteDeleteArray::~WriteDeleteArray() = default;
Core::OperationReturn WriteDeleteArray::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteDeleteLogicalDrive::WriteDeleteLogicalDrive() : Core::DeviceOperation(7) {}
WriteDeleteLogicalDrive::~WriteDeleteLogicalDrive() = default;
Core::OperationReturn WriteDeleteLogicalDrive::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

WriteCreateCachingArray::WriteCreateCachingArray() : WriteCreateArray() {
    isCachingArray_ = true;
}
WriteCreateCachingArray::~WriteCreateCachingArray() = default;

WriteCreateBootConnectorArray::WriteCreateBootConnectorArray() : WriteCreateArray() {}
WriteCreateBootConnectorArray::~WriteCreateBootConnectorArray() = default;
Common::shared_ptr<Core::Filter> WriteCreateBootConnectorArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateArray(true));
}
Core::OperationReturn WriteCreateBootConnectorArray::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteCreateCachingLogicalDrive::WriteCreateCachingLogicalDrive() : WriteCreateLogicalDrive() {
    isCachingVolume_ = true;
}
WriteCreateCachingLogicalDrive::~WriteCreateCachingLogicalDrive() = default;
Common::shared_ptr<Core::Filter> WriteCreateCachingLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateLogicalDrive(false, true));
}
Core::OperationReturn WriteCreateCachingLogicalDrive::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
