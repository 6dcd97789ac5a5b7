// Schema::MirrorGroup: the device-tree node of one mirror group of a mirrored logical drive.
//
// It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_MIRROR_GROUP and takes its operations from the
// prototype list of DeviceOperationRegistry<Schema::MirrorGroup>; operations reach it through
// Schema::VisitorMirrorGroup. Until its own identity fields are built it is identified by a key
// text given at construction: two devices are the same device when both are Schema::MirrorGroup
// with equal keys, and its id text is the parent's unique id, ",MG:" and the key (without a parent,
// "MG:" and the key).
//
// Thread-safety: as Core::Device (the tree mutex).
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class MirrorGroup : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, MirrorGroup>,
                    public DeviceOperationRegistry<MirrorGroup> {
public:
    // Publishes the type; key identifies the device among its siblings.
    explicit MirrorGroup(const std::string& key = std::string());
    // Same key and attributes; new mutex, no children (Clone).
    MirrorGroup(const MirrorGroup& other);
    ~MirrorGroup() override;

    const std::string& GetKey() const { return key_; }
    std::string GetIdText() override;
    bool IsSameDevice(Core::Device& other) override;
    // Schema::VisitorMirrorGroup's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

private:
    std::string key_;
};

}  // namespace Schema
