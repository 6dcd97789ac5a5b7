// Cloning an array: which arrays are offered with which drives, the clone of a two-volume array on
// a simulated controller, and requests refused before anything changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

// The drive ids offered for the array, or "-" when the array is not offered; "*" marks the
// default array, then "min-max:" the counts asked for.
std::string CloneOffered(const Common::shared_ptr<Core::Capability>& root,
                         const std::string& arrayId) {
    const auto instance = root->FindInstance(ATTR_NAME_ARRAY_ID, arrayId);
    // Not offered and offered without a drive class give different texts, so a failed comparison
    // shows which of the two happened.
    if (!instance) return "-";
    std::string text = instance->HasAttribute(ATTR_NAME_DEFAULT_VALUE) ? "*" : "";
    const auto drives = instance->FindCapability(ATTR_NAME_PHYSICAL_DRIVE_ID);
    if (!drives) return text + "no drive class";
    // An array that needs exactly two drives gives "2-2:" followed by the ids. The ids keep the
    // order of the capability, so the comparisons check that order as well.
    text += drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM) + "-" +
            drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM) + ":";
    for (auto it = drives->ChildrenBegin(); it != drives->ChildrenEnd(); ++it)
        text += " " + (*it)->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_ID);
    return text;
}

// Two SAS HDD arrays (two data drives each; a logical drive on the first ends at block 1000) and
// free drives pd20-pd22 of 2000 blocks; each case edits the tree before asking.
struct CloneTree : configtest::Tree {
    CloneTree() {
        first = AddArray(0, {{ATTR_NAME_UNIQUE_ID, "a0"}, {ATTR_NAME_INTERFACE, kSas}}, 2);
        second = AddArray(1, {{ATTR_NAME_UNIQUE_ID, "a1"}, {ATTR_NAME_INTERFACE, kSas}}, 2);
        // The volume starts at block 100 and takes 900 blocks on each drive, hence the end at
        // 1000. Adding the 32 RIS blocks of a free drive gives 1032, the smallest total size that
        // the cases below accept.
        AddLogicalDrive(first, 0,
                        {{ATTR_NAME_DATA_OFFSET, "100"}, {ATTR_NAME_BLOCKS_PER_DRIVE, "900"}});
        for (std::uint16_t n = 20; n < 23; ++n)
            free.push_back(AddPhysicalDrive(n, {{ATTR_NAME_UNIQUE_ID, "pd" + std::to_string(n)},
                                                {ATTR_NAME_INTERFACE, kSas},
                                                {ATTR_NAME_TOTAL_BLOCKS, "2000"},
                                                {ATTR_NAME_RIS_BLOCKS, "32"}}));
    }
    static constexpr const char* kSas = ATTR_VALUE_INTERFACE_SAS;
    // The second array has no logical drive, so a size limit that applies to it can only come from
    // the first array's volume.
    Core::DevicePtr first, second;
    // Filled in number order: free[0] is pd20, free[1] is pd21 and free[2] is pd22. The cases
    // change the first two by index and leave pd22 eligible.
    std::vector<Core::DevicePtr> free;
};

