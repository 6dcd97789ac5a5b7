// The logical-drive read and the expand and rebuild progress read over simulated controllers of
// 128 physical / 32 logical drives and 129 physical / 64 logical drives: configuration, identity,
// status with rebuild, expand and erase progress, cache and SSD-caching state, surface status, the
// rebuild marks on physical drives and the second pass's logical-drive type.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadExpandRebuildInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadLogicalDriveInfo.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveProgress.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace {

// Both controllers hold a three-drive RAID 5, but the second numbers its logical drive 40 and one
// of its drives 128. These values lie past a 32-drive and a 128-drive map, so the wide cases reach
// numbers that the first controller's maps have no bit for. The tests address the first
// controller's volumes as 0 to 3 in the order listed here, so a volume inserted in the middle
// would shift what they read.
constexpr char kLogicalDriveMachine[] = R"({"controllers": [
  {"id": "ctl", "slot": 2, "model": "ZK RA-420", "serial": "ZKT01", "firmware": "2.10",
   "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "cache": {"mib": 2048},
   "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
   "enclosures": [{"port": "1I", "box": 1, "bays": 8}],
   "drives": [{"at": "1I:1:1", "gb": 600}, {"at": "1I:1:2", "gb": 600}, {"at": "1I:1:3", "gb": 600},
              {"at": "1I:1:4", "gb": 600}, {"at": "1I:1:5", "gb": 600}, {"at": "1I:1:6", "gb": 600}],
   "logicalDrives": [
     {"raid": "5", "drives": ["1I:1:1", "1I:1:2", "1I:1:3"], "gb": 100, "stripeKib": 64, "name": "VOL1"},
     {"raid": "0", "drives": ["1I:1:4"], "gb": 50, "name": "half A"},
     {"raid": "0", "drives": ["1I:1:5"], "gb": 50, "name": "half B"},
     {"raid": "0", "drives": ["1I:1:6"], "gb": 20, "name": "cache"}]},
  {"id": "wide", "protocol": "pqi", "slot": 4, "model": "ZK RA-1680", "serial": "ZKT02",
   "firmware": "5.10", "pci": {"vendor": "0xC1A0", "device": "0x0401"},
   "maxLogicalDrives": 64, "maxPhysicalDrives": 129,
   "enclosures": [{"port": "CN0", "box": 1, "bays": 4, "sep": false}],
   "drives": [{"at": "CN0:1:1", "gb": 400}, {"at": "CN0:1:2", "gb": 400},
              {"at": "CN0:1:3", "gb": 400, "index": 128}],
   "logicalDrives": [{"raid": "5", "drives": ["CN0:1:1", "CN0:1:2", "CN0:1:3"], "gb": 100,
                      "number": 40}]}]})";

// The command cache on for one controller while in scope.
class CacheOn {
public:
    // The two switches are saved in the initializer list, before the body changes anything, so the
    // destructor can put back the state from before this object.
    explicit CacheOn(const std::string& controller)
        : wasOn_(CommandCache::IsEnabled()), secondary_(CommandCache::IsSecondaryEnabled()) {
        CommandCache::SetEnabled(true);
        CommandCache::AddDevice(controller);
        CommandCache::SetDeviceEnabled(controller, true);
    }
    ~CacheOn() {
        // The cache is switched off before the saved state returns, so it passes through off even
        // when it was already on at construction.
        CommandCache::SetEnabled(false);
        CommandCache::SetEnabled(wasOn_);
        CommandCache::SetSecondaryEnabled(secondary_);
    }
    // A copy would run the destructor a second time and restore the switches while the first
    // object is still in scope.
    CacheOn(const CacheOn&) = delete;
    CacheOn& operator=(const CacheOn&) = delete;

private:
    bool wasOn_;
    bool secondary_;
};

// Fixture that pairs a schema tree with the simulated machine. Tree must run first: it fills the
// maps and the controller id that the other helpers use. Sim, Config and Override then change the
// hardware side, Read and Progress run an operation against it, and Attr and Has look at what the
// operation left on the schema drive.
class LogicalDriveRead : public schematest::SchemaSimTest {
protected:
    // The capability switches are static and outlive a test, so they are reset before the machine
    // is loaded. Two tests also call this inside their case loops, to load the machine text again
    // before the next Tree.
    void SetUp() override {
        Operations::WriteSetCapabilityMask::ResetSwitches();
        LoadText(kLogicalDriveMachine);
    }
    void TearDown() override {
        // Resetting here as well keeps a switch that a test turned on, such as the experimental
        // features, from reaching later tests in the same process.
        Operations::WriteSetCapabilityMask::ResetSwitches();
        schematest::SchemaSimTest::TearDown();
    }

