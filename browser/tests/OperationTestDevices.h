// Test devices for the operation menus, pages and orders: plain composite nodes of any
// ATTR_NAME_TYPE, registered with the device manager under their unique ids, and test-only
// operations of the real operation ids. A node offers exactly the operations its
// ATTR_NAME_TEST_OFFERS text names (each followed by ";"); the others are refused with the reason
// ATTR_VALUE_UNAVAILABLE_REASON_TEST. Capabilities of an operation come from Capabilities().
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"

namespace optest {

inline constexpr char ATTR_NAME_TEST_OFFERS[] = "ATTR_NAME_TEST_OFFERS";
inline constexpr char ATTR_VALUE_UNAVAILABLE_REASON_TEST[] = "ATTR_VALUE_UNAVAILABLE_REASON_TEST";
// The fix advice a refusal of the device's test operations carries (none without it).
inline constexpr char ATTR_NAME_TEST_FIX_ADVICE[] = "ATTR_NAME_TEST_FIX_ADVICE";
inline constexpr char kNodeRegistryType[] = "ATTR_VALUE_TYPE_BROWSER_TEST_NODE";

using CapabilityHandle = Common::shared_ptr<Core::Capability>;

// Operation id to the capability it publishes on a device (by the device's unique id).
inline std::map<std::string, std::function<CapabilityHandle(const std::string&)>>& Capabilities() {
    static std::map<std::string, std::function<CapabilityHandle(const std::string&)>> table;
    return table;
}

class Node : public Core::DeviceComposite, public DeviceOperationRegistry<Node> {
public:
    Node(std::string key, const std::string& type) : key_(std::move(key)) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    }
    Node(const Node& other) : Core::DeviceComposite(other), key_(other.key_) {}
    std::string GetIdText() override { return key_; }
    bool IsSameDevice(Core::Device& other) override {
        auto* node = dynamic_cast<Node*>(&other);
        return node && node->key_ == key_;
    }
    Core::DevicePtr Clone() override { return Core::DevicePtr(new Node(*this)); }
    // No discovery reports test nodes again: they stay through reenumerations.
    bool CanBeStale() override { return false; }
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override {
        return visitor.visit(*this);
    }

private:
    std::string key_;
};

class OffersFilter : public Core::Filter {
public:
    explicit OffersFilter(std::string name) : name_(std::move(name)) {}
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        if (!device || device->GetAttributeString(ATTR_NAME_TEST_OFFERS).find(name_ + ";") ==
                           std::string::npos)
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_TEST);
        if (!answer.IsAvailable() && device && device->HasAttribute(ATTR_NAME_TEST_FIX_ADVICE))
            answer.SetFixAdvice(device->GetAttributeString(ATTR_NAME_TEST_FIX_ADVICE));
        return answer;
    }

private:
    std::string name_;
};

template <const char* Name, int Kind = Core::DeviceOperation::KIND_ON_REQUEST>
class TestOperation : public Core::DeviceOperation {
public:
    TestOperation() : Core::DeviceOperation(7) {}
    const char* GetName() const override { return Name; }
    int GetKind() const override { return Kind; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override {
        return Common::shared_ptr<Core::Filter>(new OffersFilter(Name));
    }
    CapabilityHandle GetCapability(Core::DevicePtr device) override {
        auto it = Capabilities().find(Name);
        if (it == Capabilities().end() || !device) return CapabilityHandle();
        return it->second(device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Core::Device&) override { return Core::OperationReturn(); }
};

template <const char* Name, int Kind = Core::DeviceOperation::KIND_ON_REQUEST>
inline void Declare() {
    Core::DeviceOperationRegistration::Declare<Node, TestOperation<Name, Kind>>(kNodeRegistryType,
                                                                                true);
}

// A node of type below parent (the root when parent is empty) with key and attributes,
// registered with the device manager.
inline Core::DevicePtr AddMenuNode(const Core::DevicePtr& parent, const std::string& key,
                                   const std::string& type,
                                   const std::map<std::string, std::string>& attributes = {}) {
    Core::DevicePtr node(new Node(key, type));
    for (const auto& [name, value] : attributes)
        node->SetAttribute(name, Core::AttributeValue(value));
    if (parent)
        parent->ReceiveDevice(node);
    else
        node->SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(key));
    KVTSAL_PRIVATE::Globals().deviceManager.AddDevice(node->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                                      node);
    return node;
}

inline std::string IdOf(const Core::DevicePtr& device) {
    return device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

// The ids of devices, in the order given.
inline KVTSAL::DeviceIdList IdListOf(std::initializer_list<Core::DevicePtr> devices) {
    KVTSAL::DeviceIdList ids;
    for (const Core::DevicePtr& device : devices) ids.PushBack(IdOf(device));
    return ids;
}

// Reads and write operations evaluated afresh over the whole tree below root.
inline void Evaluate(const Core::DevicePtr& root) {
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
}

}  // namespace optest
