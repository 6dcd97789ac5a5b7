// The maintenance reads and writes on request over a simulated machine: the operations come from
// the maintenance registration, and what they publish or send is checked against what the
// simulated controller, drives and SEPs hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceWrites.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadSEPInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadSSDCacheStats.h"
#include "STORAGEMOD/operations/src/diagnostics/RegisterMaintenanceOperations.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/FreshProcess.h"

namespace {

using namespace Operations::MaintenanceReadKeys;
using Core::DeviceOperationRegistration;

// One controller with a mirrored pair (the first drive 90 minutes powered on), an SSD cache unit
// with 3 read hits and 1 read miss, a backplane SEP; an expander card behind a host bus adapter.
constexpr char kMaintenanceMachine[] = R"({
 "controllers": [{"id": "ctl", "protocol": "ciss", "slot": 2, "model": "ZK RA-840",
   "serial": "ZKTMAINT1", "firmware": "4.02",
   "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
   "cache": {"mib": 4096, "backup": "battery", "state": "ok"},
   "enclosures": [{"port": "1I", "box": 1, "bays": 8, "model": "ZK BACKPLANE",
                   "serial": "ZKBP0001", "firmware": "1.12"}],
   "drives": [{"at": "1I:1:1", "kind": "sas-ssd", "gb": 800, "powerOnHours": 1,
               "extraPowerOnMinutes": 30},
              {"at": "1I:1:2", "kind": "sas-hdd", "gb": 600, "rpm": 10000},
              {"at": "1I:1:3", "kind": "sas-ssd", "gb": 400}],
   "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10},
                     {"raid": "0", "gb": 1, "drives": ["1I:1:3"], "cacheFor": 0}],
   "overrides": {"fields": [
     {"structure": "LU_CACHE_STATS", "field": "qwReadCacheHits", "value": 3},
     {"structure": "LU_CACHE_STATS", "field": "qwReadCacheMissTotal", "value": 1}]}}],
 "hbas": [{"id": "hba1", "slot": 6, "model": "ZK HB-9208", "serial": "ZKHMAINT01",
   "pci": {"vendor": "0xC2B0", "device": "0x0087"},
   "drives": [{"phy": 0, "kind": "sata-hdd", "gb": 2000}],
   "expanders": [{"id": "exp1", "phy": 4, "phyCount": 12, "sep": true, "drives": []}]}]
})";

// Takes the typed value out of an attribute. When Get finds no value of type T the result is T{},
// so a hit rate stored as text would compare as 0 and fail a check for 75.
template <class T>
T Held(const Core::AttributeValue& value) {
    const auto* held = value.Get<T>();
    return held ? *held : T{};
}

// The three drives take indexes 0 to 2, so adding a drive to the machine text means raising this
// number.
constexpr std::uint16_t kBackplaneSepIndex = 3;  // after the three drives

