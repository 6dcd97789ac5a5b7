// Operations::DiscoverSensors: finds the temperature sensors of an array controller.
//
// On a controller whose ATTR_NAME_BMIC_SENSOR_SUPPORTED is true it reads the sensor table
// (SensorData: Sense Sensor Info, 78h) and hands over one Schema::Sensor per record, numbered by
// its index, with ATTR_NAME_SENSOR_ID, _LOCATION (by location code: 0 inlet ambient, 1 ASIC, 2
// top, 3 bottom, 4 front, 5 back, 6 cache, 7 capacitor, else unknown), _CURRENT_VALUE and
// _MAX_VALUE_SINCE_POWER_ON. A record whose valid word is not 0 also copies its current reading
// to the controller: location 1 into ATTR_NAME_CONTROLLER_TEMPERATURE, 6 into
// ATTR_NAME_CACHE_MODULE_TEMPERATURE, 7 into ATTR_NAME_SUPERCAP_TEMPERATURE (a later record of
// the same location wins). Always ATTR_VALUE_STATUS_SUCCESS: a failed read or a count above 32
// gives no sensors. Filter: FilterOFAStatus.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