    // The controller, one array per logical drive and the logical drives, and a physical-drive
    // node (status OK) for each of the controller's drives.
    void Tree(const std::string& id, std::uint16_t maxLogical, std::uint16_t maxPhysical,
              std::initializer_list<std::uint16_t> numbers) {
        controller_ = AddController(id, id, maxLogical, maxPhysical);
        // Sim, Override and Index act on the controller remembered here, so after a second Tree
        // they follow the new controller.
        id_ = id;
        // Tree can run more than once in a test. Without clearing, drives of the previous
        // controller would stay reachable under their old numbers.
        lds_.clear();
        drives_.clear();
        std::vector<std::uint16_t> indexes;
        std::map<std::uint16_t, std::vector<std::uint16_t>> data;
        // The callback only copies drive indexes and data-drive lists out of the simulated
        // hardware; the schema devices are built afterwards from those copies.
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                if (c->id != id) continue;
                for (const auto& d : c->drives) indexes.push_back(d->index);
                // Data drives are collected for every logical drive of the controller, including
                // those not asked for in numbers; the loop below picks out what it needs.
                for (const auto& [n, ld] : c->logicalDrives) data[n] = ld.geometry.dataDrives;
            }
        });
        for (const std::uint16_t index : indexes) {
            Core::DevicePtr pd =
                schematest::Typed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "pd" + std::to_string(index));
            pd->SetAttribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::to_string(index)));
            // The OK status is a starting point that the rebuild test depends on: it expects
            // drives that start as OK to change to waiting, and one set to failed to stay failed.
            pd->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_OK));
            controller_->ReceiveDevice(pd);
            drives_[index] = pd;
        }
        for (const std::uint16_t n : numbers) {
            // The map is as wide as the controller's drive limit. With 129 bits, index 128 of the
            // wide controller still has a place.
            PhysicalDriveMap members(maxPhysical);
            for (const std::uint16_t d : data[n]) members.SetBit(d);
            // The array takes the number of its one logical drive, and only the member map has
            // bits set; the other physical-drive maps are passed empty.
            Common::shared_ptr<Schema::Array> array(new Schema::Array(
                n, schematest::LogicalBits({n}, maxLogical), members, PhysicalDriveMap(maxPhysical),
                PhysicalDriveMap(maxPhysical), PhysicalDriveMap(maxPhysical),
                PhysicalDriveMap(maxPhysical), {}, 0, 0));
            controller_->ReceiveDevice(array);
            lds_[n] = AddLogicalDrive(array, id, n);
        }
    }
    // A number that was not passed to Tree makes at() throw instead of adding an empty entry.
    // Attr, Has, Read and Progress go through here and share that behaviour.
    Schema::LogicalDrive& Ld(std::uint16_t n) { return *lds_.at(n); }
    std::string Attr(std::uint16_t n, const char* name) { return Ld(n).GetAttributeString(name); }
    bool Has(std::uint16_t n, const char* name) { return Ld(n).HasAttribute(name); }
    void SetController(const char* name, const std::string& value) {
        controller_->SetAttributeFromString(name, value);
    }

    // Phase 1 is the ordinary read and phase 2 the second pass that sets the logical-drive type. A
    // new operation and context are made for each call, so nothing carries over between reads
    // except what is on the devices.
    Core::OperationReturn Read(std::uint16_t n, int phase = 1) {
        Operations::ReadLogicalDriveInfo operation;
        operation.SetReenumerateContext(
            Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(phase)));
        return operation.visit(Ld(n));
    }
    // Unlike Read, this sets no re-enumeration context, because the progress read is run on
    // request and not as part of a pass.
    Core::OperationReturn Progress(std::uint16_t n) {
        Operations::ReadExpandRebuildInfo operation;
        return operation.visit(Ld(n));
    }
    // Changes the simulated logical drive.
    void Sim(std::uint16_t n, const std::function<void(sim::LogicalDrive&)>& change) {
        // The change gets a reference to the simulated drive itself, so it shows in the next
        // command. Nothing on the schema side changes until an operation runs.
        OnController(id_, [&](sim::Controller& c) { change(c.logicalDrives.at(n)); });
    }
    // Writes a little-endian value into the drive's configuration image.
    void Config(std::uint16_t n, std::size_t at, std::uint64_t value, int width) {
        Sim(n, [&](sim::LogicalDrive& ld) {
            // The lowest byte goes first: 0x12345678 at 58 with width 4 stores 78 56 34 12 in
            // bytes 58 to 61. Bits above the width are dropped, and the width must not exceed 8,
            // since a shift by 64 bits is undefined.
            for (int i = 0; i < width; ++i)
                ld.config[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        });
    }
    // The override belongs to the controller, not to one logical drive, and stays in force for
    // later reads. Setting the same field again replaces the value.
    void Override(const char* structure, const char* field, std::uint64_t value) {
        OnController(id_,
                     [&](sim::Controller& c) { c.overrides.SetField(structure, field, value); });
    }
    std::uint16_t Index(const char* at) { return IndexOf(id_, at); }

    Common::shared_ptr<Schema::ArrayController> controller_;
    std::string id_;
    std::map<std::uint16_t, Common::shared_ptr<Schema::LogicalDrive>> lds_;
    std::map<std::uint16_t, Core::DevicePtr> drives_;
};

