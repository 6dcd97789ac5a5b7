// The managed self-encrypting-drive operations against the simulated controller: each write
// changes what the next reenumeration reads, a refused argument or a firmware refusal changes
// nothing, and no key, password or PSID is left behind.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "sim/src/Faults.h"

namespace {

using SedParameters = std::vector<std::pair<std::string, std::string>>;
using namespace Operations;

// The last test searches for the beginnings of the key, the password and the PSID as literals, so
// a change to one of these texts has to be made there too.
constexpr char kSedKey[] = "Master#Key2024";
constexpr char kSedPassword[] = "Adapter#Pass1";
constexpr char kSedPsid[] = "PSID0123456789ABCDEF";
constexpr char kSedForeignKey[] = "Foreign#Key77";
// Not zero in any byte, so a drive that was erased can be told from one that was left alone.
const std::vector<std::uint8_t> kSedBlockBytes = {0xC0, 0xFF, 0xEE, 0x42};

// Two views are kept apart here. The device tree under controller_ shows what the last
// reenumeration read, while Sim, Blocks and SedWrites look straight into the simulated machine.
// After a write, a check on an attribute needs Reenumerate first; a check on the machine does not.
class ManagedSed : public configtest::ControllerOnMachine {
protected:
    void SetUp() override {
        Start(configtest::ConfigText("managedsed.json"), 32, 128);
        // The changes go into the simulated hardware after Start, so the Reenumerate at the end is
        // what brings the changed page into the device tree.
        machine_->Modify([](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers[0];
            // SED details and the status refresh offered (page 6/1 bFlags2 bits 4 and 5).
            c.overrides.Page(0x06, 0x01).SetField("bFlags2", 0x30);
            for (auto& d : c.drives)
                d->media.Write(0, kSedBlockBytes.size(), kSedBlockBytes.data());
        });
        Reenumerate();
    }
    // Runs the reader inside Inspect and hands its result out. The reader has to return a value
    // that can be default-constructed, not a reference, because the result is created first and
    // assigned within the callback.
    template <class Read>
    auto Sim(Read read) {
        decltype(read(std::declval<const sim::Controller&>())) value{};
        machine_->Inspect([&](const sim::Hardware& hw) { value = read(*hw.controllers[0]); });
        return value;
    }
    // The sim drive index of the n-th configured drive.
    std::uint16_t IndexOf(std::size_t n) {
        return Sim([&](const sim::Controller& c) { return c.drives.at(n)->index; });
    }
    // Translates the position in the simulator's list to a device number and searches the tree for
    // it on each call, so a call after Reenumerate sees what that read found. A drive that is not
    // there records a test failure and gives an empty pointer.
    Core::DevicePtr Drive(std::size_t n) {
        const std::string number = std::to_string(IndexOf(n));
        const Schema::DeviceHandleList drives = Schema::FindPhysicalDrives(controller_);
        for (auto it = drives.Begin(); it != drives.End(); ++it)
            if ((*it)->AttributeEquals(ATTR_NAME_DEVICE_NUMBER, number)) return *it;
        ADD_FAILURE() << "no drive " << number;
        return Core::DevicePtr();
    }
    // Gives the first array found, or an empty pointer when there is none.
    Core::DevicePtr Array() {
        const Schema::DeviceHandleList arrays =
            Schema::FindDevicesOfType(controller_, ATTR_VALUE_TYPE_ARRAY);
        return arrays.Empty() ? Core::DevicePtr() : *arrays.Begin();
    }
    // Sets the parameters in the order given and performs the operation. SedParameters is a list
    // of pairs and not a map because a name may come twice, as when two drives are chosen. The
    // filter is not consulted here, so a test can also ask for what the filter would refuse.
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& device, const SedParameters& parameters) {
        Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
        for (const auto& [name, value] : parameters)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return device->PerformOperation(operation);
    }
    // Asks only the filter, without performing anything, and gives its answer as text:
    // "available", or the reason and its messages divided by bars.
    template <class Operation>
    std::string Verdict(const Core::DevicePtr& device) {
        Operation operation;
        return configtest::Verdict(operation.pFilterImpl()->Apply(device));
    }
    // The managed-SED writes since mark, as "sub-command/length".
    std::vector<std::string> SedWrites(std::uint64_t mark) {
        // Both numbers are decimal, so sub-command 0x10 with 512 bytes reads "16/512". Reads with
        // the same opcode are left out, and the order is that of the log.
        std::vector<std::string> writes;
        for (const auto& r : machine_->Log().BmicSince(0xE8, mark))
            if (r.bmicWrite)
                writes.push_back(std::to_string(r.bmicParameter) + "/" + std::to_string(r.length));
        return writes;
    }
    // Reads the medium past the controller and the device tree, so an erase shows at once, without
    // a reenumeration.
    std::vector<std::uint8_t> Blocks(std::size_t n) {
        return Sim([&](const sim::Controller& c) {
            std::vector<std::uint8_t> bytes(kSedBlockBytes.size());
            c.drives.at(n)->media.Read(0, bytes.size(), bytes.data());
            return bytes;
        });
    }
    // Leaves the tree reenumerated, so the tests can check attributes straight after it. An empty
    // password means that the parameter is not passed at all. The function returns void because a
    // fatal assertion needs that, and a failure here ends the helper, not the test that called it.
    void EnableLocal(const std::string& password = std::string()) {
        SedParameters p = {
            {ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL},
            {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, kSedKey},
            {ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, "first-id"}};
        if (!password.empty())
            p.push_back({ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD, password});
        const Core::OperationReturn result = Run<WriteEnableManagedSED>(controller_, p);
        ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
        Reenumerate();
    }
    // Answers from the tree, so it tells the state as of the last Reenumerate.
    bool Owned(std::size_t n) {
        return Drive(n)->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_KWEX_OWNED);
    }
    // Joins the status and the argument it complains of, so one comparison checks both. It also
    // serves as the message when an operation that should succeed does not.
    static std::string Argument(const Core::OperationReturn& r) {
        return r.GetStatus() + " " + r.GetAttributeString(ATTR_NAME_ARGUMENT_NAME);
    }
};

