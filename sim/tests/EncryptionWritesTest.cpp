// The controller's encryption writes (1Eh write): password verification against salted hashes,
// the login every other write carries, the rekey key types, the scripted key exchange, the mode and
// the return to factory. Structures are built at literal offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "sim/src/Faults.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/src/controller/EncryptionReads.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

// Sends the simulated controller's 1Eh writes and checks them from two sides: the status that
// comes back, and the state or read data they leave behind. The fixture loads a machine with one
// drive, opens its adapter and gives role 0 a password, so a test begins with a working login.
// Requests are 512-byte buffers started by EncryptionWriteWithLogin, extended with further fields
// by the test and sent through Write with a subcommand. Modify and Get reach the controller object
// directly, to set up or read state without a command. SetUp builds a new machine for each test,
// but the steps inside a test build on one another.
constexpr char kEncryptionWritesMachine[] = R"({"controllers": [{"id": "ctl1", "model": "ZK RA-420",
   "serial": "ZKT01", "firmware": "2.10", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
   "encryption": {"enabled": true},
   "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}],
   "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10}]}]})";
// Exactly 16 characters, so it fills the password field with no zero byte after it. A shorter
// password leaves zeros in the rest of the field.
constexpr char kEncryptionWritesPassword[] = "Officer#Pass1234";

// Two layouts are in use. By default the password is at 0 and the role at 16; with passwordAt 4
// and roleAt 0 the role comes first. Both logins end at byte 20, which is why the tests put their
// further fields at 20 and up.
Bytes EncryptionWriteWithLogin(std::uint32_t role, const std::string& password,
                               std::size_t passwordAt = 0, std::size_t roleAt = 16) {
    Bytes d(512, 0);
    // Capped at 16 bytes: in the default layout one more byte would land in the role field at 16.
    std::memcpy(d.data() + passwordAt, password.data(), std::min<std::size_t>(password.size(), 16));
    Common::PutLe32(d, roleAt, role);
    return d;
}

class SimEncryptionWrites : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = LoadJson(kEncryptionWritesMachine);
        ASSERT_TRUE(machine_);
        h_ = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
        // The password goes straight into the model, so the other tests do not depend on the write
        // that changes passwords (0Ch).
        Modify([](sim::Controller& c) { c.encryption->SetPassword(0, kEncryptionWritesPassword); });
    }
    void TearDown() override {
        // TearDown also runs when an assertion has ended SetUp early, and machine_ is null if the
        // configuration did not load.
        if (machine_) machine_->Close(h_);
        EXPECT_EQ(0u, sim::EncodingFaultCount());
    }
    // True needs both a carried command and SCSI status 0. False covers a failed send as well as a
    // refusal by the controller, so tests that care about the difference also look at the state.
    bool Write(std::uint32_t sub, const Bytes& data) {
        const Answer a = SendBmic(*machine_, h_, true, 0x1E, sub, 0, 512, data);
        return a.ok && a.scsiStatus == 0;
    }
    // Uses the default login layout and adds the rekey type at 20 and the index at 24. The index
    // matters to the types that act on a logical drive; the tests pass 0 for the controller key.
    Bytes Rekey(std::uint32_t role, const std::string& password, std::uint32_t type,
                std::uint32_t index) {
        Bytes d = EncryptionWriteWithLogin(role, password);
        Common::PutLe32(d, 20, type);
        Common::PutLe32(d, 24, index);
        return d;
    }
    void Modify(const std::function<void(sim::Controller&)>& change) {
        machine_->Modify([&](sim::Hardware& hw) { change(*hw.controllers.at(0)); });
    }
    template <class Read>
    auto Get(Read read) {
        // The type follows from what the callback returns. It must be a value that can be
        // default-constructed: a reference could not be initialised this way, and would point into
        // state that is to be read only inside Inspect.
        decltype(read(std::declval<const sim::Controller&>())) value{};
        machine_->Inspect([&](const sim::Hardware& hw) { value = read(*hw.controllers.at(0)); });
        return value;
    }
    std::unique_ptr<sim::Machine> machine_;
    Platform::Handle h_ = Platform::kInvalidHandle;
};

TEST_F(SimEncryptionWrites, VerificationCountsMissesAndLocksOut) {
    EXPECT_TRUE(Write(0x14, EncryptionWriteWithLogin(0, kEncryptionWritesPassword)));
    // The right password without its last character. Its 16th byte is zero, so a comparison that
    // stopped at the shorter length would wrongly accept it. This single miss brings the count to
    // 4.
    EXPECT_FALSE(Write(0x14, EncryptionWriteWithLogin(0, "Officer#Pass123")));
    EXPECT_EQ(4u,
              Get([](const sim::Controller& c) { return c.encryption->cryptoAttemptsRemaining; }));
    EXPECT_FALSE(Write(0x14, EncryptionWriteWithLogin(1, kEncryptionWritesPassword)))
        << "no user password set";
    // Sets the count to zero directly instead of sending more misses. The next login has the
    // correct password, so its refusal comes from the count alone.
    Modify([](sim::Controller& c) { c.encryption->cryptoAttemptsRemaining = 0; });
    EXPECT_FALSE(Write(0x14, EncryptionWriteWithLogin(0, kEncryptionWritesPassword)))
        << "locked out";
}

