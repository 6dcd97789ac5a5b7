// Controller reset, tape boot-recovery mode and the reenumeration on request against simulated
// controllers; their filters on hand-built trees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/maintenance/ControllerReset.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "CONFIGMOD/operations/src/maintenance/ZrntOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using configtest::Reason;

constexpr char kMaintenanceConfig[] = R"({"name": "maintenance", "controllers": [{
  "id": "ctl", "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0MAINT01",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:5", "kind": "sas-hdd", "gb": 600}],
  "logicalDrives": [
    {"raid": "0", "drives": ["CN0:1:1"], "gb": 100, "name": "first"},
    {"raid": "1", "drives": ["CN0:1:2", "CN0:1:3"], "gb": 100, "name": "second"},
    {"raid": "0", "drives": ["CN0:1:1"], "gb": 100, "name": "third"}],
  "devices": [
    {"kind": "tape", "serial": "TAPE0001", "bootRecoverySupported": true},
    {"kind": "tape", "serial": "TAPE0002", "bootRecovery": true},
    {"kind": "tape", "serial": "TAPE0003"}]}]})";

class Maintenance : public configtest::ControllerOnMachine {
protected:
    std::vector<Core::DevicePtr> OfType(const char* type) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return std::vector<Core::DevicePtr>(found.Begin(), found.End());
    }
    Core::DevicePtr Tape(const std::string& serial) {
        for (const Core::DevicePtr& tape : OfType(ATTR_VALUE_TYPE_TAPE_DRIVE))
            if (tape->GetAttributeString(ATTR_NAME_SERIAL_NUMBER) == serial) return tape;
        return Core::DevicePtr();
    }
    // The MODE SELECT(6) CDBs sent since the mark, with the device each went to.
    std::vector<std::string> ModeSelects() {
        std::vector<std::string> sent;
        for (const auto& r : machine_->Log().Since(mark_))
            if (!r.bmicOpcode && !r.cdb.empty() && r.cdb[0] == 0x15)
                sent.push_back(r.device + " " + simtest::HexOf(r.cdb.data(), r.cdb.size()));
        return sent;
    }
    bool BootRecovery(const std::string& serial) {
        bool on = false;
        OnController("ctl", [&](sim::Controller& c) {
            for (const auto& d : c.devices)
                if (d.serial == serial) on = d.bootRecovery;
        });
        return on;
    }
    std::uint64_t mark_ = 0;
};

TEST_F(Maintenance, ResetAsksTheDriverWithTheTypesCode) {
    Start(kMaintenanceConfig, 32, 128);
    Operations::WriteResetControllerFilter filter;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_RESET_CONTROLLER_NOT_SUPPORTED,
              Reason(filter.Apply(controller_)));
    controller_->SetAttributeFromString(ATTR_NAME_DRIVER_NAME, "QUORPQI");
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_RESET_CONTROLLER_NOT_SUPPORTED,
              Reason(filter.Apply(controller_)));
    controller_->SetAttributeFromString(ATTR_NAME_DRIVER_NAME, "quorpqi");
    EXPECT_EQ("available", Reason(filter.Apply(controller_)));

    auto reset = [&](const char* type) {
        Common::shared_ptr<Core::DeviceOperation> op(new Operations::WriteResetController());
        if (type) op->SetAttribute(8, ATTR_NAME_RESET_CONTROLLER_TYPE, Core::AttributeValue(type));
        return controller_->PerformOperation(op).GetAttributeString(ATTR_NAME_STATUS);
    };
    auto resets = [&] {
        std::pair<std::uint32_t, std::uint8_t> seen;
        OnController("ctl", [&](sim::Controller& c) { seen = {c.resets, c.lastResetCode}; });
        return seen;
    };
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, reset(ATTR_VALUE_RESET_CONTROLLER_TYPE_FULL));
    EXPECT_EQ((std::pair<std::uint32_t, std::uint8_t>{1, 3}), resets());
    // Nothing asked: a missing or unknown type.
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, reset(nullptr));
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, reset("ATTR_VALUE_RESET_CONTROLLER_TYPE_HARD"));
    EXPECT_EQ(1u, resets().first);
    // A driver that answers anything but "done" did not reset.
    machine_->Inject(sim::Fault::CommandStatus(2).OnAdapter("ctl"));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, reset(ATTR_VALUE_RESET_CONTROLLER_TYPE_IOP));
    EXPECT_EQ(1u, resets().first);
}