// Fixture that builds by hand the part of the device tree the operations need: drive, backplane
// SEP and cache unit under the controller, and the expander card directly under the root. The
// addresses lead to the simulated devices, so an operation on a schema node talks to its
// counterpart in the machine.
class MaintenanceOperations : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        // The machine has to be loaded first, because the card's address below is read from it.
        LoadConfig(kMaintenanceMachine);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        // No discovery read runs in this fixture, so the attributes that such a read would supply
        // are set directly on the devices.
        controller_->SetAttributeFromString(ATTR_NAME_SSD_CACHING_ENABLED,
                                            ATTR_VALUE_SSD_CACHING_ENABLED_TRUE);
        drive_ = Core::DevicePtr(new Schema::PhysicalDrive(PhysicalAddress("ctl", 0), 0, 0, 0));
        controller_->ReceiveDevice(drive_);
        drive_->SetAttributeFromString(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS);
        backplane_ = Core::DevicePtr(
            new Schema::SEP(PhysicalAddress("ctl", kBackplaneSepIndex, "SEP"), false, ""));
        controller_->ReceiveDevice(backplane_);
        // The product id is padded with spaces to the 16 characters of the SCSI inquiry field, as
        // a real device returns it; the card's id below is padded the same way.
        backplane_->SetAttributeFromString(ATTR_NAME_PRODUCT_ID, "ZK BACKPLANE    ");
        sim::Bytes8 sas{};
        // The machine text gives the expander's SEP no SAS address, so the one the simulator holds
        // is copied out to form the device address.
        machine_->Inspect(
            [&](const sim::Hardware& hw) { sas = hw.hbas[0]->expanders[0]->sepSasAddress; });
        card_ = Core::DevicePtr(new Schema::SEP(HbaDeviceAddress("hba1", sas, "SEP"), false, ""));
        // The card sits behind the host bus adapter and not behind the array controller, so it
        // hangs from the root.
        root_->ReceiveDevice(card_);
        card_->SetAttributeFromString(ATTR_NAME_PRODUCT_ID, "ZK EXPANDER SEP ");
        // Number 1 is the second logical drive of the machine text, the one that caches drive 0.
        // The association set below marks it as a cache unit on the schema side too.
        cacheUnit_ = Core::DevicePtr(new Schema::LogicalDrive(1, ""));
        controller_->ReceiveDevice(cacheUnit_);
        cacheUnit_->SetAttributeFromString(ATTR_NAME_DRIVE_NUMBER, "1");
        cacheUnit_->SetAttributeFromString(ATTR_NAME_CACHING_ASSOCIATION,
                                           ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN);
    }

    Core::DevicePtr root_, controller_, drive_, backplane_, card_, cacheUnit_;
};

