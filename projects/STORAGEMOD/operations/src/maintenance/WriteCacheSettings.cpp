#include "STORAGEMOD/operations/src/maintenance/WriteCacheSettings.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteCacheSettings::WriteCacheSettings() : Core::DeviceOperation(7) {}

WriteCacheSettings::~WriteCacheSettings() = default;

Core::OperationReturn WriteCacheSettings::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
