// The master key, key manager, server name, enable, mixed-volume and return-to-factory operations
// against the simulated controller: the commands they send, the wait for a remote key on the fake
// clock, the state a reenumeration shows, the refusals before anything is sent, and that no key or
// password reaches the firmware's memory, the tree, the result or the command log in the clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "sim/src/Faults.h"

namespace {

using namespace Operations;
using Parameters = std::vector<std::pair<std::string, std::string>>;
using KeyScript = std::vector<std::array<std::uint8_t, 3>>;

// The officer password is a constant; callers that log in copy it into a string first, because the
// login call takes a string it may wipe.
constexpr char kKeysOfficer[] = "Officer#Pass1234";
const std::string kLocalKey = "LocalMasterKey-0123";
const std::string kRemoteKey = "remote-master-key-name";

// The encryption fixture's controller set up in local mode with a crypto-officer password, the
// crypto officer logged in.
class EncryptionKeys : public configtest::ControllerOnMachine {
protected:
    // The order matters. The password is put into the simulated firmware, Refresh then lets the
    // tree show it and gives the controller its id, and only after that can VerifyPassword check
    // the password and file the login under that id.
    void SetUp() override {
        Encryption::ForgetAllLogins();
        Start(configtest::ConfigText("encryption.json"), 32, 128);
        machine_->Modify(
            [](sim::Hardware& hw) { hw.controllers[0]->encryption->SetPassword(0, kKeysOfficer); });
        Refresh();
        std::string password = kKeysOfficer;
        ASSERT_TRUE(Encryption(&Controller()).VerifyPassword(Encryption::kCryptoOfficer, password));
    }
    // The offline flag is static and would carry over into the next test, where it would change
    // what the filters offer.
    void TearDown() override {
        Encryption::ForgetAllLogins();
        WriteSetCapabilityMask::Offline.store(false);
        configtest::ControllerOnMachine::TearDown();
    }
    // Sets the same id after every reenumeration. Logins are filed by id, so the login made in
    // SetUp is still found after a Refresh.
    void Refresh() {
        Reenumerate();
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }
    // Performs a new operation with just the parameters listed. A parameter left out stays unset,
    // which is how the tests for missing arguments are made.
    template <class Operation>
    Core::OperationReturn Run(const Parameters& parameters) {
        Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
        for (const auto& [name, value] : parameters)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return controller_->PerformOperation(operation);
    }
    // Asks the operation's own filter without performing anything. The result is "available" or
    // the reason alone; configtest::Reason is qualified because the fixture has a member of the
    // same name.
    template <class Operation>
    std::string Offered() {
        return configtest::Reason(Operation().pFilterImpl()->Apply(controller_));
    }
    // The parameters of the 1Eh writes logged since the mark. Tests compare the whole list, so an
    // extra command or a changed order fails as well.
    std::vector<std::uint32_t> Writes(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }
    // The key-status reads (1Eh 07h) since mark.
    std::size_t KeyStatusReads(std::uint64_t mark) {
        std::size_t reads = 0;
        for (const auto& r : machine_->Log().BmicSince(0x1E, mark))
            if (!r.bmicWrite && r.bmicParameter == 7) ++reads;
        return reads;
    }
    // Remote key management as the firmware reports it, the key manager reachable; encryption
    // not yet on unless a remote key is set.
    void GoRemote(const KeyScript& script, bool remoteKeySet = false) {
        // The state is changed in the firmware, not in the tree. The old remote key is dropped
        // first, so that a key obtained in an earlier row cannot pass for one obtained in this
        // row.
        machine_->Modify([&](sim::Hardware& hw) {
            sim::EncryptionState& s = *hw.controllers[0]->encryption;
            s.localKeyManagement = false;
            s.enabled = remoteKeySet;
            s.keyManagerRetrieval = 3;   // valid
            s.keyManagerConnection = 1;  // redundant, all connected
            s.keyExchangeScript = script;
            s.remoteKey.reset();
            if (remoteKeySet) s.remoteKey = sim::PasswordHash::Of(kRemoteKey, 0x1CE, 64);
        });
        // Lets the tree take up the new mode, which the operation and its filter go by; the login
        // survives it.
        Refresh();
    }
    // Returns a value taken from the firmware state while Inspect has it open. The type is
    // whatever the lambda returns and must be default-constructible, because the value is made
    // empty first and assigned inside the callback. Lambdas should return copies, not pointers
    // into the state.
    template <class Read>
    auto Firmware(Read read) {
        decltype(read(std::declval<const sim::EncryptionState&>())) value{};
        machine_->Inspect(
            [&](const sim::Hardware& hw) { value = read(*hw.controllers[0]->encryption); });
        return value;
    }
    // True for an expired login too; tests that care about its age ask IsLoginCurrent instead.
    bool LoggedIn() { return Encryption(&Controller()).IsLoggedIn(); }
    // Gives an empty string when the result has no failure reason, so successful rows can expect
    // "".
    std::string Reason(const Core::OperationReturn& result) {
        return result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    }
};

// Each row plays a script of key-status answers and fixes the outcome and the number of status
// reads. A key found or reported as not found ends the wait at once; the other errors are polled
// again until the limit of 480 reads, since they may still clear up.
TEST_F(EncryptionKeys, ARemoteKeyIsWaitedForUntilObtainedOrFailed) {
    struct Row {
        const char* what;
        KeyScript script;
        bool keySetBefore;
        bool success;
        const char* reason;
        std::size_t reads;
    };
    // Four pending answers, followed in the next script by one that reports the key, so the key
    // arrives at read 4 + 1 = 5.
    const KeyScript pending(4, {2, 0, 2});
    KeyScript fifth = pending;
    fifth.push_back({3, 0, 3});
    // The last step of a script stands once it is reached, which is why one entry can last for 480
    // reads. With a key already set, the second byte decides: {3, 4, 3} means not found although
    // its first byte is the 3 that ends the first row with success.
    const Row rows[] = {
        {"obtained at the fifth poll", fifth, false, true, "", 5},
        {"a changed key obtained", {{2, 2, 3}, {0, 3, 3}}, true, true, "", 2},
        {"not found ends the wait at once",
         {{4, 0, 0}},
         false,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_NOT_FOUND,
         1},
        {"a changed key not found",
         {{3, 4, 3}},
         true,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_NOT_FOUND,
         1},
        {"a connection error standing",
         {{5, 0, 0}},
         false,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_COMM_FAILURE,
         480},
        {"verify failed standing",
         {{9, 0, 0}},
         false,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_VERIFY_FAILURE,
         480},
        {"replication check failed standing",
         {{12, 0, 0}},
         false,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_REPLICATION_CHECK_FAILURE,
         480},
        {"a changed key's connection error standing",
         {{3, 5, 3}},
         true,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_COMM_FAILURE,
         480},
        {"requested for ever",
         {{2, 0, 2}},
         false,
         false,
         ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY,
         480},
    };
    for (const Row& row : rows) {
        GoRemote(row.script, row.keySetBefore);
        // Sleeps are counted per row, so those of the row before have to go.
        clock_.ClearSleeps();
        // Taken after GoRemote, so that commands sent by its reenumeration are not counted as part
        // of the operation.
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result =
            Run<WriteSetEncryptionModeKeyName>({{ATTR_NAME_KEK_NAME, kRemoteKey}});
        EXPECT_EQ(row.success, result.IsSuccess()) << row.what;
        EXPECT_EQ(row.reason, Reason(result)) << row.what;
        // One write whatever the outcome: the key name is sent once and the rest of the wait
        // consists of reads.
        EXPECT_EQ((std::vector<std::uint32_t>{0x0A}), Writes(mark)) << row.what;
        EXPECT_EQ(row.reads, KeyStatusReads(mark)) << row.what;
        // 250 ms between polls, none before the first.
        const std::vector<std::uint32_t> sleeps = clock_.Sleeps();
        // Five reads give four sleeps, and 480 reads give 479, or 479 × 250 ms = 119.75 seconds on
        // the fake clock. Every row has at least one read, so the subtraction cannot wrap.
        EXPECT_EQ(row.reads - 1, sleeps.size()) << row.what;
        // Also true for an empty list, which is the case in the rows that end at the first read.
        EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](auto ms) { return ms == 250; }));
        // The login outlived the wait: each command renews it.
        EXPECT_TRUE(Encryption(&Controller()).IsLoginCurrent()) << row.what;
        // The controller holds a remote key (as its hash) only once one was obtained.
        EXPECT_EQ(row.success || row.keySetBefore,
                  Firmware([](const sim::EncryptionState& s) { return s.remoteKey.has_value(); }))
            << row.what;
    }
}

