// The reenumeration policies the application layers hand to Core::Device::Reenumerate. Built on the
// model root, a policy finds and reads array controllers and HBAs but nothing below them; on
// anything else every discovery runs. StorageMod::DefaultReenumeratePredicate: associations, write
// operations evaluated at once; DeferredDefaultReenumeratePredicate: evaluation deferred;
// TopLevelReenumeratePredicate(WithCallback): no associations, evaluation at the first lookup;
// ReenumeratePredicateWithCallback, DeferredReenumeratePredicate: all below read and associated,
// evaluation deferred; ControllerAlonePredicate: the device's own reads alone, each once, its
// subtree and associations as they are (after a write of the controller's own settings).
// Callback variants hand each device of the passes after the first to the callback (several times a
// run). A policy lives on the caller's stack for one call and keeps no device handle.
#pragma once

#include <string>
#include <vector>

#include "VELDMOD/core/src/Device.h"

namespace Interface::StorageMod {

class DefaultReenumeratePredicate : public Core::Device::ReenumeratePredicate {
public:
    explicit DefaultReenumeratePredicate(Common::shared_ptr<Core::Device> device);
    bool ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                            const std::string& operationName) override;
    bool IsBuiltOnRoot() const { return builtOnRoot_; }

private:
    bool builtOnRoot_ = false;
};

}  // namespace Interface::StorageMod

namespace KVTCOMMON {

class DeferredDefaultReenumeratePredicate
    : public Interface::StorageMod::DefaultReenumeratePredicate {
public:
    explicit DeferredDefaultReenumeratePredicate(Common::shared_ptr<Core::Device> device);
    bool DeferWriteOperations() override;
};

using DeviceCallback = void (*)(Common::shared_ptr<Core::Device>);

class TopLevelReenumeratePredicate : public Interface::StorageMod::DefaultReenumeratePredicate {
public:
    explicit TopLevelReenumeratePredicate(Common::shared_ptr<Core::Device> device);
    bool ShouldAssociate(Common::shared_ptr<Core::Device> device,
                         const std::string& operationName) override;
    bool DeferWriteOperations() override;
};

class TopLevelReenumeratePredicateWithCallback : public TopLevelReenumeratePredicate {
public:
    TopLevelReenumeratePredicateWithCallback(Common::shared_ptr<Core::Device> device,
                                             DeviceCallback callback);
    bool VisitDevice(Common::shared_ptr<Core::Device> device, bool fullPass) override;

private:
    DeviceCallback callback_;
};

class ReenumeratePredicateWithCallback : public Core::Device::ReenumeratePredicate {
public:
    explicit ReenumeratePredicateWithCallback(DeviceCallback callback);
    bool VisitDevice(Common::shared_ptr<Core::Device> device, bool fullPass) override;
    bool DeferWriteOperations() override;

private:
    DeviceCallback callback_;
};

class DeferredReenumeratePredicate : public Core::Device::ReenumeratePredicate {
public:
    bool DeferWriteOperations() override;
};

// Each read runs once, in the first pass that asks for it: the bottom-up one would only sum up the
// subtree again, which is as the last reread left it.
class ControllerAlonePredicate final : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldReadDevice(Common::shared_ptr<Core::Device>, const std::string& name) override;
    bool KeepsAssociations(Common::shared_ptr<Core::Device>) override { return true; }
    bool ShouldReadChildren(Common::shared_ptr<Core::Device>, const std::string&) override {
        return false;
    }
    bool VisitDevice(Common::shared_ptr<Core::Device>, bool) override { return false; }
    bool ShouldMarkChildren(Common::shared_ptr<Core::Device>) override { return false; }
    bool DeferWriteOperations() override { return true; }

private:
    std::vector<std::string> asked_;
};

}  // namespace KVTCOMMON
