#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"

#include <algorithm>

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Interface::StorageMod {

DefaultReenumeratePredicate::DefaultReenumeratePredicate(Common::shared_ptr<Core::Device> device)
    : builtOnRoot_(device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT)) {}

bool DefaultReenumeratePredicate::ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                                                     const std::string&) {
    if (!device) return false;
    if (!builtOnRoot_) return true;
    return !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
           !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
}

}  // namespace Interface::StorageMod

namespace KVTCOMMON {

DeferredDefaultReenumeratePredicate::DeferredDefaultReenumeratePredicate(
    Common::shared_ptr<Core::Device> device)
    : DefaultReenumeratePredicate(device) {}

bool DeferredDefaultReenumeratePredicate::DeferWriteOperations() {
    return true;
}

TopLevelReenumeratePredicate::TopLevelReenumeratePredicate(Common::shared_ptr<Core::Device> device)
    : DefaultReenumeratePredicate(device) {}

bool TopLevelReenumeratePredicate::ShouldAssociate(Common::shared_ptr<Core::Device>,
                                                   const std::string&) {
    return false;
}

bool TopLevelReenumeratePredicate::DeferWriteOperations() {
    return true;
}

TopLevelReenumeratePredicateWithCallback::TopLevelReenumeratePredicateWithCallback(
    Common::shared_ptr<Core::Device> device, DeviceCallback callback)
    : TopLevelReenumeratePredicate(device), callback_(callback) {}

bool TopLevelReenumeratePredicateWithCallback::VisitDevice(Common::shared_ptr<Core::Device> device,
                                                           bool fullPass) {
    if (fullPass && callback_) callback_(device);
    return true;
}

ReenumeratePredicateWithCallback::ReenumeratePredicateWithCallback(DeviceCallback callback)
    : callback_(callback) {}

bool ReenumeratePredicateWithCallback::VisitDevice(Common::shared_ptr<Core::Device> device,
                                                   bool fullPass) {
    if (fullPass && callback_) callback_(device);
    return true;
}

bool ReenumeratePredicateWithCallback::DeferWriteOperations() {
    return true;
}

bool DeferredReenumeratePredicate::DeferWriteOperations() {
    return true;
}

bool ControllerAlonePredicate::ShouldReadDevice(Common::shared_ptr<Core::Device>,
                                                const std::string& name) {
    if (std::find(asked_.begin(), asked_.end(), name) != asked_.end()) return false;
    asked_.push_back(name);
    return true;
}

}  // namespace KVTCOMMON
