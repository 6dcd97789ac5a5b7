/*
 * Drives the encryption engine in two ways: against a scripted device that records each command,
 * so tests can compare the bytes sent, and against a simulated controller that answers, so tests
 * can judge outcomes. A login outlives the engine object that made it: tests build a new engine
 * for a later call and still find the login. Both fixtures therefore forget all logins before and
 * after each test. Time comes from a fake clock, which lets the tests step through login expiry
 * and inspect polling waits without real delay. One table test needs no device and checks the
 * password rules alone.
 */
#include "CONFIGMOD/operations/src/encryption/Encryption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "platform/src/FakeClock.h"
#include "platform/src/ScriptedDeviceIo.h"
#include "platform/src/Services.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/Faults.h"

namespace {

// The length matters: it fills the 16-byte login field completely, so a copy that is cut short or
// makes room for a terminator shows up in the byte comparisons.
constexpr char kOfficerPassword[] = "Officer#Pass1234";  // 16 characters

// An array controller whose commands reach a scripted device.
class EngineOnScriptedDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // A login left by another test would put a password into the first command, where the
        // first test expects sixteen zero bytes.
        Encryption::ForgetAllLogins();
        DeviceAddress::Fields f;
        f[DeviceAddress::kControllerPath] = "ctl";
        f[DeviceAddress::kNodePath] = "ctl";
        f[DeviceAddress::kProtocol] = "0";
        f[DeviceAddress::kTarget] = "CISS:0102030405060708";
        f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(DeviceAddress::Join(f), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }
    void TearDown() override { Encryption::ForgetAllLogins(); }

    // Returns a new engine over the same controller on each call, so whatever survives from one
    // call to the next is held outside the engine. The cast holds because SetUp creates
    // controller_ as an ArrayController.
    Encryption Engine() {
        return Encryption(static_cast<Schema::ArrayController*>(controller_.Get()));
    }
    // The data bytes of a call (the pass-through packet's data part).
    static std::vector<std::uint8_t> Data(const Platform::ScriptedDeviceIo::Call& call) {
        // Drops the packet header, so the offsets used in the tests count from the first data
        // byte. The input must be at least kCissDataOffset bytes long, or the iterator range is
        // invalid.
        return std::vector<std::uint8_t>(call.input.begin() + Platform::Layout::kCissDataOffset,
                                         call.input.end());
    }
    // Reads a little-endian 32-bit value: the bytes 07 00 09 00 give 0x00090007. There is no
    // bounds check, so at + 3 must lie inside the vector.
    static std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
        // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80
        // or more shifted by 24 would reach the sign bit.
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t{d[at + 3]} << 24;
    }

    // Declaration order matters: scope_ holds pointers to io_ and clock_, so it must be built
    // after them and destroyed before them. The devices come last and are thus released while the
    // services are still in place.
    Platform::ScriptedDeviceIo io_;
    Platform::FakeClock clock_;
    Platform::ScopedServices scope_{{.deviceIo = &io_, .clock = &clock_}};
    Core::DevicePtr root_;
    Core::DevicePtr controller_;
};

