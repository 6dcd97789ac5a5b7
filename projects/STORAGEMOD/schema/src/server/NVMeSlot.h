// Schema::NVMeSlot: a server slot holding an NVMe device run by the native or the Talvex driver,
// below Schema::Server. It keeps its discovery's texts (slot decimal, segment four and bus, device,
// function two lower-case hex digits) and the key slot:segment:bus:device:function, its identity
// below any server; id text "NVMeDrive:" and the key. Publishes ATTR_NAME_TYPE and the five
// ATTR_NAME_NVME_* texts (also when empty). BMIC commands go through the parent. As Core::Device.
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
