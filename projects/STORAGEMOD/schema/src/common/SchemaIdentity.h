// Id-text helpers of the schema device classes. KeyedIdText: the parent's unique id, "," and
// "<code>:<key>" (without a parent "<code>:<key>"), unique while siblings of a class have different
// keys. ChildIdText: the parent's id, ",", tag, ":" and key; "xxx" while the device has no parent.
// AdapterIdPrefix starts the id text of a device below an adapter.
// They read the parent under the device's tree mutex (GetParent) and its id under the parent's
// (GetUniqueId); AdapterIdPrefix reads the parent's type under the caller's hold of the mutex the
// device shares with its parent.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Schema {

std::string KeyedIdText(Core::Device& device, const char* code, const std::string& key);
std::string ChildIdText(Core::Device& device, const char* tag, const std::string& key);

// The id-text prefix of a device that lies below an adapter: the unique id of the owning adapter
// of the device's parent (FindOwningAdapter: array controller, else HBA, else failed array
// controller) followed by tag (",PD:", ",DC:" ...). Without a parent or an owning adapter, tag
// without its leading comma ("PD:"), so the text stays well formed.
std::string AdapterIdPrefix(Core::Device& device, const char* tag);
// The adapter whose unique id begins AdapterIdPrefix(device, ...); null when there is none.
Common::shared_ptr<Core::Device> IdAdapterOf(Core::Device& device);

// While one is open on a thread, ChildIdText of a child of parent takes the parent's unique id
// made at its first use there, not made again for each child. A discovery that hands one device
// many children opens it around them: receiving them changes nothing the parent's id is made of.
// Scopes nest; the innermost one serves.
class ParentIdKept {
public:
    explicit ParentIdKept(Core::Device& parent);
    ~ParentIdKept();
    ParentIdKept(const ParentIdKept&) = delete;
    ParentIdKept& operator=(const ParentIdKept&) = delete;

    // The parent's unique id when device is the parent of this thread's innermost scope; null
    // otherwise.
    static const std::string* Of(const Core::Device& device);

private:
    Core::Device& parent_;
    std::string id_;
    bool made_ = false;
    ParentIdKept* previous_;
};

}  // namespace Schema