// Each case states the expected text for both arrays. Since each array starts with two data
// drives, a case that spoils two of the three free drives leaves one and rules out both arrays.
TEST(CloneArrayCapability, ArraysWithEnoughEligibleDrivesOfTheirInterface) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; all they change
        // is the tree passed to them.
        void (*edit)(CloneTree&);
        const char* a0;
        const char* a1;
    };
    const Case cases[] = {
        {"three free drives: both arrays, the first the default", [](CloneTree&) {},
         "*2-2: pd20 pd21 pd22", "2-2: pd20 pd21 pd22"},
        {"a third data drive in the first array: only the second, now the default",
         [](CloneTree& t) {
             // The extra bit raises the first array's need to three drives, while the SATA change
             // leaves two SAS drives, pd21 and pd22. The second array still needs two, so it stays
             // on offer and takes over the default mark.
             auto* array = dynamic_cast<Schema::Array*>(t.first.Get());
             array->GetDataDriveMap().SetBit(2);
             t.free[0]->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA);
         },
         "-", "*2-2: pd21 pd22"},
        {"two drives of another interface",
         [](CloneTree& t) {
             // Only pd22 keeps the SAS interface. SAS SSD counts as a different interface from
             // SAS, so neither array finds its two drives.
             for (int k : {0, 1})
                 t.free[k]->SetAttributeFromString(ATTR_NAME_INTERFACE,
                                                   ATTR_VALUE_INTERFACE_SAS_SSD);
         },
         "-", "-"},
        {"too small for the controller's furthest logical drive, though the second array has "
         "none",
         [](CloneTree& t) {
             // One block less than the 1032 needed, so pd20 and pd21 drop out and pd22 alone is
             // too few.
             for (int k : {0, 1}) t.free[k]->SetAttributeFromString(ATTR_NAME_TOTAL_BLOCKS, "1031");
         },
         "-", "-"},
        {"just large enough",
         [](CloneTree& t) {
             // Exactly 1000 plus 32 blocks, which shows that the limit itself is accepted.
             for (int k : {0, 1}) t.free[k]->SetAttributeFromString(ATTR_NAME_TOTAL_BLOCKS, "1032");
         },
         "*2-2: pd20 pd21 pd22", "2-2: pd20 pd21 pd22"},
        {"predictive failure without predictive spare rebuild",
         [](CloneTree& t) {
             for (int k : {0, 1})
                 t.free[k]->SetAttributeFromString(ATTR_NAME_STATUS,
                                                   ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
         },
         "*2-2: pd20 pd21 pd22", "2-2: pd20 pd21 pd22"},
        {"predictive failure with predictive spare rebuild",
         [](CloneTree& t) {
             for (int k : {0, 1})
                 t.free[k]->SetAttributeFromString(ATTR_NAME_STATUS,
                                                   ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
             // The drives are in the same state as in the case before. This controller setting
             // alone turns them from eligible into ineligible.
             t.controller->SetAttributeFromString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                                  ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
         },
         "-", "-"},
        {"a failed drive and a drive already in an array",
         [](CloneTree& t) {
             t.free[0]->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
             t.free[1]->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA);
         },
         "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, because the edits change drives, arrays and the controller
        // in place.
        CloneTree tree;
        c.edit(tree);
        Operations::WriteCreateArrayClone clone;
        const auto root = clone.GetCapability(tree.controller);
        EXPECT_EQ(CloneOffered(root, "a0"), c.a0);
        EXPECT_EQ(CloneOffered(root, "a1"), c.a1);
        // Worked out from the expected texts, so a new case needs no separate flag for the two
        // checks below.
        const bool any = std::string(c.a0) != "-" || std::string(c.a1) != "-";
        // The array class is the root's only child. When no array qualifies the class is left out
        // altogether, not added empty.
        EXPECT_EQ(root->ChildCount(), any ? 1u : 0u) << "no array class without a cloneable array";
        // The static check must agree with the capability in each case, or the operation could be
        // shown as available with nothing to choose.
        EXPECT_EQ(Operations::WriteCreateArrayClone::HasCloneableArray(tree.controller), any);
    }
}

// Array 0 on bays 1-4 holds a RAID 5 volume then a mirrored (1+0) volume with other stripe sizes,
// each of whole cylinders (255 heads of 32 sectors) as this system creates them; bays 5-8 are
// free.
constexpr char kCloneMachine[] = R"({"name": "clone", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0CLONE1",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128, "cache": {"mib": 1024},
  "enclosures": [{"port": "CN0", "box": 1, "bays": 8}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:5", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:6", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:7", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:8", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [
    {"number": 0, "raid": "5", "drives": ["CN0:1:1", "CN0:1:2", "CN0:1:3", "CN0:1:4"],
     "gb": 11.99898624, "stripeKib": 64},
    {"number": 1, "raid": "10", "drives": ["CN0:1:1", "CN0:1:2", "CN0:1:3", "CN0:1:4"],
     "gb": 8.0216064, "stripeKib": 256}]}]})";

