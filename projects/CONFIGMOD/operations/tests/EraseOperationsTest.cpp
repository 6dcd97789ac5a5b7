// Drive erase against a simulated controller: the request written into the erase table, the erase
// running on the clock until the drive reads completed, the controller-sanitize and direct routes,
// refused requests; and the erase filters on hand-built trees.

#include "CONFIGMOD/operations/src/maintenance/EraseOperations.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"
#include "CONFIGMOD/operations/src/maintenance/MaintenanceWriteKeys.h"
#include "ConfigTestSupport.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using configtest::Reason;

// bFlags1 of feature page 4/1: 0x80 drive erase, 0x04 controller sanitize.
std::string EraseConfig(unsigned flags1, unsigned sanitizeSupport = 0) {
    // The raw string is closed twice so that the two numbers can be spliced in. JSON has no
    // hexadecimal literals, so they go in as decimal text: flags 0x81 become 129. Drives 1 to 3
    // form the RAID 5 volume, drive 4 is its spare, and drives 5 and 6 stay unassigned.
    return R"({"name": "erase", "controllers": [{"id": "ctl", "protocol": "ciss", "slot": 3,
      "model": "ZK RA-2400", "serial": "ZKT0ERASE01", "firmware": "4.00",
      "pci": {"vendor": "0xC1A0", "device": "0x0501"},
      "maxLogicalDrives": 32, "maxPhysicalDrives": 128,
      "overrides": {"featurePages": [{"page": 4, "subPage": 1,
        "structure": "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
        "fields": [{"field": "bFlags1", "value": )" +
           std::to_string(flags1) + R"(}]}]},
      "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
      "drives": [
        {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
        {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
        {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600},
        {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600},
        {"at": "CN0:1:5", "kind": "sas-hdd", "gb": 600},
        {"at": "CN0:1:6", "kind": "sas-hdd", "gb": 600, "sanitize": {"support": )" +
           std::to_string(sanitizeSupport) + R"(}}
      ],
      "logicalDrives": [{"raid": "5", "drives": ["CN0:1:1", "CN0:1:2", "CN0:1:3"], "gb": 100}],
      "spares": [{"drive": "CN0:1:4", "for": ["CN0:1:1"]}]}]})";
}

// The indexes are zero-based and follow the order of the drives list in EraseConfig, so the sixth
// entry has index 5. Reordering that list means changing these three constants too.
constexpr std::uint16_t kFreeDrive = 5;  // CN0:1:6
constexpr std::uint16_t kDataDrive = 0;
constexpr std::uint16_t kSpareDrive = 3;

// Fixture for the tests that send erase requests to the simulated controller. The counting helpers
// look only at log records after mark_, so a test calls Start, does its setup, calls Mark and only
// then sends the request it wants to count. Anything sent between Mark and the request would be
// counted with it.
class DriveErase : public configtest::ControllerOnMachine {
protected:
    // Walks the physical drives below the controller and compares their drive map index, so it
    // reads the tree as it stands at the call. The tests fetch the drive again after Reenumerate
    // instead of relying on a pointer taken before it. The result is an empty pointer when no
    // drive has the index.
    Core::DevicePtr Drive(std::uint16_t index) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        for (auto it = found.Begin(); it != found.End(); ++it) {
            auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
            if (drive && drive->GetDriveMapIndex() == index) return *it;
        }
        return Core::DevicePtr();
    }
    // Sends one erase request to the drive with the given index. A null completion leaves that
    // argument out altogether, which is how the plain patterns are requested. The operation object
    // is new on each call, so no argument of an earlier request can remain in it.
    Core::OperationReturn Erase(std::uint16_t index, const char* pattern,
                                const char* completion = nullptr) {
        Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
        erase->SetAttribute(8, ATTR_NAME_ERASE_PATTERN, Core::AttributeValue(pattern));
        if (completion)
            erase->SetAttribute(8, ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE,
                                Core::AttributeValue(completion));
        const Core::DevicePtr drive = Drive(index);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. The next line therefore has to handle the empty pointer
        // itself.
        EXPECT_TRUE(drive);
        return drive ? drive->PerformOperation(erase) : Core::OperationReturn();
    }
    // Counts the BMIC commands with this opcode since the last Mark. The tests use it with 0xE4
    // for the write of the erase table, 0xE5 for the progress read and 0x51 for the configuration
    // write.
    std::size_t SentCount(std::uint8_t opcode) {
        return machine_->Log().BmicSince(opcode, mark_).size();
    }
    // Counts plain SCSI commands by the first CDB byte. Records that carry a BMIC opcode are left
    // out so that they cannot be mistaken for a direct drive command, and the test for an empty
    // CDB has to come before cdb[0] is read.
    std::size_t SentScsi(std::uint8_t opcode) {
        std::size_t n = 0;
        for (const auto& r : machine_->Log().Since(mark_))
            if (!r.bmicOpcode && !r.cdb.empty() && r.cdb[0] == opcode) ++n;
        return n;
    }
    // Copies the last erase table out of the simulated controller. The vector stays empty if the
    // controller holds no table, so callers assert on the size before they read offsets from it.
    std::vector<std::uint8_t> LastTable() {
        std::vector<std::uint8_t> table;
        OnController("ctl", [&](sim::Controller& c) { table = c.lastEraseTable; });
        return table;
    }
    void Mark() { mark_ = machine_->Log().Mark(); }

    std::uint64_t mark_ = 0;
};

// Follows one erase from the request to the return to service. The simulated clock moves 3, 3 and
// 10 seconds, and after each step the tree is rebuilt, because the drive's erase attributes change
// only when the controller is read again.
TEST_F(DriveErase, Pattern4WritesOnlyTheDrivesEntryAndRunsToCompletion) {
    // 0x81 has the erase bit 0x80 set and the sanitize bit 0x04 clear, so this controller erases
    // drives but does not sanitize them.
    Start(EraseConfig(0x81), 32, 128);
    // Whatever the progress read gives for other drives goes back as 0.
    OnController("ctl", [](sim::Controller& c) {
        // Gives drive 0 a nonzero code, so that the progress read returns something for a drive
        // the request is not about. Without it the check for zero in the other entries would pass
        // even if the operation copied them back.
        c.driveEraseCodes[kDataDrive] = 0x3222;
        // Puts known bytes on the drive, so that the read at the end of the test can tell erased
        // media from media that was left alone.
        c.DriveByIndex(kFreeDrive)
            ->media.Write(4096, 4, reinterpret_cast<const std::uint8_t*>("data"));
    });
    Reenumerate();
    // Set after Reenumerate, so that the commands of the discovery are not counted with those of
    // the erase.
    Mark();
    const Core::OperationReturn result = Erase(kFreeDrive, ATTR_VALUE_ERASE_PATTERN_4);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    EXPECT_EQ(1u, SentCount(0xE4));
    const std::vector<std::uint8_t> table = LastTable();
    // The least size is 24 bytes before the arrays, 128 physical codes and 32 logical codes of two
    // bytes each: 24 + 256 + 64 = 344. ASSERT stops the test here, since the reads below would
    // otherwise run past a short table.
    ASSERT_GE(table.size(), 24u + 2u * 128 + 2u * 32);
    const std::span<const std::uint8_t> bytes(table);
    // The first two 32-bit fields hold the offsets of the physical and the logical code arrays.
    // The test follows them instead of assuming where the arrays begin.
    const std::size_t physical = Common::GetLe32(bytes, 0), logical = Common::GetLe32(bytes, 4);
    // Entry i lies at physical + 2 * i, so the drive with index 5 is found 10 bytes into the
    // array. It alone carries the pattern 4 code 0x0061; the entry of drive 0 must be 0 although
    // the controller reported 0x3222 for it.
    for (std::uint16_t i = 0; i < 128; ++i)
        EXPECT_EQ(i == kFreeDrive ? 0x0061 : 0, Common::GetLe16(bytes, physical + 2u * i)) << i;
    for (std::uint16_t i = 0; i < 32; ++i) EXPECT_EQ(0, Common::GetLe16(bytes, logical + 2u * i));

    // The same filter is applied twice: during the erase it has to refuse, and after completion it
    // has to allow the return to service.
    Operations::WriteEnableErasedDriveFilter enable;
    clock_.Advance(std::chrono::seconds(3));
    Reenumerate();
    Core::DevicePtr drive = Drive(kFreeDrive);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_ERASING, drive->GetAttributeString(ATTR_NAME_ERASE_STATUS));
    // Keeps the progress after 3 seconds for comparison with the value after 6. Comparing the two
    // avoids tying the test to the exact speed of the simulated erase.
    const auto first = drive->GetAttributeAsUInt16(ATTR_NAME_ERASE_PERCENT_COMPLETE);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_YET_COMPLETED,
              Reason(enable.Apply(drive)));
    clock_.Advance(std::chrono::seconds(3));
    Reenumerate();
    drive = Drive(kFreeDrive);
    EXPECT_GT(drive->GetAttributeAsUInt16(ATTR_NAME_ERASE_PERCENT_COMPLETE), first);
    // A second request for an erasing drive is refused by the filter and by the controller.
    EXPECT_FALSE(Erase(kFreeDrive, ATTR_VALUE_ERASE_PATTERN_4).IsSuccess());

    // Brings the simulated time since the request to 16 seconds, by which the erase has finished.
    clock_.Advance(std::chrono::seconds(10));
    Reenumerate();
    drive = Drive(kFreeDrive);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_COMPLETED, drive->GetAttributeString(ATTR_NAME_ERASE_STATUS));
    EXPECT_EQ("available", Reason(enable.Apply(drive)));
    // Starts as zeros, so the expected 0xA5 bytes can come only from the read below.
    std::uint8_t block[4] = {};
    OnController(
        "ctl", [&](sim::Controller& c) { c.DriveByIndex(kFreeDrive)->media.Read(4096, 4, block); });
    // The four bytes written before the erase were the letters of "data". Finding 0xA5 in their
    // place shows that the media itself was overwritten and not just the status changed.
    EXPECT_EQ(std::vector<std::uint8_t>(4, 0xA5), std::vector<std::uint8_t>(block, block + 4));

    // Returned to service: the erase records are gone.
    Common::shared_ptr<Core::DeviceOperation> back(new Operations::WriteEnableErasedDrive());
    EXPECT_TRUE(drive->PerformOperation(back).IsSuccess());
    // The controller has dropped its erase records, but the tree shows this only after it has been
    // read again.
    Reenumerate();
    EXPECT_FALSE(Drive(kFreeDrive)->HasAttribute(ATTR_NAME_ERASE_STATUS));
}

