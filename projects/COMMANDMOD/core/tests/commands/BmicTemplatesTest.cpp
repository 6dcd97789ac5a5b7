/*
 * Checks what the command templates put into a request and how they choose their transfer size.
 * The traits declared here give the opcode, the buffer size and, for self-sizing reads, the offset
 * of a length field in the reply; the tests run such commands against a device and compare the
 * recorded requests. Sizes learned from replies are kept per opcode in the device object, so what
 * one command learns can change the length the next one asks for.
 */
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"

#include <gtest/gtest.h>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "CommandTestSupport.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

struct TemplateParametersTrait : BmicTrait<0x64, 512> {};
struct TemplateSetParametersTrait : BmicTrait<0x63, 512> {};
struct ResetTrait : BmicTrait<0x40, 512> {};
// The last number is the byte offset of the reply's own length field: 196 here, 256 for the
// logical drive read below.
struct TemplateIdentifyTrait : SelfSizingBmicTrait<0x11, 1024, 196> {};
struct LdConfigTrait : SelfSizingBmicTrait<0x50, 1024, 256> {};
struct LdIdentifyTrait : BmicTrait<0x10, 512> {};
struct DriveTrait : BmicTrait<0x15, 3072> {};
// Shares opcode 0x64 with the 512-byte trait above, so that a test can show that sizes follow the
// opcode and not the trait.
struct SmallSameOpcodeTrait : BmicTrait<0x64, 16> {};
struct StatusFamilyTrait : BmicTrait<0xD4, 16> {};

// A reply of `size` bytes whose 32-bit length field at `offset` says `claimed`.
Bytes ReplyClaiming(std::size_t size, std::size_t offset, std::uint32_t claimed) {
    Bytes b(size, 0);
    Common::PutLe32(b, offset, claimed);
    return b;
}

class BmicTemplatesTest : public cmdtest::CommandTest {
protected:
    // Both numbers sit at the highest values that do not make a logical drive read probe first; 33
    // in the second argument or 129 in the third does.
    ConcreteBMICDevice controller{cmdtest::Address("ctl"), 32, 128};
    ConcreteBMICDevice bigController{cmdtest::Address("big"), 33, 128};
};

TEST_F(BmicTemplatesTest, RequestRecordsCarryTheCommandFields) {
    // The second argument lands in the high byte of the unit, so 0x05 is expected as 0x0500, while
    // a logical drive number fills the whole unit, as 0x0203 does below.
    SenseControllerCommand<TemplateParametersTrait> sense(0x01020304, 0x05, 0);
    ASSERT_TRUE(sense.Execute(controller));

    Common::copy_ptr<TemplateSetParametersTrait::Structure> data;
    data->bytes[0] = 0x5A;
    SetControllerCommand<TemplateSetParametersTrait> set(data, 0x10, 0x02, 0);
    ASSERT_TRUE(set.Execute(controller));

    NoTransferControllerCommand<ResetTrait> reset(0x18);
    ASSERT_TRUE(reset.Execute(controller));

    const std::uint16_t ld = 0x0203;
    SenseLogicalDriveCommand<LdIdentifyTrait> ldSense(ld, 1);
    ASSERT_TRUE(ldSense.Execute(controller));

    const auto calls = sys.Bmic();
    ASSERT_EQ(4u, calls.size());
    struct Expect {
        std::uint32_t direction;
        std::uint8_t opcode;
        std::uint32_t parameter;
        std::uint16_t unit;
        std::uint32_t length;
        std::uint32_t blockCount;
        bool hasBuffer;
    };
    const Expect expected[] = {
        {kDirectionIn, 0x64, 0x01020304, 0x0500, 512, 0, true},
        {kDirectionOut, 0x63, 0x10, 0x0200, 512, 0, true},
        {kDirectionNone, 0x40, 0x18, 0x0000, 0, 0, false},
        {kDirectionIn, 0x10, 0, 0x0203, 512, 1, true},
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].direction, calls[i].direction);
        EXPECT_EQ(expected[i].opcode, calls[i].opcode);
        EXPECT_EQ(expected[i].parameter, calls[i].parameter);
        EXPECT_EQ(expected[i].unit, calls[i].unit);
        EXPECT_EQ(expected[i].length, calls[i].length);
        EXPECT_EQ(expected[i].blockCount, calls[i].blockCount);
        EXPECT_EQ(expected[i].hasBuffer, calls[i].hasBuffer);
    }
    EXPECT_EQ(0x5A, calls[1].data.at(0));
    // Reads recorded their sizes; the write and the no-data command neither asked nor recorded.
    EXPECT_EQ(512u, controller.GetTransferSize(0x64));
    EXPECT_EQ(512u, controller.GetTransferSize(0x10));
    EXPECT_EQ(0u, controller.GetTransferSize(0x63));
    EXPECT_EQ(0u, controller.GetTransferSize(0x40));
}