TEST_F(EngineOnScriptedDevice, VerifiedPasswordTravelsWholeAndLoginLastsTwentyMinutes) {
    // Nobody logged in: a login-carrying command says so.
    Core::OperationReturn result;
    Engine().SendLogicalDriveRekey(1, result);
    ASSERT_EQ(1u, io_.Calls().size());
    std::vector<std::uint8_t> data = Data(io_.Calls()[0]);
    // Stops the test before the reads below could run past a short buffer.
    ASSERT_GE(data.size(), 512u);
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0),
              std::vector<std::uint8_t>(data.begin(), data.begin() + 16));
    // With nobody logged in, the word after the password field is all ones; after the
    // crypto-officer login below it is 0.
    EXPECT_EQ(0xFFFFFFFFu, Le32(data, 16));
    EXPECT_EQ(2u, Le32(data, 20));
    EXPECT_EQ(1u, Le32(data, 24));

    // Empties the record so that index 0 is the next command sent.
    io_.ClearCalls();
    // A separate string is needed because a successful verification wipes its argument.
    std::string password = kOfficerPassword;
    ASSERT_TRUE(Engine().VerifyPassword(Encryption::kCryptoOfficer, password));
    EXPECT_TRUE(password.empty()) << "the caller's copy is wiped";
    const auto calls = io_.Calls();
    ASSERT_EQ(1u, calls.size());
    // The ten command bytes start at offset 40 of the recorded input. Byte 6 holds the command
    // number 0x1E, and byte 5 is the sub-command that the setter table further down compares.
    const std::vector<std::uint8_t> cdb(calls[0].input.begin() + 40, calls[0].input.begin() + 50);
    EXPECT_EQ(0x27, cdb[0]);
    EXPECT_EQ(0x1E, cdb[6]);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 0, 0x14}),
              std::vector<std::uint8_t>(cdb.begin() + 2, cdb.begin() + 6));
    data = Data(calls[0]);
    ASSERT_GE(data.size(), 512u);
    EXPECT_EQ(std::string(kOfficerPassword), std::string(data.begin(), data.begin() + 16))
        << "16 bytes, no terminator";
    EXPECT_EQ(0u, Le32(data, 16));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
              controller_->GetAttributeString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));

    // The next command carries the remembered login.
    io_.ClearCalls();
    // This is a new engine that was given no password, so the one it sends must come from the
    // remembered login.
    Engine().SendControllerRekey(result);
    data = Data(io_.Calls().at(0));
    EXPECT_EQ(std::string(kOfficerPassword), std::string(data.begin(), data.begin() + 16));
    EXPECT_EQ(0u, Le32(data, 16));

    // The window runs from that command's refresh, on the monotonic clock.
    clock_.SetNow(clock_.Now() - std::chrono::hours(5));  // a wall-clock change does not count
    // The two steps add up to 1199 + 1 = 1200 seconds, twenty minutes. At 1199 the login is still
    // current and at exactly 1200 it is not, so the limit itself is outside the window.
    clock_.Advance(std::chrono::seconds(1199));
    // Asking does not extend the window; if it did, the login would still be current one second
    // later.
    EXPECT_TRUE(Engine().IsLoginCurrent());
    clock_.Advance(std::chrono::seconds(1));
    EXPECT_FALSE(Engine().IsLoginCurrent());
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT,
              controller_->GetAttributeString(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_TRUE(Engine().IsLoggedIn()) << "an expired login stays remembered";
}

