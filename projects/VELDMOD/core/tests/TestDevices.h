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

// A device that offers the operations it is given and takes no children.
class TestDevice : public Core::Device {
public:
    explicit TestDevice(const std::string& type) { SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type)); }

    bool ReceiveDevice(Common::shared_ptr<Core::Device>) override { return false; }
    Core::DeviceList::iterator RemoveDevice(Common::shared_ptr<Core::Device>) override { return children_.End(); }
    Core::OperationList::iterator OperationsBegin() override { return operations_.Begin(); }
    Core::OperationList::iterator OperationsEnd() override { return operations_.End(); }
    bool HasOperation(const std::string& name) override { return static_cast<bool>(GetOperation(name)); }
    Common::shared_ptr<Core::DeviceOperation> GetOperation(const std::string& name) override {
        for (const auto& operation : operations_)
            if (operation->GetNameText() == name) return operation;
        return Common::shared_ptr<Core::DeviceOperation>();
    }
    void AddOperation(Common::shared_ptr<Core::DeviceOperation> operation) { operations_.PushBack(operation); }

private:
    Core::DeviceList children_;
    Core::OperationList operations_;
};

class Shelf : public TestDevice, public DeviceOperationRegistry<Shelf> {
public:
    Shelf() : TestDevice("ATTR_VALUE_TYPE_TEST_SHELF") {}
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<VisitorShelf>(*this, visitor);
    }
};

class Tray : public TestDevice, public DeviceOperationRegistry<Tray> {
public:
    Tray() : TestDevice("ATTR_VALUE_TYPE_TEST_TRAY") {}
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return Core::AcceptVisitor<VisitorTray>(*this, visitor);
    }
};

}  // namespace testdevices
