// Hiding and showing logical drives (one, or an array's at once) and their drive-type mix flag,
// against the simulator: what is written, what the host sees after the rescan, and the refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "SettingsTestSupport.h"
#include "sim/src/Faults.h"

namespace {

using VisibilityOp = Operations::WriteSetVolumeVisibility;
using MixOp = Operations::WriteSetVolumeMixFlag;
using Mask = Operations::WriteSetCapabilityMask;

std::size_t BiosFlagOffset() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">().offset;
}
std::size_t MixFlagOffset() {
    return StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "bDriveTypeMixFlag">().offset;
}

// The spare-rebuild machine: an array of two volumes (0, 1) on two drives, a failed volume (2) on
// a third drive.
class VolumeVisibility : public settingstest::SettingsOnMachine {
protected:
    void SetUp() override { StartWith(); }
    void TearDown() override {
        Mask::ResetSwitches();
        settingstest::SettingsOnMachine::TearDown();
    }
    Core::DevicePtr Array() {
        const Schema::DeviceHandleList arrays =
            Schema::FindDevicesOfType(controller_, ATTR_VALUE_TYPE_ARRAY);
        for (auto a = arrays.Begin(); a != arrays.End(); ++a)
            if (Schema::FindDevicesOfType(*a, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size() == 2) return *a;
        return Core::DevicePtr();
    }
    Core::DevicePtr Volume(std::uint16_t number) {
        const Schema::DeviceHandleList drives =
            Schema::FindDevicesOfType(controller_, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        for (auto d = drives.Begin(); d != drives.End(); ++d)
            if (Schema::GetDriveNumber(**d) == number) return *d;
        return Core::DevicePtr();
    }
    std::vector<std::uint8_t> Config(std::uint16_t number) {
        std::vector<std::uint8_t> bytes;
        machine_->Inspect([&](const sim::Hardware& hw) {
            bytes = hw.controllers[0]->logicalDrives.at(number).config;
        });
        return bytes;
    }
    std::size_t Rescans() {
        std::size_t n = 0;
        for (const auto& r : machine_->Log().Records())
            if (r.transport == sim::Transport::Rescan) ++n;
        return n;
    }
    std::string HostDisks() {
        std::string units;
        for (const auto& disk : machine_->Disks()) units += disk.unit + " ";
        return units;
    }
    // The byte offsets at which two configurations differ.
    static std::vector<std::size_t> Differences(const std::vector<std::uint8_t>& a,
                                                const std::vector<std::uint8_t>& b) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) at.push_back(i);
        return at;
    }
    std::string Verdict(const Common::shared_ptr<Core::Filter>& filter,
                        const Core::DevicePtr& device) {
        return configtest::Reason(filter->Apply(device));
    }
};

TEST_F(VolumeVisibility, HidingAnArrayWritesOnlyTheHiddenBitOfEachDriveAndRescansOnce) {
    // A first write (shown, as they are) leaves the configurations as this system writes them:
    // the legacy copy of the drive map cleared and the scratch-pad version stamped.
    ASSERT_TRUE(Perform(New<VisibilityOp>(),
                        {{ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_TRUE}}, Array())
                    .IsSuccess());
    machine_->Rescan();
    ASSERT_NE(std::string::npos, HostDisks().find("ld0 ")) << HostDisks();
    const std::vector<std::uint8_t> before0 = Config(0);
    const std::vector<std::uint8_t> before1 = Config(1);
    machine_->Log().Clear();

    const Core::OperationReturn result =
        Perform(New<VisibilityOp>(), {{ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE}},
                Array());
    ASSERT_TRUE(result.IsSuccess()) << Status(result);
    EXPECT_EQ("50 51 50 51", Sent());
    EXPECT_EQ(1u, Rescans());
    for (const auto& [before, after] :
         {std::pair{before0, Config(0)}, std::pair{before1, Config(1)}}) {
        EXPECT_EQ(std::vector<std::size_t>{BiosFlagOffset()}, Differences(before, after));
        EXPECT_EQ(before[BiosFlagOffset()] | 0x02, after[BiosFlagOffset()]);
    }
    const std::string disks = HostDisks();
    EXPECT_EQ(std::string::npos, disks.find("ld0 ")) << disks;
    EXPECT_EQ(std::string::npos, disks.find("ld1 ")) << disks;

    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE,
              Volume(1)->GetAttributeString(ATTR_NAME_IS_VOLUME_HIDDEN));
    // The array's capability follows its first drive.
    const auto choices = VisibilityOp().GetCapability(Array());
    ASSERT_TRUE(choices);
    const auto hidden =
        choices->FindInstance(ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->HasAttribute(ATTR_NAME_CURRENT_VALUE));

    // Shown again: the bit alone is cleared, and the host lists the disks after the rescan.
    EXPECT_TRUE(Perform(New<VisibilityOp>(),
                        {{ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_TRUE}}, Volume(0))
                    .IsSuccess());
    EXPECT_EQ(before0, Config(0));
    EXPECT_NE(std::string::npos, HostDisks().find("ld0 ")) << HostDisks();
}

TEST_F(VolumeVisibility, AFailedDriveWriteRestoresTheDrivesBeforeIt) {
    const std::vector<std::uint8_t> before0 = Config(0);
    // The first set passes, the second is refused.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1).Times(1));
    const Core::OperationReturn result =
        Perform(New<VisibilityOp>(), {{ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE}},
                Array());
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ("50 51 50 51 51", Sent()) << "the first drive is written back as it was";
    machine_->ClearFaults();
    EXPECT_EQ(before0[BiosFlagOffset()], Config(0)[BiosFlagOffset()]);
}