TEST_F(ManagedSed, LocalEnableShowsEnabledWithItsIdentifierAndNoPassword) {
    EXPECT_EQ("available", Verdict<WriteEnableManagedSED>(controller_));
    // A mark has to be taken before the operation, since SedWrites lists what was logged after it.
    const std::uint64_t mark = machine_->Log().Mark();
    EnableLocal();
    EXPECT_EQ((std::vector<std::string>{"1/128"}), SedWrites(mark));
    EXPECT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
    EXPECT_EQ("first-id", controller_->GetAttributeString(
                              ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
    EXPECT_FALSE(
        controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED));
    // Asked again, the controller enabled (read in the write) sends nothing and says so.
    std::uint64_t again = machine_->Log().Mark();
    // No mode is passed, yet the answer is not a missing argument: the enabled state is looked at
    // before the arguments are.
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_MANAGED_SED",
              Core::WhatWasDoneLine(Run<WriteEnableManagedSED>(controller_, {})));
    EXPECT_TRUE(SedWrites(again).empty());

    // Disable gives it up again; asked once more it sends nothing.
    EXPECT_TRUE(Run<WriteDisableManagedSED>(controller_, {}).IsSuccess());
    Reenumerate();
    EXPECT_FALSE(controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED));
    // A new mark is needed, because the log since the old one now holds the disable command.
    again = machine_->Log().Mark();
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_MANAGED_SED",
              Core::WhatWasDoneLine(Run<WriteDisableManagedSED>(controller_, {})));
    EXPECT_TRUE(SedWrites(again).empty());
}

