#include "VELDMOD/core/src/DeviceFinder.h"

#include <vector>

namespace Core {

namespace {

using TreeLock = Common::Synchronization::ScopedMutexLock<Device::TreeMutex>;

std::vector<Common::shared_ptr<Device>> Children(Device& device) {
    return std::vector<Common::shared_ptr<Device>>(device.ChildrenBegin(), device.ChildrenEnd());
}

}  // namespace

DeviceFinder::DeviceFinder(Common::shared_ptr<Device> start) : start_(start) {}

void DeviceFinder::AddAttribute(const Attribute& criterion) {
    attributes_.Insert(criterion.first, criterion.second);
}

void DeviceFinder::AddOperationName(const std::string& operationName) {
    operationNames_.PushBack(operationName);
}

void DeviceFinder::AddAssociationName(const std::string& associationName) {
    associationNames_.PushBack(associationName);
}

bool DeviceFinder::Matches(const Common::shared_ptr<Device>& device) {
    if (!device) return false;
    for (const auto& criterion : attributes_)
        if (!device->HasAttribute(criterion.first) ||
            device->GetAttributeString(criterion.first) != criterion.second.ToString())
            return false;
    for (const std::string& name : operationNames_)
        if (!device->HasOperation(name)) return false;
    for (const std::string& name : associationNames_)
        if (!device->HasAssociation(name)) return false;
    return true;
}

Common::shared_ptr<Device> DeviceFinder::FindFirst(std::int32_t direction) {
    if (!start_) return start_;
    const Common::shared_ptr<Device::TreeMutex> mutex = start_->GetTreeMutex();
    TreeLock lock(*mutex);
    return FirstFrom(start_, direction);
}

Common::shared_ptr<Device> DeviceFinder::FirstFrom(const Common::shared_ptr<Device>& device,
                                                   std::int32_t direction) {
    if (!device || !device->IsValid()) return Common::shared_ptr<Device>();
    if (Matches(device)) return device;
    if (direction == DIRECTION_UP) {
        if (device->HasParent()) return FirstFrom(device->GetParent(), direction);
    } else if (direction == DIRECTION_DOWN) {
        for (const auto& child : Children(*device))
            if (Common::shared_ptr<Device> found = FirstFrom(child, direction)) return found;
    }
    return Common::shared_ptr<Device>();
}

void DeviceFinder::FindAll(DeviceList& found, std::int32_t direction) {
    if (!start_) return;
    const Common::shared_ptr<Device::TreeMutex> mutex = start_->GetTreeMutex();
    TreeLock lock(*mutex);
    FindAllFrom(start_, found, direction);
}

void DeviceFinder::FindAllFrom(const Common::shared_ptr<Device>& device, DeviceList& found,
                               std::int32_t direction) {
    Walk(device, found, direction, true);
}

void DeviceFinder::Walk(const Common::shared_ptr<Device>& device, DeviceList& found,
                        std::int32_t direction, bool skipDeleted) {
    if (!device) return;
    if (skipDeleted && !device->IsValid()) return;
    if (Matches(device)) found.PushBack(device);
    if (direction == DIRECTION_UP) {
        if (device->HasParent()) Walk(device->GetParent(), found, direction, skipDeleted);
    } else if (direction == DIRECTION_DOWN) {
        for (const auto& child : Children(*device)) Walk(child, found, direction, skipDeleted);
    }
}

void DeletedDeviceFinder::FindAllFrom(const Common::shared_ptr<Device>& device, DeviceList& found,
                                      std::int32_t direction) {
    Walk(device, found, direction, false);
}

}  // namespace Core
