#include "STORAGEMOD/operations/src/reads/ReadExpandRebuildInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadExpandRebuildInfo::ReadExpandRebuildInfo() : Core::DeviceOperation(0) {}

ReadExpandRebuildInfo::~ReadExpandRebuildInfo() = default;

Core::OperationReturn ReadExpandRebuildInfo::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