TEST_F(Maintenance, ZrntEnableDisablesEveryOtherTapeFirst) {
    configtest::InFreshProcess([&] {
        CONFIGMOD::RegisterOperations();
        for (const char* name :
             {OPERATION_WRITE_ENABLE_ZRNT_MODE, OPERATION_WRITE_DISABLE_ZRNT_MODE})
            Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_TAPE_DRIVE, name);
        Start(kMaintenanceConfig, 32, 128);
        const Core::DevicePtr target = Tape("TAPE0001");
        ASSERT_TRUE(target && Tape("TAPE0002") && Tape("TAPE0003"));
        EXPECT_EQ(ATTR_VALUE_ZRNT_MODE_SUPPORTED_DISABLED,
                  target->GetAttributeString(ATTR_NAME_ZRNT_MODE));
        EXPECT_EQ(ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED,
                  Tape("TAPE0003")->GetAttributeString(ATTR_NAME_ZRNT_MODE));
        // The enabled tape is the one device that offers the disable.
        EXPECT_TRUE(Tape("TAPE0002")->HasOperation(OPERATION_WRITE_DISABLE_ZRNT_MODE));
        EXPECT_FALSE(target->HasOperation(OPERATION_WRITE_DISABLE_ZRNT_MODE));

        // A refused disable ends the enable: the target is not touched.
        machine_->Inject(sim::Fault::Reject().OnScsi(0x15).Times(1));
        mark_ = machine_->Log().Mark();
        EXPECT_FALSE(
            target->PerformOperation(target->GetOperation(OPERATION_WRITE_ENABLE_ZRNT_MODE))
                .IsSuccess());
        EXPECT_EQ(1u, ModeSelects().size());
        EXPECT_FALSE(BootRecovery("TAPE0001"));
        EXPECT_TRUE(BootRecovery("TAPE0002"));

        mark_ = machine_->Log().Mark();
        EXPECT_TRUE(target->PerformOperation(target->GetOperation(OPERATION_WRITE_ENABLE_ZRNT_MODE))
                        .IsSuccess());
        const std::vector<std::string> sent = ModeSelects();
        ASSERT_EQ(2u, sent.size());
        EXPECT_NE(sent[0].substr(0, sent[0].rfind(' ')), sent[1].substr(0, sent[1].rfind(' ')));
        for (const std::string& s : sent) EXPECT_EQ("150000000800", s.substr(s.rfind(' ') + 1));
        EXPECT_TRUE(BootRecovery("TAPE0001"));
        EXPECT_FALSE(BootRecovery("TAPE0002"));
        Reenumerate();
        EXPECT_EQ(ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED,
                  Tape("TAPE0001")->GetAttributeString(ATTR_NAME_ZRNT_MODE));
        EXPECT_EQ(ATTR_VALUE_STATUS_OK_ZRNT_MODE,
                  Tape("TAPE0001")->GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_ZRNT_MODE_SUPPORTED_DISABLED,
                  Tape("TAPE0002")->GetAttributeString(ATTR_NAME_ZRNT_MODE));
    });
}

TEST(ZrntFilters, FollowTheTapesMode) {
    struct Case {
        const char* mode;
        const char* enable;
        const char* disable;
    };
    const Case cases[] = {
        {nullptr, ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_NOT_SUPPORTED,
         ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_NOT_SUPPORTED},
        {ATTR_VALUE_ZRNT_MODE_NOT_SUPPORTED, ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_NOT_SUPPORTED,
         ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_NOT_SUPPORTED},
        {ATTR_VALUE_ZRNT_MODE_SUPPORTED_DISABLED, "available",
         ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_IS_DISABLED},
        {ATTR_VALUE_ZRNT_MODE_SUPPORTED_ENABLED, ATTR_VALUE_UNAVAILABLE_REASON_ZRNT_IS_ENABLED,
         "available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "none");
        configtest::Tree tree;
        const Core::DevicePtr tape(new Schema::TapeDrive("tape", 0));
        tree.controller->ReceiveDevice(tape);
        if (c.mode) tape->SetAttributeFromString(ATTR_NAME_ZRNT_MODE, c.mode);
        EXPECT_EQ(c.enable, Reason(Operations::WriteEnableZRNTModeFilter().Apply(tape)));
        EXPECT_EQ(c.disable, Reason(Operations::WriteDisableZRNTModeFilter().Apply(tape)));
    }
}

TEST_F(Maintenance, LogicalReenumerationFollowsArraysAndLogicalDrivesOnly) {
    // The second array and a free drive exist in the firmware only after the first reading.
    Start(kMaintenanceConfig, 32, 128);
    sim::LogicalDrive second;
    std::unique_ptr<sim::Drive> late;
    OnController("ctl", [&](sim::Controller& c) {
        second = std::move(c.logicalDrives.at(1));
        c.logicalDrives.erase(1);
        late = std::move(c.drives.back());
        c.drives.pop_back();
    });
    Reenumerate();
    ASSERT_EQ(1u, OfType(ATTR_VALUE_TYPE_ARRAY).size());
    const std::size_t drives = OfType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE).size();
    OnController("ctl", [&](sim::Controller& c) {
        c.logicalDrives.emplace(1, std::move(second));
        c.drives.push_back(std::move(late));
    });
    auto reenumerate = [&](const char* type) {
        Common::shared_ptr<Core::DeviceOperation> op(new Operations::WriteStorageReenumerate());
        if (type) op->SetAttribute(8, ATTR_NAME_REENUMERATE_TYPE, Core::AttributeValue(type));
        return controller_->PerformOperation(op).GetAttributeString(ATTR_NAME_STATUS);
    };
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, reenumerate(ATTR_VALUE_REENUMERATE_TYPE_LOGICAL));
    EXPECT_EQ(2u, OfType(ATTR_VALUE_TYPE_ARRAY).size());
    EXPECT_EQ(3u, OfType(ATTR_VALUE_TYPE_LOGICAL_DRIVE).size());
    EXPECT_EQ(drives, OfType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE).size());

    // A deleted logical drive leaves; a removed drive stays until a full reading.
    OnController("ctl", [&](sim::Controller& c) {
        c.logicalDrives.erase(2);
        c.drives.erase(c.drives.begin() + 3);  // CN0:1:4, a free drive the tree shows
    });
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, reenumerate(ATTR_VALUE_REENUMERATE_TYPE_LOGICAL));
    EXPECT_EQ(2u, OfType(ATTR_VALUE_TYPE_LOGICAL_DRIVE).size());
    EXPECT_EQ(drives, OfType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE).size());
    auto hasIndex3 = [&] {
        for (const Core::DevicePtr& d : OfType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            if (static_cast<Schema::PhysicalDrive&>(*d).GetDriveMapIndex() == 3) return true;
        return false;
    };
    EXPECT_TRUE(hasIndex3());
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, reenumerate(nullptr));
    EXPECT_FALSE(hasIndex3());
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, reenumerate(ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL));
    EXPECT_EQ(2u, OfType(ATTR_VALUE_TYPE_LOGICAL_DRIVE).size());
}