// The refused rows run first, while managed SED is still off. Once it is enabled, the operation
// would answer that nothing changed and never reach the arguments.
TEST_F(ManagedSed, RemoteEnableSendsNoKeyMaterialAndBadArgumentsSendNothing) {
    std::uint64_t mark = machine_->Log().Mark();
    // Each row is complete up to the argument it tests, so the one named in the outcome is the one
    // at fault. The identifier has 33 characters for a field of 32.
    const struct {
        const char* name;
        SedParameters parameters;
        std::string outcome;
    } refused[] = {
        {"no mode",
         {},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_MISSING) + " " +
             ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE},
        {"12 characters, no special one",
         {{ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL},
          {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, "Abcdefghij12"}},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
             ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY},
        {"identifier over its field",
         {{ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL},
          {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, kSedKey},
          {ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, std::string(33, 'i')}},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
             ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER},
        {"a controller password failing the rule",
         {{ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL},
          {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, kSedKey},
          {ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD, "short"}},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
             ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.outcome, Argument(Run<WriteEnableManagedSED>(controller_, row.parameters)));
    }
    EXPECT_TRUE(SedWrites(mark).empty());

    // The new master key given here would fail the password rule, and the operation succeeds all
    // the same, so remote mode does not judge it.
    const Core::OperationReturn remote = Run<WriteEnableManagedSED>(
        controller_,
        {{ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE, ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_REMOTE},
         {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, "ignored"}});
    EXPECT_TRUE(remote.IsSuccess());
    // The mark still dates from before the refused rows, so this list also shows that the remote
    // enable is the only write of the test so far.
    EXPECT_EQ((std::vector<std::string>{"16/512"}), SedWrites(mark));
    Reenumerate();
    // This attribute comes from the read just made; the filter checked next is given the same
    // reenumerated controller.
    EXPECT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE));
    // Remote mode keeps the key away from the master key and password operations.
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_OPERATION_REASON_MANAGED_SED_IN_RKM_MODE,
        configtest::Reason(WriteChangeManagedSEDMasterKey().pFilterImpl()->Apply(controller_)));
}

TEST_F(ManagedSed, TakingAndRevertingDrivesShowsInTheNextRead) {
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE) + " | " +
                  "Controller does not have Managed SEDs enabled | ",
              Verdict<WriteManagedSEDTakeOwnership>(controller_));
    // The filter's answer turns from refused to available only through the enable and the
    // reenumeration in this helper.
    EnableLocal();
    EXPECT_EQ("available", Verdict<WriteManagedSEDTakeOwnership>(controller_));
    std::uint64_t mark = machine_->Log().Mark();

    // Refused, nothing sent: no drive chosen, a drive of the array, an unknown id.
    const struct {
        const char* name;
        SedParameters parameters;
        std::string outcome;
    } refused[] = {
        {"no drive",
         {},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_MISSING) + " " + ATTR_NAME_UNIQUE_ID},
        {"a data drive",
         {{ATTR_NAME_UNIQUE_ID, Drive(0)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
             Drive(0)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
        {"unknown",
         {{ATTR_NAME_UNIQUE_ID, "nothing"}},
         std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " nothing"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.outcome,
                  Argument(Run<WriteManagedSEDTakeOwnership>(controller_, row.parameters)));
    }
    EXPECT_TRUE(SedWrites(mark).empty());

    // The same attribute twice chooses two drives, and both go out in one command: the write
    // carries a single 128-byte map with a bit for each of them.
    const Core::OperationReturn taken = Run<WriteManagedSEDTakeOwnership>(
        controller_, {{ATTR_NAME_UNIQUE_ID, Drive(2)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
                      {ATTR_NAME_UNIQUE_ID, Drive(3)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}});
    EXPECT_TRUE(taken.IsSuccess()) << Argument(taken);
    EXPECT_EQ((std::vector<std::string>{"8/128"}), SedWrites(mark));
    Reenumerate();
    EXPECT_TRUE(Owned(2));
    EXPECT_TRUE(Owned(3));
    // A neighbour that was not chosen has to stay as it was.
    EXPECT_FALSE(Owned(1));

    // Revert of one owned drive: back in factory state, its blocks erased.
    mark = machine_->Log().Mark();
    // The target is the drive itself, so no parameter is needed to choose it.
    const Core::OperationReturn reverted = Run<WriteManagedSEDRevertKWEXOwned>(Drive(3), {});
    EXPECT_TRUE(reverted.IsSuccess()) << Argument(reverted);
    EXPECT_EQ((std::vector<std::string>{"6/128"}), SedWrites(mark));
    Reenumerate();
    EXPECT_FALSE(Owned(3));
    EXPECT_TRUE(Drive(3)->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS));
    // The reverted drive reads as zeros, while the other owned drive keeps its bytes; a revert
    // that reached beyond its target would fail the second check.
    EXPECT_EQ(std::vector<std::uint8_t>(kSedBlockBytes.size(), 0), Blocks(3));
    EXPECT_EQ(kSedBlockBytes, Blocks(2));

    // A drive no longer owned is refused by the body too, whatever the filter saw before.
    mark = machine_->Log().Mark();
    // Run goes past the filter, so this answer comes from the operation, which complains of the
    // drive's id before anything is sent.
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_UNIQUE_ID,
              Argument(Run<WriteManagedSEDRevertKWEXOwned>(Drive(3), {})));
    EXPECT_TRUE(SedWrites(mark).empty());
}

