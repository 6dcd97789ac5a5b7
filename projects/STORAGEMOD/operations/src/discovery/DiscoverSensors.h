// Operations::DiscoverSensors: with ATTR_NAME_BMIC_SENSOR_SUPPORTED true, reads the controller's
// sensor table (78h) and hands over one Schema::Sensor per record (id, location by code, current
// and maximum value); a valid record also copies its reading to the controller (ASIC:
// ATTR_NAME_CONTROLLER_TEMPERATURE, cache: _CACHE_MODULE_TEMPERATURE, capacitor:
// _SUPERCAP_TEMPERATURE; a later record of the same location wins). Always SUCCESS: a failed read
// or over 32 records gives no sensors. Filter: FilterOFAStatus.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ArrayController only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverSensors : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverSensors();
    ~DiscoverSensors() override;

    const char* GetName() const override { return OPERATION_DISCOVER_SENSORS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
