#include "VELDMOD/core/src/DeviceComposite.h"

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
    Common::shared_ptr<TreeMutex> mutex = GetTreeMutex();
    Common::Synchronization::ScopedMutexLock<TreeMutex> lock(*mutex);
    ClearSubtreeAssociations(*this);
    OrphanChildren();
    byObject_.clear();
    byKey_.clear();
    children_.Clear();
}

// A slot held by one entry knows it; with more, the lookups walk the list for the first.
template <class Index, class Key>
void DeviceComposite::Enter(Index& index, const Key& key, DeviceList::iterator entry) {
    Slot& slot = index[key];
    slot.entry = entry;
    ++slot.count;
}

// holds(entry) tells the entries that remain under key, for the one left when two become one.
template <class Index, class Key, class Holds>
void DeviceComposite::Leave(Index& index, const Key& key, Holds holds) {
    const auto found = index.find(key);
    if (found == index.end()) return;
    Slot& slot = found->second;
    if (--slot.count == 0) {
        index.erase(found);
    } else if (slot.count == 1) {
        for (auto it = children_.Begin(); it != children_.End(); ++it)
            if (holds(it)) slot.entry = it;
    }
}

DeviceList::iterator DeviceComposite::InsertChild(DeviceList::iterator position,
                                                  const Common::shared_ptr<Device>& child) {
    const DeviceList::iterator entry = children_.Insert(position, child);
    Enter(byObject_, static_cast<const Device*>(child.Get()), entry);
    std::string key;
    if (child && child->GetIdentityKey(key)) Enter(byKey_, key, entry);
    NoteTreeChange();
    NoteShapeChange();
    return entry;
}

bool DeviceComposite::AddChild(Common::shared_ptr<Device> child) {
    InsertChild(children_.End(), child);
    return true;
}

DeviceList::iterator DeviceComposite::RemoveChild(Common::shared_ptr<Device> child) {
    const DeviceList::iterator entry = FindChildEntry(child.Get());
    if (entry == children_.End()) return entry;
    const DeviceList::iterator next = children_.Erase(entry);
    const Device* object = child.Get();
    Leave(byObject_, object, [object](DeviceList::iterator it) { return it->Get() == object; });
    std::string key;
    if (child && child->GetIdentityKey(key)) {
        Leave(byKey_, key, [&key](DeviceList::iterator it) {
            std::string other;
            return *it && (*it)->GetIdentityKey(other) && other == key;
        });
    }
    NoteTreeChange();
    NoteShapeChange();
    return next;
}

DeviceList::iterator DeviceComposite::FindSameChild(Device& device) {
    std::string key;
    if (!device.GetIdentityKey(key)) return Device::FindSameChild(device);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return children_.End();
    const DeviceList::iterator entry = found->second.entry;
    if (found->second.count == 1 && device.IsSameDevice(**entry)) return entry;
    return Device::FindSameChild(device);
}

DeviceList::iterator DeviceComposite::FindChildEntry(const Device* child) {
    const auto found = byObject_.find(child);
    if (found == byObject_.end()) return children_.End();
    if (found->second.count == 1) return found->second.entry;
    return Device::FindChildEntry(child);
}

}  // namespace Core
