// Questions the command line keeps asking of the device tree; none changes a device or prints.
// Absence shows in the result: false, an empty text or handle, or the argument itself.
// - FindOwningEnclosure and FindArrayOfDevice answer the device itself when nothing is above it.
// - GetEffectiveDriveType hides or exposes a drive unsupported for RAID by its controller's and
//   port's HBA and mixed modes; EffectiveDriveTypeText, AttributeTextOf and ValueTextOf give views
//   into the device's value or the text they made in made, which must outlive them.
// - GetRelatedDevices lists a device reached twice twice. LocationLess is true when either side
//   lacks an attribute: sort with SortDeviceListByLocation only, never std::sort or an ordered map.
// - Increment/DecrementNumberText truncate toward zero and saturate at 32 bits ("2.7" gives "3" and
//   "1").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Core {
class AttributeValue;
class Device;
class DeviceFinder;
class DeviceOperation;
}  // namespace Core

namespace KVTSCL_PRIVATE {

bool IsDeviceType(const Core::DevicePtr& device, const std::string& type);
Core::DevicePtr FindOwningEnclosure(Core::DevicePtr device);
Core::DevicePtr FindArrayOfDevice(Core::DevicePtr device);
Core::DevicePtr FindPortOfDevice(Core::DevicePtr device);
Core::DevicePtr FirstAssociatedDevice(const Core::DevicePtr& device, const char* association);
Core::DevicePtr CopyDevicePointer(const Core::DevicePtr& device);
// device is a physical drive not marked deleted (a search for a drive below it finds it first).
bool IsValidPhysicalDrive(Core::Device& device);
bool UsesBoxBayAddressing(const Core::DevicePtr& device, bool tape);
bool UsesPortAddressing(const Core::DevicePtr& device);
std::string GetEffectiveDriveType(const Core::DevicePtr& device);
std::string_view EffectiveDriveTypeText(const Core::DevicePtr& device, std::string& made);
std::string_view AttributeTextOf(const Core::Device& device, std::string_view name,
                                 std::string& made);
// An attribute name the code spells out, with its key (Core::AttributeNameKey) made in the build:
// the lookups a listing makes for every device make no key each time.
struct KnownName {
    consteval KnownName(const char* name) : text(name), key(Core::AttributeNameKeyOf(name)) {}
    const char* text;
    std::uint64_t key;
};
// AttributeTextOf by such a name.
std::string_view KnownTextOf(const Core::Device& device, KnownName name, std::string& made);
std::string_view ValueTextOf(const Core::AttributeValue* value, std::string& made);
bool HaveSameInterface(const Core::DevicePtr& a, const Core::DevicePtr& b);
Core::DeviceList UnassignedDrives(const Core::DevicePtr& under);
std::string StripStarSuffix(const std::string& text);
Core::DevicePtr FindDriveByLocation(Core::DevicePtr root, const std::vector<std::string>& parts,
                                    bool unassignedOnly);
// FindDriveByLocation for many locations below one device: the drives there are listed once,
// and each location is looked for among them (a search below another device walks as usual).
class DriveLocator {
public:
    // A null root lists nothing: every search walks.
    explicit DriveLocator(const Core::DevicePtr& root);
    Core::DevicePtr Find(Core::DevicePtr root, const std::vector<std::string>& parts,
                         bool unassignedOnly) const;

private:
    void FindAll(Core::DeviceFinder& finder, const Core::DevicePtr& root,
                 Core::DeviceList& found) const;

    Core::DevicePtr root_;
    Core::DeviceList drives_;
};
bool IsAllowedArgumentValue(const Core::DevicePtr& device,
                            const Common::shared_ptr<Core::DeviceOperation>& operation,
                            const std::string& argument, const std::string& value);
Core::DeviceList GetRelatedDevices(const Core::DevicePtr& device, const std::string& filter);

bool LocationLess(const Core::DevicePtr& a, const Core::DevicePtr& b);

template <class Iterator>
void SortDeviceListByLocation(Iterator first, Iterator last) {
    SortDevicesBy(first, last, [](const Core::DevicePtr& a, const Core::DevicePtr& b) {
        return LocationLess(a, b);
    });
}

std::string IncrementNumberText(const std::string& text);
std::string DecrementNumberText(const std::string& text);

}  // namespace KVTSCL_PRIVATE
