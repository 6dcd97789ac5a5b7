#include "CONFIGMOD/operations/src/create/BootVolumes.h"

#include <vector>

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "STORAGEMOD/schema/src/array/BootVolumeEntries.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

void AddDriveKey(const Core::Device& drive, std::vector<Schema::BootUnitKey>& keys) {
    Schema::BootUnitKey key;
    if (drive.HasAttribute(ATTR_NAME_DRIVE_UNIQUE_ID_LONG) &&
        Schema::MakeBootUnitKey(drive.GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG), key))
        keys.push_back(key);
}

}  // namespace

void ClearDriveBootVolume(Common::shared_ptr<Core::Device> controller,
                          Common::shared_ptr<Core::Device> drive) {
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport || !drive) return;
    std::vector<Schema::BootUnitKey> keys;
    AddDriveKey(*drive, keys);
    Schema::ClearBootEntries(*transport, keys);
}

void ClearArrayBootVolumes(Common::shared_ptr<Core::Device> controller,
                           Common::shared_ptr<Core::Device> array) {
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (!transport || !array || !array->HasAssociation(ASSOCIATION_DATA_DRIVE)) return;
    std::vector<Schema::BootUnitKey> keys;
    if (const auto drives = array->GetAssociation(ASSOCIATION_DATA_DRIVE))
        for (auto it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it)
            if (*it) AddDriveKey(**it, keys);
    Schema::ClearBootEntries(*transport, keys);
}

void ClearArrayBootVolumesPerLogicalDrive(Common::shared_ptr<Core::Device> controller,
                                          Common::shared_ptr<Core::Device> array) {
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(controller);
    for (auto it = drives.Begin(); it != drives.End(); ++it)
        ClearArrayBootVolumes(controller, array);
}

}  // namespace Operations
