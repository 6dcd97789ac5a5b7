// Devices of no particular class for the command line's tests: attributes only, no operations.
// A PlainDevice takes no children; a PlainNode does (each child a device of its own, whatever
// its attributes), for small trees built in a test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace kvt_test {

class PlainDevice : public Core::Device {
public:
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    std::string GetIdText() override { return "plain"; }
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new PlainDevice(*this));
    }
};

// A new plain device.
inline Common::shared_ptr<Core::Device> NewPlainDevice() {
    return Common::shared_ptr<Core::Device>(new PlainDevice());
}

class PlainNode : public Core::DeviceComposite {
public:
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    std::string GetIdText() override { return GetAttributeString("ATTR_NAME_UNIQUE_ID"); }
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new PlainNode(*this));
    }
};

// A new node with the attributes (name, value text), received by parent when one is given.
inline Common::shared_ptr<Core::Device> NewPlainNode(
    const std::vector<std::pair<std::string, std::string>>& attributes,
    const Common::shared_ptr<Core::Device>& parent = Common::shared_ptr<Core::Device>()) {
    const Common::shared_ptr<Core::Device> node(new PlainNode());
    for (const auto& [name, value] : attributes) node->SetAttributeFromString(name, value);
    if (parent) parent->ReceiveDevice(node);
    return node;
}

// Associates device with devices under the association name.
inline void Associate(const Common::shared_ptr<Core::Device>& device, const char* name,
                      const std::vector<Common::shared_ptr<Core::Device>>& devices) {
    Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation(name));
    for (const auto& d : devices) association->ReceiveDevice(d);
    device->AddAssociation(association);
}

}  // namespace kvt_test
