// Maintenance writes against a discovered simulated controller: a drive failed on request shows in
// its array at the next discovery, and a refresh that fails on one logical drive leaves the
// logical drives after it alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceWrites.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

constexpr char kThreeVolumeMachine[] = R"({"controllers": [{"id": "ctl", "protocol": "ciss",
  "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0MAINT1", "firmware": "4.00",
  "pci": {"vendor": "0xC1A0", "device": "0x0501"}, "maxLogicalDrives": 32,
  "maxPhysicalDrives": 128, "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [{"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
             {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600}],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 50},
                    {"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 50},
                    {"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 50}]}]})";

class MaintenanceOnMachine : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { Start(kThreeVolumeMachine, 32, 128); }
    Core::DevicePtr First(const char* type) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
};

TEST_F(MaintenanceOnMachine, AFailedDriveShowsInItsArrayAfterDiscovery) {
    const Core::DevicePtr drive = First(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    ASSERT_TRUE(drive);
    const std::string id = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    ASSERT_EQ("ATTR_VALUE_STATUS_OK",
              First(ATTR_VALUE_TYPE_ARRAY)->GetAttributeString(ATTR_NAME_STATUS));
    Operations::WriteFailPhysicalDrive fail;
    ASSERT_TRUE(fail.visit(static_cast<Schema::PhysicalDrive&>(*drive)).IsSuccess());
    Reenumerate();
    const Core::DevicePtr array = First(ATTR_VALUE_TYPE_ARRAY);
    ASSERT_TRUE(array);
    EXPECT_NE("ATTR_VALUE_STATUS_OK", array->GetAttributeString(ATTR_NAME_STATUS));
    Core::DeviceFinder finder(controller_);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    const Core::DevicePtr again = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    ASSERT_TRUE(again);
    EXPECT_EQ("ATTR_VALUE_STATUS_FAILED", again->GetAttributeString(ATTR_NAME_STATUS));
}

TEST_F(MaintenanceOnMachine, ADriveIsNotFailedUnderARaid0LogicalDrive) {
    Operations::WriteFailPhysicalDrive fail;
    EXPECT_TRUE(fail.pFilterImpl()->Apply(First(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)).IsAvailable());
    std::string mixed = kThreeVolumeMachine;
    const std::string last = R"({"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 50}]}]})";
    mixed.replace(mixed.rfind(last), last.size(),
                  R"({"raid": "0", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 50}]}]})");
    Start(mixed, 32, 128);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(fail.pFilterImpl()->Apply(First(ATTR_VALUE_TYPE_PHYSICAL_DRIVE))))
        << "the array still has a fault-tolerant logical drive, but its RAID 0 would fail";
}

TEST_F(MaintenanceOnMachine, ARefreshStopsAtTheLogicalDriveThatFails) {
    const Core::DevicePtr array = First(ATTR_VALUE_TYPE_ARRAY);
    ASSERT_TRUE(array);
    // Each volume was failed by an expansion, so the refresh's state bypass is taken; the second
    // configuration read (logical drive 1) is refused.
    machine_->Modify([](sim::Hardware& hw) {
        for (auto& [number, ld] : hw.controllers[0]->logicalDrives) ld.expandFailure = 1;
    });
    machine_->Inject(sim::Fault::Reject().OnBmic(0x50).After(1).Times(1));
    machine_->Log().Clear();
    Operations::WriteRefreshLogicalDrives refresh;
    EXPECT_FALSE(refresh.visit(static_cast<Schema::Array&>(*array)).IsSuccess());
    std::size_t first = 0, second = 0, third = 0;
    for (const sim::CommandRecord& r : machine_->Log().Since(0)) {
        if (!r.bmicOpcode) continue;
        if (r.bmicUnit == 0) ++first;
        if (r.bmicUnit == 1) ++second;
        if (r.bmicUnit == 2) ++third;
    }
    EXPECT_EQ(4u, first) << "read, status, change, bypass";
    EXPECT_EQ(1u, second) << "the refused read only";
    EXPECT_EQ(0u, third);
}

}  // namespace
