// The preconditions of the controller flash, the ROM toggle, the soft reset and the background
// operation on hand-built devices.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"
#include "FLASHMOD/operations/src/maintenance/ControllerMaintenanceOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

std::string Verdict(const Core::DeviceOperation& operation, const Core::DevicePtr& device) {
    const Core::FilterReturn answer = operation.pFilterImpl()->Apply(device);
    return answer.IsAvailable() ? "available"
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
}

TEST(FlashFilters, FollowTheControllerState) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "ctl"));
    root->ReceiveDevice(controller);
    const Core::DevicePtr sep(new Schema::SEP("", false, "sep"));
    controller->ReceiveDevice(sep);
    Operations::WriteFlashArrayControllerFirmware flash;
    Operations::WriteToggleActiveRomImage toggle;
    Operations::WriteSoftResetArrayController reset;
    Operations::WriteBackgroundActivity background;

    struct Case {
        const char* name;
        std::map<std::string, std::string> attributes;  // on the controller, after the defaults
        const char* flash;
        const char* toggle;
        const char* reset;
        const char* background;
    };
    const Case cases[] = {
        {"a healthy controller", {}, "available", "available", "available", "available"},
        {"firmware locked",
         {{ATTR_NAME_ENCRYPTION_FW_LOCKED, ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE}},
         ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FW_LOCKED,
         "available",
         "available",
         "available"},
        {"no recovery ROM",
         {{ATTR_NAME_RECOVERY_ROM_SUPPORTED, ATTR_VALUE_RECOVERY_ROM_SUPPORTED_FALSE}},
         "available",
         ATTR_VALUE_UNAVAILABLE_REASON_RECOVERY_ROM_NOT_SUPPORTED,
         "available",
         "available"},
        {"an activation pending",
         {{ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}},
         "available",
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE},
        {"status not OK",
         {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"}},
         "available",
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
         "available",
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->RemoveAttribute(ATTR_NAME_ENCRYPTION_FW_LOCKED);
        controller->RemoveAttribute(ATTR_NAME_RECOVERY_ROM_SUPPORTED);
        controller->RemoveAttribute(ATTR_NAME_OFA_STATUS);
        controller->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        for (const auto& [name, value] : c.attributes)
            controller->SetAttributeFromString(name, value);
        EXPECT_EQ(c.flash, Verdict(flash, controller));
        EXPECT_EQ(c.toggle, Verdict(toggle, controller));
        EXPECT_EQ(c.reset, Verdict(reset, controller));
        EXPECT_EQ(c.background, Verdict(background, controller));
    }
    // Not a controller; a SEP behind a RAID controller has no CSMI adapter to pause it.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE, Verdict(flash, sep));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, Verdict(background, sep));
}

// The drive flash: a controller drive answers to its controller and its own status; a drive
// without an array controller only to its lock state.
TEST(FlashFilters, DriveFlashFollowsTheControllerAndTheDrive) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "ctl"));
    root->ReceiveDevice(controller);
    const Core::DevicePtr drive(new Schema::PhysicalDrive("", 0, 0, 0));
    controller->ReceiveDevice(drive);
    const Core::DevicePtr direct(new Schema::NonQuorvexPhysicalDrive("", ""));
    root->ReceiveDevice(direct);
    Operations::WriteFlashPhysicalDrive flash;

    struct Case {
        const char* name;
        const char* controllerStatus;
        const char* driveStatus;
        bool locked;
        const char* behindController;
        const char* withoutController;
    };
    const Case cases[] = {
        {"healthy", ATTR_VALUE_STATUS_OK, ATTR_VALUE_STATUS_OK, false, "available", "available"},
        {"failed drive", ATTR_VALUE_STATUS_OK, "ATTR_VALUE_STATUS_FAILED", false,
         ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE, "available"},
        {"locked drive", ATTR_VALUE_STATUS_OK, ATTR_VALUE_STATUS_OK, true,
         ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_SED_LOCKED,
         ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_SED_LOCKED},
        {"controller not OK, drive failed and locked", "ATTR_VALUE_STATUS_FAILED",
         "ATTR_VALUE_STATUS_FAILED", true, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
         ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_SED_LOCKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->SetAttributeFromString(ATTR_NAME_STATUS, c.controllerStatus);
        for (const Core::DevicePtr& d : {drive, direct}) {
            d->SetAttributeFromString(ATTR_NAME_STATUS, c.driveStatus);
            if (c.locked)
                d->SetAttributeFromString(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                          ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED);
            else
                d->RemoveAttribute(ATTR_NAME_DRIVE_SED_SECURITY_STATUS);
        }
        EXPECT_EQ(c.behindController, Verdict(flash, drive));
        EXPECT_EQ(c.withoutController, Verdict(flash, direct));
    }
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_APPLICABLE, Verdict(flash, controller));
    EXPECT_EQ(0u, flash.GetCapability(controller)->ChildCount());
}

}  // namespace
