// Schema::ParityGroup: the device-tree node of one parity group of a logical drive with parity
// groups.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_PARITY_GROUP and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::ParityGroup>; operations reach it through
// Schema::VisitorParityGroup. Until its own identity fields are built it is identified by a key
// text given at construction: two devices are the same device when both are Schema::ParityGroup
// with equal keys, and its id text is the parent's unique id, ",PG:" and the key (without a parent,
// "PG:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class ParityGroup : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, ParityGroup>,
                    public DeviceOperationRegistry<ParityGroup> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit ParityGroup(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    ParityGroup(const ParityGroup& other);
    ~ParityGroup() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorParityGroup's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
