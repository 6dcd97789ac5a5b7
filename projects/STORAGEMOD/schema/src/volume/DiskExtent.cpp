/*
 * Models a disk partition whose whole state lives in attributes: the constructor publishes them,
 * and comparison and id text read them back. The class has no fields of its own, so copying the
 * device part is enough for a full clone.
 */
#include "STORAGEMOD/schema/src/volume/DiskExtent.h"

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Schema {

DiskExtent::DiskExtent(std::uint32_t number, std::uint64_t offset, std::uint64_t size,
                       const std::string& mountPoint, const std::string& name, bool dynamicDisk) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_DISK_EXTENT));
    SetAttribute(ATTR_NAME_DISK_EXTENT_NUMBER,
                 Core::AttributeValue(Common::UInt32ToString(number)));
    SetAttribute(ATTR_NAME_DISK_EXTENT_OFFSET,
                 Core::AttributeValue(Common::UInt64ToString(offset)));
    SetAttribute(ATTR_NAME_DISK_EXTENT_SIZE, Core::AttributeValue(Common::UInt64ToString(size)));
    SetAttribute(ATTR_NAME_DISK_EXTENT_NAME, Core::AttributeValue(name));
    SetAttribute(ATTR_NAME_DISK_EXTENT_MOUNT_POINT, Core::AttributeValue(mountPoint));
    SetAttribute(
        ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK,
        Core::AttributeValue(dynamicDisk ? ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_TRUE
                                         : ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_FALSE));
}

DiskExtent::DiskExtent(const DiskExtent& other)
    : CloneableInherit(other), DeviceOperationRegistry<DiskExtent>() {}

DiskExtent::~DiskExtent() = default;

bool DiskExtent::IsSameDevice(Core::Device& other) {
    // The type is compared by attribute, not by cast. An extent without a number is not even the
    // same as itself. The volume plays no part, so extents numbered 1 below two volumes compare
    // equal here.
    return other.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DISK_EXTENT) &&
           HasAttribute(ATTR_NAME_DISK_EXTENT_NUMBER) &&
           other.HasAttribute(ATTR_NAME_DISK_EXTENT_NUMBER) &&
           GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER) ==
               other.GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER);
}

std::string DiskExtent::GetIdText() {
    const std::string own = "DE:" + GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER);
    Common::shared_ptr<Core::Device> parent = GetParent();
    if (!parent) return own;
    // The search climbs from the parent, so nodes may lie between the extent and its volume.
    Core::DeviceFinder finder(parent);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_VOLUME));
    Common::shared_ptr<Core::Device> volume = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    // A volume with id AC:1,SV:X and extent number 2 give AC:1,SV:X,DE:2; with no volume above,
    // DE:2 remains.
    return volume ? volume->GetUniqueId() + "," + own : own;
}

Core::OperationReturn DiskExtent::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorDiskExtent>(*this, visitor);
}

}  // namespace Schema
