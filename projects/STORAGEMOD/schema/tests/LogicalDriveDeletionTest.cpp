// Logical-drive deletion against a simulated controller: the order of deletions, the SSD-cache
// teardown, the partition marks and boot entries, the clean-up after a failed deletion, and the
// command log showing these writes and nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "STORAGEMOD/schema/src/array/LogicalDriveDeletion.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"

namespace {

using namespace schematest;
using Schema::LogicalDrive;
using Strings = std::vector<std::string>;

// Array A: logical drives 0, 1, 2 (RAID 5 on bays 1-3, MBR partitions); array B: drive 3 (RAID 1
// on bays 4-5); cache array C: drives 4 and 5 (RAID 1 on bays 6-7).
constexpr char kDeletionMachine[] =
    R"({"controllers": [{"id": "ctl1", "slot": 1, "model": "ZK RA-1", "serial": "S1",
    "firmware": "1.00", "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "cache": {"mib": 1},
    "drives": [{"at": "1I:1:1", "gb": 20}, {"at": "1I:1:2", "gb": 20}, {"at": "1I:1:3", "gb": 20},
               {"at": "1I:1:4", "gb": 20}, {"at": "1I:1:5", "gb": 20},
               {"at": "1I:1:6", "kind": "sas-ssd", "gb": 20}, {"at": "1I:1:7", "kind": "sas-ssd", "gb": 20}],
    "logicalDrives": [
      {"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 1, "partitions": {"style": "mbr", "entries": [{"mib": 10}]}},
      {"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 1, "partitions": {"style": "mbr", "entries": [{"mib": 10}]}},
      {"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 1, "partitions": {"style": "mbr", "entries": [{"mib": 10}]}},
      {"raid": "1", "drives": ["1I:1:4", "1I:1:5"], "gb": 1},
      {"raid": "1", "drives": ["1I:1:6", "1I:1:7"], "gb": 1},
      {"raid": "1", "drives": ["1I:1:6", "1I:1:7"], "gb": 1}]}]})";

class Deletion : public SchemaSimTest {
protected:
    void SetUp() override {
        Operations::BusRescanSettings::Reset();
        LoadText(kDeletionMachine);
        controller_ = AddController("ctl1", "1");
        arrayA_ = MakeArray(0, {0, 1, 2}, {0, 1, 2});
        arrayB_ = MakeArray(1, {3}, {3, 4});
        cache_ = MakeArray(2, {4, 5}, {5, 6});
        cache_->SetAttribute(ATTR_NAME_ARRAY_TYPE,
                             Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE));
        for (auto& a : {arrayA_, arrayB_, cache_}) controller_->ReceiveDevice(a);
        drives_.clear();
        for (std::uint16_t n = 0; n < 6; ++n)
            drives_.push_back(Drive(n < 3 ? arrayA_ : n == 3 ? arrayB_ : cache_, n));
    }
    void TearDown() override {
        Operations::BusRescanSettings::Reset();
        SchemaSimTest::TearDown();
    }
    // A logical drive as the reads would publish it: data offset, block size, volume id, status.
    Common::shared_ptr<LogicalDrive> Drive(const Common::shared_ptr<Schema::Array>& array,
                                           std::uint16_t n) {
        auto d = AddLogicalDrive(array, "ctl1", n);
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& ld = hw.controllers[0]->logicalDrives.at(n);
            d->SetAttribute(ATTR_NAME_DATA_OFFSET,
                            Core::AttributeValue(std::to_string(ld.geometry.dataOffset)));
            d->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                            Core::AttributeValue(simtest::HexOf(ld.volumeId.data(), 16)));
        });
        d->SetAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue("512"));
        d->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_OK));
        return d;
    }
    std::array<std::uint8_t, 16> VolumeId(std::uint16_t n) {
        std::array<std::uint8_t, 16> id{};
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& v = hw.controllers[0]->logicalDrives.at(n).volumeId;
            std::copy(v.begin(), v.end(), id.begin());
        });
        return id;
    }
    // Boot entries in the controller's parameters (primary, secondary).
    void SetBootEntries(const std::array<std::uint8_t, 16>& primary,
                        const std::array<std::uint8_t, 16>& secondary) {
        OnController("ctl1", [&](sim::Controller& c) {
            std::copy(primary.begin(), primary.end(), c.parameters.begin() + 156);
            std::copy(secondary.begin(), secondary.end(), c.parameters.begin() + 172);
        });
        controller_->SetAttribute(ATTR_NAME_BOOT_VOLUME_SUPPORTED,
                                  Core::AttributeValue(ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE));
    }
    std::vector<std::uint8_t> Parameters() {
        std::vector<std::uint8_t> p;
        OnController("ctl1", [&](sim::Controller& c) { p = c.parameters; });
        return p;
    }
    // The state-changing commands since mark, briefly; the rescans too.
    Strings Writes(std::uint64_t mark) {
        Strings lines;
        for (const auto& r : machine_->Log().Since(mark))
            if (r.ChangesState() || r.transport == sim::Transport::Rescan)
                lines.push_back(Brief(r));
        return lines;
    }
    std::vector<std::uint16_t> Remaining() {
        std::vector<std::uint16_t> left;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& [n, ld] : hw.controllers[0]->logicalDrives) left.push_back(n);
        });
        return left;
    }
    void Cache(std::uint16_t n, const char* association, const char* other) {
        drives_[n]->SetAttribute(ATTR_NAME_CACHING_ASSOCIATION, Core::AttributeValue(association));
        const bool primary = std::string(association) == ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN;
        drives_[n]->SetAttribute(primary ? ATTR_NAME_CACHE_LUN : ATTR_NAME_PRIMARY_LUN,
                                 Core::AttributeValue(other));
    }

    Common::shared_ptr<Schema::ArrayController> controller_;
    Common::shared_ptr<Schema::Array> arrayA_, arrayB_, cache_;
    std::vector<Common::shared_ptr<LogicalDrive>> drives_;
};

