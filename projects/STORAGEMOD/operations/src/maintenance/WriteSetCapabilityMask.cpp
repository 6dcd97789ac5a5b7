#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteSetCapabilityMask::WriteSetCapabilityMask() : Core::DeviceOperation(7) {}

WriteSetCapabilityMask::~WriteSetCapabilityMask() = default;

void WriteSetCapabilityMask::ResetSwitches() {
    GenericControllerSupport = false;
    SanitizeSupport = true;
    BrisklaneSupport = true;
    LumbrelSupport = true;
    ExperimentalFeaturesEnabled = false;
}

Core::OperationReturn WriteSetCapabilityMask::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