TEST_F(ManagedSed, FirmwareRefusalIsAFailureAndChangesNothing) {
    EnableLocal();
    // The fault matches opcode 0xE8 with sub-command 8 only, the one that takes ownership. Other
    // managed SED commands are not touched by it.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xE8, 8));
    const Core::OperationReturn result = Run<WriteManagedSEDTakeOwnership>(
        controller_, {{ATTR_NAME_UNIQUE_ID, Drive(2)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}});
    EXPECT_FALSE(result.IsSuccess());
    // Ownership has to be read anew, or the check would only repeat the state from before the
    // command.
    Reenumerate();
    EXPECT_FALSE(Owned(2));
}

TEST_F(ManagedSed, PsidRevertNeedsTheDrivesPsidAndErasesOnlyWithIt) {
    const std::uint16_t index = IndexOf(2);
    // The PSID is filed under the drive's index, while the drive list is addressed by position. In
    // the flags one bit is cleared and one set, and the others are kept: 0xA200 becomes 0xB000.
    machine_->Modify([&](sim::Hardware& hw) {
        hw.controllers[0]->managedSed.psids[index] = *sim::ManagedSedState::Secret(kSedPsid);
        hw.controllers[0]->drives.at(2)->featureFlags =
            (hw.controllers[0]->drives.at(2)->featureFlags & ~0x200u) | 0x1000u;  // foreign
    });
    // The filter judges the device tree, so the changed flags have to be read before it is asked.
    Reenumerate();
    EXPECT_EQ("available", Verdict<WriteManagedSEDRevertWithPSID>(Drive(2)));
    std::uint64_t mark = machine_->Log().Mark();
    // A PSID that is wrong but well formed is not for the program to judge: the command goes out,
    // as the write below shows, and the drive keeps its data when it is refused.
    const Core::OperationReturn wrong = Run<WriteManagedSEDRevertWithPSID>(
        Drive(2), {{ATTR_NAME_MANAGED_SED_PSID, "WRONG-PSID-0000"}});
    EXPECT_FALSE(wrong.IsSuccess());
    EXPECT_TRUE(wrong.HasAttribute(ATTR_NAME_SCSI_STATUS)) << "the CHECK CONDITION is reported";
    EXPECT_EQ((std::vector<std::string>{"7/36"}), SedWrites(mark));
    EXPECT_EQ(kSedBlockBytes, Blocks(2));

    const Core::OperationReturn right =
        Run<WriteManagedSEDRevertWithPSID>(Drive(2), {{ATTR_NAME_MANAGED_SED_PSID, kSedPsid}});
    EXPECT_TRUE(right.IsSuccess()) << Argument(right);
    // Seen on the medium at once; the factory state two lines on needs the reenumeration in
    // between.
    EXPECT_EQ(std::vector<std::uint8_t>(kSedBlockBytes.size(), 0), Blocks(2));
    Reenumerate();
    EXPECT_TRUE(Drive(2)->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OFS));

    // A data drive of the array: refused by the filter, and by the body when asked regardless.
    mark = machine_->Log().Mark();
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE) +
                  " | The drive is being used in an array | ",
              Verdict<WriteManagedSEDRevertWithPSID>(Drive(0)));
    // The body has to refuse by itself here, since nothing but the missing write and the untouched
    // blocks below would show that an array member was spared.
    EXPECT_FALSE(
        Run<WriteManagedSEDRevertWithPSID>(Drive(0), {{ATTR_NAME_MANAGED_SED_PSID, kSedPsid}})
            .IsSuccess());
    EXPECT_TRUE(SedWrites(mark).empty());
    EXPECT_EQ(kSedBlockBytes, Blocks(0));
}