TEST_F(Deletion, AnArrayIsEmptiedLargestOffsetFirstWithItsMarksHidden) {
    const auto mark = machine_->Log().Mark();
    const Core::OperationReturn result = Schema::DeleteLogicalDrives(arrayA_, true, false);
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    // Per drive: block 0's signature hidden (WRITE (16)), the configuration set without drives; a
    // rescan at the end. Nothing else changes state.
    EXPECT_EQ((Strings{"cdb 8A ld 2", "27 51 u2 p0", "cdb 8A ld 1", "27 51 u1 p0", "cdb 8A ld 0",
                       "27 51 u0 p0", "rescan"}),
              Writes(mark))
        << simtest::LogText(*machine_);
    EXPECT_EQ((std::vector<std::uint16_t>{3, 4, 5}), Remaining());
}

TEST_F(Deletion, OneDriveWithItsBootEntry) {
    SetBootEntries(VolumeId(1), VolumeId(3));
    const auto before = Parameters();
    const auto mark = machine_->Log().Mark();
    EXPECT_TRUE(Schema::DeleteLogicalDrives(drives_[1], true, false).IsSuccess());
    EXPECT_EQ((Strings{"cdb 8A ld 1", "27 63 u0 p0", "27 51 u1 p0", "rescan"}), Writes(mark));
    auto after = Parameters();
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0),
              std::vector<std::uint8_t>(after.begin() + 156, after.begin() + 172));
    std::fill(after.begin() + 156, after.begin() + 172, std::uint8_t{0});
    auto expected = before;
    std::fill(expected.begin() + 156, expected.begin() + 172, std::uint8_t{0});
    EXPECT_EQ(expected, after) << "only the primary entry changes";
    EXPECT_EQ((std::vector<std::uint16_t>{0, 2, 3, 4, 5}), Remaining());
}

TEST_F(Deletion, BootEntriesNamingOtherVolumesAreLeftAlone) {
    struct Case {
        const char* name;
        bool supported;
        const char* identifier;  // null: as published; "": removed
    };
    const Case cases[] = {{"other volumes", true, nullptr},
                          {"no boot-volume support", false, nullptr},
                          {"no identifier", true, ""},
                          {"an identifier of zeros", true, "00000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetBootEntries(VolumeId(c.supported ? 3 : 0), std::array<std::uint8_t, 16>{});
        if (!c.supported) controller_->RemoveAttribute(ATTR_NAME_BOOT_VOLUME_SUPPORTED);
        if (c.identifier && !*c.identifier)
            drives_[0]->RemoveAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
        if (c.identifier && *c.identifier)
            drives_[0]->SetAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                                     Core::AttributeValue(c.identifier));
        const auto before = Parameters();
        const auto mark = machine_->Log().Mark();
        EXPECT_TRUE(Schema::DeleteLogicalDrives(drives_[0], true, false).IsSuccess());
        EXPECT_EQ((Strings{"cdb 8A ld 0", "27 51 u0 p0", "rescan"}), Writes(mark));
        EXPECT_EQ(before, Parameters());
        TearDown();
    }
}

