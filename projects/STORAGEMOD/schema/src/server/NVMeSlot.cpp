/*
 * Builds the tree node for an NVMe server slot: the constructor stores five location texts,
 * publishes them as attributes and joins them into one key. IsSameDevice and GetIdentityKey both
 * rest on that key, so a change to its make-up changes both.
 */
#include "STORAGEMOD/schema/src/server/NVMeSlot.h"

#include <utility>

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace Schema {

NVMeSlot::NVMeSlot(std::string slot, std::string segment, std::string bus, std::string device,
                   std::string function)
    : slot_(std::move(slot)),
      segment_(std::move(segment)),
      bus_(std::move(bus)),
      device_(std::move(device)),
      function_(std::move(function)) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_NVME_SLOT));
    SetAttribute(ATTR_NAME_NVME_SLOT, Core::AttributeValue(slot_));
    SetAttribute(ATTR_NAME_NVME_SEGMENT, Core::AttributeValue(segment_));
    SetAttribute(ATTR_NAME_NVME_BUS, Core::AttributeValue(bus_));
    SetAttribute(ATTR_NAME_NVME_DEVICE, Core::AttributeValue(device_));
    SetAttribute(ATTR_NAME_NVME_FUNCTION, Core::AttributeValue(function_));
    // Built from the members because the parameters have already been moved from. Slot 3, segment
    // 0000, bus 5e, device 00 and function 00 give 3:0000:5e:00:00.
    key_ = slot_ + ":" + segment_ + ":" + bus_ + ":" + device_ + ":" + function_;
}

// The key is copied, not joined again, and the operation registry starts fresh.
NVMeSlot::NVMeSlot(const NVMeSlot& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      DeviceOperationRegistry<NVMeSlot>(),
      key_(other.key_),
      slot_(other.slot_),
      segment_(other.segment_),
      bus_(other.bus_),
      device_(other.device_),
      function_(other.function_) {}

NVMeSlot::~NVMeSlot() = default;

bool NVMeSlot::IsSameDevice(Core::Device& other) {
    auto* same = dynamic_cast<NVMeSlot*>(&other);
    return same && same->key_ == key_;
}

bool NVMeSlot::GetIdentityKey(std::string& key) {
    // The tag line keeps this key apart from a Slot's.
    key = "NS\n" + key_;
    return true;
}

Core::OperationReturn NVMeSlot::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorNVMeSlot>(*this, visitor);
}

}  // namespace Schema