// Runs the same sanitize request on two controllers that differ in the sanitize bit 0x04 of
// bFlags1. With 0x85 the request goes out as an erase table; with 0x81 no table may be written.
TEST_F(DriveErase, SanitizeGoesToTheControllerWhenItSanitizesElseToTheDrive) {
    // Overwrite with unrestricted completion.
    Start(EraseConfig(0x85, 0x11), 32, 128);
    Mark();
    EXPECT_TRUE(Erase(kFreeDrive, ATTR_VALUE_ERASE_PATTERN_OVERWRITE,
                      ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED)
                    .IsSuccess());
    // One table write and no SCSI command 48h, which is SANITIZE: the controller carries out the
    // sanitize itself and the drive gets no direct command.
    EXPECT_EQ(1u, SentCount(0xE4));
    EXPECT_EQ(0u, SentScsi(0x48));
    const std::vector<std::uint8_t> table = LastTable();
    ASSERT_FALSE(table.empty());
    // The entry is the code from CodeOf with bit 0 set: 0xB0 for overwrite with unrestricted
    // completion becomes 0xB1. It is read at the physical array's offset plus 10, the place of
    // drive index 5.
    EXPECT_EQ(0x00B1, Common::GetLe16(std::span<const std::uint8_t>(table),
                                      Common::GetLe32(std::span<const std::uint8_t>(table), 0) +
                                          2u * kFreeDrive));
    EXPECT_EQ(0xB0, Operations::WriteEraseDrive::CodeOf(ATTR_VALUE_ERASE_PATTERN_OVERWRITE, true));
    // The second argument chooses unrestricted completion, so this line covers a restricted block
    // erase.
    EXPECT_EQ(0x88,
              Operations::WriteEraseDrive::CodeOf(ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE, false));
    // A text that is no known pattern still gets a code, 0x20, so CodeOf does not report bad
    // input. With bit 0 set this is the same 0x21 that the pattern 2 request for the logical drive
    // carries in its low byte.
    EXPECT_EQ(0x20, Operations::WriteEraseDrive::CodeOf("ATTR_VALUE_SOMETHING_ELSE", true));

    // A controller that erases but does not sanitize: no erase table is written; this
    // controller's family allows no direct command, so nothing is sent and the request fails.
    Start(EraseConfig(0x81, 0x11), 32, 128);
    // Marked after the second Start, so that the table write of the first half cannot spoil the
    // zero counts below.
    Mark();
    const Core::OperationReturn direct =
        Erase(kFreeDrive, ATTR_VALUE_ERASE_PATTERN_OVERWRITE,
              ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, direct.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(0u, SentScsi(0x48));
    EXPECT_EQ(0u, SentCount(0xE4));
}

// Goes through the points at which a request can end early: a missing argument, the filter, a
// rejected table write and a failed progress read. For each one it checks how far the operation
// got before it stopped.
TEST_F(DriveErase, RefusedRequestsLeaveTheDriveAsItWas) {
    Start(EraseConfig(0x81), 32, 128);
    // Missing pattern: nothing sent.
    Mark();
    // An operation without the pattern attribute. The Erase helper cannot be used here because it
    // sets a pattern on every call.
    Common::shared_ptr<Core::DeviceOperation> bare(new Operations::WriteEraseDrive());
    const Core::OperationReturn missing = Drive(kFreeDrive)->PerformOperation(bare);
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, missing.GetAttributeString(ATTR_NAME_STATUS));
    // Data drive and spare: refused whatever, nothing sent.
    for (const std::uint16_t index : {kDataDrive, kSpareDrive}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(Erase(index, ATTR_VALUE_ERASE_PATTERN_4).IsSuccess());
    }
    // The mark was set before the request without a pattern, so this covers all three refusals.
    // Neither the progress read E5h nor the table write E4h may occur, which means the refusal
    // comes before the operation even reads the table.
    EXPECT_EQ(0u, SentCount(0xE5) + SentCount(0xE4));

    // The controller rejects the table: a failure with its low-level status, no erase.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xE4));
    // Here the progress read succeeds and only the write is rejected, so the failure has to come
    // from the answer to E4h.
    const Core::OperationReturn rejected = Erase(kFreeDrive, ATTR_VALUE_ERASE_PATTERN_4);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, rejected.GetAttributeString(ATTR_NAME_STATUS));
    // Either attribute will do, since the detail may be a low-level or a SCSI status.
    EXPECT_TRUE(rejected.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS) ||
                rejected.HasAttribute(ATTR_NAME_SCSI_STATUS));
    OnController("ctl", [](sim::Controller& c) { EXPECT_TRUE(c.driveErases.empty()); });

    // A progress read that fails, or a table without code arrays: nothing written.
    Start(EraseConfig(0x81), 32, 128);
    // The fault now hits the read of the table. The operation builds its write from what it read,
    // so without that table it has to stop before E4h.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xE5));
    Mark();
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              Erase(kFreeDrive, ATTR_VALUE_ERASE_PATTERN_4).GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(0u, SentCount(0xE4));
}

