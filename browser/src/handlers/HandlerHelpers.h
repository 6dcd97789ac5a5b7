// Small predicates and list helpers the operation handlers share: drive-list tests over unique ids
// (each id looked up with the device manager; an id that names no device never matches), the
// logical-drive counts below a device, the data drives of an array, the "|" list splitter.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSAL {

using IdList = Common::vector<std::string>;

inline bool IsOneOfIds(const std::string& id, std::initializer_list<const char*> ids) {
    for (const char* candidate : ids)
        if (id == candidate) return true;
    return false;
}

// The devices of the device's association of that name, in its order; none without one.
Core::DeviceList AssociationDevices(const Common::shared_ptr<Core::Device>& device,
                                    const char* name);
// Every device of that ATTR_NAME_TYPE below device (the device itself included), finder order.
Core::DeviceList DevicesBelow(const Common::shared_ptr<Core::Device>& device, const char* type);
// Empty text: empty list; otherwise every piece between "|" (empty pieces kept).
IdList SplitPipeList(const std::string& text);
// The text of the first attribute of that name of the node; empty when none.
std::string GetCapabilityAttribute(const Common::shared_ptr<Core::Capability>& node,
                                   const std::string& name);

std::size_t CountNonRaid0LogicalDrives(const Common::shared_ptr<Core::Device>& device);
std::size_t CountLogicalDrivesWithRaid(const Common::shared_ptr<Core::Device>& device,
                                       const std::string& raid);

bool HasMixedDriveSizes(const IdList& ids);
bool HasDriveSizeMismatchWithArray(const IdList& ids,
                                   const Common::shared_ptr<Core::Device>& array);
bool AnyPredictiveFailure(const IdList& ids);
bool AnyFailed(const IdList& ids);
bool AnyBootTarget(const IdList& ids);
bool HasMixedBootConnectors(const IdList& ids);
bool AnyExposedToOS(const IdList& ids);
bool AnyMaskedFromHbaWithRis(const IdList& ids);
bool AnySelfEncryptingDrive(const IdList& ids);
bool AnySanitizeEraseSupported(const IdList& ids);
bool ArrayHasSelfEncryptingDataDrive(const Common::shared_ptr<Core::Device>& array);
bool ArrayHasSelfEncryptingSpareDrive(const Common::shared_ptr<Core::Device>& array);
bool ArrayHasSelfEncryptingDrive(const Common::shared_ptr<Core::Device>& array);
IdList GetDataDriveIds(const Common::shared_ptr<Core::Device>& array);
// How many data drives the array's association holds; 0 without an array or the association.
std::uint16_t DataDriveCountOf(const Common::shared_ptr<Core::Device>& array);
// The application variable "SanitizeSupport" is exactly "YES".
bool IsSanitizeSupportEnabled();

}  // namespace KVTSAL