TEST_F(BmicTemplatesTest, RemembereredSizeGrowsTheBuffer) {
    const std::uint8_t opcode = 0x64;
    // Larger than the trait's 512 bytes, so both request and buffer must grow to 2048; index 2047
    // then proves that the reply reached the end.
    controller.SetTransferSize(opcode, 2048);
    sys.Push(Answer::Data(Bytes(2048, 0x11)));
    SenseControllerCommand<TemplateParametersTrait> sense;
    ASSERT_TRUE(sense.Execute(controller));
    EXPECT_EQ(2048u, sys.Bmic().at(0).length);
    EXPECT_EQ(2048u, sense.GetBufferSize());
    EXPECT_EQ(0x11, sense.GetBytes()[2047]);

    // A smaller trait of the same opcode grows to the remembered size too.
    SenseControllerCommand<SmallSameOpcodeTrait> small;
    ASSERT_TRUE(small.Execute(controller));
    EXPECT_EQ(2048u, sys.Bmic().at(1).length);
}

TEST_F(BmicTemplatesTest, SelfSizingControllerReadProbesOnce) {
    struct Row {
        const char* name;
        Answer probe;
        std::size_t sends;
        std::uint32_t recorded;
    };
    const Row rows[] = {
        {"claim within the buffer", Answer::Data(ReplyClaiming(1024, 196, 800)), 1, 800},
        {"claim of the buffer size", Answer::Data(ReplyClaiming(1024, 196, 1024)), 1, 1024},
        {"claim of 0: trait size", Answer::Data(Bytes(1024, 0)), 1, 1024},
        {"failed probe: trait size", Answer::Check(5, 0x24), 1, 1024},
        {"larger claim: grown and sent again", Answer::Data(ReplyClaiming(1024, 196, 3000)), 2,
         3000},
        {"claim beyond the CDB's 16 bits is bounded",
         Answer::Data(ReplyClaiming(1024, 196, 0x7FFFFFFF)), 2, 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.bmic.clear();
        // A fresh device per row, because a size remembered from the previous row could replace
        // the 1024-byte probe.
        ConcreteBMICDevice device(cmdtest::Address("ctl"), 32, 128);
        sys.Push(row.probe);
        SenseControllerCommand<TemplateIdentifyTrait> identify;
        // With retries off, each send counted is either the probe or the larger read that follows
        // it.
        identify.SetRetryCount(0);
        identify.Execute(device);
        const auto calls = sys.Bmic();
        ASSERT_EQ(row.sends, calls.size());
        EXPECT_EQ(1024u, calls[0].length);
        if (row.sends == 2) {
            EXPECT_EQ(row.recorded, calls[1].length);
        }
        EXPECT_EQ(row.recorded, device.GetTransferSize(0x11));
        // A claim of 800 is recorded as 800 but the buffer stays at the trait's 1024; a claim of
        // 3000 makes both 3000.
        EXPECT_EQ(std::max<std::uint64_t>(1024, row.recorded), identify.GetBufferSize());

        // The size is remembered per opcode on that device: the next identify sends once, at that
        // size.
        sys.bmic.clear();
        SenseControllerCommand<TemplateIdentifyTrait> again;
        ASSERT_TRUE(again.Execute(device));
        ASSERT_EQ(1u, sys.Bmic().size());
        EXPECT_EQ(std::max<std::uint32_t>(1024, row.recorded), sys.Bmic()[0].length);
    }
}

TEST_F(BmicTemplatesTest, SelfSizingLogicalDriveReadProbesOnlyOnLargeControllers) {
    const std::uint16_t ld = 7;
    // The reply claims 4096, but a controller at the limits is not probed, so the read goes out
    // once and the size recorded is the 1024 asked for.
    sys.Push(Answer::Data(ReplyClaiming(1024, 256, 4096)));
    SenseLogicalDriveCommand<LdConfigTrait> small(ld);
    ASSERT_TRUE(small.Execute(controller));
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_EQ(1024u, controller.GetTransferSize(0x50));

    sys.bmic.clear();
    // A probe that states no larger size still sends a second time.
    sys.Push(Answer::Data(ReplyClaiming(1024, 256, 512)));
    SenseLogicalDriveCommand<LdConfigTrait> big(ld);
    ASSERT_TRUE(big.Execute(bigController));
    ASSERT_EQ(2u, sys.Bmic().size());
    EXPECT_EQ(1024u, sys.Bmic()[1].length);
    // The claim of 512 is what gets remembered, although the second send still used the trait's
    // 1024 bytes.
    EXPECT_EQ(512u, bigController.GetTransferSize(0x50));

    sys.bmic.clear();
    ConcreteBMICDevice manyDrives(cmdtest::Address("many"), 32, 129);
    // The claim of 2048 exceeds the trait's 1024, so the second send grows to it and must still
    // carry block count 5 and drive 7.
    sys.Push(Answer::Data(ReplyClaiming(1024, 256, 2048)));
    SenseLogicalDriveCommand<LdConfigTrait> grown(ld, 5);
    ASSERT_TRUE(grown.Execute(manyDrives));
    ASSERT_EQ(2u, sys.Bmic().size());
    EXPECT_EQ(2048u, sys.Bmic()[1].length);
    EXPECT_EQ(5u, sys.Bmic()[1].blockCount);
    EXPECT_EQ(7u, sys.Bmic()[1].unit);
}

TEST_F(BmicTemplatesTest, AReadPointedAtAnotherLogicalDriveKeepsNothingOfTheLastReply) {
    SenseLogicalDriveCommand<LdConfigTrait> read(3);
    sys.Push(Answer::Data(Bytes(1024, 0xAB)));
    ASSERT_TRUE(read.Execute(controller));
    // The next drive's reply fills only its first bytes: the rest reads as a new command's would.
    read.SetLogicalDrive(9);
    sys.Push(Answer::Data(Bytes(16, 0x01)));
    ASSERT_TRUE(read.Execute(controller));
    ASSERT_EQ(2u, sys.Bmic().size());
    EXPECT_EQ(3u, sys.Bmic()[0].unit);
    EXPECT_EQ(9u, sys.Bmic()[1].unit);
    EXPECT_EQ(9u, read.GetLogicalDrive());
    const std::uint8_t* bytes = read.GetBytes();
    EXPECT_EQ(0x01, bytes[15]);
    // Bytes 16 to 1023 held 0xAB after the first read; if they were not cleared in between, drive
    // 9 would appear to report drive 3's data.
    EXPECT_EQ(Bytes(1024 - 16, 0), Bytes(bytes + 16, bytes + 1024));
}

TEST_F(BmicTemplatesTest, PhysicalDriveAddressing) {
    // The drive number is split: the low byte 0x02 goes to the top byte of the parameter and the
    // high byte 0x01 to the top byte of the unit, giving 0x02000000 and 0x0100.
    SensePhysicalDriveCommand<DriveTrait, 0> plain(0x0102);
    ASSERT_TRUE(plain.Execute(controller));
    // The selector 0x07 fills the parameter byte below the drive number, turning 0x02000000 into
    // 0x02070000.
    SensePhysicalDriveCommand<DriveTrait, 1> withSelector(0x0102, 0x07);
    ASSERT_TRUE(withSelector.Execute(controller));
    Common::copy_ptr<TemplateSetParametersTrait::Structure> data;
    SetPhysicalDriveCommand<TemplateSetParametersTrait, 0> set(data, 0x0304);
    ASSERT_TRUE(set.Execute(controller));

    const auto calls = sys.Bmic();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0x02000000u, calls[0].parameter);
    EXPECT_EQ(0x0100, calls[0].unit);
    EXPECT_EQ(0x02070000u, calls[1].parameter);
    EXPECT_EQ(0x0100, calls[1].unit);
    EXPECT_EQ(0x04000000u, calls[2].parameter);
    EXPECT_EQ(0x0300, calls[2].unit);
}

