// The simulated SPDM endpoint: the configuration block, the EBh reads at literal offsets and the
// writes that change the slots.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Slot 2's 32764 chain bytes and the four-byte length before them make 32768, the full size of the
// import buffer used below, so the configuration holds a chain at that limit.
constexpr char kSpdmMachine[] = R"({"controllers": [{
  "id": "ctl", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0SPDM002", "firmware": "4.00",
  "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "spdm": {"version": 16, "flags": "0x27", "endpointId": 9,
           "authorityKeyId": "00112233445566778899AABBCCDDEEFF01234567",
           "slots": [{"status": 0, "chainBytes": 100}, {"status": 1}, {"status": 0, "chainBytes": 32764}]}}]})";

class SimSpdm : public SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kSpdmMachine); }
};

TEST_F(SimSpdm, ReadsAnswerTheConfiguredEndpointAndWritesChangeTheSlots) {
    ConcreteBMICDevice ctl = Bmic("ctl");
    SenseControllerControllerInfo info;
    ASSERT_TRUE(info.Execute(ctl));
    EXPECT_EQ(9, info.GetBytes()[0]);     // bEID
    EXPECT_EQ(16, info.GetBytes()[5]);    // bSPDMVersion
    EXPECT_EQ(0x27, info.GetBytes()[7]);  // dwFlags, packed at 7
    SenseControllerSPDMAuthorityKeyID key;
    ASSERT_TRUE(key.Execute(ctl));
    EXPECT_EQ("00112233445566778899AABBCCDDEEFF01234567", HexOf(key.GetBytes(), 20));
    SenseControllerSPDMSlotCertChain chain(2);
    ASSERT_TRUE(chain.Execute(ctl));
    EXPECT_EQ(32764u, Common::GetLe32({chain.GetBytes(), 8}, 0));
    // Chain bytes start after the four-byte length, so this is byte 5 of the chain. It must be 2 *
    // 31 + 5 * 7 = 97; slot 1 would give 66 and byte 4 would give 90, so a wrong slot or a shift
    // shows.
    EXPECT_EQ(static_cast<std::uint8_t>(2 * 31 + 5 * 7), chain.GetBytes()[4 + 5]);

    // Import into slot 1, invalidate slot 2; slot 0 takes neither.
    SetControllerSPDMImportSecurityCert::Buffer data;
    // The length excludes its own four bytes. With 3 here and one byte set after it, the slot must
    // store C0, 0, 0 and none of the rest of the buffer.
    Common::PutLe32({data.Bytes(), 32768}, 0, 3);
    data.Bytes()[4] = 0xC0;
    SetControllerSPDMImportSecurityCert import(data, 1);
    ASSERT_TRUE(import.Execute(ctl));
    SetControllerSPDMInvalidateSlot invalidate(SetControllerSPDMInvalidateSlot::Buffer(), 2);
    ASSERT_TRUE(invalidate.Execute(ctl));
    // The data is what slot 1 has just accepted, so the refusal depends on the slot number.
    SetControllerSPDMImportSecurityCert intoZero(data, 0);
    EXPECT_FALSE(intoZero.Execute(ctl));
    machine_->Inspect([](const sim::Hardware& hw) {
        const auto& s = *hw.controllers[0]->spdm;
        EXPECT_EQ(0, s.slots[1].status);
        EXPECT_EQ((std::vector<std::uint8_t>{0xC0, 0, 0}), s.slots[1].chain);
        EXPECT_EQ(1, s.slots[2].status);
        EXPECT_TRUE(s.slots[2].chain.empty());
        EXPECT_EQ(0, s.slots[0].status);
    });
    // The same states read back by command: byte 0 is 0 for the filled slot and 1 for the
    // invalidated one.
    for (std::uint8_t slot : {1, 2}) {
        SenseControllerSPDMSlotInfo status(slot);
        ASSERT_TRUE(status.Execute(ctl));
        EXPECT_EQ(slot == 1 ? 0 : 1, status.GetBytes()[0]);
    }
}

TEST_F(SimSpdm, ABadBlockIsAConfigurationError) {
    std::string bad = kSpdmMachine;
    // Forty hex digits are 20 key bytes; four digits leave two. The rest of the block stays valid,
    // so the error must name this member.
    bad.replace(bad.find("00112233445566778899AABBCCDDEEFF01234567"), 40, "0011");
    const sim::LoadResult loaded = sim::Machine::FromJson(bad, "bad.json");
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(std::string::npos, loaded.error.find("/controllers/0/spdm/authorityKeyId"))
        << loaded.error;
}

}  // namespace
