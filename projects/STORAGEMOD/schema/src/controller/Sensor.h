// Schema::Sensor: one sensor of a RAID controller's sensor data below its ArrayController, its
// readings attributes its discovery sets; BMIC commands go to the controller. Identity is the
// unique id: the parent's id, ",Sensor:" and the number; "xxx" before it has a parent, so a new
// sensor never equals one in the tree and each reenumeration adopts a fresh object with the same
// id. Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_SENSOR. As Core::Device.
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
