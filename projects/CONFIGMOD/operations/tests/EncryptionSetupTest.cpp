// The one-button encryption setup and the encryption mode setup against the simulated controller:
// the commands it sends, the state a reenumeration shows afterwards, the generated secrets and the
// roll-back of a failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionSetup.h"
#include "ConfigTestSupport.h"
#include "platform/src/Random.h"
#include "platform/src/Services.h"
#include "sim/src/Faults.h"

namespace {

using namespace Operations;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Draws of the scripted source: the key (14), the password (12) and the answer (32), each with a
// draw outside 32-126 that must be dropped.
const std::string kKey = "key name 01234";
const std::string kPassword = "Aa1!Bb2@Cc3#";
// The three lengths must stay 14, 12 and 32. The texts are queued as one stream of draws, so a
// text of another length would shift the ones behind it.
const std::string kAnswer = "the answer is thirty-two chars!!";

// Queues two draws the generator has to skip, then one draw for each character. The bits above the
// low byte are filled on purpose: 'k' is queued as 0xAB6B and comes out right only if they are
// ignored. The cast keeps a negative char from spreading its sign into those bits.
void QueueText(Platform::ScriptedRandom& random, const std::string& text) {
    random.Queue(0x1F);   // below 32: dropped
    random.Queue(0x17F);  // low byte 127: dropped
    for (char c : text) random.Queue(0xAB00u | static_cast<unsigned char>(c));
}

// The encryption fixture's controller before any setup: encryption off, no password.
class OneButtonSetup : public configtest::ControllerOnMachine {
protected:
    // Starts the controller with encryption off, then scripts the random source for one setup run.
    // A test that needs the known secrets in a second run has to queue them again.
    void SetUp() override {
        Encryption::ForgetAllLogins();
        Start(configtest::EditedConfig(
                  "encryption.json",
                  [](nlohmann::json& c) {
                      c["encryption"] = {{"enabled", false}, {"keyManagement", "local"}};
                  }),
              32, 128);
        Refresh();
        // The order must be the one in which the setup draws its secrets: key, password, answer.
        // In another order the firmware would end up with the wrong texts.
        QueueText(random_, kKey);
        QueueText(random_, kPassword);
        QueueText(random_, kAnswer);
    }
    void TearDown() override {
        Encryption::ForgetAllLogins();
        configtest::ControllerOnMachine::TearDown();
    }
    // Needed before a check of device attributes or availability, since the commands change the
    // simulated hardware. The unique id is set again after the reenumeration.
    void Refresh() {
        Reenumerate();
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }
    // Performs the one-button operation on the controller. Without parameters the request leaves
    // the encode choice out, which the self-test case uses.
    Core::OperationReturn Run(const Parameters& parameters = {}) {
        Common::shared_ptr<Core::DeviceOperation> operation(new WriteSetEncryptionOneButtonSetup());
        for (const auto& [name, value] : parameters)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return controller_->PerformOperation(operation);
    }
    std::vector<std::uint32_t> Writes(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }
    // Copies a value out of the simulated hardware through a callback. The value exists before the
    // callback runs, so its type must be default constructible, and the reader has to return a
    // value and not a reference into the hardware.
    template <class Read>
    auto Firmware(Read read) {
        decltype(read(std::declval<const sim::Hardware&>())) value{};
        machine_->Inspect([&](const sim::Hardware& hw) { value = read(hw); });
        return value;
    }
    // Asks through a new Encryption object each time, so the answer does not depend on an object a
    // test kept from before the command.
    bool LoggedIn() { return Encryption(&Controller()).IsLoggedIn(); }