// The key manager's state is checked before the first write. Otherwise the controller could be
// left with a key name it cannot resolve, or with encryption switched on and no key.
TEST_F(EncryptionKeys, AKeyManagerThatCannotDeliverFailsBeforeAnythingIsSent) {
    struct Row {
        std::uint8_t retrieval, connection;
        const char* reason;
    };
    // The last row has a good connection, 1, but a retrieval status of 1, so it fails on the
    // retrieval status. The other three have the valid status 3 and fail on the connection.
    const Row rows[] = {
        {3, 3, ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NO_CONNECTION},
        {3, 5, ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NO_CONNECTION},
        {3, 0, ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NOT_CONFIGURED},
        {1, 1, ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_RETRIEVAL_STATUS_NOT_VALID},
    };
    for (const Row& row : rows) {
        machine_->Modify([&](sim::Hardware& hw) {
            sim::EncryptionState& s = *hw.controllers[0]->encryption;
            s.localKeyManagement = false;
            s.enabled = false;
            s.keyManagerRetrieval = row.retrieval;
            s.keyManagerConnection = row.connection;
        });
        // The operations learn the key manager's state through the tree, so each row has to be
        // enumerated before it is run.
        Refresh();
        // The key name alone, and encryption switched on with the key name: no 0Ah, no 0Dh.
        std::uint64_t mark = machine_->Log().Mark();
        Core::OperationReturn result =
            Run<WriteSetEncryptionModeKeyName>({{ATTR_NAME_KEK_NAME, kRemoteKey}});
        EXPECT_EQ(row.reason, Reason(result));
        EXPECT_TRUE(Writes(mark).empty());
        // A new mark, so that the enable operation is judged on its own writes.
        mark = machine_->Log().Mark();
        result = Run<WriteSetEncryptionModeEnable>(
            {{ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE},
             {ATTR_NAME_KEK_NAME, kRemoteKey}});
        EXPECT_EQ(row.reason, Reason(result));
        EXPECT_TRUE(Writes(mark).empty());
    }
    // Retrieval not needed: no connection check, the key name goes out and the wait starts.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->encryption->keyManagerRetrieval = 0; });
    // Only the retrieval status has changed; remote mode and encryption switched off carry over
    // from the last row.
    Refresh();
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_TRUE(Run<WriteSetEncryptionModeKeyName>({{ATTR_NAME_KEK_NAME, kRemoteKey}}).IsSuccess());
    EXPECT_EQ((std::vector<std::uint32_t>{0x0A}), Writes(mark));
}

