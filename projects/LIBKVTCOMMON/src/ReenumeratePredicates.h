// The reenumeration policies (Core::Device::ReenumeratePredicate) the application layers hand to
// Core::Device::Reenumerate.
//
// - Interface::StorageMod::DefaultReenumeratePredicate: associations run; no discovery below
//   controllers and HBAs when built on the model root; write operations evaluated at once.
// - KVTCOMMON::DeferredDefaultReenumeratePredicate: the same discovery and associations; write
//   evaluation deferred (the command line's rereads between the steps of a write).
// - KVTCOMMON::TopLevelReenumeratePredicate: the same discovery rule; no associations; write
//   evaluation deferred to the first lookup of a device's operation lists.
// - KVTCOMMON::TopLevelReenumeratePredicateWithCallback: the top-level rule with a callback.
// - KVTCOMMON::ReenumeratePredicateWithCallback: everything below the device is discovered and
//   associated; write evaluation deferred; a callback.
// - KVTCOMMON::DeferredReenumeratePredicate: everything discovered, read and associated; write
//   evaluation deferred (the command line's refresh of a controller it targets).
//
// "Built on the model root": the device handed to the constructor is not empty and its
// ATTR_NAME_TYPE is ATTR_VALUE_TYPE_MOD_ROOT; then ShouldReadChildren answers false for array
// controllers and host bus adapters, so a reenumeration of the root finds and reads them but
// nothing below them. Built on anything else (or an empty handle) every discovery runs. An empty
// device handle is never read below.
//
// The callback variants hand every device visited in the passes after the first to the callback
// (when it is not null), so a device reaches it several times per reenumeration; the browser
// layer's device manager registers the devices of its tree that way.
//
// A policy is built on the caller's stack for one Reenumerate call; it keeps no device handle.
#pragma once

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

}  // namespace KVTCOMMON
