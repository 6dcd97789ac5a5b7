// Test-only device classes for the double dispatch: two classes with visitor interfaces of their
// own, each with its own operation registry, in the shape the schema's device classes take.
#pragma once

#include <string>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace testdevices {

class Shelf;
class Tray;

class VisitorShelf {
public:
    virtual ~VisitorShelf() = default;
    virtual Core::OperationReturn visit(Shelf& device) = 0;
};

class VisitorTray {
public:
    virtual ~VisitorTray() = default;
    virtual Core::OperationReturn visit(Tray& device) = 0;
};

// A plain node (no children) of a given type, identified by object.
class TestDevice : public Core::Device {
public:
    explicit TestDevice(const std::string& type) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    }
    std::string GetIdText() override { return std::string(); }
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
};

class Shelf : public TestDevice, public DeviceOperationRegistry<Shelf> {
public:
    Shelf() : TestDevice("ATTR_VALUE_TYPE_TEST_SHELF") {}
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new Shelf(*this));
    }
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<VisitorShelf>(*this, visitor);
    }
};

class Tray : public TestDevice, public DeviceOperationRegistry<Tray> {
public:
    Tray() : TestDevice("ATTR_VALUE_TYPE_TEST_TRAY") {}
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new Tray(*this));
    }
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<VisitorTray>(*this, visitor);
    }
};

}  // namespace testdevices