// Goes from local to remote, repeats the remote mode, and goes back to local, all on one
// controller; each part starts from the state the one before left.
TEST_F(EncryptionKeys, TheKeyManagerConversionSetsTheKeyFirstAndTheModeSecond) {
    // Local to remote without a remote key: the key name is required.
    Core::OperationReturn result = Run<WriteSetEncryptionModeKeyManager>(
        {{ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
          ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE}});
    // The result names the missing argument as well, so that a caller can ask for that one.
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, result.GetStatus());
    EXPECT_EQ(ATTR_NAME_KEK_NAME, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));

    // Changed in the firmware with no Refresh after it, so the tree still holds the state from
    // before. The mode command must nevertheless leave mixed volumes on, as checked below.
    machine_->Modify([](sim::Hardware& hw) { hw.controllers[0]->encryption->mixedVolumes = true; });
    std::uint64_t mark = machine_->Log().Mark();
    result = Run<WriteSetEncryptionModeKeyManager>(
        {{ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
          ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE},
         {ATTR_NAME_KEK_NAME, kRemoteKey}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus() << Reason(result);
    // First the key name, 0Ah, and then the mode, 0Dh. In this order the controller has its remote
    // key by the time it is told to use it.
    EXPECT_EQ((std::vector<std::uint32_t>{0x0A, 0x0D}), Writes(mark));
    // The next two checks read the tree, which shows the new mode only after a reenumeration.
    Refresh();
    EXPECT_TRUE(controller_->IsAttributeFalse(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED));
    EXPECT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_REMOTE_KEK_SET));
    // Encryption and mixed volumes as they were.
    EXPECT_EQ((std::vector<bool>{true, false, true}), Firmware([](const sim::EncryptionState& s) {
                  return std::vector<bool>{s.enabled, s.localKeyManagement, s.mixedVolumes};
              }));

    // The mode in force again, its key set, no key given: identify reads only.
    mark = machine_->Log().Mark();
    result = Run<WriteSetEncryptionModeKeyManager>(
        {{ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
          ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE}});
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_TRUE(Writes(mark).empty());

    // Back to local: the new local key, then the mode word unless the key already switched it.
    mark = machine_->Log().Mark();
    result =
        Run<WriteSetEncryptionModeKeyManager>({{ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                                                ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE},
                                               {ATTR_NAME_KEK_NAME, kLocalKey}});
    EXPECT_TRUE(result.IsSuccess());
    // Just the first write is fixed, because a mode command may or may not follow the local key.
    EXPECT_EQ(0x13u, Writes(mark).front());
    EXPECT_TRUE(Firmware([](const sim::EncryptionState& s) {
        // The key is compared as a full field of 32 bytes: the 19 characters of kLocalKey followed
        // by 13 zero bytes. Matching the bare text would test a different input to the hash.
        std::uint8_t key[32] = {};
        kLocalKey.copy(reinterpret_cast<char*>(key), sizeof key);
        return s.localKeyManagement && s.localKey && s.localKey->Matches(key, 32);
    }));
}

