// schematest::FakeAdapter: a stand-in for a controller or adapter node in schema tests, so the
// device classes below it can be tested without the controller classes: any ATTR_NAME_TYPE, an id
// text "<tag>:<key>", and a real BMIC transport (ConcreteBMICDevice) over an address, which may be
// a simulator adapter's. Same device as another FakeAdapter with the same tag and key.
//
// Thread-safety: as Core::Device.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace schematest {

class FakeAdapter : public Common::CloneableInherit<Core::DeviceComposite,
                                                    Common::shared_ptr<Core::Device>, FakeAdapter>,
                    public ConcreteBMICDevice {
public:
    // type: its ATTR_NAME_TYPE; address: the BMIC transport's device address (empty: sends fail).
    FakeAdapter(const std::string& type, const std::string& tag, const std::string& key,
                const std::string& address = std::string(), std::uint16_t maxLogical = 32,
                std::uint16_t maxPhysical = 128)
        : ConcreteBMICDevice(address, maxLogical, maxPhysical), tag_(tag), key_(key) {
        SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    }
    FakeAdapter(const FakeAdapter& other) = default;

    std::string GetIdText() override { return tag_ + ":" + key_; }
    bool IsSameDevice(Core::Device& other) override {
        auto* same = dynamic_cast<FakeAdapter*>(&other);
        return same && same->tag_ == tag_ && same->key_ == key_;
    }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(std::string(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE));
    }

private:
    std::string tag_;
    std::string key_;
};

// A new FakeAdapter received by root (so it has a parent and a unique id).
inline Common::shared_ptr<Core::Device> AddAdapter(const Common::shared_ptr<Core::Device>& root,
                                                   const std::string& type, const std::string& tag,
                                                   const std::string& key,
                                                   const std::string& address = std::string()) {
    Common::shared_ptr<Core::Device> adapter(new FakeAdapter(type, tag, key, address));
    root->ReceiveDevice(adapter);
    return adapter;
}

}  // namespace schematest