TEST_F(EngineOnScriptedDevice, PasswordsThatDoNotFitOrFailLeaveNoLogin) {
    // Its first 16 characters equal kOfficerPassword, so cutting it to the field size would send a
    // different password from the one the caller gave.
    std::string tooLong = "Officer#Pass12345";  // 17 characters
    EXPECT_FALSE(Engine().VerifyPassword(Encryption::kCryptoOfficer, tooLong));
    EXPECT_TRUE(io_.Calls().empty()) << "never verified on its prefix";
    EXPECT_EQ("Officer#Pass12345", tooLong);

    std::string password = kOfficerPassword;
    // Logs in first, so that the failure below has a remembered login to drop.
    ASSERT_TRUE(Engine().VerifyPassword(Encryption::kCryptoOfficer, password));
    io_.PushError(31);  // the device refuses the next one
    // At 15 characters this fits the field, so the refusal comes from the device and not from the
    // length check.
    std::string wrong = "Wrong#Password1";
    EXPECT_FALSE(Engine().VerifyPassword(Encryption::kCryptoOfficer, wrong));
    EXPECT_EQ("Wrong#Password1", wrong) << "a failed verification leaves the caller's text";
    // The failed attempt also ends the earlier successful login and removes its status attribute.
    EXPECT_FALSE(Engine().IsLoggedIn());
    EXPECT_FALSE(controller_->HasAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
}

// One login serves the whole table: each row sends its command through a new engine, and the first
// recorded call is compared at the offsets the row names.
TEST_F(EngineOnScriptedDevice, EachSetterFillsItsStructure) {
    std::string password = kOfficerPassword;
    ASSERT_TRUE(Engine().VerifyPassword(Encryption::kCryptoOfficer, password));
    // The password row captures this string by reference, so it must stay alive while the table is
    // run.
    std::string newPassword = "User#Password123";
    const struct {
        const char* name;
        std::function<void(Encryption&, Core::OperationReturn&)> send;
        std::uint8_t sub;
        // For the unlock row, offset 29 covers bytes 29 to 32, the last four of a 32-byte password
        // that starts at byte 1.
        std::size_t at;  // a field the setter fills, with its expected 32-bit value
        // Two neighbouring 16-bit fields are checked in one read: the key cache arguments 7 and 9
        // are expected as 0x00090007, and the drive feature arguments 2 and 1 as 0x00010002.
        std::uint32_t value;
        // The offset differs between structures: 0 in some, 4 in the password and role services
        // rows.
        std::size_t loginAt;  // where the remembered password goes (SIZE_MAX: not carried)
    } rows[] = {
        {"mode f2 f1",
         [](Encryption& e, Core::OperationReturn& r) { e.SetMode(false, false, true, true, r); },
         0x0D, 20, 3, 0},
        {"firmware lock",
         [](Encryption& e, Core::OperationReturn& r) { e.SetFirmwareLock(true, r); }, 0x11, 20, 0,
         0},
        {"password",
         [&](Encryption& e, Core::OperationReturn& r) {
             e.SetPassword(0, 1, newPassword, false, r);
         },
         0x0C, 20, 1, 4},
        {"boot password kept",
         [](Encryption& e, Core::OperationReturn& r) { e.ChangeBootPasswordState(1, r); }, 0x1C, 16,
         0, 0},
        {"key cache",
         [](Encryption& e, Core::OperationReturn& r) { e.SetLocalKEKCache(3, 7, 9, r); }, 0x0E, 24,
         0x00090007, 0},
        {"role services",
         [](Encryption& e, Core::OperationReturn& r) { e.SetRoleServices(0x40, 1, r); }, 0x20, 24,
         0x40, 4},
        {"drive features",
         [](Encryption& e, Core::OperationReturn& r) { e.SetDriveSpecificFeatures(5, 2, 1, 1, r); },
         0x22, 20, 0x00010002, 0},
        {"volume rekey",
         [](Encryption& e, Core::OperationReturn& r) { e.SendVolumeRekey(65536, r); }, 0x10, 24, 0,
         0},
        {"encode keeping data",
         [](Encryption& e, Core::OperationReturn& r) { e.SendRekeyWithMode(0, 3, true, r); }, 0x10,
         20, 4, 0},
        {"rescan", [](Encryption& e, Core::OperationReturn& r) { e.RescanKeys(r); }, 0x18, 0, 0,
         SIZE_MAX},
        {"unlock volumes",
         [](Encryption& e, Core::OperationReturn& r) { e.UnlockVolumes(std::string(40, 'b'), r); },
         0x1A, 29, 0x62626262, SIZE_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        io_.ClearCalls();
        Core::OperationReturn result;
        // The engine needs a name here because the row functions take a non-const reference, which
        // cannot bind to a temporary.
        Encryption engine = Engine();
        row.send(engine, result);
        EXPECT_TRUE(result.IsSuccess());
        const auto calls = io_.Calls();
        // Guards calls[0]. A setter may send further commands; the first is the one examined.
        ASSERT_FALSE(calls.empty());
        const auto& call = calls[0];
        EXPECT_EQ(row.sub, call.input[40 + 5]);
        const std::vector<std::uint8_t> data = Data(call);
        EXPECT_EQ(row.value, Le32(data, row.at));
        if (row.loginAt != SIZE_MAX) {
            EXPECT_EQ(std::string(kOfficerPassword),
                      std::string(data.begin() + static_cast<std::ptrdiff_t>(row.loginAt),
                                  data.begin() + static_cast<std::ptrdiff_t>(row.loginAt) + 16));
        }
    }
    // A kind of boot-password change that does not exist sends nothing.
    io_.ClearCalls();
    Core::OperationReturn result;
    Engine().ChangeBootPasswordState(3, result);
    EXPECT_TRUE(io_.Calls().empty());
    // The unlock buffer is 4096 bytes with one boot password of at most 32 bytes from byte 1.
    io_.ClearCalls();
    // The 40 characters are cut to 32, which occupy bytes 1 to 32: byte 32 is the last 'b' and
    // byte 33 is already zero.
    Engine().UnlockVolumes(std::string(40, 'b'), result);
    const std::vector<std::uint8_t> data = Data(io_.Calls().at(0));
    ASSERT_GE(data.size(), 4096u);
    EXPECT_EQ(1, data[0]);
    EXPECT_EQ('b', data[32]);
    EXPECT_EQ(0, data[33]);
}

// The outcome depends on two controller attributes taken together. A retrieval status of "not
// needed" succeeds even with no key manager configured, whereas the same connection status fails
// once the retrieval status is "valid".
TEST_F(EngineOnScriptedDevice, KeyManagerStatusFailsOnlyWhereKeysCannotBeHad) {
    const struct {
        const char* retrieval;
        const char* connection;
        const char* reason;  // empty: the result stays a success
    } rows[] = {
        {ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_NOT_NEEDED,
         ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_CONFIGURED, ""},
        {"", "", ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_RETRIEVAL_STATUS_NOT_VALID},
        {ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID,
         ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_NOT_CONFIGURED,
         ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NOT_CONFIGURED},
        {ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID,
         ATTR_VALUE_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS_REDUNDANT_NO_CONNECTION,
         ATTR_VALUE_OPERATION_FAILURE_REASON_KEY_MANAGER_NO_CONNECTION},
        {ATTR_VALUE_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS_VALID, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.retrieval) + " " + row.connection);
        // All rows share one controller, so the previous row's values must go first; a row that
        // sets no value would otherwise inherit them.
        controller_->RemoveAttribute(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS);
        controller_->RemoveAttribute(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS);
        if (*row.retrieval)
            controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_KEY_MANAGER_RETRIEVAL_STATUS,
                                                row.retrieval);
        if (*row.connection)
            controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_KEY_MANAGER_CONNECTION_STATUS,
                                                row.connection);
        Core::OperationReturn result;
        // A marker placed beforehand shows how the result is treated: success leaves it in place,
        // while a failure discards what the result held before.
        result.SetAttribute(ATTR_NAME_ARGUMENT_NAME, Core::AttributeValue("kept only on success"));
        Engine().CheckKeyManagerStatus(result);
        EXPECT_EQ(*row.reason == 0, result.IsSuccess());
        EXPECT_EQ(row.reason, result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        EXPECT_EQ(*row.reason == 0, result.HasAttribute(ATTR_NAME_ARGUMENT_NAME));
    }
    EXPECT_TRUE(io_.Calls().empty()) << "read from the attributes alone";
}

