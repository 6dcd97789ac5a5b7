// Helpers of the schema tests: stand-ins for the adapters the device classes hang below (a
// controller with real BMIC and SCSI transports, an enclosure that forwards BMIC commands), and a
// simulator fixture loaded from tests/configs/schema.json.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/SchemaKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/tests/SimCommandFixture.h"

namespace schematest {

// A controller node with the given type and id text, and BMIC and SCSI transports on address.
class TestController : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, TestController>,
                       public ConcreteBMICDevice,
                       public ConcreteSCSIDevice,
                       public DeviceOperationRegistry<TestController> {
public:
    TestController(const std::string& id, const std::string& address = std::string(), std::uint16_t maxLogical = 32,
                   std::uint16_t maxPhysical = 128, const char* type = ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
        : ConcreteBMICDevice(address, maxLogical, maxPhysical), ConcreteSCSIDevice(address), id_(id) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    }
    TestController(const TestController& other)
        : CloneableInherit(other),
          ConcreteBMICDevice(other),
          ConcreteSCSIDevice(other.ConcreteSCSIDevice::GetDevicePath()),
          DeviceOperationRegistry<TestController>(),
          id_(other.id_) {}
    std::string GetIdText() override { return id_; }
    bool IsSameDevice(Core::Device& other) override {
        auto* same = dynamic_cast<TestController*>(&other);
        return same && same->id_ == id_;
    }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }

private:
    std::string id_;
};

// A device between a controller and its devices that forwards BMIC commands (an enclosure).
class TestForwarder : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, TestForwarder>,
                      public BMICForwardDevice,
                      public DeviceOperationRegistry<TestForwarder> {
public:
    explicit TestForwarder(const std::string& id) : id_(id) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    }
    TestForwarder(const TestForwarder& other)
        : CloneableInherit(other), BMICForwardDevice(), DeviceOperationRegistry<TestForwarder>(), id_(other.id_) {}
    std::string GetIdText() override { return id_; }
    bool IsSameDevice(Core::Device& other) override {
        auto* same = dynamic_cast<TestForwarder*>(&other);
        return same && same->id_ == id_;
    }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    }

private:
    std::string id_;
};

// An address with the given controller path (field 3), target (21), device number (19) and an
// optional serial number (6), as the physical-device tables give them.
inline std::string Address(const std::string& path, const std::string& target, const std::string& number,
                           const std::string& serial = std::string()) {
    DeviceAddress::Fields f;
    f[DeviceAddress::kControllerPath] = path;
    f[DeviceAddress::kTarget] = target;
    f[DeviceAddress::kDeviceNumber] = number;
    f[DeviceAddress::kSerialNumber] = serial;
    return DeviceAddress::Join(f);
}

// The simulator with the schema fixture installed.
class SchemaSimTest : public simtest::SimCommandTest {
protected:
    void SetUp() override { Load("schema.json"); }

    // The controller drive index of the drive at a controller's bay ("1I:1:6"); 0xFFFF when none.
    std::uint16_t IndexOf(const std::string& controller, const std::string& at) {
        std::uint16_t index = 0xFFFF;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == controller)
                    for (const auto& d : c->drives)
                        if (d->location == at) index = d->index;
        });
        return index;
    }
    // A controller node on the simulated controller, with the maxima its configuration has.
    Common::shared_ptr<Core::Device> Controller(const std::string& id, std::uint16_t maxLogical, std::uint16_t maxPhysical) {
        return Common::shared_ptr<Core::Device>(new TestController("AC:" + id, AdapterAddress(id), maxLogical, maxPhysical));
    }
};

}  // namespace schematest
