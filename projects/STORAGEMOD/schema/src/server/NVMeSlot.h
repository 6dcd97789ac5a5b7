// Schema::NVMeSlot: one slot of the server holding an NVMe device that the operating system's
// native NVMe driver or the Talvex driver runs, below the Schema::Server node.
//
// It keeps the texts its discovery formats (slot decimal, segment four and bus, device, function
// two lower-case hex digits) unchanged, and the key slot:segment:bus:device:function. Identity is
// the key: another Schema::NVMeSlot with the same key is the same device, below any server. The id
// text is "NVMeDrive:" and the key. The constructor publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_NVME_SLOT, then ATTR_NAME_NVME_SLOT, _SEGMENT, _BUS, _DEVICE, _FUNCTION as text
// (also when empty). BMIC commands go to the parent's transport (BMICForwardDevice).
//
// Thread-safety: as Core::Device.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class NVMeSlot : public Common::CloneableInherit<Core::DeviceComposite,
                                                 Common::shared_ptr<Core::Device>, NVMeSlot>,
                 public BMICForwardDevice,
                 public DeviceOperationRegistry<NVMeSlot> {
public:
    NVMeSlot(std::string slot, std::string segment, std::string bus, std::string device,
             std::string function);
    // Texts and attributes copied; new mutex, no children (Clone).
    NVMeSlot(const NVMeSlot& other);
    ~NVMeSlot() override;

    // slot:segment:bus:device:function.
    const std::string& GetKey() const { return key_; }
    const std::string& GetSlot() const { return slot_; }
    const std::string& GetSegment() const { return segment_; }
    const std::string& GetBus() const { return bus_; }
    const std::string& GetDevice() const { return device_; }
    const std::string& GetFunction() const { return function_; }

    // Another Schema::NVMeSlot with the same key.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override { return "NVMeDrive:" + key_; }
    // Schema::VisitorNVMeSlot's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
    std::string slot_;
    std::string segment_;
    std::string bus_;
    std::string device_;
    std::string function_;
};

}  // namespace Schema
