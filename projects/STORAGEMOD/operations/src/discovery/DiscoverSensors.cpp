#include "STORAGEMOD/operations/src/discovery/DiscoverSensors.h"

#include <cstdint>

#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/SensorData.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/Sensor.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

class DiscoverSensorsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        FilterOFAStatus activation;
        return activation.Apply(device);
    }
};

const char* SensorLocationText(std::uint8_t code) {
    static const char* const kLocations[] = {
        ATTR_VALUE_SENSOR_LOCATION_INLET_AMBIENT, ATTR_VALUE_SENSOR_LOCATION_ASIC,
        ATTR_VALUE_SENSOR_LOCATION_TOP,           ATTR_VALUE_SENSOR_LOCATION_BOTTOM,
        ATTR_VALUE_SENSOR_LOCATION_FRONT,         ATTR_VALUE_SENSOR_LOCATION_BACK,
        ATTR_VALUE_SENSOR_LOCATION_CACHE,         ATTR_VALUE_SENSOR_LOCATION_CAPACITOR,
    };
    return code < std::size(kLocations) ? kLocations[code] : ATTR_VALUE_SENSOR_LOCATION_UNKNOWN;
}

// The controller attribute a location's reading is copied into; null for none.
const char* ControllerTemperatureName(std::uint8_t code) {
    switch (code) {
        case 1:
            return ATTR_NAME_CONTROLLER_TEMPERATURE;
        case 6:
            return ATTR_NAME_CACHE_MODULE_TEMPERATURE;
        case 7:
            return ATTR_NAME_SUPERCAP_TEMPERATURE;
        default:
            return nullptr;
    }
}

void SetSensorValue(Core::Device& device, const char* name, const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(device, Core::Attribute(name, value), false);
}

}  // namespace

DiscoverSensors::DiscoverSensors() : Core::DeviceOperation(7) {}

DiscoverSensors::~DiscoverSensors() = default;

Common::shared_ptr<Core::Filter> DiscoverSensors::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverSensorsFilter());
}

Core::OperationReturn DiscoverSensors::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = controller.GetSelf();
    if (!controller.IsAttributeTrue(ATTR_NAME_BMIC_SENSOR_SUPPORTED)) return result;
    const SensorData sensors(self);
    for (std::uint32_t i = 0; i < sensors.GetCount(); ++i) {
        const SensorData::SensorInfo* info = sensors.GetSensor(i);
        if (info == nullptr) continue;
        Common::shared_ptr<Core::Device> sensor(new Schema::Sensor(static_cast<std::uint16_t>(i)));
        SetSensorValue(*sensor, ATTR_NAME_SENSOR_ID, Core::AttributeValue(std::uint64_t{i}));
        SetSensorValue(*sensor, ATTR_NAME_SENSOR_LOCATION,
                       Core::AttributeValue(SensorLocationText(info->GetLocation())));
        SetSensorValue(*sensor, ATTR_NAME_SENSOR_CURRENT_VALUE,
                       Core::AttributeValue(info->GetCurrentValue()));
        SetSensorValue(*sensor, ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON,
                       Core::AttributeValue(info->GetMaxValueSincePowerOn()));
        if (info->GetValidWord() != 0) {
            if (const char* name = ControllerTemperatureName(info->GetLocation()))
                SetSensorValue(controller, name, Core::AttributeValue(info->GetCurrentValue()));
        }
        controller.ReceiveDevice(sensor);
    }
    return result;
}

}  // namespace Operations
