/*
 * Ties a sensor number to a place in the tree: the number is fixed at construction, while the id
 * text is built on request from the parent and that number, so it changes once the sensor is
 * attached.
 */
#include "STORAGEMOD/schema/src/controller/Sensor.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

Sensor::Sensor(std::uint16_t sensorNumber) : sensorNumber_(sensorNumber) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_SENSOR));
}

Sensor::Sensor(const Sensor& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<Sensor>(),
      sensorNumber_(other.sensorNumber_) {}

Sensor::~Sensor() = default;

bool Sensor::IsSameDevice(Core::Device& other) {
    // The cast only checks the type; a sensor and a task are never equal, whatever their ids.
    return dynamic_cast<Sensor*>(&other) && other.GetUniqueId() == GetUniqueId();
}

std::string Sensor::GetIdText() {
    return ChildIdText(*this, "Sensor", Common::UInt16ToString(sensorNumber_));
}

Core::OperationReturn Sensor::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorSensor>(*this, visitor);
}

}  // namespace Schema
