#include "VELDMOD/core/src/DeviceComposite.h"

#include "VELDMOD/core/src/DeviceInternal.h"
#include "VELDMOD/core/src/TreeGeneration.h"

namespace Core {

namespace {

void ClearSubtreeAssociations(Device& device) {
    device.ClearAssociations();
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
        if (*it) ClearSubtreeAssociations(**it);
}

}  // namespace

DeviceComposite::~DeviceComposite() {
    const TreeLock lock(*this);
    ClearSubtreeAssociations(*this);
    OrphanChildren();
    index_.reset();
    children_.Clear();
}

// A slot held by one entry knows it; with more, the lookups walk the list for the first.
template <class Map, class Key>
void DeviceComposite::Enter(Map& map, const Key& key, DeviceList::iterator entry) {
    Slot& slot = map[key];
    slot.entry = entry;
    ++slot.count;
}

// holds(entry) tells the entries that remain under key, for the one left when two become one.
template <class Map, class Key, class Holds>
void DeviceComposite::Leave(Map& map, const Key& key, Holds holds) {
    const auto found = map.find(key);
    if (found == map.end()) return;
    Slot& slot = found->second;
    if (--slot.count == 0) {
        map.erase(found);
    } else if (slot.count == 1) {
        for (auto it = children_.Begin(); it != children_.End(); ++it)
            if (holds(it)) slot.entry = it;
    }
}

DeviceList::iterator DeviceComposite::InsertChild(DeviceList::iterator position,
                                                  const Common::shared_ptr<Device>& child) {
    const DeviceList::iterator entry = children_.Insert(position, child);
    IndexEntry(entry);
    NoteTreeChange();
    NoteShapeChange();
    return entry;
}

void DeviceComposite::IndexEntry(DeviceList::iterator entry) {
    if (!index_) {
        if (children_.Size() < kIndexedFrom) return;
        // Entered in list order, as they would have been one by one.
        index_ = std::make_unique<Index>();
        for (auto it = children_.Begin(); it != children_.End(); ++it)
            if (it != entry) IndexEntry(it);
    }
    Device* const child = entry->Get();
    Enter(index_->byObject, static_cast<const Device*>(child), entry);
    std::string key;
    if (child && child->GetIdentityKey(key)) Enter(index_->byKey, key, entry);
}

bool DeviceComposite::AddChild(Common::shared_ptr<Device> child) {
    InsertChild(children_.End(), child);
    return true;
}

DeviceList::iterator DeviceComposite::RemoveChild(Common::shared_ptr<Device> child) {
    const DeviceList::iterator entry = FindChildEntry(child.Get());
    if (entry == children_.End()) return entry;
    const DeviceList::iterator next = children_.Erase(entry);
    NoteTreeChange();
    NoteShapeChange();
    if (!index_) return next;
    const Device* object = child.Get();
    Leave(index_->byObject, object,
          [object](DeviceList::iterator it) { return it->Get() == object; });
    std::string key;
    if (child && child->GetIdentityKey(key)) {
        Leave(index_->byKey, key, [&key](DeviceList::iterator it) {
            std::string other;
            return *it && (*it)->GetIdentityKey(other) && other == key;
        });
    }
    return next;
}

DeviceList::iterator DeviceComposite::FindSameChild(Device& device) {
    std::string key;
    if (!index_ || !device.GetIdentityKey(key)) return Device::FindSameChild(device);
    const auto found = index_->byKey.find(key);
    if (found == index_->byKey.end()) return children_.End();
    const DeviceList::iterator entry = found->second.entry;
    if (found->second.count == 1 && device.IsSameDevice(**entry)) return entry;
    return Device::FindSameChild(device);
}

DeviceList::iterator DeviceComposite::FindChildEntry(const Device* child) {
    if (!index_) return Device::FindChildEntry(child);
    const auto found = index_->byObject.find(child);
    if (found == index_->byObject.end()) return children_.End();
    if (found->second.count == 1) return found->second.entry;
    return Device::FindChildEntry(child);
}

}  // namespace Core