    // Declared before scope_, which takes its address. Members are destroyed in reverse order, so
    // the source outlives the scope that points to it.
    Platform::ScriptedRandom random_;
    Platform::ScopedServices scope_{{.random = &random_}};
};

// Follows a whole run without encoding: the commands sent, the attributes after a reenumeration,
// the secrets held by the firmware, and the absence of those secrets from what a caller can read.
TEST_F(OneButtonSetup, SetsUpLocalModeWithGeneratedSecretsAndLogsOut) {
    EXPECT_TRUE(WriteSetEncryptionOneButtonSetup().pFilterImpl()->Apply(controller_).IsAvailable());
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result =
        Run({{ATTR_NAME_ENCRYPTION_ENCODE_DATA, ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    // No 0x10 appears because the request declines the encoding of existing drives; the run then
    // ends with 0x11.
    EXPECT_EQ((std::vector<std::uint32_t>{0x0C, 0x14, 0x15, 0x13, 0x0D, 0x11}), Writes(mark));
    EXPECT_FALSE(LoggedIn());

    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE,
              controller_->GetAttributeString(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE));
    EXPECT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_ENABLED));
    EXPECT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED));
    EXPECT_FALSE(controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_FW_LOCKED));
    EXPECT_FALSE(LoggedIn());

    // The firmware holds exactly the scripted secrets, dropped draws skipped.
    EXPECT_TRUE(Firmware([](const sim::Hardware& hw) {
        const sim::EncryptionState& s = *hw.controllers[0]->encryption;
        // The zero fill matters: string::copy adds no terminator, and the comparison covers the
        // full fields. The 12-character password is followed by 4 zero bytes and the 14-character
        // key by 18.
        std::uint8_t password[16] = {}, key[32] = {};
        kPassword.copy(reinterpret_cast<char*>(password), sizeof password);
        kKey.copy(reinterpret_cast<char*>(key), sizeof key);
        // The recovery answer is checked for presence, not for its text.
        return s.passwords[0] && s.passwords[0]->Matches(password) && s.localKey &&
               s.localKey->Matches(key, 32) && s.recoveryAnswer;
    }));
    // The generated secrets must appear neither in the text of the device tree nor in the failure
    // reason of the result.
    for (const std::string& secret : {kKey, kPassword, kAnswer}) {
        EXPECT_EQ(std::string::npos, configtest::TreeText(root_).find(secret));
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {ATTR_NAME_OPERATION_FAILURE_REASON, ""}})
            EXPECT_EQ(std::string::npos, result.GetAttributeString(name.c_str()).find(secret));
    }
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_ENABLED,
        configtest::Reason(WriteSetEncryptionOneButtonSetup().pFilterImpl()->Apply(controller_)));
}

TEST_F(OneButtonSetup, GeneratedTextsArePrintableAndThePasswordValid) {
    Platform::ScriptedRandom counting;
    // The multiplier is odd, so the low byte takes all 256 values in each run of 256 draws, and 95
    // of them lie within 32-126. The 15 full runs in 4000 draws give at least 1425 usable
    // characters, while 20 rounds of 12 + 32 + 14 characters need 1160. The rest is room for
    // passwords that are drawn again. More rounds need more draws.
    for (std::uint32_t i = 0; i < 4000; ++i) counting.Queue(i * 2654435761u);
    // Takes the place of the fixture's source for this test, so the texts queued in SetUp are not
    // what is drawn here.
    Platform::ScopedServices scope({.random = &counting});
    for (int round = 0; round < 20; ++round) {
        const std::string password = MakeRandomPassword();
        EXPECT_EQ(12u, password.size());
        EXPECT_TRUE(Encryption::IsValidPassword(password)) << password;
        const std::string answer = MakeRandomRecoveryAnswer();
        const std::string key = MakeRandomKeyName();
        EXPECT_EQ(32u, answer.size());
        EXPECT_EQ(14u, key.size());
        for (char c : password + answer + key) EXPECT_TRUE(c >= 32 && c <= 126);
    }
}

