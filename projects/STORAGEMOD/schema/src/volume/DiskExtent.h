// Schema::DiskExtent: one partition of a system disk (number, offset, size, name, mount point)
// below its Schema::StorageVolume. Identity: another disk extent with the same
// ATTR_NAME_DISK_EXTENT_NUMBER text (both carrying it). Id text: the nearest volume's id, ",DE:"
// and the number ("DE:" and the number without one). The constructor publishes type, number,
// offset, size, name, mount point (as given) and the dynamic-disk flag. It has no transport. As
// Core::Device.
#pragma once

#include <cstdint>
#include <string>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class DiskExtent : public Common::CloneableInherit<Core::DeviceComposite,
                                                   Common::shared_ptr<Core::Device>, DiskExtent>,
                   public DeviceOperationRegistry<DiskExtent> {
public:
    DiskExtent(std::uint32_t number, std::uint64_t offset, std::uint64_t size,
               const std::string& mountPoint, const std::string& name, bool dynamicDisk);
    // Attributes copied; new mutex, no children (Clone).
    DiskExtent(const DiskExtent& other);
    ~DiskExtent() override;

    // Same type and equal extent-number texts, both present.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorDiskExtent's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;
};

}  // namespace Schema