TEST_F(LogicalDriveRead, ConfigurationIdentityAndGeometry) {
    Tree("ctl", 32, 128, {0});
    ASSERT_TRUE(Read(0).IsSuccess()) << ::testing::PrintToString(Described(0));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(0, ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_RAID_5, Attr(0, ATTR_NAME_RAID));
    EXPECT_EQ("VOL1", Attr(0, ATTR_NAME_LOGICAL_DRIVE_NAME));
    // The 64 KiB stripe from the machine text is 128 blocks of 512 bytes, so one setting is
    // checked in both units.
    EXPECT_EQ(Core::AttributeValue(std::uint32_t{128}), Ld(0).GetAttribute(ATTR_NAME_STRIPE_SIZE));
    EXPECT_EQ(Core::AttributeValue(std::uint32_t{64}),
              Ld(0).GetAttribute(ATTR_NAME_STRIPE_SIZE_KB));
    // This is in blocks as well: 2 data drives x 128 blocks = 256. The third drive's share of each
    // stripe is parity and is not counted.
    EXPECT_EQ("256", Attr(0, ATTR_NAME_STRIPE_SIZE_FULL_VOLUME)) << "two data drives";
    EXPECT_EQ("1", Attr(0, ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE));
    EXPECT_EQ(32u, Attr(0, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER).size());
    EXPECT_EQ(ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE, Attr(0, ATTR_NAME_PARITY_SHIFT));
    EXPECT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_NONE, Attr(0, ATTR_NAME_CACHING_ASSOCIATION));
    EXPECT_EQ(ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED, Attr(0, ATTR_NAME_ARRAY_ACCELERATOR));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE,
              Attr(0, ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR));
    // A healthy drive has no such attribute at all, not a zero. The progress filter relies on this
    // absence to turn down drives with nothing under way.
    EXPECT_FALSE(Has(0, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
    // With no finished scan the flag is still published, as false, so a reader need not treat a
    // missing attribute as a third state.
    EXPECT_EQ("ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED_FALSE",
              Attr(0, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED));
    EXPECT_EQ(ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_NONE,
              Attr(0, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR));
    EXPECT_FALSE(Has(0, ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED)) << "experimental features off";
    const std::uint64_t total = Common::ParseUInt64Value(Attr(0, ATTR_NAME_TOTAL_BLOCKS));
    // The total counts all three drives, parity included, so it is three times the per-drive
    // figure and not the usable two thirds.
    EXPECT_EQ(total, 3 * Common::ParseUInt64Value(Attr(0, ATTR_NAME_BLOCKS_PER_DRIVE)));
}

TEST_F(LogicalDriveRead, LabelsLoseTrailingZerosAndUnprintableBytes) {
    Tree("ctl", 32, 128, {0});
    // The label is a std::string because it can hold a zero byte in the middle, where a plain C
    // string would end.
    struct Case {
        std::string label, name;
    };
    // An unprintable byte inside the label becomes a space (zero or 7Fh), one at the end
    // disappears, and real trailing spaces stay. The explicit lengths keep the embedded zero, and
    // the last literal is split because "\x7FB" would be read as one longer hex escape.
    const Case cases[] = {
        {"VOL1", "VOL1"},
        {std::string("A\0B", 3), "A B"},
        {std::string("AB\x01", 3), "AB"},
        {std::string("A\x7F"
                     "B  ",
                     5),
         "A B  "},
    };
    // The same tree serves every case, so each read has to replace the name left by the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim(0, [&](sim::LogicalDrive& ld) { ld.label = c.label; });
        ASSERT_TRUE(Read(0).IsSuccess());
        EXPECT_EQ(c.name, Attr(0, ATTR_NAME_LOGICAL_DRIVE_NAME));
    }
}