TEST_F(EncryptionKeys, TextsOutsideTheOfferedValuesOrTheirFieldsAreRefused) {
    // Checks both the status and the name of the argument at fault, so a refusal for some other
    // parameter does not pass.
    auto check = [this](const char* what, const Core::OperationReturn& result, const char* name) {
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus()) << what;
        EXPECT_EQ(name, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME)) << what;
    };
    // One mark for all the refusals below; the check at the end then proves that none of them sent
    // a set command.
    const std::uint64_t mark = machine_->Log().Mark();
    check("enable typo",
          Run<WriteSetEncryptionModeEnable>(
              {{ATTR_NAME_ENCRYPTION_ENABLED, "ATTR_VALUE_ENCRYPTION_ENABLED_TURE"}}),
          ATTR_NAME_ENCRYPTION_ENABLED);
    check("key manager typo",
          Run<WriteSetEncryptionModeKeyManager>(
              {{ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, "local"},
               {ATTR_NAME_KEK_NAME, kLocalKey}}),
          ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED);
    check("mixed typo",
          Run<WriteSetEncryptionModeMixedVols>({{ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED, "1"}}),
          ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED);
    // The controller is in local mode here, where a key has 32 bytes, so 33 is the shortest text
    // that must be refused.
    check("local key over 32 bytes",
          Run<WriteSetEncryptionModeKeyName>({{ATTR_NAME_KEK_NAME, std::string(33, 'k')}}),
          ATTR_NAME_KEK_NAME);
    check("key-encryption key over 32 bytes",
          Run<WriteSetEncryptionKEK>({{ATTR_NAME_KEK_NAME, std::string(33, 'k')}}),
          ATTR_NAME_KEK_NAME);
    check("server name over 64 bytes",
          Run<WriteSetEncryptionSetServerName>(
              {{ATTR_NAME_ENCRYPTION_SERVER_NAME, std::string(80, 's')}}),
          ATTR_NAME_ENCRYPTION_SERVER_NAME);
    // The factory reset takes names of up to 64 bytes, as a remote key name may be that long; 65
    // is one too many.
    check("factory key name over 64 bytes",
          Run<WriteSetEncryptionReturnToFactory>({{ATTR_NAME_KEK_NAME, std::string(65, 'k')}}),
          ATTR_NAME_KEK_NAME);
    EXPECT_TRUE(Writes(mark).empty());
    // A refused argument does not cost the user the login.
    EXPECT_TRUE(LoggedIn());
}