// Erasing a logical drive takes two steps: a configuration write 51h that takes its spares away,
// then the erase table E4h. If the second step fails, the first must be undone, or the volume
// would be left without its spare.
TEST_F(DriveErase, ALogicalDriveGetsItsSparesBackWhenTheRequestFails) {
    Start(EraseConfig(0x81), 32, 128);
    Core::DeviceFinder finder(controller_);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    const Core::DevicePtr logical = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    ASSERT_TRUE(logical);
    // Reads the spares from the simulated controller's own state and not from the tree, so no
    // Reenumerate is needed between the request and the check.
    auto spares = [&] {
        std::vector<std::uint16_t> out;
        OnController("ctl",
                     [&](sim::Controller& c) { out = c.logicalDrives.at(0).geometry.spareDrives; });
        return out;
    };
    // Establishes that there is a spare to lose; otherwise the check after the failure would prove
    // nothing.
    ASSERT_EQ(std::vector<std::uint16_t>{kSpareDrive}, spares());
    machine_->Inject(sim::Fault::Reject().OnBmic(0xE4));
    Mark();
    Common::shared_ptr<Core::DeviceOperation> erase(new Operations::WriteEraseDrive());
    erase->SetAttribute(8, ATTR_NAME_ERASE_PATTERN,
                        Core::AttributeValue(ATTR_VALUE_ERASE_PATTERN_2));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE,
              logical->PerformOperation(erase).GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(2u, SentCount(0x51));  // the preparation, then the configuration as it was
    // Two configuration writes alone do not show that the second one restored anything, so the
    // resulting spare list is compared as well.
    EXPECT_EQ(std::vector<std::uint16_t>{kSpareDrive}, spares());

    // With the fault removed, the same operation object runs again and now reaches the erase.
    machine_->ClearFaults();
    Mark();
    erase->SetAttribute(8, ATTR_NAME_ERASE_PATTERN,
                        Core::AttributeValue(ATTR_VALUE_ERASE_PATTERN_2));
    EXPECT_TRUE(logical->PerformOperation(erase).IsSuccess());
    // After a successful start the spares stay removed; the configuration is put back only on
    // failure.
    EXPECT_TRUE(spares().empty());
    std::size_t rescans = 0;
    for (const auto& r : machine_->Log().Since(mark_))
        if (r.transport == sim::Transport::Rescan) ++rescans;
    EXPECT_EQ(1u, rescans) << "the driver looks at the bus again after the configuration write";
    OnController("ctl", [](sim::Controller& c) {
        // Guards the at call in the next line, which throws when the key is missing. A failing
        // ASSERT leaves only this lambda, and the test goes on after it.
        ASSERT_EQ(1u, c.logicalErases.count(0));
        // The logical drive's code is 0x21 for pattern 2 combined with 0x8000, a bit that the
        // physical entry for pattern 4, 0x0061, does not have.
        EXPECT_EQ(0x8021, c.logicalErases.at(0).code);
    });
}

