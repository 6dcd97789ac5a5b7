// The controller's encryption reads (1Eh) from its encryption state, the encryption flags of the
// identify data and page 7/1, the power and out-of-band reads whose replies field overrides reach.
// Replies are checked at literal offsets.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

// The members of one controller object without the enclosing braces, so that Load and the
// configuration test can append further keys after a comma.
constexpr char kController[] =
    R"("id": "ctl1", "model": "ZK RA-420", "serial": "ZKT01", "firmware": "2.10",
       "pci": {"vendor": "0xC1A0", "device": "0x0301"},
       "ports": [{"name": "1I"}, {"name": "2I"}])";

// Offset of a page's header in a SENSE_FEATURE reply; 0 when absent.
std::size_t PageAt(const Bytes& d, int page, int sub) {
    // Bytes 2 and 3 give the total length, and pages follow from byte 4, each with a four-byte
    // header: page, subpage, 16-bit length. A page at 4 with 12 data bytes puts the next at 20. No
    // page can start at 0, which frees that value to mean absent.
    const std::size_t total = Common::GetLe16(d, 2);
    for (std::size_t at = 4; at + 4 <= total; at += 4 + Common::GetLe16(d, at + 2))
        if (d[at] == page && d[at + 1] == sub) return at;
    return 0;
}

// There is no SetUp: each test calls Load with the state it needs. TearDown closes the handle and
// requires, for every test, that no encoding fault was counted.
class SimEncryptionAndPower : public ::testing::Test {
protected:
    // The controller with `more` keys (e.g. its encryption state).
    void Load(const std::string& more = "") {
        // Loading again replaces the machine, so a test that calls Load twice must close the old
        // handle first.
        machine_ = LoadJson(std::string("{\"controllers\": [{") + kController +
                            (more.empty() ? "" : ", " + more) + "}]}");
        ASSERT_TRUE(machine_);
        h_ = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    }
    void TearDown() override {
        if (machine_) machine_->Close(h_);
        EXPECT_EQ(0u, sim::EncodingFaultCount());
    }
    // Returns the answer unchecked, so tests that expect a refusal look at scsiStatus themselves.
    // Read is the variant for commands that must succeed.
    Answer Send(std::uint8_t opcode, std::uint32_t parameter, std::uint32_t size = 512,
                bool write = false) {
        return SendBmic(*machine_, h_, write, opcode, parameter, 0, size);
    }
    Bytes Read(std::uint8_t opcode, std::uint32_t parameter, std::uint32_t size = 512) {
        const Answer a = Send(opcode, parameter, size);
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_EQ(0, a.scsiStatus);
        return a.data;
    }
    void Modify(const std::function<void(sim::Controller&)>& change) {
        machine_->Modify([&](sim::Hardware& hw) { change(*hw.controllers.at(0)); });
    }
    std::unique_ptr<sim::Machine> machine_;
    // Stays invalid until Load has opened the adapter.
    Platform::Handle h_ = Platform::kInvalidHandle;
};

TEST_F(SimEncryptionAndPower, EncryptionReadsReportTheState) {
    Load(R"("encryption": {"enabled": true, "keyManagement": "remote",
        "cryptoOfficerPasswordSet": true, "bootPasswordSet": true, "locked": true,
        "bootUnlockAttempts": 3, "cryptoAttemptsRemaining": 4, "userAttemptsRemaining": 2,
        "cryptoLockoutSeconds": 30, "userLockoutSeconds": 90, "keyManagerRetrieval": 3,
        "keyManagerConnection": 1, "bootStatus": 5, "recoveryQuestion": "First pet?",
        "features": "0xA00005"})");
    const Bytes question = Read(0x1E, 3);
    EXPECT_EQ("First pet?", Text(question, 0, 256));
    // The question has ten characters, bytes 0 to 9, so byte 10 is the first one after the text
    // and must be zero.
    EXPECT_EQ(0, question[10]);
    EXPECT_EQ(0u, Common::GetLe32(Read(0x1E, 1), 0)) << "no local key cache";
    EXPECT_EQ(0x3003, Common::GetLe16(Read(0x1E, 6), 0));
    const Bytes passwords = Read(0x1E, 9);
    // After the leading 2 come two pairs of remaining attempts and lockout seconds, the crypto
    // officer's at bytes 4 and 8 and the user's at 12 and 16.
    EXPECT_EQ(2u, Common::GetLe32(passwords, 0));
    EXPECT_EQ(4u, Common::GetLe32(passwords, 4));
    EXPECT_EQ(30u, Common::GetLe32(passwords, 8));
    EXPECT_EQ(2u, Common::GetLe32(passwords, 12));
    EXPECT_EQ(90u, Common::GetLe32(passwords, 16));
    const Bytes keyManager = Read(0x1E, 10);
    EXPECT_EQ(3, keyManager[0]);
    EXPECT_EQ(1, keyManager[1]);
    const Bytes boot = Read(0x1E, 8);
    EXPECT_EQ(1u, Common::GetLe32(boot, 0));
    EXPECT_EQ(5u, Common::GetLe32(boot, 4));
    const Bytes ikek = Read(0x1E, 7);
    EXPECT_EQ(3, ikek[0]) << "obtained from the key manager";
    EXPECT_EQ(0, ikek[1]);
    const Bytes features = Read(0x1E, 13);
    EXPECT_EQ(24, features[0]);
    EXPECT_EQ(0xA00005u, Common::GetLe32(features, 4));

    // Enabled, remote key set, crypto-officer password, boot password and recovery parameters
    // set.
    const Bytes identify = Read(0x11, 0, 1024);
    // Five bits are set in this value, as many as the states named above.
    EXPECT_EQ(0x0A010801u, Common::GetLe32(identify, 282));
    EXPECT_EQ(0x01, identify[126]);
    const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
    const std::size_t page = PageAt(pages, 7, 1);
    // Zero means that the page is absent; going on would read a byte near the start of the reply
    // instead of the page's first data byte.
    ASSERT_NE(0u, page);
    EXPECT_EQ(0x41, pages[page + 4]) << "supported, features broken out";

    // Nothing of this is a state change; unknown sub-commands and the write direction are refused.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
    EXPECT_EQ(2, Send(0x1E, 4).scsiStatus);
    // A write to the sub-command that reads the question must be refused; reading the question
    // once more shows that it was not overwritten.
    EXPECT_EQ(2, Send(0x1E, 3, 512, true).scsiStatus);
    EXPECT_EQ(question, Read(0x1E, 3)) << "the question stays";
}