// One mode word carries all three settings, so an operation that changes one has to send the other
// two as they are. The test switches them in turn and reads all three back from the firmware after
// each step.
TEST_F(EncryptionKeys, EnableAndMixedVolumesKeepTheOtherModeBits) {
    machine_->Modify([](sim::Hardware& hw) { hw.controllers[0]->encryption->mixedVolumes = true; });
    // Brings the tree up to date before the filter is asked and the first mode word is sent.
    Refresh();
    // No encrypted volume here: switching off is offered under a running system.
    ASSERT_EQ("available", Offered<WriteSetEncryptionModeEnable>());
    std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn result = Run<WriteSetEncryptionModeEnable>(
        {{ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_FALSE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ((std::vector<std::uint32_t>{0x0D}), Writes(mark));
    // Reads the firmware anew at each call, in the order enabled, local key management, mixed
    // volumes.
    const auto bits = [this] {
        return Firmware([](const sim::EncryptionState& s) {
            return std::vector<bool>{s.enabled, s.localKeyManagement, s.mixedVolumes};
        });
    };
    // From {true, true, true} only the first has changed.
    EXPECT_EQ((std::vector<bool>{false, true, true}), bits());

    ASSERT_EQ("available", Offered<WriteSetEncryptionModeMixedVols>());
    mark = machine_->Log().Mark();
    result =
        Run<WriteSetEncryptionModeMixedVols>({{ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                               ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ((std::vector<std::uint32_t>{0x0D}), Writes(mark));
    EXPECT_EQ((std::vector<bool>{false, true, false}), bits());
    // Plaintext volumes off as the controller holds them: nothing sent, and the result says so.
    mark = machine_->Log().Mark();
    result =
        Run<WriteSetEncryptionModeMixedVols>({{ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                               ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    // A request for the state already in force is a success, but with a note of its own, so that a
    // caller can tell it from a real change.
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_ENCRYPTION", Core::WhatWasDoneLine(result));
    EXPECT_TRUE(Writes(mark).empty());

    result = Run<WriteSetEncryptionModeEnable>(
        {{ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    // Mixed volumes stay off: switching encryption back on does not bring back the value they had
    // at the start.
    EXPECT_EQ((std::vector<bool>{true, true, false}), bits());

    // A refused mode word after the self-test failed carries that reason.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->encryption->selfTestFailed = true; });
    // The failed self-test is in the firmware but not in the tree, as no Refresh came between. The
    // reason must therefore come from the handling of the refused command.
    result =
        Run<WriteSetEncryptionModeMixedVols>({{ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                               ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE}});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_SELFTEST_FAILED, Reason(result));

    // Missing parameters send no set command.
    mark = machine_->Log().Mark();
    // Both runs have an empty parameter list; the check after them covers the two together.
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
              Run<WriteSetEncryptionModeEnable>({}).GetStatus());
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
              Run<WriteSetEncryptionModeMixedVols>({}).GetStatus());
    EXPECT_TRUE(Writes(mark).empty());
}

TEST_F(EncryptionKeys, FiltersNeedTheLoginAndTheRolesService) {
    // The server name is a key setting like the others: not without a login, nor for a role
    // without the server-name service.
    Encryption(&Controller()).Logout();
    // Any reason will do here, as the point is only that the operation is not offered without a
    // login.
    EXPECT_NE("available", Offered<WriteSetEncryptionSetServerName>());
    EXPECT_NE("available", Offered<WriteSetEncryptionKEK>());
    std::string password = kKeysOfficer;
    // Logs in again through the password check, so that the next refusals can only come from the
    // role's services.
    ASSERT_TRUE(Encryption(&Controller()).VerifyPassword(Encryption::kCryptoOfficer, password));
    EXPECT_EQ("available", Offered<WriteSetEncryptionSetServerName>());
    // Takes one service bit from role 0 and leaves the rest. No Refresh is needed, because the
    // role check reads the role from the controller itself.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->encryption->roles[0].services &= ~0x4u; });
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_INSUFFICIENT_PRIVILEGE,
              Offered<WriteSetEncryptionSetServerName>());
    // The key-encryption key hangs on another service bit, so it is still offered.
    EXPECT_EQ("available", Offered<WriteSetEncryptionKEK>());

    // An IKEK rekey blocks the key operations; encrypted volumes under a running system block the
    // switch; a controller with the conversion switched off offers no key manager change.
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_IKEY_REKEY_IN_PROGRESS,
                                        ATTR_VALUE_ENCRYPTION_IKEY_REKEY_IN_PROGRESS_TRUE);
    // The rekey was marked in the tree by hand and not in the firmware; the filters go by the
    // attribute.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_REKEY_IN_PROGRESS, Offered<WriteSetEncryptionKEK>());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_REKEY_IN_PROGRESS,
              Offered<WriteSetEncryptionModeKeyName>());
    controller_->SetAttributeFromString(
        ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_KEY_MANAGER_CONVERSION,
        "ATTR_VALUE_ENCRYPTION_FEATURE_ENABLED_KEY_MANAGER_CONVERSION_FALSE");
    // The rekey mark is still set at this point, yet the switched-off feature is the reason given.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_FEATURE_NOT_ENABLED,
              Offered<WriteSetEncryptionModeKeyManager>());
    // Takes the first logical drive, so the configuration must have at least one.
    const auto drive = *Schema::FindLogicalDrives(controller_).Begin();
    drive->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                  ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES_AND_NOT_OFFLINE,
              Offered<WriteSetEncryptionModeEnable>());
    // The drive is still encrypted; being offline is all that changes between the refusal above
    // and the offer below.
    WriteSetCapabilityMask::Offline.store(true);
    EXPECT_EQ("available", Offered<WriteSetEncryptionModeEnable>());
}

// The states are set in the tree alone and build on one another, so the order of the steps
// matters: a later check relies on attributes set for an earlier one.
TEST_F(EncryptionKeys, VolumeAndControllerStatesThatKeepTheOperationsAway) {
    // Any drive will do, since a single volume in this state is enough to hold the operation back.
    const auto drive = *Schema::FindLogicalDrives(controller_).Begin();
    // Encryption off on the controller with a volume whose encryption is off: no new key.
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_ENABLED,
                                        ATTR_VALUE_ENCRYPTION_ENABLED_FALSE);
    drive->SetAttributeFromString(ATTR_NAME_STATUS,
                                  ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES,
              Offered<WriteSetEncryptionKEK>());
    // Switching on waits for the reboot that remote key management asked for.
    Core::AttributeList reboot;
    // The reboot status is a list of causes, not a single value, so the cause is pushed into a
    // list and the list is then set as the attribute.
    reboot.PushBack(Core::AttributeValue(
        ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UEFI_KMS_ENCRYPTION_ENABLEMENT));
    controller_->SetAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS, Core::AttributeValue(reboot));
    // The full text is compared, including the separator at its end: this reason comes with an
    // empty remedy.
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_UEFI_KMS_OPERATION_PENDING + std::string(" | ") +
            "A reboot is required to setup remote encryption | ",
        configtest::Verdict(WriteSetEncryptionModeEnable().pFilterImpl()->Apply(controller_)));

    // The return to factory: the way out of one-button mode unless encrypted volumes exist, and
    // then only offline on an unlocked controller.
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                        ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE);
    // Puts the volume back to normal, so that one-button mode is tested first without an encrypted
    // volume.
    drive->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    EXPECT_EQ("available", Offered<WriteSetEncryptionReturnToFactory>());
    drive->SetAttributeFromString(ATTR_NAME_STATUS,
                                  ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF);
    // Set before the next check, because otherwise being online would be a reason of its own to
    // refuse the reset.
    WriteSetCapabilityMask::Offline.store(true);
    EXPECT_EQ(
        std::string(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_ONE_BUTTON_MODE) +
            " | The controller has been set up in One Button encryption mode with a secret "
            "key name and has encrypted volumes | Clear the configuration",
        configtest::Verdict(WriteSetEncryptionReturnToFactory().pFilterImpl()->Apply(controller_)));
    // The lock is judged before one-button mode: that attribute is still set, but the reason now
    // names the locked controller.
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                        "ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE");
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES_AND_CONTROLLER_LOCKED,
              Offered<WriteSetEncryptionReturnToFactory>());
}