// Runs the drive filter on hand-built trees without a controller, so each row states exactly the
// attributes its verdict depends on.
TEST(EraseFilters, DriveChecks) {
    struct Case {
        const char* name;
        configtest::Attributes drive;
        configtest::Attributes controller;
        const char* reason;
    };
    const configtest::Attributes eraser = {
        {ATTR_NAME_DRIVE_ERASE_SUPPORTED, "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE"},
        {ATTR_NAME_DRIVE_ERASE_ON_RAID, "ATTR_VALUE_DRIVE_ERASE_ON_RAID_TRUE"}};
    // A drive that passes the filter. The rows change or add single attributes, so a refusal can
    // be traced to that one difference.
    const configtest::Attributes free = {
        {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
        {ATTR_NAME_DRIVE_TYPE, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}};
    // Takes the base by value and assigns by key, so an entry in more replaces one of the same
    // name and the shared base stays unchanged for the following rows.
    auto with = [](configtest::Attributes base, const configtest::Attributes& more) {
        for (const auto& [k, v] : more) base[k] = v;
        return base;
    };
    // Three results are easy to get wrong. A drive without a status is refused, but a rebuilding
    // one is not. An erase that failed or was aborted may be started again, while a completed one
    // is refused. An empty controller attribute set counts as having neither erase nor sanitize.
    const Case cases[] = {
        {"free drive", free, eraser, "available"},
        {"data drive", with(free, {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}}), eraser,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_CONFIGURED},
        {"spare", with(free, {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE}}), eraser,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_CONFIGURED_AS_SPARE},
        {"no status",
         {{ATTR_NAME_DRIVE_TYPE, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"}},
         eraser,
         ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS},
        {"rebuilding", with(free, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_REBUILDING}}), eraser,
         "available"},
        {"completed", with(free, {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED}}),
         eraser, ATTR_VALUE_UNAVAILABLE_REASON_PHYSICAL_DRIVE_NOT_ERASEABLE_FROM_STATUS},
        {"failed", with(free, {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_FAILED}}), eraser,
         "available"},
        {"aborted", with(free, {{ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ABORTED}}), eraser,
         "available"},
        {"no erase, no sanitize",
         free,
         {},
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_SANITIZE_AND_ERASE_NOT_AVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, so attributes set for one case cannot influence the next.
        configtest::Tree tree;
        configtest::Set(tree.controller, c.controller);
        const Core::DevicePtr drive = tree.AddPhysicalDrive(5, c.drive);
        EXPECT_EQ(c.reason, Reason(Operations::WriteEraseDriveFilter().Apply(drive)));
    }
    // The data-drive comment.
    configtest::Tree tree;
    configtest::Set(tree.controller, eraser);
    const Core::DevicePtr data =
        tree.AddPhysicalDrive(1, with(free, {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}}));
    // Verdict joins three parts with " | ": the reason, a comment and a hint. The hint is empty
    // here, hence the separator at the end.
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_CONFIGURED) +
                  " | The physical drive is configured | ",
              configtest::Verdict(Operations::WriteEraseDriveFilter().Apply(data)));
}