TEST_F(SimEncryptionAndPower, LocalKeysAndNoBreakout) {
    Load(R"("encryption": {"enabled": true})");
    EXPECT_EQ(0x00020005u,
              Common::GetLe32(Read(0x11, 0, 1024), 282));  // enabled, standalone, local key
    EXPECT_EQ(0, Read(0x1E, 7)[0]) << "no initial key exchange";
    // The configuration has no "features" key, so sub-command 13 is refused and page 7/1 shows
    // 01h, without the 40h that marked the breakout in the test above.
    EXPECT_EQ(2, Send(0x1E, 13).scsiStatus) << "the features are not broken out";
    const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
    EXPECT_EQ(0x01, pages[PageAt(pages, 7, 1) + 4]);
    const Bytes question = Read(0x1E, 3);
    EXPECT_EQ(Bytes(256, 0), Bytes(question.begin(), question.begin() + 256)) << "no question";
}

TEST_F(SimEncryptionAndPower, SkippableBootPasswordAndLocalKeyCache) {
    struct Case {
        const char* name;
        const char* state;
        // dwSupportedBits (supported, retry count, interval, persistence), the control word
        // (enabled, persistent: the boot password may be skipped) and dwEncryptionStatus.
        std::uint32_t cacheSupported, cacheFlags, status;
        // The same capability has a different bit in each reply: 40h in the identify data, 20h in
        // page 7/1, where 40h means that the features are broken out. The last case has all of
        // them: 41h there and 61h here.
        std::uint8_t identifyFlags, pageFlags;
    };
    const Case cases[] = {
        {"skip supported, persistent cache enabled",
         R"("keyManagement": "remote", "skipControllerPasswordSupported": true,
            "localKeyCache": {"enabled": true, "persistent": true})",
         0x0F, 0x03, 0x10000400, 0x41, 0x21},
        {"cache neither enabled nor persistent", R"("localKeyCache": {})", 0x0F, 0, 0x00000004,
         0x01, 0x01},
        {"no cache, skip supported, features broken out",
         R"("skipControllerPasswordSupported": true, "features": 1)", 0, 0, 0x00000004, 0x41, 0x61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first round has no machine yet. Later rounds must close the handle while its machine
        // still exists; the last one is left to TearDown.
        if (machine_) machine_->Close(h_);
        Load(std::string(R"("encryption": {)") + c.state + "}");
        const Bytes cache = Read(0x1E, 1);
        // The cache counts as supported as soon as its object is configured, even an empty one;
        // that gives 0Fh here and 0 in the control word.
        EXPECT_EQ(c.cacheSupported, Common::GetLe32(cache, 0));
        EXPECT_EQ(c.cacheFlags, Common::GetLe32(cache, 16));
        const Bytes identify = Read(0x11, 0, 1024);
        // None of the cases sets "enabled", so bit 0 of the status stays clear in all three.
        EXPECT_EQ(c.status, Common::GetLe32(identify, 282));
        EXPECT_EQ(c.identifyFlags, identify[126]) << "skip is bit 6 there";
        const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
        EXPECT_EQ(c.pageFlags, pages[PageAt(pages, 7, 1) + 4]) << "skip is bit 5 there";
    }
}