TEST_F(ManagedSed, AdapterPasswordAndMasterKeyChanges) {
    // The password is set along with the enable, as the state that the deletion further down
    // starts from.
    EnableLocal(kSedPassword);
    EXPECT_TRUE(
        controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED));
    std::uint64_t mark = machine_->Log().Mark();
    // An unknown operation is turned down by the program with the name of the parameter, before
    // any command is sent.
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
                  ATTR_NAME_CONTROLLER_PASSWORD_OPERATION,
              Argument(Run<WriteManagedSEDAdapterPassword>(
                  controller_, {{ATTR_NAME_CONTROLLER_PASSWORD_OPERATION, "SOMETHING_ELSE"}})));
    EXPECT_TRUE(SedWrites(mark).empty());

    // A wrong master key is the controller's to refuse.
    EXPECT_FALSE(Run<WriteManagedSEDAdapterPassword>(
                     controller_, {{ATTR_NAME_CONTROLLER_PASSWORD_OPERATION,
                                    ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD},
                                   {ATTR_NAME_MANAGED_SED_MASTER_KEY, "Wrong#Key2024"}})
                     .IsSuccess());
    // The refused deletion must leave the password in place, and only a new read can show that.
    Reenumerate();
    EXPECT_TRUE(
        controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED));
    const Core::OperationReturn deleted = Run<WriteManagedSEDAdapterPassword>(
        controller_, {{ATTR_NAME_CONTROLLER_PASSWORD_OPERATION,
                       ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD},
                      {ATTR_NAME_MANAGED_SED_MASTER_KEY, kSedKey}});
    EXPECT_TRUE(deleted.IsSuccess()) << Argument(deleted);
    Reenumerate();
    EXPECT_FALSE(
        controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED));

    // Only the identifier: the same key twice; the new identifier reads back.
    const Core::OperationReturn id = Run<WriteChangeManagedSEDMasterKeyID>(
        controller_, {{ATTR_NAME_MANAGED_SED_MASTER_KEY, kSedKey},
                      {ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, "second-id"}});
    // The current key is sent as both the old and the new one, which keeps it valid for the steps
    // that follow.
    EXPECT_TRUE(id.IsSuccess()) << Argument(id);
    // Change master key without a new key keeps the key (it is sent again, never as zeros).
    const Core::OperationReturn same = Run<WriteChangeManagedSEDMasterKey>(
        controller_, {{ATTR_NAME_MANAGED_SED_MASTER_KEY, kSedKey}});
    EXPECT_TRUE(same.IsSuccess()) << Argument(same);
    // From here on the new key is the valid one, so the steps after this depend on its success.
    const Core::OperationReturn changed = Run<WriteChangeManagedSEDMasterKey>(
        controller_, {{ATTR_NAME_MANAGED_SED_MASTER_KEY, kSedKey},
                      {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, "Second#Key2025"},
                      {ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, "third-id"}});
    EXPECT_TRUE(changed.IsSuccess()) << Argument(changed);
    // The key from before the change must now be refused, or the change would have altered the
    // identifier alone.
    EXPECT_FALSE(Run<WriteChangeManagedSEDMasterKeyID>(
                     controller_, {{ATTR_NAME_MANAGED_SED_MASTER_KEY, kSedKey},
                                   {ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER, "fourth-id"}})
                     .IsSuccess())
        << "the old key no longer opens it";
    Reenumerate();
    // Reading "third-id" shows two things: the change stored its identifier, and the refused
    // attempt after it did not store "fourth-id".
    EXPECT_EQ("third-id", controller_->GetAttributeString(
                              ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER));
}

