// Schema::Sensor: one sensor (for example a temperature sensor) of a RAID controller's sensor
// data, below its Schema::ArrayController; its readings are attributes its discovery sets.
//
// Identity is the sensor number below its controller, through the unique id: another
// Schema::Sensor with the same unique id is the same device. The id text is the parent's unique id,
// ",Sensor:" and the number; "xxx" before it has a parent, so a newly discovered sensor never
// equals one in the tree: each reenumeration adopts a fresh object with the same unique id and
// drops the stale one. The constructor publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_SENSOR. BMIC
// commands go to the controller (BMICForwardDevice).
//
// Thread-safety: as Core::Device.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Sensor : public Common::CloneableInherit<Core::DeviceComposite,
                                               Common::shared_ptr<Core::Device>, Sensor>,
               public BMICForwardDevice,
               public DeviceOperationRegistry<Sensor> {
public:
    explicit Sensor(std::uint16_t sensorNumber);
    // Number and attributes copied; new mutex, no children (Clone).
    Sensor(const Sensor& other);
    ~Sensor() override;

    // The sensor's index in the controller's sensor data.
    std::uint16_t GetSensorNumber() const { return sensorNumber_; }
    // Another Schema::Sensor with the same unique id.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorSensor's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::uint16_t sensorNumber_;
};

}  // namespace Schema
