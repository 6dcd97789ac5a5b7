#include "STORAGEMOD/operations/src/reads/ReadExtendedInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadExtendedInfo::ReadExtendedInfo() : Core::DeviceOperation(7) {}

ReadExtendedInfo::~ReadExtendedInfo() = default;

Core::OperationReturn ReadExtendedInfo::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn ReadExtendedInfo::visit(Schema::NonQuorvexPhysicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