TEST_F(Deletion, AnInaccessibleDriveKeepsItsMarksButIsDeleted) {
    for (const char* status : {"ATTR_VALUE_STATUS_FAILED", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}) {
        SCOPED_TRACE(status);
        SetUp();
        drives_[2]->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(status));
        const auto mark = machine_->Log().Mark();
        EXPECT_TRUE(Schema::DeleteLogicalDrives(drives_[2], true, false).IsSuccess());
        EXPECT_EQ((Strings{"27 51 u2 p0", "rescan"}), Writes(mark));
        for (const auto& r : machine_->Log().Since(mark))
            EXPECT_TRUE(r.cdb.empty() || r.cdb[0] != 0x88) << "no block read";
        TearDown();
    }
}

TEST_F(Deletion, AFailedDeletionStopsTheRunAndPutsTheDriveBackAsItWas) {
    SetBootEntries(VolumeId(1), std::array<std::uint8_t, 16>{});
    const auto parameters = Parameters();
    const auto block0 = BlockOf("ctl1", 1, 0);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1).Times(1));  // the second deletion
    const auto mark = machine_->Log().Mark();
    const Core::OperationReturn result = Schema::DeleteLogicalDrives(arrayA_, true, false);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SCSI_STATUS")) << "the command's failure";
    // Drive 2 deleted; drive 1 marked, boot entry cleared, refused, then both put back; drive 0
    // not touched; the bus still rescanned.
    EXPECT_EQ((Strings{"cdb 8A ld 2", "27 51 u2 p0", "cdb 8A ld 1", "27 63 u0 p0", "27 51 u1 p0",
                       "cdb 8A ld 1", "27 63 u0 p0", "rescan"}),
              Writes(mark));
    EXPECT_EQ(block0, BlockOf("ctl1", 1, 0));
    EXPECT_EQ(parameters, Parameters());
    EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 3, 4, 5}), Remaining());
}

TEST_F(Deletion, AControllersCacheArrayGoesFirstThenEachDataArray) {
    Cache(4, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "9");
    Cache(5, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "9");
    const auto mark = machine_->Log().Mark();
    EXPECT_TRUE(Schema::DeleteLogicalDrives(controller_, true, false).IsSuccess());
    // The cache array's own run: both caches destroyed, then deleted (two drives: no cache ratio);
    // then array A and array B in nested runs, each with its rescan.
    EXPECT_EQ((Strings{"27 C0 u1 p20005", "27 C0 u1 p20004", "27 51 u5 p0", "27 51 u4 p0", "rescan",
                       "cdb 8A ld 2", "27 51 u2 p0", "cdb 8A ld 1", "27 51 u1 p0", "cdb 8A ld 0",
                       "27 51 u0 p0", "rescan", "27 51 u3 p0", "rescan"}),
              Writes(mark))
        << simtest::LogText(*machine_);
    EXPECT_TRUE(Remaining().empty());
}