TEST(EncryptionPasswordRules, ValidPasswords) {
    // Each rejected row breaks a single rule, in this order: a space, 7 characters, 17 characters,
    // no special character, no upper-case letter, no lower-case letter, no digit. The accepted row
    // has 8 characters, so that length is allowed.
    const struct {
        const char* text;
        bool valid;
    } rows[] = {{"Abcdef1!", true},           {"Abc def1!", false}, {"Abcde1!", false},
                {"Abcdefgh1!Abcdefg", false}, {"Abcdefgh1", false}, {"abcdefg1!", false},
                {"ABCDEFG1!", false},         {"Abcdefgh!", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.valid, Encryption::IsValidPassword(row.text));
    }
}

// The engine against the simulated controller of the encryption fixture.
class EngineOnMachine : public configtest::ControllerOnMachine {
protected:
    void SetUp() override {
        Encryption::ForgetAllLogins();
        Start(configtest::ConfigText("encryption.json"), 32, 128);
        // Has to follow Start, which supplies the controller; a test that calls Start again must
        // set the identifier again.
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }
    void TearDown() override {
        Encryption::ForgetAllLogins();
        configtest::ControllerOnMachine::TearDown();
    }
    // Sets the answers the simulated controller gives to successive key status reads. In the tests
    // below {0, 0, 0} keeps the engine polling, {3, 0, 3} ends in success and {4, 0, 0} ends in
    // "key not found".
    void Script(std::vector<std::array<std::uint8_t, 3>> steps) {
        machine_->Modify(
            [&](sim::Hardware& hw) { hw.controllers[0]->encryption->keyExchangeScript = steps; });
    }
    // Counts the key status reads logged since the mark. Writes are left out because they share
    // the command number 0x1E with the reads.
    std::size_t KeyStatusReads(std::uint64_t mark) {
        std::size_t n = 0;
        for (const auto& r : machine_->Log().BmicSince(0x1E, mark))
            if (!r.bmicWrite && r.bmicParameter == 7) ++n;
        return n;
    }
};

TEST_F(EngineOnMachine, RemoteKeyExchangePollsUntilTheControllerAnswers) {
    Encryption engine(&Controller());
    Script({{0, 0, 0}, {0, 0, 0}, {3, 0, 3}});
    std::uint64_t mark = machine_->Log().Mark();
    // Discards waits recorded earlier, so the list compared below belongs to this exchange.
    clock_.ClearSleeps();
    Core::OperationReturn done;
    engine.SetKeyEncryptionKey("remote-key", false, done);
    EXPECT_TRUE(done.IsSuccess());
    EXPECT_EQ(3u, KeyStatusReads(mark));
    // Three reads need two waits, one after each unfinished answer; the final answer is not
    // followed by another.
    EXPECT_EQ((std::vector<std::uint32_t>{250, 250}), clock_.Sleeps());

    Script({{0, 0, 0}, {4, 0, 0}});
    Core::OperationReturn missing;
    engine.SetKeyEncryptionKey("remote-key", false, missing);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, missing.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY_NOT_FOUND,
              missing.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));

    // A refused key: no poll and no wait.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x0A));
    // A new mark keeps the reads of the two earlier exchanges out of the count.
    mark = machine_->Log().Mark();
    clock_.ClearSleeps();
    Core::OperationReturn refused;
    engine.SetKeyEncryptionKey("remote-key", false, refused);
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_UNABLE_TO_RETRIEVE_KEY,
              refused.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_EQ(0u, KeyStatusReads(mark));
    EXPECT_TRUE(clock_.Sleeps().empty());
}