// The pattern instances the capability offers, in order.
std::vector<std::string> Patterns(Operations::WriteEraseDrive& erase,
                                  const Core::DevicePtr& drive) {
    // Goes two levels down: c runs over the children of the root and i over the instances below
    // each of them. The order is kept because the tests compare it, and anything nested deeper is
    // not visited.
    std::vector<std::string> out;
    const Common::shared_ptr<Core::Capability> root = erase.GetCapability(drive);
    for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c)
        for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i)
            out.push_back((*i)->GetAttributeString(ATTR_NAME_ERASE_PATTERN));
    return out;
}

// Checks which patterns are offered when erase and sanitize are not equally usable: first behind a
// port in HBA mode, then for a SATA drive while a sanitize freeze lock is pending.
TEST(EraseFilters, HbaPortWithSanitizeOnlyOffersSanitizePatterns) {
    configtest::Tree tree;
    // The controller supports both methods in general, but on HBA ports it permits only sanitize.
    configtest::Set(
        tree.controller,
        {{ATTR_NAME_DRIVE_ERASE_SUPPORTED, "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE"},
         {ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, ATTR_VALUE_CONTROLLER_SANITIZE_SUPPORTED_TRUE},
         {ATTR_NAME_DRIVE_ERASE_ON_HBA, ATTR_VALUE_DRIVE_ERASE_ON_HBA_FALSE},
         {ATTR_NAME_SANITIZE_ON_HBA, ATTR_VALUE_SANITIZE_ON_HBA_TRUE}});
    // The drives below name their port by the text "CN0", which ties them to this port and its HBA
    // mode.
    tree.AddPort(1,
                 {{ATTR_NAME_PORT_NAME, "CN0"}, {ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA}});
    // Overwrite and crypto scramble are supported and block erase is not mentioned, so exactly two
    // sanitize patterns can be offered.
    const configtest::Attributes sanitizer = {
        {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
        {ATTR_NAME_PORT, "CN0"},
        {ATTR_NAME_SANITIZE_ERASE_SUPPORTED, ATTR_VALUE_SANITIZE_ERASE_SUPPORTED_TRUE},
        {ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED,
         "ATTR_VALUE_SANITIZE_METHOD_OVERWRITE_SUPPORTED_TRUE"},
        {ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED,
         "ATTR_VALUE_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED_TRUE"}};
    const Core::DevicePtr drive = tree.AddPhysicalDrive(2, sanitizer);
    Operations::WriteEraseDrive erase;
    EXPECT_EQ("available", Reason(Operations::WriteEraseDriveFilter().Apply(drive)));
    EXPECT_EQ((std::vector<std::string>{ATTR_VALUE_ERASE_PATTERN_OVERWRITE,
                                        ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE}),
              Patterns(erase, drive));
    // A drive that does not sanitize is refused there.
    const Core::DevicePtr plain = tree.AddPhysicalDrive(
        3, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}, {ATTR_NAME_PORT, "CN0"}});
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_SUPPORTED_ON_HBA_PORTS_AND_SANITIZE_NOT_SUPPORTED_ON_PHYISCAL_DRIVE,
        Reason(Operations::WriteEraseDriveFilter().Apply(plain)));

    // A SATA drive under a pending freeze lock: no sanitize pattern; with erase usable the three
    // erase patterns, PATTERN_4 first and never PATTERN_1.
    configtest::Tree raid;
    configtest::Set(
        raid.controller,
        {{ATTR_NAME_DRIVE_ERASE_SUPPORTED, "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE"},
         {ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, ATTR_VALUE_CONTROLLER_SANITIZE_SUPPORTED_TRUE},
         {ATTR_NAME_PENDING_SANITIZE_LOCK, ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE}});
    configtest::Attributes sata = sanitizer;
    // Without the port name the drive is no longer tied to a port in HBA mode, so the HBA rules do
    // not take part in this case.
    sata.erase(ATTR_NAME_PORT);
    sata[ATTR_NAME_PROTOCOL] = ATTR_VALUE_PROTOCOL_SATA;
    const Core::DevicePtr frozen = raid.AddPhysicalDrive(4, sata);
    // The drive and the controller both support sanitize, yet no sanitize pattern appears, so the
    // pending lock outweighs them. The vector comparison also fixes the order of the three erase
    // patterns.
    EXPECT_EQ((std::vector<std::string>{ATTR_VALUE_ERASE_PATTERN_4, ATTR_VALUE_ERASE_PATTERN_3,
                                        ATTR_VALUE_ERASE_PATTERN_2}),
              Patterns(erase, frozen));
}

