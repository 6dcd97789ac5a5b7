/*
 * Constructs the operations and sends each device visit to one shared helper. A constructor hands
 * its action mask to Core::DeviceOperation, and a later visit returns whatever NotYetBuilt gives
 * for the operation itself. The device parameters are unnamed because the bodies read nothing from
 * them, so the result cannot depend on which controller or enclosure processor was passed.
 */
#include "CONFIGMOD/operations/src/ports/PortOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

// The mask 7 is binary 111, so the three lowest bits are set. It is fixed here for the object's
// whole construction; callers have no parameter to vary it.
WriteSetPowerMode::WriteSetPowerMode() : Core::DeviceOperation(7) {}
// Defaulted here and not in the class, which keeps the destructor's code in this source file.
WriteSetPowerMode::~WriteSetPowerMode() = default;
Core::OperationReturn WriteSetPowerMode::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetI2C::WriteSetI2C() : Core::DeviceOperation(7) {}
WriteSetI2C::~WriteSetI2C() = default;
Core::OperationReturn WriteSetI2C::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetMCTP::WriteSetMCTP() : Core::DeviceOperation(7) {}
WriteSetMCTP::~WriteSetMCTP() = default;
Core::OperationReturn WriteSetMCTP::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteSetOOBMessageInterface::WriteSetOOBMessageInterface() : Core::DeviceOperation(7) {}
WriteSetOOBMessageInterface::~WriteSetOOBMessageInterface() = default;
Core::OperationReturn WriteSetOOBMessageInterface::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WritePCIeRelaxedOrdering::WritePCIeRelaxedOrdering() : Core::DeviceOperation(7) {}
WritePCIeRelaxedOrdering::~WritePCIeRelaxedOrdering() = default;
Core::OperationReturn WritePCIeRelaxedOrdering::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteManageExpanderScanDuration::WriteManageExpanderScanDuration() : Core::DeviceOperation(7) {}
WriteManageExpanderScanDuration::~WriteManageExpanderScanDuration() = default;
Core::OperationReturn WriteManageExpanderScanDuration::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

// A mask of 0 sets no bits, unlike the 7 passed by the write operations around it.
ReadSEPConfigurationMode::ReadSEPConfigurationMode() : Core::DeviceOperation(0) {}
ReadSEPConfigurationMode::~ReadSEPConfigurationMode() = default;
Core::OperationReturn ReadSEPConfigurationMode::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

WriteSetSEPConfigurationMode::WriteSetSEPConfigurationMode() : Core::DeviceOperation(7) {}
WriteSetSEPConfigurationMode::~WriteSetSEPConfigurationMode() = default;
Core::OperationReturn WriteSetSEPConfigurationMode::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

ReadSEPZoning::ReadSEPZoning() : Core::DeviceOperation(0) {}
ReadSEPZoning::~ReadSEPZoning() = default;
Core::OperationReturn ReadSEPZoning::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

WriteSetSEPZoning::WriteSetSEPZoning() : Core::DeviceOperation(7) {}
WriteSetSEPZoning::~WriteSetSEPZoning() = default;
Core::OperationReturn WriteSetSEPZoning::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