TEST_F(SimEncryptionWrites, WritesCarryAValidLogin) {
    const struct {
        const char* name;
        std::uint32_t role;
        std::string password;
        bool accepted;
    } rows[] = {{"crypto officer", 0, kEncryptionWritesPassword, true},
                {"wrong password", 0, "Officer#Pass1235", false},
                {"nobody once a password is set", 0xFFFFFFFF, "", false},
                {"unknown role", 7, kEncryptionWritesPassword, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Read again for each row, because an accepted row raises the generation. The check is
        // relative: one more after an accepted write, unchanged after a refused one.
        const auto before =
            Get([](const sim::Controller& c) { return c.encryption->controllerKeyGeneration; });
        EXPECT_EQ(row.accepted, Write(0x10, Rekey(row.role, row.password, 1, 0)));
        EXPECT_EQ(before + (row.accepted ? 1u : 0u), Get([](const sim::Controller& c) {
                      return c.encryption->controllerKeyGeneration;
                  }));
    }
    Modify([](sim::Controller& c) { c.encryption->SetPassword(0, ""); });
    // The table saw role 0xFFFFFFFF refused with the same request. Its acceptance here shows that
    // the answer depends on the state of role 0's password and not just on the role number.
    EXPECT_TRUE(Write(0x10, Rekey(0xFFFFFFFF, "", 1, 0))) << "before any crypto-officer password";
}

TEST_F(SimEncryptionWrites, RekeyTypesChangeTheLogicalDrive) {
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // Known bytes at the start of the drive tell a rekey that keeps the data (type 4) from one
    // that clears it (type 8).
    Modify([&](sim::Controller& c) { c.logicalDrives.at(0).data.Write(0, 4, bytes); });
    auto flags = [&] {
        return Get([](const sim::Controller& c) { return c.logicalDrives.at(0).encryptionFlags; });
    };
    auto first = [&] {
        return Get([](const sim::Controller& c) {
            std::uint8_t b[4];
            c.logicalDrives.at(0).data.Read(0, 4, b);
            return Bytes(b, b + 4);
        });
    };
    ASSERT_TRUE(Write(0x10, Rekey(0, kEncryptionWritesPassword, 2, 0)));
    EXPECT_EQ(1u,
              Get([](const sim::Controller& c) { return c.logicalDrives.at(0).keyGeneration; }));
    ASSERT_TRUE(Write(0x10, Rekey(0, kEncryptionWritesPassword, 4, 0)));
    EXPECT_EQ(0x01, flags());
    EXPECT_EQ(Bytes({1, 2, 3, 4}), first());
    // Type 16 clears the flag that type 4 set. It has to come before type 8, or the flag would
    // already be 1 and the check after type 8 would prove nothing.
    ASSERT_TRUE(Write(0x10, Rekey(0, kEncryptionWritesPassword, 16, 0)));
    EXPECT_EQ(0x00, flags());
    ASSERT_TRUE(Write(0x10, Rekey(0, kEncryptionWritesPassword, 8, 0)));
    EXPECT_EQ(0x01, flags());
    EXPECT_EQ(Bytes(4, 0), first());
    EXPECT_FALSE(Write(0x10, Rekey(0, kEncryptionWritesPassword, 2, 9))) << "no logical drive 9";

    // A rejected write leaves the state as it was.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x10).OnStateChanges());
    // Type 16 cleared the flag when it was accepted above, so a flag still at 1 shows that the
    // injected rejection came before the change.
    EXPECT_FALSE(Write(0x10, Rekey(0, kEncryptionWritesPassword, 16, 0)));
    EXPECT_EQ(0x01, flags());
}

TEST_F(SimEncryptionWrites, KeyExchangeModeAndFactoryReset) {
    // Two scripted steps. The first status read answers from the first, the second from the
    // second, and later reads stay on the last.
    Modify([](sim::Controller& c) { c.encryption->keyExchangeScript = {{0, 0, 0}, {3, 0, 3}}; });
    ASSERT_TRUE(Write(0x0A, EncryptionWriteWithLogin(0, kEncryptionWritesPassword)));
    // Each call sends a new read and so moves the script on. The three checks below depend on
    // their number and order; an extra call between them would shift the results.
    auto status = [&] { return SendBmic(*machine_, h_, false, 0x1E, 7, 0, 512).data; };
    EXPECT_EQ(0, status()[0]);
    EXPECT_EQ(3, status()[0]);
    EXPECT_EQ(3, status()[2]) << "the last step repeats";

    Bytes mode = EncryptionWriteWithLogin(0, kEncryptionWritesPassword);
    Common::PutLe32(mode, 20, 0x01);  // enabled, remote keys
    ASSERT_TRUE(Write(0x0D, mode));
    // The mask looks at bits 0 and 2 alone: bit 0 must be set and bit 2 clear.
    EXPECT_EQ(0x01u,
              Get([](const sim::Controller& c) { return sim::EncryptionStatusBits(c); }) & 0x05u);
    Modify([](sim::Controller& c) { c.encryption->selfTestFailed = true; });
    // The same buffer was accepted above; the self-test flag is the one thing that changed.
    EXPECT_FALSE(Write(0x0D, mode)) << "refused while the self-test has failed";

    // This request carries no login, just the value 1 at offset 0. It is accepted although
    // selfTestFailed is still set.
    Bytes factory(512, 0);
    Common::PutLe32(factory, 0, 1);
    ASSERT_TRUE(Write(0x12, factory));
    EXPECT_FALSE(Get([](const sim::Controller& c) { return c.encryption->enabled; }));
    EXPECT_FALSE(
        Get([](const sim::Controller& c) { return c.encryption->passwords[0].has_value(); }));
}

TEST_F(SimEncryptionWrites, PasswordsRolesAndBootPasswordChange) {
    Bytes change = EncryptionWriteWithLogin(0, kEncryptionWritesPassword, 4,
                                            0);  // dwMyRole at 0, bMyPassword at 4
    // The role to change is at 20 and its new 16-byte password at 24, after the login of the role
    // making the change.
    Common::PutLe32(change, 20, 1);
    std::memcpy(change.data() + 24, "User#Password123", 16);
    ASSERT_TRUE(Write(0x0C, change));
    // Role 1 is refused in the first test, where it has no password, so this login proves that the
    // change took effect.
    EXPECT_TRUE(Write(0x14, EncryptionWriteWithLogin(1, "User#Password123")));

    Bytes services = EncryptionWriteWithLogin(0, kEncryptionWritesPassword, 4, 0);
    Common::PutLe32(services, 20, 1);
    Common::PutLe32(services, 24, 0x40);
    ASSERT_TRUE(Write(0x20, services));
    // The value written for role 1 comes back at offset 40 of read 2, the same word that write 21h
    // changes next.
    EXPECT_EQ(0x40u, Common::GetLe32(SendBmic(*machine_, h_, false, 0x1E, 2, 0, 512).data, 40));
    ASSERT_TRUE(Write(0x21, EncryptionWriteWithLogin(0, kEncryptionWritesPassword, 4, 0)));
    EXPECT_EQ(0x00900000u,
              Common::GetLe32(SendBmic(*machine_, h_, false, 0x1E, 2, 0, 512).data, 40));

    // Must run before the boot password is set below, since the same request succeeds afterwards.
    EXPECT_FALSE(Write(0x1C, EncryptionWriteWithLogin(0, kEncryptionWritesPassword)))
        << "no boot password to suspend";
    Bytes boot = EncryptionWriteWithLogin(0, kEncryptionWritesPassword);
    // The field at 20 is still all zeros here. The same buffer is accepted once the password has
    // been copied in.
    EXPECT_FALSE(Write(0x19, boot)) << "an empty boot password";
    std::memcpy(boot.data() + 20, "Boot#Password", 13);  // bBootPassword at 20
    ASSERT_TRUE(Write(0x19, boot));
    ASSERT_TRUE(Write(0x1C, EncryptionWriteWithLogin(0, kEncryptionWritesPassword)));
    EXPECT_EQ(0x05, SendBmic(*machine_, h_, false, 0x1E, 6, 0, 512).data[0] & 0x05);
}

TEST_F(SimEncryptionWrites, FirmwareLockShowsInTheIdentifyData) {
    // Opcode 11h here is the identify read, not the 1Eh subcommand 11h that lockWrite sends. The
    // lock is bit 0x4000 of the 32-bit word at offset 282.
    auto locked = [&] {
        return (Common::GetLe32(SendBmic(*machine_, h_, false, 0x11, 0, 0, 1024).data, 282) &
                0x4000u) != 0;
    };
    // Action 0 locks and 1 unlocks, so a request with the login and nothing else would lock.
    auto lockWrite = [&](std::uint32_t action) {
        Bytes d = EncryptionWriteWithLogin(0, kEncryptionWritesPassword);  // bPassword, dwRole
        Common::PutLe32(d, 20, action);
        return Write(0x11, d);
    };
    EXPECT_FALSE(locked());
    ASSERT_TRUE(lockWrite(0));
    EXPECT_TRUE(locked());
    EXPECT_FALSE(lockWrite(2)) << "neither lock nor unlock";
    // The refused action must leave the lock on; the unlock that follows then has something to
    // change.
    EXPECT_TRUE(locked());
    ASSERT_TRUE(lockWrite(1));
    EXPECT_FALSE(locked());
}

}  // namespace
