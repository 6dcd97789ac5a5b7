// Small capability trees for the command line's tests, as the operations publish them: classes
// (an argument, open or closed, with bounds and further attributes) holding instances (a value,
// marked default or current), and a device that offers one operation with such a tree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace kvt_test {

using Cap = Common::shared_ptr<Core::Capability>;
using CapAttributes = std::vector<std::pair<std::string, std::string>>;

// A class of argument name; open for a range; more attributes (bounds ...) as given.
inline Cap CapClass(const std::string& name, bool open, const CapAttributes& more = {}) {
    Cap cls(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue("ATTR_VALUE_INSTANCE_TYPE_STRING"),
        Core::AttributeValue("ATTR_VALUE_CARDINALITY_SINGLE"),
        Core::AttributeValue("ATTR_VALUE_ACTION_ABSOLUTE"),
        Core::AttributeValue(open ? "ATTR_VALUE_INSTANCE_RANGE_OPEN"
                                  : "ATTR_VALUE_INSTANCE_RANGE_CLOSED")));
    for (const auto& [attribute, value] : more)
        cls->SetAttribute(attribute, Core::AttributeValue(value));
    return cls;
}

// An instance of value added to parent (which names it by its argument); answers the instance.
inline Cap CapInstance(const Cap& parent, const std::string& value, bool isDefault = false,
                       bool isCurrent = false) {
    Cap instance(new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, isCurrent));
    parent->ReceiveCapability(instance);
    return instance;
}

// A root holding the classes.
inline Cap CapRoot(const std::vector<Cap>& classes) {
    Cap root(new Core::Capability());
    for (const Cap& cls : classes) root->ReceiveCapability(cls);
    return root;
}

// An operation of that name whose capability is the tree given.
class TreeOperation : public Core::DeviceOperation {
public:
    TreeOperation(std::string name, Cap tree)
        : Core::DeviceOperation(ACTION_ABSOLUTE), name_(std::move(name)), tree_(std::move(tree)) {}
    const char* GetName() const override { return name_.c_str(); }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Capability> GetCapability(Common::shared_ptr<Core::Device>) override {
        return tree_;
    }

private:
    std::string name_;
    Cap tree_;
};

// A node that offers one operation (none without a tree).
class OfferingNode : public PlainNode {
public:
    void Offer(const std::string& name, const Cap& tree) {
        operation_ = Common::shared_ptr<Core::DeviceOperation>(new TreeOperation(name, tree));
    }
    bool HasOperation(const std::string& name) override {
        return operation_ && name == operation_->GetName();
    }
    Common::shared_ptr<Core::DeviceOperation> GetOperation(const std::string& name) override {
        return HasOperation(name) ? operation_ : Common::shared_ptr<Core::DeviceOperation>();
    }
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new OfferingNode(*this));
    }

private:
    Common::shared_ptr<Core::DeviceOperation> operation_;
};

// A device with the attributes that offers operation with tree.
inline Common::shared_ptr<Core::Device> NewOfferingNode(
    const std::vector<std::pair<std::string, std::string>>& attributes,
    const std::string& operation, const Cap& tree) {
    auto* node = new OfferingNode();
    const Common::shared_ptr<Core::Device> device(node);
    for (const auto& [name, value] : attributes) device->SetAttributeFromString(name, value);
    node->Offer(operation, tree);
    return device;
}

}  // namespace kvt_test