TEST_F(MaintenanceOperations, RegisteredOnceTheReadsPublishWhatTheDevicesHold) {
    // The registration tables belong to the whole process. In a fresh one no earlier test can have
    // registered the operations, so the growth in the counts is that of the first call.
    kvt::test::InFreshProcess([this] {
        // The counts are compared as differences from this point, so anything registered before
        // does not matter.
        const std::size_t pairs = DeviceOperationRegistration::PairCount();
        const std::size_t creators = DeviceOperationRegistration::CreatorCount();
        STORAGEMOD::RegisterMaintenanceOperations();
        const std::size_t pairsOnce = DeviceOperationRegistration::PairCount();
        const std::size_t creatorsOnce = DeviceOperationRegistration::CreatorCount();
        // A second registration must add nothing: both counts are compared below with those after
        // the first call.
        STORAGEMOD::RegisterMaintenanceOperations();
        EXPECT_EQ(pairs + STORAGEMOD::MaintenanceRegistrationRowCount(), pairsOnce);
        EXPECT_EQ(creators + 14, creatorsOnce);
        EXPECT_EQ(pairsOnce, DeviceOperationRegistration::PairCount());
        EXPECT_EQ(creatorsOnce, DeviceOperationRegistration::CreatorCount());
        EXPECT_TRUE(DeviceOperationRegistration::IsDeclared(
            ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, OPERATION_READ_PHYSICAL_DRIVE_EXTRA_INFO));

        // Expected values follow from the machine text: 1 hour and 30 extra minutes are 1.5
        // power-on hours, and 3 hits with 1 miss are 3/4 = 75 %. There are no cache writes, so no
        // write rate is expected, as a rate over zero accesses has no meaning.
        const struct {
            const char* name;
            Core::DevicePtr device;
            const char* operation;
            const char* key;
            const char* expected;  // null: not published
            bool onDevice;         // published on the device, else in the result
        } rows[] = {
            {"SAS power-on minutes", drive_, OPERATION_READ_PHYSICAL_DRIVE_EXTRA_INFO,
             ATTR_NAME_INDUSTRY_STANDARD_POWER_ON_HOURS, "1.500000", true},
            {"expander card ASIC", card_, OPERATION_READ_SEP_INFO, ATTR_NAME_ASIC_REVISION, "Rev C",
             true},
            {"I/O module serial", backplane_, OPERATION_READ_SEP_INFO,
             "ATTR_NAME_IO_MODULE_SERIAL_NUMBER", "ZKBP0001-IOM", true},
            {"backplane part number trimmed", backplane_, OPERATION_READ_SEP_INFO,
             "ATTR_NAME_BACKPLANE_1_PART_NUMBER", "ZKP-BP1-ZK BAC", true},
            {"I/O module log text", backplane_, OPERATION_READ_SEP_INFO,
             "ATTR_NAME_IO_MODULE_LOG_DIAGNOSTIC_FAILURE_DESCRIPTION", "no failure", true},
            {"read hit rate", cacheUnit_, OPERATION_READ_SSD_CACHE_STATS,
             ATTR_NAME_READ_CACHE_HIT_RATE, "75", false},
            {"no write rate without writes", cacheUnit_, OPERATION_READ_SSD_CACHE_STATS,
             ATTR_NAME_WRITE_CACHE_HIT_RATE, nullptr, false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            // The operation is created by name through the registry, so a row also proves that its
            // registration leads to a working operation.
            const auto operation = DeviceOperationRegistration::CreateOperation(row.operation);
            ASSERT_TRUE(operation);
            // The filter is asked before the operation runs; a device set up without the
            // attributes it needs fails here, not later with a missing value.
            ASSERT_TRUE(operation->pFilterImpl()->Apply(row.device).IsAvailable());
            const Core::OperationReturn result = row.device->PerformOperation(operation);
            EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
            // The drive and SEP reads publish on the device, the cache statistics in the returned
            // result. The cast gives both branches one common type, so the reference binds to the
            // original object.
            const Core::AttributeSource& holder =
                row.onDevice ? static_cast<const Core::AttributeSource&>(*row.device) : result;
            // A row with no expected text ends here, since the comparisons below would use the
            // null pointer.
            if (!row.expected) {
                EXPECT_FALSE(holder.HasAttribute(row.key));
                continue;
            }
            ASSERT_TRUE(holder.HasAttribute(row.key));
            // Device attributes are compared as text, while the rates in the result are held as
            // doubles, so the expected text is converted first.
            if (row.onDevice)
                EXPECT_EQ(row.expected, holder.GetAttributeString(row.key));
            else
                EXPECT_DOUBLE_EQ(std::stod(row.expected),
                                 Held<double>(holder.GetAttribute(row.key)));
        }
    });
}

// A 256-byte image on the heap, so that a read past its end is caught.
std::vector<std::uint8_t> Image(std::initializer_list<std::uint8_t> leading) {
    // Bytes after the leading ones stay zero. The copy does not check the length, so the list must
    // not be longer than the image.
    std::vector<std::uint8_t> image(Operations::ReadSEPInfo::kImageSize, 0);
    std::copy(leading.begin(), leading.end(), image.begin());
    return image;
}

TEST(SepImageWalk, PublishesItemsOfBothAreasAndNeverReadsPastTheImage) {
    // Large item 0Fh "  P1  ", pointer to 40h, end; at 40h a log record.
    std::vector<std::uint8_t> pointed =
        Image({0x8F, 6, 0, ' ', ' ', 'P', '1', ' ', ' ', 0x22, 0x40, 0x00, 0x78});
    // The record declares 32 bytes of data but supplies 14; the other 18 are zeros of the image
    // and must not appear in the published text.
    const std::uint8_t log[] = {0x84, 32, 0, 0xAB, 0x01, 0x78, 0x56, 0x34, 0x12,
                                1,    2,  3, 4,    5,    6,    'o',  'k'};
    // The record is placed at 40h, exactly where the pointer in the first area leads.
    std::copy(std::begin(log), std::end(log), pointed.begin() + 0x40);
    // A large item at byte 250 whose 20 bytes of data would run past the image.
    std::vector<std::uint8_t> overrun = Image({0x8E, 2, 0, 'S', '1'});
    // The item's data would start at 253 and end at 272, while the last byte of the image is 255.
    // The bytes that do exist are filled with X, so that a partly published item would be noticed.
    overrun[250] = 0x8F;
    overrun[251] = 20;
    for (std::size_t i = 253; i < 256; ++i) overrun[i] = 'X';

    // The walk returns the offset of the second area, or 256, the size of the image, when it meets
    // no pointer. In the first case the serial number lies behind the end item and must not be
    // published.
    const struct {
        const char* name;
        std::vector<std::uint8_t> image;
        std::uint32_t pointer;
        std::vector<std::pair<const char*, const char*>> published;
    } cases[] = {
        {"end item first", Image({0x78, 0x8E, 2, 0, 'S', '1'}), 256, {}},
        {"pointer", pointed, 0x40, {{"P_PART_NUMBER", "P1"}}},
        {"item past byte 255", overrun, 256, {{"P_SERIAL_NUMBER", "S1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::AttributeSource sep;
        EXPECT_EQ(c.pointer, Operations::ReadSEPInfo::WalkImage(c.image, 0, "P", sep));
        // The count is checked as well as the values, so an extra attribute, such as one made from
        // the cut-off item, makes the case fail.
        EXPECT_EQ(c.published.size(), sep.AttributeCount());
        for (const auto& [key, text] : c.published) EXPECT_EQ(text, sep.GetAttributeString(key));
    }

    Core::AttributeSource second;
    // The first walk reports the pointer but does not follow it; the caller starts a second walk
    // at that offset over the same image.
    Operations::ReadSEPInfo::WalkImage(pointed, 0x40, "P", second);
    // The runtime value is stored lowest byte first, so 78 56 34 12 reads 12345678, while the six
    // bytes of the failure code keep their stored order.
    EXPECT_EQ("12345678", second.GetAttributeString("P_LOG_RUNTIME_INFORMATION"));
    EXPECT_EQ("AB", second.GetAttributeString("P_LOG_SERVICE_INFORMATION"));
    EXPECT_EQ("010203040506", second.GetAttributeString("P_LOG_DIAGNOSTIC_FAILURE_CODE"));
    EXPECT_EQ("ok", second.GetAttributeString("P_LOG_DIAGNOSTIC_FAILURE_DESCRIPTION"));
}

TEST(SsdCacheStatistics, OlderLayoutsSumTheMissesNewerOnesGiveTotalsAndLockedCounts) {
    // Both replies carry the same counters and differ only in the revision, so the results show
    // which fields each layout uses. The revision is written as one byte, which is enough for 98
    // and 99.
    auto reply = [](std::uint16_t revision) {
        std::vector<std::uint8_t> r(512, 0);
        r[0] = static_cast<std::uint8_t>(revision);
        r[8] = 6;   // read hits
        r[16] = 1;  // read misses, do-load
        r[32] = 1;  // read misses, skip
        r[76] = 6;  // read misses, total (newer layouts)
        r[92] = 4;  // read misses, locked
        return r;
    };
    Core::OperationReturn older;
    Operations::ReadSSDCacheStats::PublishStatistics(reply(98), older);
    EXPECT_FALSE(older.HasAttribute(ATTR_NAME_READ_CACHE_MISSES_LOCKED));
    // The older layout adds up its two kinds of miss, 1 + 1 = 2, and ignores the 6 in the total
    // field. The rate is then 6 hits of 8 reads, or 75 %.
    EXPECT_EQ(2u, Held<std::uint64_t>(older.GetAttribute(ATTR_NAME_READ_CACHE_MISSES_TOTAL)));
    EXPECT_DOUBLE_EQ(75.0, Held<double>(older.GetAttribute(ATTR_NAME_READ_CACHE_HIT_RATE)));
    EXPECT_FALSE(older.HasAttribute(ATTR_NAME_WRITE_CACHE_HIT_RATE)) << "no writes: no rate";
    // Without writes the miss total is still published, as 0; only the rate is left out.
    EXPECT_EQ(0u, Held<std::uint64_t>(older.GetAttribute(ATTR_NAME_WRITE_CACHE_MISSES_TOTAL)));

    Core::OperationReturn newer;
    Operations::ReadSSDCacheStats::PublishStatistics(reply(99), newer);
    EXPECT_EQ(4u, Held<std::uint64_t>(newer.GetAttribute(ATTR_NAME_READ_CACHE_MISSES_LOCKED)));
    // From revision 99 the total is taken as given: 6 hits and 6 misses make 50 %. The 4 locked
    // misses are published separately and not added to it.
    EXPECT_EQ(6u, Held<std::uint64_t>(newer.GetAttribute(ATTR_NAME_READ_CACHE_MISSES_TOTAL)));
    EXPECT_DOUBLE_EQ(50.0, Held<double>(newer.GetAttribute(ATTR_NAME_READ_CACHE_HIT_RATE)));
}

TEST_F(MaintenanceOperations, FailDriveSendsTheDriveIndexLowByteFirstAndTheDriveFails) {
    // The address is that of drive 1 but the index is 258, so the check shows that the request
    // carries the drive's index. A number above 255 is needed to see the byte order: 258 is 0102h,
    // sent as 02h 01h.
    const Core::DevicePtr far(new Schema::PhysicalDrive(PhysicalAddress("ctl", 1), 258, 0, 0));
    controller_->ReceiveDevice(far);
    Operations::WriteFailPhysicalDrive fail;
    EXPECT_NE(ATTR_VALUE_STATUS_SUCCESS,
              fail.visit(static_cast<Schema::PhysicalDrive&>(*far)).GetStatus())
        << "the controller has no drive 258";
    // The controller records the index even though it refuses the request. An empty optional would
    // mean that no request arrived.
    std::optional<std::uint16_t> asked;
    machine_->Inspect(
        [&](const sim::Hardware& hw) { asked = hw.controllers[0]->lastFailRequestIndex; });
    EXPECT_EQ(std::optional<std::uint16_t>(258), asked) << "buffer starts 02h 01h";

    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              fail.visit(static_cast<Schema::PhysicalDrive&>(*drive_)).GetStatus());
    // Success is checked on the hardware side too: drive 0 must be marked failed in the simulated
    // controller, not just reported so.
    bool failed = false;
    machine_->Inspect(
        [&](const sim::Hardware& hw) { failed = hw.controllers[0]->DriveByIndex(0)->failed; });
    EXPECT_TRUE(failed);
}

TEST_F(MaintenanceOperations, RescanResumesEvenWhenThePauseFailsAndCacheRecoveryIsSent) {
    // The operations are run through visit, without asking their filters first. For the recovery
    // this matters: the last check shows the filter refusing this same controller.
    Operations::WriteRescanPhysicalDrives rescan;
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              rescan.visit(static_cast<Schema::ArrayController&>(*controller_)).GetStatus());
    Operations::WriteRecoverCacheModule recover;
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
              recover.visit(static_cast<Schema::ArrayController&>(*controller_)).GetStatus());
    // The counters show what reached the controller: one rescan is one pause and one resume, so
    // background work is not left paused.
    machine_->Inspect([&](const sim::Hardware& hw) {
        EXPECT_EQ(1u, hw.controllers[0]->backgroundPauses);
        EXPECT_EQ(1u, hw.controllers[0]->backgroundResumes);
        EXPECT_EQ(1u, hw.controllers[0]->cacheModuleRecoveries);
    });
    EXPECT_FALSE(recover.pFilterImpl()->Apply(controller_).IsAvailable())
        << "the firmware does not allow the recovery";
}

}  // namespace