TEST_F(VolumeVisibility, BadArgumentsAndUnreadableMapsSendNoWrite) {
    struct Case {
        const char* value;  // nullptr: no argument
        const char* status;
        const char* sent;
    };
    for (const Case& c :
         {Case{nullptr, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ""},
          Case{"ATTR_VALUE_VOLUME_VISIBLE_MAYBE", ATTR_VALUE_STATUS_ARGUMENT_INVALID, ""}}) {
        for (const Core::DevicePtr& device : {Array(), Volume(0)}) {
            SCOPED_TRACE(c.value ? c.value : "missing");
            machine_->Log().Clear();
            settingstest::Arguments arguments;
            if (c.value) arguments.push_back({ATTR_NAME_VOLUME_VISIBLE, c.value});
            EXPECT_EQ(std::string(c.status) + " " + ATTR_NAME_VOLUME_VISIBLE,
                      Status(Perform(New<VisibilityOp>(), arguments, device)));
            EXPECT_EQ(c.sent, Sent());
            EXPECT_EQ(0u, Rescans());
        }
    }
}

TEST_F(VolumeVisibility, AnExtendedMapBeyondTheStructureIsRefusedBeforeTheWrite) {
    Start(configtest::EditedConfig("spare-rebuild.json",
                                   [](nlohmann::json& c) { c["maxPhysicalDrives"] = 256; }),
          32, 256);
    // With 256 drives the structure is 1088 bytes and the extended data map takes 32 of them:
    // at 1070 it would run past the end.
    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->overrides.SetField("LOGICAL_DRIVE_CONFIG",
                                              "wOffsetToExtendedDriveAssignmentMap", 1070);
    });
    machine_->Log().Clear();
    const Core::OperationReturn result =
        Perform(New<VisibilityOp>(), {{ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE}},
                Volume(0));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("50", Sent());
    EXPECT_EQ(0u, Rescans());

    // Where the firmware puts it, the same write goes through.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->overrides = sim::ReplyOverrides(); });
    machine_->Log().Clear();
    EXPECT_TRUE(Perform(New<VisibilityOp>(),
                        {{ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE}}, Volume(0))
                    .IsSuccess());
    EXPECT_EQ("50 51", Sent());
}

TEST_F(VolumeVisibility, FilterVerdicts) {
    const Common::shared_ptr<Core::Filter> filter = VisibilityOp().pFilterImpl();
    EXPECT_EQ("available", Verdict(filter, Array()));
    EXPECT_EQ("available", Verdict(filter, Volume(0)));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
              Verdict(filter, Volume(2)));

    // Partly hidden: refused; all hidden: offered; ZEM alone refuses the array, ZEM with offline
    // offers it only while every drive is hidden. A single drive ignores both switches.
    const Core::DevicePtr one = Volume(0);
    one->SetAttributeFromString(ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_VISIBILITY_NOT_CONSISTENT,
              Verdict(filter, Array()));
    Mask::Zem = true;
    Mask::Offline = true;
    EXPECT_EQ("available", Verdict(filter, one));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_VISIBILITY_NOT_CONSISTENT,
              Verdict(filter, Array()));
    Volume(1)->SetAttributeFromString(ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE);
    EXPECT_EQ("available", Verdict(filter, Array()));
    Mask::Offline = false;
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, Verdict(filter, Array()));
    Mask::Zem = false;
    EXPECT_EQ("available", Verdict(filter, Array()));

    Volume(1)->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE,
              Verdict(filter, Array()));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING,
              Verdict(filter, Volume(1)));
}

TEST_F(VolumeVisibility, TheMixFlagWritesByte131AloneWithoutARescan) {
    const Common::shared_ptr<Core::Filter> filter = MixOp().pFilterImpl();
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED, Verdict(filter, Volume(0)));
    Mask::ExperimentalFeaturesEnabled = true;
    EXPECT_EQ("available", Verdict(filter, Volume(0)));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
              Verdict(filter, Volume(2)));

    const std::vector<std::uint8_t> before = Config(0);
    EXPECT_TRUE(Perform(New<MixOp>(), {{ATTR_NAME_DRIVE_MIX, ATTR_VALUE_DRIVE_MIX_TRUE}}, Volume(0))
                    .IsSuccess());
    EXPECT_EQ("50 51", Sent());
    EXPECT_EQ(0u, Rescans());
    const std::vector<std::uint8_t> after = Config(0);
    EXPECT_EQ(std::vector<std::size_t>{MixFlagOffset()}, Differences(before, after));
    EXPECT_EQ(1, after[MixFlagOffset()]);
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_DRIVE_MIX_TRUE, Volume(0)->GetAttributeString(ATTR_NAME_DRIVE_MIX));

    // Missing or unknown values send nothing.
    for (const settingstest::Arguments& arguments :
         {settingstest::Arguments{}, settingstest::Arguments{{ATTR_NAME_DRIVE_MIX, "yes"}}}) {
        machine_->Log().Clear();
        EXPECT_FALSE(Perform(New<MixOp>(), arguments, Volume(0)).IsSuccess());
        EXPECT_EQ("", Sent());
    }
}

}  // namespace
