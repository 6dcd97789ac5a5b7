// Core::DeviceComposite: a device owning a list of child devices; Common::CloneableInherit gives
// each device class its Clone. Schema device classes derive from CloneableInherit<Core::
// DeviceComposite (or Core::Device, holding no children), Common::shared_ptr<Core::Device>, Class>
// and DeviceOperationRegistry<Class>, and supply a copy constructor, GetIdText, IsSameDevice and
// accept. A copy carries attributes and share flag only, with a new mutex and no children.
// Destruction drops the subtree's associations first, then releases the children; a child another
// handle keeps is left without parent and marked deleted. From kIndexedFrom children on they are
// indexed by object and identity key; lookups answer what the walk would (the first entry).
// Thread-safety: AddChild, InsertChild and RemoveChild take no lock; their callers (ReceiveDevice,
// RemoveDevice, CloneTree) and the lookups' callers hold the tree mutex.

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "VELDMOD/core/src/Device.h"

namespace Core {

class DeviceComposite : public Device {
public:
    DeviceComposite() = default;
    // The Device part only (attributes, share flag); no children.
    DeviceComposite(const DeviceComposite& other) : Device(other) {}
    ~DeviceComposite() override;

    // Children in the order added.
    DeviceList::iterator ChildrenBegin() override { return children_.Begin(); }
    DeviceList::iterator ChildrenEnd() override { return children_.End(); }
    // Appends child (no duplicate check, no parent pointer); true.
    bool AddChild(Common::shared_ptr<Device> child) override;
    // Unlinks the entry holding the same object; the position after it, the end when absent.
    DeviceList::iterator RemoveChild(Common::shared_ptr<Device> child) override;
    DeviceList::iterator FindSameChild(Device& device) override;
    DeviceList::iterator FindChildEntry(const Device* child) override;

protected:
    // Inserts child before position (no duplicate check, no parent pointer), for device classes
    // whose AddChild keeps an order of their own; the new entry.
    DeviceList::iterator InsertChild(DeviceList::iterator position,
                                     const Common::shared_ptr<Device>& child);

    // The child count from which the children are indexed; the index then stays.
    static constexpr std::size_t kIndexedFrom = 8;

private:
    // Where the entries of one object or one key sit: the entry while there is one, the count.
    struct Slot {
        DeviceList::iterator entry;
        std::size_t count = 0;
    };
    struct Index {
        std::unordered_map<const Device*, Slot> byObject;
        std::unordered_map<std::string, Slot> byKey;
    };
    template <class Map, class Key>
    void Enter(Map& map, const Key& key, DeviceList::iterator entry);
    template <class Map, class Key, class Holds>
    void Leave(Map& map, const Key& key, Holds holds);
    // Enters entry in the index, building it first when the children have just become enough.
    void IndexEntry(DeviceList::iterator entry);

    DeviceList children_;
    std::unique_ptr<Index> index_;
};

}  // namespace Core

namespace Common {

// Base is the class to derive from, Ptr the handle Clone answers, T the device class itself (which
// must be copy-constructible).
template <class Base, class Ptr, class T>
class CloneableInherit : public Base {
public:
    using Base::Base;
    // A new T copy-constructed from this object.
    Ptr Clone() override { return Ptr(new T(static_cast<const T&>(*this))); }
};

}  // namespace Common