// Each test calls Begin first, which starts the machine and fills source_ and free_. After that,
// Find and Layouts read the device tree while Volumes reads the simulated controller, so a change
// on the controller has to be followed by Reenumerate before the tree is used to judge it.
class CloneOnMachine : public configtest::ControllerOnMachine {
protected:
    // The ASSERT macros return from the current function, so a failure here ends Begin and not the
    // test body that called it.
    void Begin() {
        CONFIGMOD::RegisterOperations();
        for (const char* name : {OPERATION_WRITE_CREATE_ARRAY, OPERATION_WRITE_CLONE_ARRAY})
            Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                               name);
        // Volume creation is enabled on the array type, unlike the two operations above, which are
        // enabled on the controller.
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY,
                                                           OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
        // The limits repeat maxLogicalDrives and maxPhysicalDrives from the machine text. The
        // volume sizes there are exact: 11.99898624 GB is 23435520 blocks of 512 bytes, or 2872
        // cylinders of 8160 blocks, and 8.0216064 GB is 1920 cylinders. A copy made in whole
        // cylinders can therefore match its source to the block.
        Start(kCloneMachine, 32, 128);
        // The loop keeps the last match, which is unambiguous because the machine starts with a
        // single array.
        for (const auto& array : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) source_ = array;
        ASSERT_TRUE(source_);
        // The ids are kept in the order the finder returns them, and the first test expects the
        // capability to list the drives in that same order.
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            free_.push_back(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        ASSERT_EQ(free_.size(), 4u);
    }
    Core::DeviceList Find(const char* name, const std::string& value) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(name, Core::AttributeValue(value));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found;
    }
    // Each id is set by its own call under the same argument name. An empty list makes no call, so
    // the argument is absent rather than blank, which the missing-argument cases depend on.
    Core::OperationReturn Clone(const std::vector<std::string>& arrayIds,
                                const std::vector<std::string>& driveIds) {
        const auto clone = controller_->GetOperation(OPERATION_WRITE_CLONE_ARRAY);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded here and the next line returns a failure status instead of using a null
        // operation.
        EXPECT_TRUE(clone);
        if (!clone) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        for (const std::string& id : arrayIds)
            clone->SetAttribute(8, ATTR_NAME_ARRAY_ID, Core::AttributeValue(id));
        for (const std::string& id : driveIds)
            clone->SetAttribute(8, ATTR_NAME_PHYSICAL_DRIVE_ID, Core::AttributeValue(id));
        return controller_->PerformOperation(clone);
    }
    std::vector<std::uint16_t> Volumes() {
        std::vector<std::uint16_t> out;
        // Reads the controller's own list, so the result is current right after a clone, without a
        // new enumeration.
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& [n, ld] : hw.controllers[0]->logicalDrives) out.push_back(n);
        });
        return out;
    }
    // The attributes a clone repeats, of the volumes in the tree by number.
    std::vector<std::string> Layouts() {
        std::vector<std::string> out;
        for (const auto& volume : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
            // The text starts with the volume number and a colon, as in "2:". Callers drop those
            // two characters to compare volumes regardless of number, which works for one-digit
            // numbers only.
            std::string text = volume->GetAttributeString(ATTR_NAME_DRIVE_NUMBER) + ":";
            for (const char* name :
                 {ATTR_NAME_RAID, ATTR_NAME_USEABLE_BLOCKS, ATTR_NAME_STRIPE_SIZE,
                  ATTR_NAME_SECTORS, ATTR_NAME_ARRAY_ACCELERATOR})
                text += " " + volume->GetAttributeString(name);
            out.push_back(text);
        }
        // This is a text sort, so it matches number order only up to volume 9: "10:" would come
        // before "2:". The tests here stay within 0 to 3.
        std::sort(out.begin(), out.end());
        return out;
    }
    Core::DevicePtr source_;
    std::vector<std::string> free_;
};