// In local mode the key-encryption key goes out as command 13h, the same one that sets the local
// key when the key manager is changed back. The server name has its own command, 0Bh.
TEST_F(EncryptionKeys, TheServerNameIsKeptAndTheKeyEncryptionKeyFollowsTheMode) {
    std::uint64_t mark = machine_->Log().Mark();
    ASSERT_TRUE(Run<WriteSetEncryptionSetServerName>({{ATTR_NAME_ENCRYPTION_SERVER_NAME, "kms-1"}})
                    .IsSuccess());
    EXPECT_EQ((std::vector<std::uint32_t>{0x0B}), Writes(mark));
    // Read from the firmware itself, which shows that the name arrived whole and not just that the
    // command was accepted.
    EXPECT_EQ("kms-1", Firmware([](const sim::EncryptionState& s) { return s.serverName; }));

    mark = machine_->Log().Mark();
    ASSERT_TRUE(Run<WriteSetEncryptionKEK>({{ATTR_NAME_KEK_NAME, kLocalKey}}).IsSuccess());
    EXPECT_EQ((std::vector<std::uint32_t>{0x13}), Writes(mark));

    // An aged-out login sends nothing.
    clock_.Advance(std::chrono::seconds(Encryption::kLoginSeconds));
    // The clock has moved by exactly the login period since the last command, and a login counts
    // as expired as soon as that period is reached. The mark is moved so that the earlier 13h is
    // left out.
    mark = machine_->Log().Mark();
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT,
              Reason(Run<WriteSetEncryptionKEK>({{ATTR_NAME_KEK_NAME, kLocalKey}})));
    EXPECT_TRUE(Writes(mark).empty());
}