// The filter for returning a drive to service depends on the erase status; a null status in the
// table stands for a drive without that attribute.
TEST(EraseFilters, EnableErasedDriveFollowsTheEraseStatus) {
    struct Case {
        const char* status;
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_RUNNING},
        {ATTR_VALUE_ERASE_STATUS_ERASING,
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_NOT_YET_COMPLETED},
        {ATTR_VALUE_ERASE_STATUS_COMPLETED, "available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status ? c.status : "none");
        configtest::Tree tree;
        const Core::DevicePtr drive = tree.AddPhysicalDrive(1);
        // A null status must leave the attribute absent, which is the case being tested, and a
        // std::string cannot be built from a null pointer.
        if (c.status) configtest::Set(drive, {{ATTR_NAME_ERASE_STATUS, c.status}});
        EXPECT_EQ(c.reason, Reason(Operations::WriteEnableErasedDriveFilter().Apply(drive)));
    }
}

// Stopping uses the same table and the same command E4h as starting; only the code in the drive's
// entry differs, 2 instead of a pattern code.
TEST_F(DriveErase, StopWritesTwoInTheDrivesEntryOnlyAndTheDriveStopsErasing) {
    Start(EraseConfig(0x81), 32, 128);
    // Puts the drive directly into a running erase. The tree learns of it through Reenumerate, and
    // only then does the stop filter allow the request.
    OnController("ctl", [](sim::Controller& c) { c.driveEraseCodes[kFreeDrive] = 0x3222; });
    Reenumerate();
    const Core::DevicePtr drive = Drive(kFreeDrive);
    ASSERT_TRUE(drive);
    Common::shared_ptr<Core::DeviceOperation> stop(new Operations::WriteStopDriveErase());
    EXPECT_TRUE(stop->pFilterImpl()->Apply(drive).IsAvailable())
        << drive->GetAttributeString(ATTR_NAME_ERASE_STATUS);
    Mark();
    const Core::OperationReturn result = drive->PerformOperation(stop);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    EXPECT_EQ(1u, SentCount(0xE4));
    const std::vector<std::uint8_t> table = LastTable();
    ASSERT_GE(table.size(), 24u + 2u * 128);
    const std::span<const std::uint8_t> bytes(table);
    const std::size_t physical = Common::GetLe32(bytes, 0), logical = Common::GetLe32(bytes, 4);
    // Only entry 5 holds the 2. A nonzero value elsewhere would be a request for a drive that
    // nobody asked to change.
    for (std::uint16_t i = 0; i < 128; ++i)
        EXPECT_EQ(i == kFreeDrive ? 2 : 0, Common::GetLe16(bytes, physical + 2u * i)) << i;
    for (std::uint16_t i = 0; i < 32; ++i) EXPECT_EQ(0, Common::GetLe16(bytes, logical + 2u * i));

    Reenumerate();
    EXPECT_FALSE(stop->pFilterImpl()->Apply(Drive(kFreeDrive)).IsAvailable())
        << "no erase runs any more";
}