// The first drive is marked as encrypted beforehand, and two 0x10 commands are expected for the
// run. They come last, where the run without encoding ends in 0x11, and the login must be gone
// here too.
TEST_F(OneButtonSetup, EncodesTheDrivesNotYetEncoded) {
    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->logicalDrives.begin()->second.encryptionFlags = 0x01;
    });
    Refresh();
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result =
        Run({{ATTR_NAME_ENCRYPTION_ENCODE_DATA, ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    const std::vector<std::uint32_t> writes = Writes(mark);
    EXPECT_EQ(2, std::count(writes.begin(), writes.end(), 0x10u));
    EXPECT_EQ(0x10u, writes.back());
    EXPECT_FALSE(LoggedIn());
}

// The three blocks share one controller and run in order, so each has to leave it fit for the
// next. The first block also uses up the secrets queued in SetUp.
TEST_F(OneButtonSetup, FailuresReturnToFactoryUnlessARekeyWasTaken) {
    {
        // A refused mode word: the self-test reason, the factory reset last, nobody logged in.
        machine_->Modify(
            [](sim::Hardware& hw) { hw.controllers[0]->encryption->selfTestFailed = true; });
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run();
        EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_SELFTEST_FAILED,
                  result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        // The last write has to be 0x12: a command after the factory reset could leave part of a
        // setup behind.
        EXPECT_EQ(0x12u, Writes(mark).back());
        EXPECT_FALSE(LoggedIn());
        EXPECT_FALSE(Firmware([](const sim::Hardware& hw) {
            return hw.controllers[0]->encryption->cryptoOfficerPasswordSet;
        }));
        // Lifts the refusal and rereads the controller, so the later blocks start again from a
        // controller that can be set up.
        machine_->Modify(
            [](sim::Hardware& hw) { hw.controllers[0]->encryption->selfTestFailed = false; });
        Refresh();
    }
    {
        // A mistyped choice sends nothing at all.
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result =
            Run({{ATTR_NAME_ENCRYPTION_ENCODE_DATA, "ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRU"}});
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
        // The run with the mistyped value has to stop before its first write, so there is nothing
        // to undo.
        EXPECT_TRUE(Writes(mark).empty());
    }
    {
        // The second drive's rekey refused after the first was taken: no factory reset.
        QueueText(random_, kKey);
        QueueText(random_, kPassword);
        QueueText(random_, kAnswer);
        // Lets the first 0x10 through and refuses the second once, so the failure comes when one
        // drive's rekey has already been accepted.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x10).After(1).Times(1));
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result =
            Run({{ATTR_NAME_ENCRYPTION_ENCODE_DATA, ATTR_VALUE_ENCRYPTION_ENCODE_DATA_TRUE}});
        EXPECT_FALSE(result.IsSuccess());
        const std::vector<std::uint32_t> writes = Writes(mark);
        // Unlike the refused mode word above, this failure must not send 0x12: once a rekey was
        // accepted, the setup stays in place.
        EXPECT_EQ(0, std::count(writes.begin(), writes.end(), 0x12u));
        // The login ends even though the setup is kept.
        EXPECT_FALSE(LoggedIn());
    }
}

// The counterpart of Run for the mode operation. The caller supplies the password and the key
// name, so the scripted random source plays no part in what is expected.
Core::OperationReturn RunMode(const Common::shared_ptr<Core::Device>& controller,
                              const Parameters& parameters) {
    Common::shared_ptr<Core::DeviceOperation> operation(new WriteSetEncryptionMode());
    for (const auto& [name, value] : parameters)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                Core::AttributeValue(value));
    return controller->PerformOperation(operation);
}

// The failed self-test makes the firmware refuse the mode word 0x0D, after the password and the
// key were accepted. The expected 0x12 then undoes them, as in the one-button setup.
TEST_F(OneButtonSetup, ManualFirstSetupRefusedByTheFirmwareIsUndone) {
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->encryption->selfTestFailed = true; });
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = RunMode(
        controller_, {{ATTR_NAME_ENCRYPTION_SETUP_TYPE, ATTR_VALUE_ENCRYPTION_SETUP_TYPE_MANUAL},
                      {ATTR_NAME_NEW_PASSWORD, "Officer#Pass1234"},
                      {ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE},
                      {ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                       ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE},
                      {ATTR_NAME_KEK_NAME, "LocalKey-0123"}});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_SELFTEST_FAILED,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    const std::vector<std::uint32_t> writes = Writes(mark);
    // The 0x15 of the one-button run is absent, as this request carries no recovery question or
    // answer.
    EXPECT_EQ((std::vector<std::uint32_t>{0x0C, 0x14, 0x13, 0x0D, 0x12}), writes);
    EXPECT_FALSE(LoggedIn());
}

