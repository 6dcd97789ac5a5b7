// Schema::Array: the node of one array, a set of one controller's physical drives carrying one or
// more logical drives; parent the ArrayController, children its LogicalDrives. It holds the six
// drive maps discovery derives (logical drives; data, transient data, spare, active-spare and
// failed drives), the system's address and number of each logical drive, spare rebuild mode,
// acceleration mode and a configuration-changed flag; BMIC commands are forwarded to the
// controller. It publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_ARRAY, ATTR_NAME_ARRAY_NUMBER and
// (modes 0, 1) ATTR_NAME_SPARE_REBUILD_MODE; its id text is the adapter's id + ",A:" + the number.
// Two arrays are the same when their data-drive maps are equal, or their logical-drive maps are
// equal and the data maps share a drive.
// As Core::Device (callers hold the tree mutex); commands run on the caller's thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMON/inc/Containers.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Core {
class Capability;
}

namespace Schema {

class Array : public Common::CloneableInherit<Core::DeviceComposite,
                                              Common::shared_ptr<Core::Device>, Array>,
              public BMICForwardDevice,
              public DeviceOperationRegistry<Array> {
public:
    // (device address, logical-drive number) of a logical drive the operating system shows.
    using LogicalDevice = Common::pair<std::string, std::uint16_t>;
    using LogicalDeviceList = Common::list<LogicalDevice>;

    // Copies every argument; configuration-changed clear.
    Array(std::uint16_t arrayNumber, const LogicalDriveMap& logicalDriveMap,
          const PhysicalDriveMap& dataDriveMap, const PhysicalDriveMap& transientDriveMap,
          const PhysicalDriveMap& spareDriveMap, const PhysicalDriveMap& activeSpareMap,
          const PhysicalDriveMap& failedDriveMap, const LogicalDeviceList& logicalDevices,
          std::uint32_t spareRebuildMode, std::uint8_t accelerationMode);
    // Composite part (attributes, share flag, new mutex, no children) and every field.
    Array(const Array& other);
    ~Array() override;

    // ---- device-tree slots ----
    bool IsSameDevice(Core::Device& other) override;
    // From a rediscovered array: number, maps, modes and logical devices; configuration-changed
    // cleared; attributes untouched.
    void UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) override;
    // Owning adapter's unique id (from the parent) + ",A:" + number; "A:" + number without one.
    std::string GetIdText() override;
    // Schema::VisitorArray's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

    // ---- fields ----
    std::uint16_t GetArrayNumber() const { return arrayNumber_; }
    LogicalDriveMap& GetLogicalDriveMap() { return logicalDriveMap_; }
    PhysicalDriveMap& GetDataDriveMap() { return dataDriveMap_; }
    PhysicalDriveMap& GetTransientDriveMap() { return transientDriveMap_; }
    PhysicalDriveMap& GetSpareDriveMap() { return spareDriveMap_; }
    PhysicalDriveMap& GetActiveSpareDriveMap() { return activeSpareMap_; }
    PhysicalDriveMap& GetFailedDriveMap() { return failedDriveMap_; }
    const LogicalDeviceList& GetLogicalDevices() const { return logicalDevices_; }
    // Replaces the spare map by a copy of map (bits, size, place).
    void SetSpareDriveMap(const DriveMap& map);
    // Bit n of the logical-drive map; ignored beyond the map.
    void SetLogicalDriveBit(std::uint16_t n) { logicalDriveMap_.SetBit(n); }
    void ClearLogicalDriveBit(std::uint16_t n) { logicalDriveMap_.ClearBit(n); }
    // 0 dedicated, 1 roaming spares (setting does not republish the attribute).
    std::uint32_t GetSpareRebuildMode() const { return spareRebuildMode_; }
    void SetSpareRebuildMode(std::uint32_t mode) { spareRebuildMode_ = mode; }
    std::uint8_t GetAccelerationMode() const { return accelerationMode_; }
    void SetAccelerationMode(std::uint8_t mode) { accelerationMode_ = mode; }
    bool IsConfigurationChanged() const { return configurationChanged_; }
    void MarkConfigurationChanged(bool changed = true) { configurationChanged_ = changed; }

    // ---- cache and stripe ----
    // Rewrites the controller's read/write cache split to its default ratio (Sense, then Set
    // Controller Cache Config Status); failures are recorded in result, and a result that is
    // already a failure sends nothing.
    void ApplyDefaultCacheRatio(Core::OperationReturn& result);
    // Smallest non-zero ATTR_NAME_NVME_MDTS_VALUE_KB of the data and spare drives; 0 when none.
    std::uint32_t GetMinNvmeMdtsKB();
    // Marks the default instance of a stripe-size capability (instances carry
    // ATTR_NAME_STRIPE_SIZE_KB): the array's smallest NVMe MDTS, else the controller's
    // ATTR_NAME_NVME_MAX_STRIPSIZE_KB; "128" when the array has no NVMe limit.
    static void MarkDefaultStripeSize(Common::shared_ptr<Core::Device> controller, Array& array,
                                      Common::shared_ptr<Core::Capability> stripeSizes);

private:
    LogicalDeviceList logicalDevices_;
    std::uint16_t arrayNumber_;
    LogicalDriveMap logicalDriveMap_;
    PhysicalDriveMap dataDriveMap_;
    PhysicalDriveMap transientDriveMap_;
    PhysicalDriveMap spareDriveMap_;
    PhysicalDriveMap activeSpareMap_;
    PhysicalDriveMap failedDriveMap_;
    std::uint32_t spareRebuildMode_;
    std::uint8_t accelerationMode_;
    bool configurationChanged_ = false;
};

}  // namespace Schema
