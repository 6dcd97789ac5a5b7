// Schema::DiskExtent: one partition of an operating-system disk (a numbered stretch with offset,
// size, name and mount point), below the Schema::StorageVolume of that disk.
//
// Identity: another device of type ATTR_VALUE_TYPE_DISK_EXTENT with the same
// ATTR_NAME_DISK_EXTENT_NUMBER text (both must carry it). The id text is the unique id of the
// nearest storage volume above it, ",DE:" and the number text; without a volume above it "DE:"
// and the number. The constructor publishes, as text, ATTR_NAME_TYPE, the extent number, offset
// and size (decimal), name and mount point (as given, also when empty) and
// ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK (..._TRUE or ..._FALSE). No command is ever
// addressed to an extent: it has no transport.
//
// Thread-safety: as Core::Device.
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