TEST_F(CloneOnMachine, EachLogicalDriveRepeatedInTheArraysOrder) {
    // Begin registers and enables operations through static functions, so the body runs in a
    // process of its own and leaves that registration out of the other tests.
    configtest::InFreshProcess([&] {
        Begin();
        const auto clone = controller_->GetOperation(OPERATION_WRITE_CLONE_ARRAY);
        ASSERT_TRUE(clone);
        EXPECT_EQ(configtest::Verdict(clone->pFilterImpl()->Apply(controller_)), "available");
        const std::string sourceId = source_->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // The source uses four drives, so the minimum and the maximum are both four. It is the
        // only array, which also makes it the default.
        EXPECT_EQ(CloneOffered(clone->GetCapability(controller_), sourceId),
                  "*4-4: " + free_[0] + " " + free_[1] + " " + free_[2] + " " + free_[3]);
        // Taken before the clone, as the reference for the comparison after enumeration. The size
        // check guards the indexing into it further down.
        const std::vector<std::string> before = Layouts();
        ASSERT_EQ(before.size(), 2u);

        // Only commands logged after this mark are counted, which keeps whatever Begin sent out of
        // the result.
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Clone({sourceId}, free_);
        ASSERT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME)
            << result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON) << "\n"
            << simtest::LogText(*machine_);
        // The copies take the next free numbers, so volume 0 is copied to 2 and volume 1 to 3. The
        // geometry check below pairs them by adding 2.
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2, 3}));
        // One configuration write per volume, the RAID 5 one first.
        std::vector<std::uint32_t> written;
        for (const auto& r : machine_->Log().BmicSince(0x51, mark)) written.push_back(r.bmicUnit);
        // Comparing the whole list checks three things at once: there are two writes, they go to
        // units 2 and 3, and they come in that order.
        EXPECT_EQ(written, (std::vector<std::uint32_t>{2, 3}));
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& volumes = hw.controllers[0]->logicalDrives;
            for (std::uint16_t n : {0, 1}) {
                const auto& original = volumes.at(n).geometry;
                // Adding 2 promotes the number to int, so it is cast back to the width of a volume
                // number.
                const auto& copy = volumes.at(static_cast<std::uint16_t>(n + 2)).geometry;
                EXPECT_EQ(copy.faultTolerance, original.faultTolerance) << n;
                EXPECT_EQ(copy.stripBlocks, original.stripBlocks) << n;
                // Four for both volumes, so the mirrored one also counts both halves of its pairs
                // as data drives.
                EXPECT_EQ(copy.dataDrives.size(), 4u) << n;
                // Each drive of the copy is compared with each drive of the original, since a
                // single shared drive would mean the copy was not placed on the new array alone.
                for (const std::uint16_t d : copy.dataDrives)
                    for (const std::uint16_t o : original.dataDrives) EXPECT_NE(d, o) << n;
            }
        });
        // The tree must be read again from the controller here, so that Layouts shows what was
        // stored there and not what the clone left in memory.
        Reenumerate();
        std::vector<std::string> after = Layouts();
        ASSERT_EQ(after.size(), 4u);
        // Volumes 2 and 3 read back as 0 and 1 do, number aside.
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_EQ(after[k + 2].substr(2), before[k].substr(2)) << after[k + 2];
        EXPECT_EQ(Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Size(), 0u);
    });
}

// The second volume's configuration refused: the clone ends with that failure, the first volume
// and the new array stay, nothing more is tried.
TEST_F(CloneOnMachine, AFailedVolumeEndsTheCloneAndKeepsWhatWasMade) {
    configtest::InFreshProcess([&] {
        Begin();
        // The first 0x51 command passes, the second is rejected and later ones would pass again. A
        // retry of the second volume would therefore succeed and show up in the checks below.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1).Times(1));
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result =
            Clone({source_->GetAttributeString(ATTR_NAME_UNIQUE_ID)}, free_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        // The accepted and the rejected write are both in the log. A third entry would mean a
        // retry or an attempt to go on.
        EXPECT_EQ(machine_->Log().BmicSince(0x51, mark).size(), 2u);
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2}));
        Reenumerate();
        // The source array and the new one. The new array exists because its first volume, number
        // 2, was configured, and the failure does not undo it.
        EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 2u);
    });
}

