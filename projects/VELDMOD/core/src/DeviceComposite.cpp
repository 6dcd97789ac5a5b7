#include "VELDMOD/core/src/DeviceComposite.h"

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
    children_.Clear();
}

bool DeviceComposite::AddChild(Common::shared_ptr<Device> child) {
    children_.PushBack(child);
    return true;
}

DeviceList::iterator DeviceComposite::RemoveChild(Common::shared_ptr<Device> child) {
    for (auto it = children_.Begin(); it != children_.End(); ++it)
        if (it->Get() == child.Get()) return children_.Erase(it);
    return children_.End();
}

}  // namespace Core
