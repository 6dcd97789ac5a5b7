// An operation that reaches exactly one device class through its visitor, for the tests of the
// device classes' accept and visitor wiring.
#pragma once

#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace schematest {

// Visits one device class and answers a status naming it.
template <class Visitor, class Device>
class Probe : public Visitor, public Core::DeviceOperation {
public:
    Probe() : Core::DeviceOperation(0) {}
    const char* GetName() const override { return "OPERATION_TEST_PROBE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Device&) override { return Core::OperationReturn("REACHED"); }
};

}  // namespace schematest