// Tries the reset with a wrong key, with no key and with the right one. The first two must leave
// the keys and the login in place, or the third could not succeed.
TEST_F(EncryptionKeys, ReturnToFactoryNeedsTheRightKeyAndThenForgetsEveryLogin) {
    // A local key and an encrypted volume; the factory reset offered offline only.
    ASSERT_TRUE(Run<WriteSetEncryptionKEK>({{ATTR_NAME_KEK_NAME, kLocalKey}}).IsSuccess());
    // Marks the first drive as encrypted in the firmware, so the Refresh below finds it the way it
    // would on a real controller; with such a volume the reset asks for the key.
    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->logicalDrives.begin()->second.encryptionFlags = 0x01;
    });
    Refresh();
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_HAS_ENCRYPTED_VOLUMES_AND_NOT_OFFLINE,
              Offered<WriteSetEncryptionReturnToFactory>());
    WriteSetCapabilityMask::Offline.store(true);
    // An ASSERT, because the runs below mean nothing if the operation is not offered.
    ASSERT_EQ("available", Offered<WriteSetEncryptionReturnToFactory>());

    std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn result =
        Run<WriteSetEncryptionReturnToFactory>({{ATTR_NAME_KEK_NAME, "NotTheKey-0123"}});
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_BAD_KEK, Reason(result));
    // The wrong key does reach the controller: one 12h command is sent and the firmware refuses
    // it. The operation cannot compare the key beforehand, since the firmware holds only a hash.
    EXPECT_EQ((std::vector<std::uint32_t>{0x12}), Writes(mark));
    EXPECT_TRUE(LoggedIn());

    // Without a key name a refusal carries no reason.
    result = Run<WriteSetEncryptionReturnToFactory>({});
    EXPECT_FALSE(result.IsSuccess());
    // The bad-key reason would mislead a user who gave no key, so it is kept for runs that had
    // one.
    EXPECT_EQ("", Reason(result));

    result = Run<WriteSetEncryptionReturnToFactory>({{ATTR_NAME_KEK_NAME, kLocalKey}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    // The passwords are gone with the reset, so a remembered login would stand for a role that no
    // longer has one.
    EXPECT_FALSE(LoggedIn());
    Refresh();
    EXPECT_TRUE(
        controller_->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                     ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE));
    // The flag for offline is still set, so the missing password is the one thing that holds the
    // operation back now.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET,
              Offered<WriteSetEncryptionReturnToFactory>());
    // The keys are gone from the firmware; the tree and the log never held them.
    EXPECT_FALSE(Firmware([](const sim::EncryptionState& s) { return s.localKey.has_value(); }));
    // Collects the whole tree, the status of the last result and every log record since the start
    // into one text, so the search below covers the failed runs as well.
    std::string everything =
        configtest::TreeText(root_) + result.GetAttributeString(ATTR_NAME_STATUS);
    for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
    // The key and the password are searched for as plain text, and two spaced hex strings, in
    // upper and lower case, catch a key that was logged as a dump of bytes.
    for (const std::string& secret :
         {kLocalKey, std::string(kKeysOfficer), std::string("4C 6F 63 61 6C 4D"),
          std::string("4c 6f 63 61 6c 4d")})
        EXPECT_EQ(std::string::npos, everything.find(secret)) << secret;
}

}  // namespace
