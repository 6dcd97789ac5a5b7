#include "STORAGEMOD/operations/src/discovery/DiscoverTasks.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverTasks::DiscoverTasks() : Core::DeviceOperation(7) {}

DiscoverTasks::~DiscoverTasks() = default;

Core::OperationReturn DiscoverTasks::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