// The logical-drive codes exist only when the fixed part reaches past their offset field (at
// least 5 bytes): with 4 the stop hands their bytes back as read, with 5 it clears them.
TEST_F(DriveErase, AStopLeavesLogicalCodesTheFixedPartLeavesOutAsRead) {
    Start(EraseConfig(0x81), 32, 128);
    // Each row pairs a length of the fixed part with the logical code expected in the written
    // table: 0x8003 comes back unchanged for 4 and turns into 0 for 5.
    const struct {
        std::uint32_t fixed;
        std::uint16_t logicalCode;
    } rows[] = {{4, 0x8003}, {5, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixed);
        std::size_t number = 0;
        OnController("ctl", [&](sim::Controller& c) {
            // Set anew for each row, because the stop in the row before has ended the erase and
            // the next stop needs a running one.
            c.driveEraseCodes[kFreeDrive] = 0x3222;
            // The logical drive's number is also its index in the logical code array, so it is
            // kept for the check at the end of the loop.
            number = c.logicalDrives.begin()->first;
            c.logicalDrives.begin()->second.eraseCode = 0x8003;
            // Changes the length that the controller reports in the progress read, which is what
            // the operation goes by when it decides about the logical codes.
            c.overrides.SetField("ERASE_STATE", "dwFixedStructureLength", row.fixed);
        });
        Reenumerate();
        Common::shared_ptr<Core::DeviceOperation> stop(new Operations::WriteStopDriveErase());
        const Core::OperationReturn result = Drive(kFreeDrive)->PerformOperation(stop);
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
        const std::vector<std::uint8_t> table = LastTable();
        ASSERT_GE(table.size(), 24u + 2u * 128 + 2u * 32);
        const std::span<const std::uint8_t> bytes(table);
        // The length at offset 16 goes back as it was read; the operation does not put a length of
        // its own in its place.
        EXPECT_EQ(row.fixed, Common::GetLe32(bytes, 16));
        EXPECT_EQ(2, Common::GetLe16(bytes, Common::GetLe32(bytes, 0) + 2u * kFreeDrive));
        EXPECT_EQ(row.logicalCode, Common::GetLe16(bytes, Common::GetLe32(bytes, 4) + 2u * number));
    }
}

}  // namespace