TEST_F(ManagedSed, ForeignDrivesImportWithTheirKeyOnly) {
    EnableLocal();
    const std::uint16_t index = IndexOf(3);
    // Gives the drive a key of its own in the simulator and marks it as foreign, with the same
    // change of flags as in the PSID test. The key is filed by drive index.
    machine_->Modify([&](sim::Hardware& hw) {
        sim::Controller& c = *hw.controllers[0];
        c.managedSed.foreignKeys[index] = *sim::ManagedSedState::Secret(kSedForeignKey);
        c.drives.at(3)->featureFlags = (c.drives.at(3)->featureFlags & ~0x200u) | 0x1000u;
    });
    Reenumerate();
    EXPECT_EQ("available", Verdict<WriteManagedSEDImportForeignDrive>(controller_));
    // Taken after the reenumeration and copied for both attempts, so the two differ in the key
    // alone.
    const SedParameters chosen = {
        {ATTR_NAME_UNIQUE_ID, Drive(3)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}};
    SedParameters wrong = chosen;
    wrong.push_back({ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY, "Other#Key999"});
    EXPECT_FALSE(Run<WriteManagedSEDImportForeignDrive>(controller_, wrong).IsSuccess());
    // The same drive is tried again below, so this also shows that the failed import left it free
    // to be imported.
    Reenumerate();
    EXPECT_FALSE(Owned(3));
    SedParameters right = chosen;
    right.push_back({ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY, kSedForeignKey});
    const Core::OperationReturn imported =
        Run<WriteManagedSEDImportForeignDrive>(controller_, right);
    EXPECT_TRUE(imported.IsSuccess()) << Argument(imported);
    Reenumerate();
    EXPECT_TRUE(Owned(3));
    // The right key alone is not enough: without a chosen drive the operation asks for one.
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_MISSING) + " " + ATTR_NAME_UNIQUE_ID,
              Argument(Run<WriteManagedSEDImportForeignDrive>(
                  controller_, {{ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY, kSedForeignKey}})));
}

TEST_F(ManagedSed, RefreshReachesTheControllerEachTime) {
    const std::uint16_t index = IndexOf(1);
    // Set before the refresh and not read back yet: the simulator is told to lock this drive once
    // a refresh has come.
    machine_->Modify(
        [&](sim::Hardware& hw) { hw.controllers[0]->managedSed.lockAfterRefresh[index] = true; });
    EXPECT_EQ("available", Verdict<ReadRefreshSEDSecurityStatus>(controller_));
    const std::uint64_t mark = machine_->Log().Mark();
    // Run twice in a row, so a second refresh answered from an earlier result would leave only one
    // command in the log.
    EXPECT_TRUE(Run<ReadRefreshSEDSecurityStatus>(controller_, {}).IsSuccess());
    EXPECT_TRUE(Run<ReadRefreshSEDSecurityStatus>(controller_, {}).IsSuccess());
    const auto refreshes = machine_->Log().BmicSince(0x1F, mark);
    ASSERT_EQ(2u, refreshes.size());
    for (const auto& r : refreshes) {
        EXPECT_EQ(0xFF000000u, r.bmicParameter);
        // Only the part of the unit above its low byte is checked; the low byte may hold any
        // value.
        EXPECT_EQ(0xFF, r.bmicUnit >> 8);
    }
    // The log tells what was sent and this counter what the simulated controller carried out, and
    // both have to come to two.
    EXPECT_EQ(2u, Sim([](const sim::Controller& c) { return c.managedSed.refreshes; }));
    // The refresh itself does not change the tree; the locked state appears with the next read.
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED,
              Drive(1)->GetAttributeString(ATTR_NAME_DRIVE_SED_SECURITY_STATUS));
}