TEST_F(BmicTemplatesTest, FamilyClassesSendTheirSubCommand) {
    // The template's last number is the sub-command and travels as the parameter, so 3 is expected
    // there and not the constructor's 0x99.
    SenseOFAClass<SenseControllerCommand<StatusFamilyTrait>, StatusFamilyTrait, 3> status(0x99);
    ASSERT_TRUE(status.Execute(controller));
    EXPECT_EQ(3u, sys.Bmic().at(0).parameter);
    EXPECT_FALSE(status.IsSecret());

    struct EncryptionStatusTrait : SecretBmicTrait<0x1E, 512> {};
    SenseEncryptionClass<SenseControllerCommand<EncryptionStatusTrait>, EncryptionStatusTrait, 9>
        password;
    EXPECT_TRUE(password.IsSecret());
    ASSERT_TRUE(password.Execute(controller));
    EXPECT_EQ(9u, sys.Bmic().at(1).parameter);
}

TEST_F(BmicTemplatesTest, TraitsDeclareSecrecy) {
    struct KeyTrait : SecretBmicTrait<0x33, 64> {};
    Common::copy_ptr<KeyTrait::Structure> key;
    // Secrecy comes from the trait, so it can be asked of a command that was never executed, or of
    // the trait alone through IsSecretTrait.
    SetControllerCommand<KeyTrait> set(key);
    SenseControllerCommand<TemplateParametersTrait> plain;
    EXPECT_TRUE(set.IsSecret());
    EXPECT_FALSE(plain.IsSecret());
    EXPECT_TRUE(IsSecretTrait<KeyTrait>());
    EXPECT_FALSE(IsSecretTrait<TemplateParametersTrait>());
}

TEST_F(BmicTemplatesTest, CopiesOwnTheirBuffers) {
    sys.Push(Answer::Data({1, 2, 3}));
    SenseControllerCommand<TemplateParametersTrait> first;
    ASSERT_TRUE(first.Execute(controller));
    SenseControllerCommand<TemplateParametersTrait> copy(first);
    // Changing the original after the copy shows whether the two share memory: the copy must still
    // read the 1 from the reply, not 9.
    first.GetBytes()[0] = 9;
    EXPECT_EQ(1, copy.GetBytes()[0]);
}

}  // namespace