TEST_F(SimEncryptionAndPower, WithoutEncryptionNothingIsAnswered) {
    Load();
    // Send is used here because Read would report the refusal as a test failure.
    EXPECT_EQ(2, Send(0x1E, 3).scsiStatus);
    EXPECT_EQ(0u, Common::GetLe32(Read(0x11, 0, 1024), 282));
    EXPECT_EQ(0, Read(0x11, 0, 1024)[126]);
    const Bytes pages = Read(0x61, 0xFFFF0000, 1024);
    EXPECT_EQ(0, pages[PageAt(pages, 7, 1) + 4]);
}

TEST_F(SimEncryptionAndPower, OverridesReachEachSubCommandAlone) {
    Load(R"("encryption": {"enabled": true, "bootUnlockAttempts": 1})");
    // The overrides are set on the running machine, after loading. Each names a structure and a
    // field, and must change the reply of that sub-command only.
    Modify([](sim::Controller& c) {
        c.overrides.SetField("ENCRYPTION_BOOT_PASSWORD_STATUS", "wStatus", 0x3003);
        c.overrides.SetField("ENCRYPTION_KEY_MANAGER_STATUS", "bConnectionStatus", 6);
    });
    EXPECT_EQ(0x3003, Common::GetLe16(Read(0x1E, 6), 0));
    EXPECT_EQ(6, Read(0x1E, 10)[1]);
    EXPECT_EQ(2u, Common::GetLe32(Read(0x1E, 9), 0)) << "other sub-commands untouched";
}

TEST_F(SimEncryptionAndPower, PowerAndOutOfBandRepliesTakeOverrides) {
    Load(R"("power": {"mode": "low"}, "overrides": {"fields": [
        {"structure": "GET_POWER_MODE", "field": "dwWarningMap", "value": 64},
        {"structure": "GET_DEFAULT_POWER_MODE", "field": "bDefaultPowerMode", "value": 2},
        {"structure": "OOB_MESSAGE_INTERFACE", "field": "bPendingI2CSlaveAddr", "value": 208}]})");
    // Here the overrides come from the configuration instead. They are given in decimal and
    // checked in hex: 64 is 40h and 208 is D0h.
    const Bytes mode = Read(0xEE, 1, 17);
    EXPECT_EQ(1u, Common::GetLe32(mode, 0));
    EXPECT_EQ(1u, Common::GetLe32(mode, 4));
    EXPECT_EQ(0x40u, Common::GetLe32(mode, 8));
    // The reply is a single byte; at() fails the test with an exception if the data came back
    // empty.
    EXPECT_EQ(2, Read(0xEE, 3, 1).at(0));
    EXPECT_EQ(2, Send(0xEE, 5, 16).scsiStatus) << "other parameters stay refused";
    const Bytes oob = Read(0x80, 0x60000, 256);
    EXPECT_EQ(0xDE, oob[2]);
    EXPECT_EQ(0xD0, oob[6]);
}

// No fixture is used, as none of these configurations yields a machine to open.
TEST(SimEncryptionAndPowerConfig, BadEncryptionStatesAreConfigurationErrors) {
    struct Case {
        const char* name;
        std::string keys;
        // Part of the error text: the path of the offending key and, in most cases, the reason.
        // The numeric cases lie one past their limit, 16 against 15 and 257 characters against
        // 256.
        std::string expected;
    };
    const Case cases[] = {
        {"key management", R"("encryption": {"keyManagement": "cloud"})",
         "/encryption/keyManagement: \"cloud\" is not one of"},
        {"unlock attempts", R"("encryption": {"bootUnlockAttempts": 16})",
         "/encryption/bootUnlockAttempts: 16 is out of range 0..15"},
        {"password", R"("encryption": {"password": "secret"})",
         "/encryption/password: unknown key"},
        {"cache key", R"("encryption": {"localKeyCache": {"key": "secret"}})",
         "/encryption/localKeyCache/key: unknown key"},
        {"cache flag", R"("encryption": {"localKeyCache": {"persistent": 1}})",
         "/encryption/localKeyCache/persistent:"},
        {"question", R"("encryption": {"recoveryQuestion": ")" + std::string(257, 'Q') + "\"}",
         "/encryption/recoveryQuestion: longer than 256 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FromJson is called directly because the test needs the error it returns.
        const auto loaded = sim::Machine::FromJson(
            std::string("{\"controllers\": [{") + kController + ", " + c.keys + "}]}", "test.json");
        EXPECT_FALSE(loaded.ok());
        EXPECT_NE(std::string::npos, loaded.error.find(c.expected)) << loaded.error;
    }
}

}  // namespace