// The values a capability offers for its one parameter, in order, the default marked "*".
std::vector<std::string> MaintenanceOffered(const Common::shared_ptr<Core::Capability>& root,
                                            const char* name) {
    std::vector<std::string> out;
    for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c)
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i)
            out.push_back(
                (*i)->GetAttributeString(name) +
                ((*i)->AttributeEquals(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE)
                     ? "*"
                     : ""));
    return out;
}

TEST(MaintenanceCapabilities, ResetTypesAndReenumerateDepths) {
    configtest::Tree tree;
    Operations::WriteResetController reset;
    EXPECT_EQ(
        (std::vector<std::string>{std::string(ATTR_VALUE_RESET_CONTROLLER_TYPE_IOP) + "*",
                                  ATTR_VALUE_RESET_CONTROLLER_TYPE_DRIVERSOFT,
                                  ATTR_VALUE_RESET_CONTROLLER_TYPE_FULL}),
        MaintenanceOffered(reset.GetCapability(tree.controller), ATTR_NAME_RESET_CONTROLLER_TYPE));
    Operations::WriteStorageReenumerate reenumerate;
    EXPECT_EQ(
        (std::vector<std::string>{std::string(ATTR_VALUE_REENUMERATE_TYPE_DEFAULT) + "*",
                                  ATTR_VALUE_REENUMERATE_TYPE_LOGICAL,
                                  ATTR_VALUE_REENUMERATE_TYPE_PHYSICAL}),
        MaintenanceOffered(reenumerate.GetCapability(tree.controller), ATTR_NAME_REENUMERATE_TYPE));
    EXPECT_EQ((std::vector<std::string>{std::string(ATTR_VALUE_REENUMERATE_TYPE_DEFAULT) + "*"}),
              MaintenanceOffered(reenumerate.GetCapability(tree.AddPhysicalDrive(1)),
                                 ATTR_NAME_REENUMERATE_TYPE));
}

TEST(ReenumeratePolicy, LogicalPredicateAnswersByType) {
    configtest::Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    const Core::DevicePtr drive = tree.AddPhysicalDrive(1);
    Operations::LogicalReenumeratePredicate logical;
    EXPECT_TRUE(logical.ShouldReadChildren(tree.controller, OPERATION_DISCOVER_ARRAYS));
    EXPECT_FALSE(logical.ShouldReadChildren(tree.controller, OPERATION_DISCOVER_PHYSICAL_DRIVES));
    EXPECT_TRUE(logical.ShouldReadChildren(array, "OPERATION_ANY"));
    EXPECT_FALSE(logical.VisitDevice(drive, true));
    EXPECT_FALSE(logical.ShouldRegisterWriteOperation(drive, "OPERATION_ANY"));
    EXPECT_FALSE(logical.ShouldMarkChildren(tree.controller));
    EXPECT_TRUE(logical.ShouldMarkChildren(array));
}

}  // namespace