// A source volume that reports no sectors or accelerator is cloned with the creation defaults.
TEST_F(CloneOnMachine, WhatTheSourceDoesNotReportTakesTheDefaults) {
    configtest::InFreshProcess([&] {
        Begin();
        // The attributes are removed from the tree only; the simulated volumes keep theirs. The
        // clone has to work from a source description with these two gaps.
        for (const auto& volume : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            for (const char* name : {ATTR_NAME_SECTORS, ATTR_NAME_ARRAY_ACCELERATOR})
                volume->RemoveAttribute(name);
        const Core::OperationReturn result =
            Clone({source_->GetAttributeString(ATTR_NAME_UNIQUE_ID)}, free_);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS)
            << result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME);
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1, 2, 3}));
    });
}

// A request the capability would not have offered changes nothing and sends nothing.
TEST_F(CloneOnMachine, RefusedRequestsLeaveTheConfiguration) {
    configtest::InFreshProcess([&] {
        Begin();
        const std::string sourceId = source_->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        std::string sourceDrive;
        // Any data drive of the source will do, so the loop simply keeps the last one. The check
        // after it makes sure the case really names a drive and does not pass an empty id.
        for (const auto& drive : Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA))
            sourceDrive = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        ASSERT_FALSE(sourceDrive.empty());
        // One fewer than the source needs. Used alone it is the short request, and with a fourth
        // id added it gives cases where the count is right and only that last drive is wrong.
        const std::vector<std::string> three(free_.begin(), free_.begin() + 3);
        struct Case {
            const char* what;
            std::vector<std::string> arrays, drives;
            const char* status;
            const char* named;
        };
        // With both arguments absent the drive argument is the one named, which fixes the order in
        // which they are reported. The repeated drive still makes four entries, so counting them
        // would not be enough to refuse it.
        const Case cases[] = {
            {"no drive",
             {sourceId},
             {},
             ATTR_VALUE_STATUS_ARGUMENT_MISSING,
             ATTR_NAME_PHYSICAL_DRIVE_ID},
            {"no array", {}, free_, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ARRAY_ID},
            {"neither", {}, {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_PHYSICAL_DRIVE_ID},
            {"an unknown array",
             {"no-such-array"},
             free_,
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_ARRAY_ID},
            {"a drive of the source array",
             {sourceId},
             {three[0], three[1], three[2], sourceDrive},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_PHYSICAL_DRIVE_ID},
            {"one drive short",
             {sourceId},
             three,
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_PHYSICAL_DRIVE_ID},
            {"a drive twice",
             {sourceId},
             {three[0], three[1], three[2], three[2]},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_PHYSICAL_DRIVE_ID},
            {"an unknown drive",
             {sourceId},
             {three[0], three[1], three[2], "no-such-drive"},
             ATTR_VALUE_STATUS_ARGUMENT_INVALID,
             ATTR_NAME_PHYSICAL_DRIVE_ID},
        };
        // All cases share one machine, so the checks after each refusal also confirm the starting
        // state of the next case.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result = Clone(c.arrays, c.drives);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), c.status);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME), c.named);
            EXPECT_TRUE(machine_->Log().BmicSince(0x51, mark).empty());
            // There is no new enumeration here, on purpose of the check: the two Find counts would
            // show a tree altered in memory, and Volumes would show a change on the controller.
            EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 1u);
            EXPECT_EQ(Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED).Size(), 4u);
            EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1}));
        }
        // Three free drives left for a four-drive array: nothing to clone, though an array
        // could still be made.
        const auto clone = controller_->GetOperation(OPERATION_WRITE_CLONE_ARRAY);
        ASSERT_TRUE(clone);
        // The operation is still available after all the refusals, so the change of reason below
        // is due to the failed drive alone.
        EXPECT_EQ(configtest::Verdict(clone->pFilterImpl()->Apply(controller_)), "available");
        // Failing one of the four free drives in the tree leaves three, one short of the source's
        // four.
        for (const auto& drive : Find(ATTR_NAME_UNIQUE_ID, free_[3]))
            drive->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
        EXPECT_EQ(configtest::Reason(clone->pFilterImpl()->Apply(controller_)),
                  ATTR_VALUE_UNAVAILABLE_REASON_NO_CLONEABLE_ARRAYS);
    });
}

}  // namespace