// The expand and rebuild progress read on request: fresh values past a cached status reply,
// on the drive and in the result.
TEST_F(LogicalDriveRead, RebuildProgressOnRequestBypassesTheCache) {
    struct Case {
        const char* controller;
        std::uint16_t maxLogical, maxPhysical, number;
        std::vector<const char*> replacing;
        const char* faultTolerance;  // null: not published
    };
    // The expected values fit 1000 blocks per drive, 250 left on the current drive and a tolerance
    // of 2, which makes 2000 blocks in all. One drive replaced leaves 250, so 1750/2000 = 87.5 %.
    // Two leave 250 + 1000, so 750/2000 = 37.5 %. Three are more than the tolerance covers, and no
    // value is published.
    const Case cases[] = {
        {"ctl", 32, 128, 0, {"1I:1:1"}, "87.500000"},
        {"ctl", 32, 128, 0, {"1I:1:1", "1I:1:2"}, "37.500000"},
        {"ctl", 32, 128, 0, {"1I:1:1", "1I:1:2", "1I:1:3"}, nullptr},
        {"wide", 64, 129, 40, {"CN0:1:3"}, "87.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.controller) + " " + std::to_string(c.replacing.size()));
        // Each case changes the simulated drive and may use the other controller, so the machine
        // is loaded afresh before the tree is built.
        SetUp();
        Tree(c.controller, c.maxLogical, c.maxPhysical, {c.number});
        ASSERT_TRUE(Read(c.number).IsSuccess());
        // A status reply in the command cache from before the rebuild: a second read is answered
        // from memory.
        CacheOn cache(AdapterAddress(c.controller));
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> cached(c.number);
        ASSERT_TRUE(cached.Execute(Ld(c.number)));
        // The mark is taken after the first command, so the check below covers the repeat alone.
        // An empty log proves that the cache really answers; without that, the later count of one
        // command would say nothing about bypassing it.
        const std::uint64_t cachedMark = machine_->Log().Mark();
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> again(c.number);
        ASSERT_TRUE(again.Execute(Ld(c.number)));
        ASSERT_TRUE(machine_->Log().BmicSince(0x12, cachedMark).empty());
        std::vector<std::uint16_t> replacing;
        // Bay names are turned into drive indexes on the controller chosen by Tree; CN0:1:3 gives
        // 128, past the end of a 128-bit map.
        for (const char* at : c.replacing) replacing.push_back(Index(at));
        // The rebuild starts behind the cache's back: the stored status reply still describes the
        // healthy drive, so an answer taken from it would miss the recovery.
        Sim(c.number, [&](sim::LogicalDrive& ld) {
            ld.unitStatus = 5;  // recovering
            ld.blocksLeft = 250;
            ld.replacementDrives = replacing;
        });
        // Round figures replace what the first read published, so that the percentages come out
        // exact. The tolerance of 2 is also more than the 1 of a RAID 5, which leaves room for the
        // case with two drives replaced.
        Ld(c.number).SetAttributeFromString(ATTR_NAME_BLOCKS_PER_DRIVE, "1000");
        Ld(c.number).SetAttributeFromString(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE, "2");
        // The presence of this attribute is what lets the filter accept the drive, and 0 is
        // enough. It is also a stale value that the read has to replace with 250.
        Ld(c.number).SetAttributeFromString(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, "0");
        Operations::ReadExpandRebuildInfoFilter filter;
        ASSERT_TRUE(filter.Apply(Ld(c.number).GetSelf()).IsAvailable());
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Progress(c.number);
        ASSERT_TRUE(result.IsSuccess());
        // Exactly one status command must reach the controller: none would mean the cached reply
        // was used, two would mean a repeated read.
        EXPECT_EQ(1u, machine_->Log().BmicSince(0x12, mark).size());
        EXPECT_EQ("ATTR_VALUE_STATUS_RECOVERING", Attr(c.number, ATTR_NAME_STATUS));
        // The drive and the result are different types, so both are cast to their common base to
        // go through the same checks.
        for (const Core::AttributeSource* on :
             {static_cast<const Core::AttributeSource*>(&Ld(c.number)),
              static_cast<const Core::AttributeSource*>(&result)}) {
            // 1000 blocks per drive less 250 left is 750, or 75 %. This figure covers the drive
            // being rebuilt, so it is the same however many drives are replaced.
            EXPECT_EQ("75.000000", on->GetAttributeString(ATTR_NAME_REBUILD_PERCENT_COMPLETE));
            EXPECT_EQ("250", on->GetAttributeString(ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
            if (c.faultTolerance) {
                EXPECT_EQ(
                    c.faultTolerance,
                    on->GetAttributeString(ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE));
            } else {
                EXPECT_FALSE(on->HasAttribute(ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE));
            }
        }
    }
}

TEST_F(LogicalDriveRead, ProgressFilterAndTheOtherStatuses) {
    Tree("ctl", 32, 128, {0});
    Operations::ReadExpandRebuildInfoFilter filter;
    // Before the first read the drive has no blocks-left attribute, and the filter gives a reason
    // for turning it down.
    const Core::FilterReturn before = filter.Apply(Ld(0).GetSelf());
    EXPECT_FALSE(before.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              before.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    ASSERT_TRUE(Read(0).IsSuccess());
    EXPECT_FALSE(filter.Apply(Ld(0).GetSelf()).IsAvailable()) << "an OK drive has no blocks left";

    struct Case {
        const char* name;
        std::uint8_t unitStatus;
        std::uint64_t left;
        std::string useable;
        const char* expand;  // null: absent
        const char* expandLeft;
    };
    // Expansion is measured against the useable blocks: (1000 - 250) / 1000 = 75 %. A queued
    // expansion shows 0 % and no blocks left. The rekeying count of 5000000000 does not fit in 32
    // bits. With 0 useable blocks the percentage is left out but the count stays, and 2000 left of
    // 1000 is held at 0 % instead of going negative.
    const Case cases[] = {
        {"expanding", 10, 250, "1000", "75.000000", "250"},
        {"queued for expansion", 12, 250, "1000", "0.000000", nullptr},
        {"rekeying", 23, 5000000000, "10000000000", "50.000000", "5000000000"},
        {"no useable blocks", 10, 250, "0", nullptr, "250"},
        {"more left than useable", 10, 2000, "1000", "0.000000", "2000"},
        {"ok after the rebuild", 0, 0, "1000", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim(0, [&](sim::LogicalDrive& ld) {
            ld.unitStatus = c.unitStatus;
            ld.blocksLeft = c.left;
        });
        Ld(0).SetAttributeFromString(ATTR_NAME_USEABLE_BLOCKS, c.useable);
        // The old value lets the filter accept the drive and then has to go: each read must
        // overwrite the 1 or remove it.
        Ld(0).SetAttributeFromString(ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, "1");
        ASSERT_TRUE(filter.Apply(Ld(0).GetSelf()).IsAvailable());
        ASSERT_TRUE(Progress(0).IsSuccess());
        // Absence matters because the tree is shared by the cases. The 50 % of the rekeying case
        // must be gone when the next one, with no useable blocks, publishes no percentage.
        EXPECT_EQ(c.expand != nullptr, Has(0, ATTR_NAME_EXPAND_PERCENT_COMPLETE));
        if (c.expand) {
            EXPECT_EQ(c.expand, Attr(0, ATTR_NAME_EXPAND_PERCENT_COMPLETE));
        }
        EXPECT_EQ(c.expandLeft != nullptr, Has(0, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND));
        if (c.expandLeft) {
            EXPECT_EQ(c.expandLeft, Attr(0, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND));
        }
        EXPECT_FALSE(Has(0, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
        for (const std::string& text : {Attr(0, ATTR_NAME_EXPAND_PERCENT_COMPLETE)}) {
            // Floating-point division by zero does not stop the program; it would show up as inf
            // or nan in the published text.
            EXPECT_EQ(std::string::npos, text.find("nan"));
            EXPECT_EQ(std::string::npos, text.find("inf"));
        }
    }

    // A failed status read leaves no progress attribute and reports the failure.
    Ld(0).SetAttributeFromString(ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, "1");
    // The fault is a SCSI illegal request with an invalid field in the command block, and it is
    // limited to the status command 0x12. The stale 1 must be gone afterwards, so that a failed
    // read cannot pass for current progress.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0x12));
    EXPECT_FALSE(Progress(0).IsSuccess());
    EXPECT_FALSE(Has(0, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND));
}

// The logical-drive read marks the drive being rebuilt and the other OK drives of the map; the
// blocks left defer to the 64-bit field only when it is set.
TEST_F(LogicalDriveRead, RebuildMarksThePhysicalDrives) {
    struct Case {
        const char* controller;
        std::uint16_t maxLogical, maxPhysical, number;
        const char* rebuilding;
        bool byPercentage;  // wide: no rebuilding index, the per-drive percentages name it
    };
    // The wide controller runs twice, since the drive being rebuilt can be found in two ways: by
    // the index in the status or, when there is none, by its entry in the per-drive percentages.
    const Case cases[] = {
        {"ctl", 32, 128, 0, "1I:1:2", false},
        {"wide", 64, 129, 40, "CN0:1:3", false},
        {"wide", 64, 129, 40, "CN0:1:3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.controller) + (c.byPercentage ? " by percentage" : ""));
        SetUp();
        Tree(c.controller, c.maxLogical, c.maxPhysical, {c.number});
        // These are all the drives of the controller, not just those of the volume. They go into
        // the replacement map below, so each of them has an expected status.
        std::vector<std::uint16_t> members;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& ctl : hw.controllers)
                if (ctl->id == c.controller)
                    for (const auto& d : ctl->drives) members.push_back(d->index);
        });
        const std::uint16_t rebuilding = Index(c.rebuilding);
        // One drive of the map is failed before the read, to show that a status other than OK is
        // not overwritten with the waiting mark.
        drives_.at(members[0])
            ->SetAttributeFromString(ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED");
        // Zero blocks left while the unit is still recovering gives 100 %, and the drives are
        // marked all the same: the marks follow the recovering state, not the count.
        Sim(c.number, [&](sim::LogicalDrive& ld) {
            ld.unitStatus = 5;
            ld.blocksLeft = 0;
            ld.replacementDrives = members;
            if (c.byPercentage)
                ld.rebuildPercent[rebuilding] = 50;
            else
                ld.rebuildingDrive = rebuilding;
        });
        ASSERT_TRUE(Read(c.number).IsSuccess());
        EXPECT_EQ("100.000000", Attr(c.number, ATTR_NAME_REBUILD_PERCENT_COMPLETE));
        for (const std::uint16_t d : members) {
            SCOPED_TRACE(d);
            const std::string want = d == rebuilding   ? "ATTR_VALUE_STATUS_REBUILDING"
                                     : d == members[0] ? "ATTR_VALUE_STATUS_FAILED"
                                                       : "ATTR_VALUE_STATUS_REBUILD_WAIT";
            EXPECT_EQ(want, drives_.at(d)->GetAttributeString(ATTR_NAME_STATUS));
        }
    }

    // The tree left by the last loop case is the wide one, so the overrides and drive 40 belong to
    // that controller. 0xFFFFFFFF is the largest value of the 32-bit field, and with the 64-bit
    // field at 0 it is published as a plain count, 4294967295.
    Override("LOGICAL_DRIVE_STATUS", "dwBlocksLeftToRecover", 0xFFFFFFFF);
    Override("LOGICAL_DRIVE_STATUS", "qwBigBlocksLeftToRecover", 0);
    ASSERT_TRUE(Read(40).IsSuccess());
    EXPECT_EQ("4294967295", Attr(40, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
    // 5000000000 is more than 32 bits can hold and the narrow field still reads 0xFFFFFFFF, so
    // this result can only come from the wide field.
    Override("LOGICAL_DRIVE_STATUS", "qwBigBlocksLeftToRecover", 5000000000);
    ASSERT_TRUE(Read(40).IsSuccess());
    EXPECT_EQ("5000000000", Attr(40, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD));
}

TEST_F(LogicalDriveRead, EraseProgressOfAnErasingDrive) {
    Tree("wide", 64, 129, {40});
    struct Case {
        std::uint16_t code;
        const char* status;
        const char* pattern;  // null: absent
        int percent;          // -1: absent
    };
    // The high byte of the code is the percentage: 0x1A is 26 and 0x05 is 5. The low digit gives
    // the status, where 2 and 6 both read as erasing, and the digit above it the pattern. With
    // both of the other parts zero, neither a pattern nor a percentage is published, even while
    // erasing.
    const Case cases[] = {
        {0x1A22, "ATTR_VALUE_ERASE_STATUS_ERASING", "ATTR_VALUE_ERASE_PATTERN_2", 26},
        {0x0003, "ATTR_VALUE_ERASE_STATUS_COMPLETED", nullptr, -1},
        {0x05C1, "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE", "ATTR_VALUE_ERASE_UNMAP", 5},
        {0x0006, "ATTR_VALUE_ERASE_STATUS_ERASING", nullptr, -1},
    };
    // The flag is set once and holds for every case. It makes the drive report an erase in
    // progress although no unit status is changed here.
    Override("LOGICAL_DRIVE_STATUS", "bUnitFlags", 0x80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Sim(40, [&](sim::LogicalDrive& ld) { ld.eraseCode = c.code; });
        ASSERT_TRUE(Read(40).IsSuccess());
        EXPECT_EQ(ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, Attr(40, ATTR_NAME_STATUS));
        EXPECT_EQ(c.status, Attr(40, ATTR_NAME_ERASE_STATUS));
        // The first case publishes a pattern and a percentage that the second must remove, so the
        // order of the cases tests the clean-up too.
        EXPECT_EQ(c.pattern != nullptr, Has(40, ATTR_NAME_ERASE_PATTERN));
        if (c.pattern) {
            EXPECT_EQ(c.pattern, Attr(40, ATTR_NAME_ERASE_PATTERN));
        }
        if (c.percent >= 0) {
            EXPECT_EQ(Core::AttributeValue(static_cast<std::uint8_t>(c.percent)),
                      Ld(40).GetAttribute(ATTR_NAME_ERASE_PERCENT_COMPLETE));
        } else {
            EXPECT_FALSE(Has(40, ATTR_NAME_ERASE_PERCENT_COMPLETE));
        }
    }
}

TEST_F(LogicalDriveRead, SsdCacheUnitAndItsPrimary) {
    Tree("ctl", 32, 128, {2, 3});
    // The primary's status depends on this attribute: the end of the test turns it off and the
    // same drive becomes unsupported.
    SetController(ATTR_NAME_SSD_CACHING_SUPPORTED, "ATTR_VALUE_SSD_CACHING_SUPPORTED_TRUE");
    // The numbers are chosen to be told apart in the results: 250 of 1000 dirty lines remain, and
    // a line of 512 blocks of 512 bytes is 256 KB.
    sim::SsdCacheUnit unit;
    unit.primary = 2;
    unit.startingDirtyLines = 1000;
    unit.dirtyLines = 250;
    unit.lineBlocks = 512;
    unit.writePolicy = 3;
    Sim(3, [&](sim::LogicalDrive& ld) { ld.ssdCache = unit; });
    ASSERT_TRUE(Read(3).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN, Attr(3, ATTR_NAME_CACHING_ASSOCIATION));
    EXPECT_EQ(Core::AttributeValue(std::uint16_t{2}), Ld(3).GetAttribute(ATTR_NAME_PRIMARY_LUN));
    EXPECT_EQ(Core::AttributeValue(std::uint16_t{3}), Ld(3).GetAttribute(ATTR_NAME_CACHE_LUN));
    // Flush progress is published as a fraction despite the name: (1000 - 250) / 1000 = 0.75, not
    // 75.
    EXPECT_EQ("0.750000", Attr(3, ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT));
    EXPECT_EQ("1000", Attr(3, ATTR_NAME_STARTING_DIRTY_CACHE_LINES));
    EXPECT_EQ(Core::AttributeValue(std::uint32_t{256}),
              Ld(3).GetAttribute(ATTR_NAME_SSD_CACHING_CACHE_LINE_SIZE_KB));
    EXPECT_EQ(ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, Attr(3, ATTR_NAME_CACHE_WRITE_POLICY));
    EXPECT_EQ(ATTR_VALUE_LU_CACHE_STATE_GOOD, Attr(3, ATTR_NAME_LU_CACHE_STATE));
    EXPECT_EQ(ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_OK,
              Attr(3, ATTR_NAME_CACHE_WRITE_POLICY_STATUS));

    // The link is checked from both ends: the cache unit 3 names 2 as its primary, and 2 names 3
    // as its cache.
    ASSERT_TRUE(Read(2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN, Attr(2, ATTR_NAME_CACHING_ASSOCIATION));
    EXPECT_EQ(Core::AttributeValue(std::uint16_t{3}), Ld(2).GetAttribute(ATTR_NAME_CACHE_LUN));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE,
              Attr(2, ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(2, ATTR_NAME_STATUS));

    // A destroyed cache: the cache unit keeps its state and dirty lines, the primary is alone.
    Sim(3, [&](sim::LogicalDrive& ld) { ld.ssdCache->state = 16; });
    ASSERT_TRUE(Read(3).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_LU_CACHE_STATE_DESTROYED, Attr(3, ATTR_NAME_LU_CACHE_STATE));
    EXPECT_EQ("250", Attr(3, ATTR_NAME_DIRTY_CACHE_LINES));
    // The association published by the first read has to be removed here. The primary below gets
    // an explicit NONE instead, so the two drives show the loss of the link differently.
    EXPECT_FALSE(Has(3, ATTR_NAME_CACHING_ASSOCIATION));
    ASSERT_TRUE(Read(2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_NONE, Attr(2, ATTR_NAME_CACHING_ASSOCIATION));
    EXPECT_FALSE(Has(2, ATTR_NAME_LU_CACHE_STATE));
    EXPECT_FALSE(Has(2, ATTR_NAME_DIRTY_CACHE_LINES));

    // Without SSD caching support the primary still shows its cache, and is unsupported here.
    Sim(3, [&](sim::LogicalDrive& ld) { ld.ssdCache->state = 1; });
    SetController(ATTR_NAME_SSD_CACHING_SUPPORTED, "ATTR_VALUE_SSD_CACHING_SUPPORTED_FALSE");
    // Compared with the first read of the primary, the association and accelerator stay the same
    // and only the status moves from OK to unsupported.
    ASSERT_TRUE(Read(2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN, Attr(2, ATTR_NAME_CACHING_ASSOCIATION));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE,
              Attr(2, ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR));
    EXPECT_EQ(ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER, Attr(2, ATTR_NAME_STATUS));
}

TEST_F(LogicalDriveRead, SurfaceScanCompletionAndFlags) {
    Tree("ctl", 32, 128, {0, 1});
    SetController(ATTR_NAME_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED,
                  "ATTR_VALUE_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED_TRUE");
    struct Case {
        std::uint32_t date, seconds;
        const char* timestamp;  // null: absent
    };
    // The date holds the year in the upper 16 bits, then month and day in a byte each; 3661
    // seconds are 01:01:01. The others are refused for month 13, for the year 2100, for 86400
    // seconds, which is one past the last second of a day, and for a date of all ones.
    const Case cases[] = {
        {2019u << 16 | 12u << 8 | 31u, 3661, "2019-12-31 01:01:01"},
        {2019u << 16 | 13u << 8 | 31u, 3661, nullptr},
        {2100u << 16 | 1u << 8 | 1u, 0, nullptr},
        {2019u << 16 | 1u << 8 | 1u, 86400, nullptr},
        {0xFFFFFFFF, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        Sim(0, [&](sim::LogicalDrive& ld) {
            ld.scanCompletionDate = c.date;
            ld.scanCompletionSeconds = c.seconds;
            ld.surfacePassTime = 77;
        });
        ASSERT_TRUE(Read(0).IsSuccess());
        // The valid date comes first, so every later case also checks that the earlier timestamp
        // is taken off the drive.
        EXPECT_EQ(c.timestamp != nullptr,
                  Has(0, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP));
        if (c.timestamp) {
            EXPECT_EQ(c.timestamp,
                      Attr(0, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETION_TIMESTAMP));
        }
        // The completed flag follows the validity of the timestamp: a date that cannot be read
        // counts as no completed scan.
        EXPECT_EQ(c.timestamp ? "ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED_TRUE"
                              : "ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED_FALSE",
                  Attr(0, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_COMPLETED));
        // The pass time does not depend on the date; 77 is expected even where the timestamp is
        // refused.
        EXPECT_EQ(Core::AttributeValue(std::uint32_t{77}),
                  Ld(0).GetAttribute(ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_LAST_PASS_TIME_SECONDS));
    }

    // Parity initialisation in progress (bits 3 and 9) with its percentage; errors of both passes.
    const std::uint16_t flags = 0x0208 | 0x30 | 0x0100;
    // Both drives get the same flags, percentage and pass count, so a difference between the two
    // results comes from the RAID level alone.
    for (const std::uint16_t n : {0, 1})
        Sim(n, [&](sim::LogicalDrive& ld) {
            ld.surfaceFlags = flags;
            ld.parityInitPercent = 40;
            ld.surfacePassCount = 3;
        });
    ASSERT_TRUE(Read(0).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS,
              Attr(0, ATTR_NAME_PARITY_INITIALIZATION_STATUS));
    EXPECT_EQ(Core::AttributeValue(std::uint8_t{40}),
              Ld(0).GetAttribute(ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE));
    EXPECT_EQ(ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES,
              Attr(0, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR));
    EXPECT_EQ("ATTR_VALUE_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS_TRUE",
              Attr(0, ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS));
    EXPECT_EQ(Core::AttributeValue(std::uint32_t{3}),
              Ld(0).GetAttribute(ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT));

    // RAID 0 gets no surface flags at all.
    ASSERT_TRUE(Read(1).IsSuccess());
    for (const char* name :
         {ATTR_NAME_PARITY_INITIALIZATION_STATUS, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR,
          ATTR_NAME_SURFACE_SCAN_LOGICAL_DRIVE_IN_PROGRESS, ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME,
          ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED})
        EXPECT_FALSE(Has(1, name)) << name;
}

// The second pass types each drive with one configuration read per drive and changes nothing.
TEST_F(LogicalDriveRead, SecondPassTypesTheDrives) {
    Tree("ctl", 32, 128, {0, 1, 2, 3});
    std::map<std::uint16_t, std::uint32_t> signatures;
    machine_->Inspect([&](const sim::Hardware& hw) {
        // A signature is the first four bytes of the configuration image, lowest byte first. The
        // first controller in the machine text is the one this tree is built on.
        for (const auto& [n, ld] : hw.controllers[0]->logicalDrives)
            signatures[n] = static_cast<std::uint32_t>(ld.config[0] | ld.config[1] << 8 |
                                                       ld.config[2] << 16 | ld.config[3] << 24);
    });
    // 1 and 2 are the halves of a split mirror: 2 the hidden backup with its timestamp.
    Config(1, 58, signatures[2], 4);
    // Each half stores the other's signature at byte 58, and this crossed pair is what links 1 and
    // 2. Byte 87 holds the type bits, 0x02 for a backup and 0x04 for a cache drive.
    Config(2, 58, signatures[1], 4);
    Config(2, 87, 0x02, 1);
    Config(2, 73, 0x02, 1);
    // The timestamp is packed into 32 bits: year from bit 20, month from 16, day from 11, hour
    // from 6 and minute in the lowest six. It has no seconds, which is why the text ends at 09:09.
    Config(2, 89, (2019u << 20) | (3u << 16) | (8u << 11) | (9u << 6) | 9u, 4);
    Config(3, 87, 0x04 | 0x02, 1);  // a cache drive, even with the backup bit
    Config(3, 58, 0x12345678, 4);
    // All four drives finish the first pass before the second begins, because typing one half of a
    // mirror depends on its partner being in the tree.
    for (const std::uint16_t n : {0, 1, 2, 3}) ASSERT_TRUE(Read(n).IsSuccess()) << n;
    EXPECT_EQ("2019-03-08 09:09", Attr(2, ATTR_NAME_BACKUP_TIMESTAMP));
    EXPECT_EQ("ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE", Attr(2, ATTR_NAME_IS_VOLUME_HIDDEN));

    // The mark separates the passes, so the command count below covers the second one only.
    const std::uint64_t mark = machine_->Log().Mark();
    for (const std::uint16_t n : {0, 1, 2, 3}) ASSERT_TRUE(Read(n, 2).IsSuccess()) << n;
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, Attr(0, ATTR_NAME_LOGICAL_DRIVE_TYPE));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY,
              Attr(1, ATTR_NAME_LOGICAL_DRIVE_TYPE));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP,
              Attr(2, ATTR_NAME_LOGICAL_DRIVE_TYPE));
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE, Attr(3, ATTR_NAME_LOGICAL_DRIVE_TYPE));
    // Each logged command is cut to its first five characters, since the rest can differ from
    // drive to drive. Four equal entries mean four reads of one kind and no extra command for
    // finding the partner.
    EXPECT_EQ(std::vector<std::string>(4, "26 50"), [&] {
        std::vector<std::string> lines;
        for (const std::string& line : Described(mark)) lines.push_back(line.substr(0, 5));
        return lines;
    }());
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    EXPECT_EQ(Ld(2).GetSelf(), Operations::FindPartnerLogicalDrive(Ld(1).GetSelf()));

    // Without its partner the backup is an orphan; a primary without one stays data.
    lds_.at(1)->GetParent()->RemoveDevice(Ld(1).GetSelf());
    // Drive 1 has left the tree but stays alive through the fixture's map. Reading 2 again must
    // change its type from backup to orphan, so the type is worked out anew in each second pass.
    ASSERT_TRUE(Read(2, 2).IsSuccess());
    EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
              Attr(2, ATTR_NAME_LOGICAL_DRIVE_TYPE));
}

TEST_F(LogicalDriveRead, SpareFlagsFollowTheExperimentalSwitch) {
    Tree("ctl", 32, 128, {0});
    // 0x05 sets bits 0 and 2, which yields two flags that are true. The clear one is published as
    // false, not left out.
    Sim(0, [](sim::LogicalDrive& ld) { ld.spareStatus = 0x05; });
    // The switch has to be on before the read, as with it off these attributes are not published.
    // TearDown turns it back.
    Operations::WriteSetCapabilityMask::ExperimentalFeaturesEnabled = true;
    ASSERT_TRUE(Read(0).IsSuccess());
    EXPECT_EQ("ATTR_VALUE_VOLUME_SPARE_STATUS_DESIGNATED_TRUE",
              Attr(0, ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED));
    EXPECT_EQ("ATTR_VALUE_VOLUME_SPARE_STATUS_REBUILDING_FALSE",
              Attr(0, ATTR_NAME_VOLUME_SPARE_STATUS_REBUILDING));
    EXPECT_EQ("ATTR_VALUE_VOLUME_SPARE_STATUS_SPARE_REBUILT_TRUE",
              Attr(0, ATTR_NAME_VOLUME_SPARE_STATUS_SPARE_REBUILT));
}

}  // namespace
