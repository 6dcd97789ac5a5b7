#include "FLASHMOD/operations/src/RegisterOperations.h"

#include <mutex>
#include <string>

#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "COMMON/src/Synchronization.h"
#include "FLASHMOD/operations/src/component/NVRAMOperations.h"
#include "FLASHMOD/operations/src/component/WriteFlashBackplanePIC.h"
#include "FLASHMOD/operations/src/component/WriteFlashDriveVexlock.h"
#include "FLASHMOD/operations/src/component/WriteFlashFBWC.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/drive/DeferredDriveUpdate.h"
#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"
#include "FLASHMOD/operations/src/maintenance/ControllerMaintenanceOperations.h"
#include "FLASHMOD/operations/src/sep/WriteFlashSEPFirmware.h"
#include "FLASHMOD/operations/src/sep/WriteResetSEP.h"
#include "FLASHMOD/operations/src/ses/WriteFlashSESFirmware.h"
#include "FLASHMOD/operations/src/tape/WriteFlashTapeDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace FLASHMOD {

namespace {

using namespace Operations;

struct FlashRow {
    void (*declare)(const std::string& typeName, bool prototype);
    const char* typeName;
};

template <class Device, class Op>
constexpr FlashRow FlashRowOf(const char* typeName) {
    return FlashRow{&Core::DeviceOperationRegistration::Declare<Device, Op>, typeName};
}

// In registration order; the first row of each class fixes its place in the creator list. The
// repeated SES row declares nothing new.
constexpr FlashRow kFlashRows[] = {
    FlashRowOf<Schema::ArrayController, WriteFlashArrayControllerFirmware>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, WriteFlashNVRAM>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, ReadNVRAM>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, WriteFlashFBWC>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, WriteFlashSEPFirmware>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, WriteToggleActiveRomImage>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, WriteSoftResetArrayController>(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::ArrayController, WriteBackgroundActivity>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
    FlashRowOf<Schema::HostBusAdapter, WriteFlashSEPFirmware>(ATTR_VALUE_TYPE_HBA),
    FlashRowOf<Schema::SEP, WriteFlashSEPFirmware>(ATTR_VALUE_TYPE_SEP),
    FlashRowOf<Schema::SEP, WriteFlashSESFirmware>(ATTR_VALUE_TYPE_SEP),
    FlashRowOf<Schema::SEP, WriteResetSEP>(ATTR_VALUE_TYPE_SEP),
    FlashRowOf<Schema::SEP, WriteBackgroundActivity>(ATTR_VALUE_TYPE_SEP),
    FlashRowOf<Schema::SEP, WriteFlashSESFirmware>(ATTR_VALUE_TYPE_SEP),
    FlashRowOf<Schema::PhysicalDrive, WriteFlashDriveVexlock>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    FlashRowOf<Schema::PhysicalDrive, WriteFlashPhysicalDrive>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    FlashRowOf<Schema::TapeDrive, WriteFlashTapeDrive>(ATTR_VALUE_TYPE_TAPE_DRIVE),
    FlashRowOf<Schema::PhysicalDrive, SenseDeferredUpdate>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    FlashRowOf<Schema::PhysicalDrive, PhysicalDriveWriteDeferredUpdate>(
        ATTR_VALUE_TYPE_PHYSICAL_DRIVE),
    FlashRowOf<Schema::NonQuorvexPhysicalDrive, WriteFlashPhysicalDrive>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE),
    FlashRowOf<Schema::NonQuorvexPhysicalDrive, WriteBackgroundActivity>(
        ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE),
    FlashRowOf<Schema::StorageEnclosure, WriteFlashBackplanePIC>(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE),
};

Common::Synchronization::InnerLeafMutex g_flashRegistrationMutex;
bool g_flashRegistered = false;

void AddFlashStatusRow() {
    // The firmware's refusal of a download step. Command status "any": a refusal arrives as
    // CHECK CONDITION with the target-status word, never as the 255 older tables named.
    SCSIStatus::AddStatusMapping(SCSIStatus::kAnyCommandStatus, 2, 5, 0x2C, SCSIStatus::kAnyByte,
                                 ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
}

}  // namespace

bool RegisterFlashStatusTranslation() {
    std::lock_guard<Common::Synchronization::InnerLeafMutex> lock(g_flashRegistrationMutex);
    if (g_flashRegistered) return false;
    g_flashRegistered = true;
    AddFlashStatusRow();
    return true;
}

void RegisterOperations() {
    if (!RegisterFlashStatusTranslation()) return;
    for (const FlashRow& row : kFlashRows) row.declare(row.typeName, false);
}

void RegisterControllerFlashOperation() {
    if (!RegisterFlashStatusTranslation()) return;
    kFlashRows[0].declare(kFlashRows[0].typeName, false);
}

std::size_t RegistrationRowCount() {
    return sizeof kFlashRows / sizeof kFlashRows[0];
}

}  // namespace FLASHMOD