TEST_F(Deletion, AControllersFirstFailingRunEndsTheWholeWithItsResult) {
    struct Case {
        const char* name;
        std::uint32_t deletionsBefore;  // accepted 51h deletions before the refused one
        Strings writes;
        std::vector<std::uint16_t> remaining;
    };
    const Case cases[] = {
        {"refused in the cache array's run",
         0,
         {"27 C0 u1 p20005", "27 C0 u1 p20004", "27 51 u5 p0", "rescan"},
         {0, 1, 2, 3, 4, 5}},
        {"refused in the first data array's run",
         3,
         {"27 C0 u1 p20005", "27 C0 u1 p20004", "27 51 u5 p0", "27 51 u4 p0", "rescan",
          "cdb 8A ld 2", "27 51 u2 p0", "cdb 8A ld 1", "27 51 u1 p0", "cdb 8A ld 1", "rescan"},
         {0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Cache(4, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "9");
        Cache(5, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "9");
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(c.deletionsBefore).Times(1));
        const auto mark = machine_->Log().Mark();
        const Core::OperationReturn result = Schema::DeleteLogicalDrives(controller_, true, false);
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SCSI_STATUS")) << "the refused deletion's";
        // No later run: array B's drive 3 is never deleted.
        EXPECT_EQ(c.writes, Writes(mark)) << simtest::LogText(*machine_);
        EXPECT_EQ(c.remaining, Remaining());
        TearDown();
    }
}

TEST_F(Deletion, TheLastCacheDriveRestoresTheDefaultCacheRatioFirst) {
    Cache(4, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "9");
    cache_->ClearLogicalDriveBit(5);
    cache_->RemoveDevice(drives_[5]);
    controller_->SetAttribute(ATTR_NAME_CACHE_SIZE_TOTAL, Core::AttributeValue("1024"));
    controller_->SetAttribute(ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, Core::AttributeValue("0"));
    const auto mark = machine_->Log().Mark();
    EXPECT_TRUE(Schema::DeleteLogicalDrives(cache_, false, false).IsSuccess());
    EXPECT_EQ((Strings{"27 C0 u1 p30004", "27 C0 u0 p0", "27 51 u4 p0", "rescan"}), Writes(mark))
        << simtest::LogText(*machine_);
}

TEST_F(Deletion, PrimaryDrivesFollowTheirCacheDrivesOrder) {
    // Drive 1 is cached by drive 4, drive 2 by drive 5; drive 5 lies above drive 4 on the cache
    // array.
    Cache(1, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN, "4");
    Cache(2, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN, "5");
    Cache(4, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "1");
    Cache(5, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "2");
    const auto mark = machine_->Log().Mark();
    EXPECT_TRUE(Schema::DeleteLogicalDrives(arrayA_, false, false).IsSuccess());
    EXPECT_EQ((Strings{"27 C0 u1 p30005", "27 51 u5 p0", "27 C0 u1 p30004", "27 51 u4 p0",
                       "cdb 8A ld 2", "27 51 u2 p0", "cdb 8A ld 1", "27 51 u1 p0", "cdb 8A ld 0",
                       "27 51 u0 p0", "rescan"}),
              Writes(mark))
        << simtest::LogText(*machine_);
    EXPECT_EQ((std::vector<std::uint16_t>{3}), Remaining());
}

TEST_F(Deletion, AnUnexpectedCacheOrderFailsBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        const char* topPrimary;  // PRIMARY_LUN of drive 5, the cache array's top drive; null: none
    };
    for (const Case& c :
         {Case{"another array's primary", "3"}, Case{"no primary named", nullptr}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        Cache(1, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN, "4");
        Cache(4, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, "1");
        drives_[5]->SetAttribute(ATTR_NAME_CACHING_ASSOCIATION,
                                 Core::AttributeValue(ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN));
        if (c.topPrimary)
            drives_[5]->SetAttribute(ATTR_NAME_PRIMARY_LUN, Core::AttributeValue(c.topPrimary));
        const auto mark = machine_->Log().Mark();
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
                  Schema::DeleteLogicalDrives(arrayA_, true, false).GetStatus());
        EXPECT_TRUE(machine_->Log().Since(mark).empty()) << "not even a rescan";
        TearDown();
    }
}

TEST_F(Deletion, WithoutAControllerOrWithRescansOffNothingExtraIsSent) {
    Common::shared_ptr<LogicalDrive> detached(new LogicalDrive(0, LogicalAddress("ctl1", 0)));
    auto mark = machine_->Log().Mark();
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Schema::DeleteLogicalDrives(detached, true, false).GetStatus());
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Schema::DeleteLogicalDrives(Core::DevicePtr(), true, false).GetStatus());
    EXPECT_TRUE(machine_->Log().Since(mark).empty());

    ASSERT_TRUE(Operations::BusRescanSettings::Apply(Operations::BusRescanSettings::kAllDisabled));
    mark = machine_->Log().Mark();
    EXPECT_TRUE(Schema::DeleteLogicalDrives(drives_[3], true, false).IsSuccess());
    EXPECT_EQ((Strings{"27 51 u3 p0"}), Writes(mark));
}

}  // namespace
