#include "STORAGEMOD/schema/src/common/SchemaIdentity.h"

#include <cstdint>
#include <utility>

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {

std::string KeyedIdText(Core::Device& device, const char* code, const std::string& key) {
    std::string id;
    if (Common::shared_ptr<Core::Device> parent = device.GetParent())
        id = parent->GetUniqueId() + ",";
    return id.append(code).append(":").append(key);
}

namespace {
thread_local ParentIdKept* t_parentIdKept = nullptr;
}  // namespace

ParentIdKept::ParentIdKept(Core::Device& parent) : parent_(parent), previous_(t_parentIdKept) {
    t_parentIdKept = this;
}

ParentIdKept::~ParentIdKept() {
    t_parentIdKept = previous_;
}

const std::string* ParentIdKept::Of(const Core::Device& device) {
    ParentIdKept* kept = t_parentIdKept;
    if (kept == nullptr || &kept->parent_ != &device) return nullptr;
    if (!kept->made_) {
        kept->id_ = kept->parent_.GetUniqueId();
        kept->made_ = true;
    }
    return &kept->id_;
}

std::string ChildIdText(Core::Device& device, const char* tag, const std::string& key) {
    Common::shared_ptr<Core::Device> parent = device.GetParent();
    if (!parent) return "xxx";
    const std::string* kept = ParentIdKept::Of(*parent);
    std::string id = kept ? *kept : parent->GetUniqueId();
    return id.append(",").append(tag).append(":").append(key);
}

namespace {

// The owning adapter of parent (FindOwningAdapter). A device with such an id mostly lies below an
// array controller, the search's first type, where the upward search stops whatever it met
// before: the first valid array controller up from parent (the walk ends at an invalid device,
// as the search's does) is taken here without the search, which answers the rest.
Common::shared_ptr<Core::Device> OwningAdapterOf(const Common::shared_ptr<Core::Device>& parent) {
    static const std::uint64_t typeKey = Core::AttributeNameKey(ATTR_NAME_TYPE);
    for (Common::shared_ptr<Core::Device> at = parent; at && at->IsValid(); at = at->GetParent())
        if (at->AttributeEquals(ATTR_NAME_TYPE, typeKey, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            return at;
    return FindOwningAdapter(parent);
}

}  // namespace

Common::shared_ptr<Core::Device> IdAdapterOf(Core::Device& device) {
    // The usual case in one walk under one lock of each device passed (Core::Device::WalkUp):
    // the first valid array controller above. A deleted device's walk ends at once, and the other
    // adapter types are left to the search.
    static const std::uint64_t typeKey = Core::AttributeNameKey(ATTR_NAME_TYPE);
    Common::shared_ptr<Core::Device> found;
    device.WalkUp([&found](Core::Device& at, const Common::shared_ptr<Core::Device>* handle) {
        if (handle == nullptr) return true;
        if (!at.AttributeEquals(ATTR_NAME_TYPE, typeKey, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            return true;
        found = *handle;
        return false;
    });
    return found ? found : OwningAdapterOf(device.GetParent());
}

std::string AdapterIdPrefix(Core::Device& device, const char* tag) {
    // Every operation run of a drive asks for its id: the tag is appended in place, not copied.
    if (Common::shared_ptr<Core::Device> adapter = IdAdapterOf(device)) {
        std::string id = adapter->GetUniqueId();
        id.append(tag);
        return id;
    }
    return std::string(tag[0] == ',' ? tag + 1 : tag);
}

}  // namespace Schema