TEST_F(ManagedSed, SecureVolumeIsNeverOfferedNorPretendsToSucceed) {
    const Core::DevicePtr array = Array();
    // Fatal, because the operation below is performed through this pointer.
    ASSERT_TRUE(array);
    // The two empty places are messages the filter does not give; the reason stands alone.
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) + " |  | ",
              Verdict<WriteManagedSEDSecureVolume>(array));
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_EQ(ATTR_VALUE_STATUS_NOT_SUPPORTED,
              Run<WriteManagedSEDSecureVolume>(array, {}).GetStatus());
    // Looks at all commands and not just the managed SED writes, so even a read sent before the
    // refusal would fail this.
    EXPECT_TRUE(machine_->Log().Since(mark).empty());
}

// Gathers in one string what the program and the simulator put into words during three operations,
// and then searches it for the secrets. The sources are the debug log, the attributes of the
// results, the command records and the command log file.
TEST_F(ManagedSed, KeysPasswordsAndPsidsLeaveNoTrace) {
    const std::string logFile = ::testing::TempDir() + "managed-sed-commands.log";
    // The log file is appended to, so text left by an earlier run would be searched as well.
    std::remove(logFile.c_str());
    ASSERT_TRUE(machine_->Log().AppendToFile(logFile));
    std::string everything;
    {
        // The mask has all 31 low bits set, so the capture is not limited to one category as in
        // the engine test. It covers this block only, and its text has to be taken before the
        // block ends.
        commontest::LogCapture capture(0x7FFFFFFF);
        // Success is not asserted for these runs. What counts is the text they leave, and the last
        // one passes a wrong key so that the path of a refusal is searched too.
        std::vector<Core::OperationReturn> results;
        results.push_back(Run<WriteEnableManagedSED>(
            controller_, {{ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE,
                           ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL},
                          {ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY, kSedKey},
                          {ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD, kSedPassword}}));
        Reenumerate();
        results.push_back(
            Run<WriteManagedSEDRevertWithPSID>(Drive(3), {{ATTR_NAME_MANAGED_SED_PSID, kSedPsid}}));
        results.push_back(Run<WriteChangeManagedSEDMasterKey>(
            controller_, {{ATTR_NAME_MANAGED_SED_MASTER_KEY, "Wrong#Key2024"}}));
        Reenumerate();
        everything += capture.Text();
        // Goes through the attributes by name and value, since a parameter handed back in a result
        // could reach a report from there.
        for (const auto& result : results)
            for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
                everything += it->first + "=" + it->second.ToString() + "\n";
    }
    for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
    std::ifstream in(logFile);
    std::stringstream file;
    file << in.rdbuf();
    everything += file.str();
    // Beginnings are enough to find a secret that was cut short. The four hex forms are the bytes
    // of "Mast", 4D 61 73 74, with and without blanks and in either case, which is how a dump of
    // the command's data would show the master key.
    for (const char* secret : {"Master#Key", "Wrong#Key", "Adapter#Pass", "PSID0123", "4D 61 73 74",
                               "4d 61 73 74", "4D617374", "4d617374"})
        EXPECT_EQ(std::string::npos, everything.find(secret)) << secret;
}

}  // namespace