TEST_F(EngineOnMachine, RecoveryAnswerSetsANewPasswordAndLogsIn) {
    Encryption engine(&Controller());
    Core::OperationReturn set;
    engine.SetRecoveryParams("First pet?", "Rex the dog", set);
    ASSERT_TRUE(set.IsSuccess()) << "nobody may set it before a crypto-officer password exists";

    std::string password = "New#Password1234";
    Core::OperationReturn wrong;
    // A wrong answer logs nobody in and leaves the new password intact, which lets the same string
    // serve for the second attempt.
    engine.RecoverPassword(password, "Rex the cat", wrong);
    EXPECT_FALSE(wrong.IsSuccess());
    EXPECT_FALSE(engine.IsLoggedIn());
    EXPECT_EQ("New#Password1234", password);

    Core::OperationReturn right;
    engine.RecoverPassword(password, "Rex the dog", right);
    EXPECT_TRUE(right.IsSuccess());
    EXPECT_TRUE(engine.IsRoleLoggedIn(Encryption::kCryptoOfficer));
    EXPECT_TRUE(password.empty());
    // The firmware now takes the new password as the login of a write.
    Core::OperationReturn rekey;
    // Success here shows that the simulated controller and the remembered login agree on the new
    // password, beyond what the engine reports about itself.
    engine.SendControllerRekey(rekey);
    EXPECT_TRUE(rekey.IsSuccess());
}

TEST_F(EngineOnMachine, LocalKeyCacheAttributesAndSwitch) {
    Encryption engine(&Controller());
    EXPECT_FALSE(engine.IsLocalKEKCacheSupported());
    // Starts again with a configuration that has a key cache, since the plain one reports none.
    // The engine above belongs to the first controller, so a new one is built afterwards.
    Start(configtest::EditedConfig(
              "encryption.json",
              [](nlohmann::json& c) {
                  c["encryption"]["localKeyCache"] = {{"enabled", false}, {"persistent", true}};
              }),
          32, 128);
    controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    // A cache that reports neither retry values nor persistence.
    machine_->Modify([](sim::Hardware& hw) {
        // Changed before the attributes are read, so that the engine meets a controller whose
        // configuration says "persistent" but which does not support reporting it.
        sim::EncryptionState& s = *hw.controllers[0]->encryption;
        s.cacheRetryAttemptsSettable = s.cacheRetryIntervalSettable = false;
        s.localKeyCachePersistenceSupported = false;
    });
    Encryption cached(&Controller());
    EXPECT_TRUE(cached.IsLocalKEKCacheSupported());
    // Filled with values beforehand to tell a field that is reset from one that is left alone.
    Encryption::LocalKEKCacheAttributes attributes;
    attributes.currentAttempts = 9;  // cleared on entry
    attributes.maxAttempts = 7;      // kept: the controller reports no retry attempts
    Core::OperationReturn result;
    cached.SenseLocalKEKCacheAttributes(attributes, result);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_TRUE(attributes.supported);
    EXPECT_FALSE(attributes.attemptsValid);
    EXPECT_EQ(0u, attributes.currentAttempts);
    EXPECT_EQ(7u, attributes.maxAttempts);
    // 0x02 has bit 1 set and bit 3 (0x08) clear, so the persistence bit is present but must not be
    // believed.
    EXPECT_EQ(0x02u, attributes.flags);
    EXPECT_FALSE(attributes.persistent) << "bit 1 of the flags is valid only with bit 3";

    cached.SetLocalKEKCache(0x01, 0, 0, result);
    EXPECT_TRUE(result.IsSuccess());
    bool enabled = false;
    // Looks at the simulated hardware itself and not at the engine's result. The configuration
    // started with the cache disabled, so a true value here comes from the call above.
    machine_->Inspect([&](const sim::Hardware& hw) {
        enabled = hw.controllers[0]->encryption->localKeyCacheEnabled;
    });
    EXPECT_TRUE(enabled);
}

}  // namespace
