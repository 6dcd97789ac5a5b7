#include "CONFIGMOD/operations/src/create/CreateOperations.h"

#include "CONFIGMOD/operations/src/filters/CreationFilters.h"

namespace Operations {

WriteAutoConfigureStorage::WriteAutoConfigureStorage() : Core::DeviceOperation(7) {}
WriteAutoConfigureStorage::~WriteAutoConfigureStorage() = default;

WriteConfigureUnassignedPhysicalDrive::WriteConfigureUnassignedPhysicalDrive()
    : Core::DeviceOperation(7) {}
WriteConfigureUnassignedPhysicalDrive::~WriteConfigureUnassignedPhysicalDrive() = default;
Common::shared_ptr<Core::Filter> WriteConfigureUnassignedPhysicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterConfigureUnassignedPhysicalDrive());
}

WriteCreateArrayAndR0::WriteCreateArrayAndR0() : Core::DeviceOperation(7) {}
WriteCreateArrayAndR0::~WriteCreateArrayAndR0() = default;
Common::shared_ptr<Core::Filter> WriteCreateArrayAndR0::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateArray(false));
}

WriteConfigureUnusedSpace::WriteConfigureUnusedSpace() : Core::DeviceOperation(7) {}
WriteConfigureUnusedSpace::~WriteConfigureUnusedSpace() = default;

Common::shared_ptr<Core::Filter> WriteCreateLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new FilterCreateLogicalDrive(false, false));
}

WriteCreateCachingLogicalDrive::WriteCreateCachingLogicalDrive() : WriteCreateLogicalDrive() {
    isCachingVolume_ = true;
}
WriteCreateCachingLogicalDrive::~WriteCreateCachingLogicalDrive() = default;
}  // namespace Operations