// Each request pairs a usable password with one bad choice. No write at all may follow, so the
// choices are checked before the password is sent.
TEST_F(OneButtonSetup, ModeChoicesOutsideTheOfferedValuesAreRefused) {
    struct Row {
        const char* name;
        const char* value;
    };
    const Row rows[] = {
        {ATTR_NAME_ENCRYPTION_SETUP_TYPE, "ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTOMATIC"},
        {ATTR_NAME_ENCRYPTION_ENABLED, "ATTR_VALUE_ENCRYPTION_ENABLED_FLASE"},
        {ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, "true"},
        {ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED, ""},
    };
    for (const Row& row : rows) {
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = RunMode(
            controller_, {{ATTR_NAME_NEW_PASSWORD, "Officer#Pass1234"}, {row.name, row.value}});
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus()) << row.name;
        // The result names the argument at fault, so a caller can tell which choice was refused.
        EXPECT_EQ(row.name, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_TRUE(Writes(mark).empty()) << row.name;
    }
    // A local key longer than its 32-byte field.
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result =
        RunMode(controller_, {{ATTR_NAME_NEW_PASSWORD, "Officer#Pass1234"},
                              {ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE},
                              {ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED,
                               ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE},
                              {ATTR_NAME_KEK_NAME, std::string(33, 'k')}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    // The key is checked before the first write as well, so the valid password in the same request
    // is not set.
    EXPECT_TRUE(Writes(mark).empty());
}

// Changes one flag on a controller that is already set up. The steps before it turn a one-button
// setup into a manual one with a known password and a login.
TEST_F(OneButtonSetup, MixedVolumesAloneSendsOneModeWord) {
    ASSERT_TRUE(Run({{ATTR_NAME_ENCRYPTION_ENCODE_DATA, ATTR_VALUE_ENCRYPTION_ENCODE_DATA_FALSE}})
                    .IsSuccess());
    // One-button mode keeps the mode operation away; a manual setup of the same state does not.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->encryption->recoveryQuestion.clear(); });
    Refresh();
    machine_->Modify([](sim::Hardware& hw) {
        // Written straight into the simulated firmware in place of the generated password, so that
        // the login below uses a text of its own.
        hw.controllers[0]->encryption->SetPassword(0, "Officer#Pass1234");
    });
    Refresh();
    std::string password = "Officer#Pass1234";
    // The mode request below carries no password, so the officer has to be logged in before it.
    ASSERT_TRUE(Encryption(&Controller()).VerifyPassword(Encryption::kCryptoOfficer, password));
    ASSERT_TRUE(WriteSetEncryptionMode().pFilterImpl()->Apply(controller_).IsAvailable());
    // Returns enabled, local key management and mixed volumes, in that order, read from the
    // firmware at the moment of the call.
    const auto status = [this] {
        return Firmware([](const sim::Hardware& hw) {
            const sim::EncryptionState& s = *hw.controllers[0]->encryption;
            return std::vector<bool>{s.enabled, s.localKeyManagement, s.mixedVolumes};
        });
    };
    // The starting point: the mixed flag has to be off here, or the change below would prove
    // nothing.
    EXPECT_EQ((std::vector<bool>{true, true, false}), status());
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result =
        RunMode(controller_, {{ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                               ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    // The password and the key are not sent again. The mode word alone carries the change, and the
    // two flags the request leaves out must keep their values, as the next check shows.
    EXPECT_EQ((std::vector<std::uint32_t>{0x0D}), Writes(mark));
    EXPECT_EQ((std::vector<bool>{true, true, true}), status());
    // There is no Refresh before this, so the new mode has to be visible to a new Encryption
    // object right after the command.
    EXPECT_TRUE(Encryption(&Controller()).CanCreatePlaintext());
}

}  // namespace
