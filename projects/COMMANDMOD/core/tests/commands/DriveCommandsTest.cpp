// ATA, NVMe, SMP, logical I/O and CSMI commands at the operating-system seam.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/csmi/CSMIPauseResumeActivity.h"
#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"
#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CommandTestSupport.h"

namespace {

using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

class DriveCommandsTest : public cmdtest::CommandTest {
protected:
    std::string path = cmdtest::Address("hba", "CSMI:2:5000C500A1B2C3D4");
    ConcreteATADevice ata{path};
    ConcreteNVMEDevice nvme{path};
    ConcreteSCSIDevice scsi{path};
    ConcreteLogicalIODevice logical{path};
    ConcreteCSMIDevice csmi{path};
};

TEST_F(DriveCommandsTest, AtaTaskFiles) {
    std::uint8_t log[1024] = {};
    struct Row {
        const char* name;
        std::function<std::unique_ptr<ATACommand>()> make;
        std::uint32_t direction;
        Bytes previous;  // features 15:8, count 15:8, LBA 31:24, 39:32, 47:40, device, command,
                         // reserved
        Bytes current;   // features 7:0, count 7:0, LBA 7:0, 15:8, 23:16, device, command, reserved
        std::uint32_t length;
        bool bypass, doNotCache;
    };
    const Row rows[] = {
        {"ATAIdentify",
         [] { return std::make_unique<ATAIdentify>(); },
         kDirectionIn,
         Bytes(8, 0),
         {0, 0, 0, 0, 0, 0, 0xEC, 0},
         512,
         true,
         false},
        {"ATAReadLogExt",
         [&] { return std::make_unique<ATAReadLogExt>(0x04, 0x03, 2, log, 1024); },
         kDirectionIn,
         Bytes(8, 0),
         {0, 2, 0x04, 0x03, 0, 0, 0x2F, 0},
         1024,
         true,
         false},
        {"ATAGetSanitizeStatus",
         [] { return std::make_unique<ATAGetSanitizeStatus>(); },
         kDirectionNone,
         Bytes(8, 0),
         {0, 0, 0, 0, 0, 0, 0xB4, 0},
         0,
         true,
         true},
        {"ATAClearFailedSanitize",
         [] { return std::make_unique<ATAClearFailedSanitize>(); },
         kDirectionNone,
         Bytes(8, 0),
         {0, 1, 0, 0, 0, 0, 0xB4, 0},
         0,
         true,
         true},
        {"ATASanitizeBlockErase",
         [] { return std::make_unique<ATASanitizeBlockErase>(0); },
         kDirectionNone,
         {0, 0, 0x42, 0, 0, 0, 0, 0},
         {0x12, 0x00, 0x72, 0x45, 0x6B, 0, 0xB4, 0},
         0,
         true,
         false},
        {"ATASanitizeBlockErase failure mode",
         [] { return std::make_unique<ATASanitizeBlockErase>(1); },
         kDirectionNone,
         {0, 0, 0x42, 0, 0, 0, 0, 0},
         {0x12, 0x10, 0x72, 0x45, 0x6B, 0, 0xB4, 0},
         0,
         true,
         false},
        {"ATASanitizeCryptoScramble",
         [] { return std::make_unique<ATASanitizeCryptoScramble>(1); },
         kDirectionNone,
         {0, 0, 0x43, 0, 0, 0, 0, 0},
         {0x11, 0x10, 0x70, 0x79, 0x72, 0, 0xB4, 0},
         0,
         true,
         false},
        {"ATASanitizeOverwrite",
         [] { return std::make_unique<ATASanitizeOverwrite>(0); },
         kDirectionNone,
         {0, 0, 0, 0x57, 0x4F, 0, 0, 0},
         {0x14, 0x01, 0, 0, 0, 0, 0xB4, 0},
         0,
         true,
         false},
        {"ATASanitizeOverwrite failure mode",
         [] { return std::make_unique<ATASanitizeOverwrite>(1); },
         kDirectionNone,
         {0, 0, 0, 0x57, 0x4F, 0, 0, 0},
         {0x14, 0x11, 0, 0, 0, 0, 0xB4, 0},
         0,
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto command = row.make();
        EXPECT_TRUE(command->Execute(ata));
        const auto& r = sys.ataCalls.back().request;
        EXPECT_EQ(row.direction, r.direction);
        EXPECT_EQ(row.previous, Bytes(r.previousTaskFile, r.previousTaskFile + 8));
        EXPECT_EQ(row.current, Bytes(r.currentTaskFile, r.currentTaskFile + 8));
        EXPECT_EQ(row.length, r.length);
        EXPECT_EQ(row.bypass, command->GetBypassCache());
        EXPECT_EQ(row.doNotCache, command->GetDoNotCache());
    }
}

TEST_F(DriveCommandsTest, AtaReturnedRegisters) {
    sys.onAta = [](ATARequest& r) {
        const std::uint8_t registers[kReturnRegisterCount] = {0x04, 0x12, 0x34, 0,    0x00, 0,
                                                              0x80, 0x40, 0,    0xA0, 0x51};
        std::memcpy(r.returnRegisters, registers, sizeof registers);
        r.senseResponseCode = 0x70;
        return true;
    };
    ATAGetSanitizeStatus status;
    ASSERT_TRUE(status.Execute(ata));
    EXPECT_EQ(0x1234, status.GetCountOutput());
    EXPECT_EQ(0x8000, status.GetLbaLow16());  // half done
    EXPECT_TRUE(status.IsAborted());
    EXPECT_TRUE(status.HasFixedFormatSense());
    EXPECT_TRUE(status.CountUpperNonzero());
    EXPECT_EQ("04 12 34 00 00 00 80 40 00 A0 51", status.FormatResultRegisters());

    sys.onAta = [](ATARequest& r) {
        r.lowLevelStatus = 31;
        return false;
    };
    ATAClearFailedSanitize failed;
    EXPECT_FALSE(failed.Execute(ata));
    EXPECT_EQ(31u, failed.GetLowLevelStatus());
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 00 00", failed.FormatResultRegisters());
    EXPECT_STREQ("", failed.GetStatusText());
}

TEST_F(DriveCommandsTest, AtaIdentifyTextFieldsReadInOrder) {
    sys.onAta = [](ATARequest& r) {
        std::memset(r.buffer, 0, r.length);
        std::memcpy(r.buffer + 20, "1S32", 4);       // serial, words 10-11
        std::memcpy(r.buffer + 54, "OMED", 4);       // model, words 27-28
        std::memcpy(r.buffer + 216, "\x01\x02", 2);  // world wide name, word 108
        std::memcpy(r.buffer + 2, "ab", 2);          // word 1: not a text field
        return true;
    };
    ATAIdentify identify;
    ASSERT_TRUE(identify.Execute(ata));
    EXPECT_EQ(0, std::memcmp(identify.GetData() + 20, "S123", 4));
    EXPECT_EQ(0, std::memcmp(identify.GetData() + 54, "MODE", 4));
    EXPECT_EQ(0x02, identify.GetData()[216]);
    EXPECT_EQ(0, std::memcmp(identify.GetData() + 2, "ab", 2));
}

TEST_F(DriveCommandsTest, NvmeIdentifyEntriesAndParsing) {
    struct Row {
        const char* name;
        std::function<std::unique_ptr<NVMEIdentify>()> make;
        std::uint32_t namespaceId, cns;
    };
    const Row rows[] = {
        {"controller", [] { return std::make_unique<NVMEIdentifyController>(); }, 0, 1},
        {"namespace", [] { return std::make_unique<NVMEIdentifyNamespace>(); }, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t before = 0;
        sys.onNvme = [&](NVMERequest& r) {
            before = r.buffer[100];
            return true;
        };
        auto command = row.make();
        ASSERT_TRUE(command->Execute(nvme));
        const auto& r = sys.nvmeCalls.back().request;
        Bytes expected(64, 0);
        expected[0] = 0x06;
        std::memcpy(expected.data() + 4, &row.namespaceId, 4);
        const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(command->GetData());
        std::memcpy(expected.data() + 24, &pointer, 8);
        const std::uint32_t length = 4096;
        std::memcpy(expected.data() + 36, &length, 4);
        std::memcpy(expected.data() + 40, &row.cns, 4);
        EXPECT_EQ(expected, Bytes(r.command, r.command + 64));
        EXPECT_EQ(kDirectionIn, r.direction);
        EXPECT_EQ(4096u, r.length);
        EXPECT_EQ(0u, r.queueId);
        EXPECT_EQ(0x55, before);  // filled before the send
    }

    sys.onNvme = [](NVMERequest& r) {
        std::memset(r.buffer, 0, r.length);
        r.buffer[0] = 0x4D;
        r.buffer[1] = 0x1C;
        std::memcpy(r.buffer + 4, "SN0001              ", 20);
        std::memcpy(r.buffer + 24, "Model X                                 ", 40);
        std::memcpy(r.buffer + 64, "1.2.3   ", 8);
        r.buffer[260] = 0x13;
        r.buffer[516] = 2;
        return true;
    };
    NVMEIdentifyController controller;
    ASSERT_TRUE(controller.Execute(nvme));
    EXPECT_EQ(0x1C4D, controller.GetVendorId());
    EXPECT_EQ("SN0001", controller.GetSerialNumber());
    EXPECT_EQ("Model X", controller.GetModelNumber());
    EXPECT_EQ("1.2.3", controller.GetFirmwareRevision());
    EXPECT_EQ(0x13, controller.GetFirmwareUpdates());
    EXPECT_EQ(2u, controller.GetNamespaceCount());

    sys.onNvme = [](NVMERequest& r) {
        std::memset(r.buffer, 0, r.length);
        r.buffer[0] = 0x00;
        r.buffer[1] = 0x10;          // 4096 blocks
        r.buffer[26] = 0x01;         // format 1
        r.buffer[128 + 4 + 2] = 12;  // LBADS 12: 4096 bytes
        for (int i = 0; i < 8; ++i) r.buffer[120 + i] = static_cast<std::uint8_t>(0xA0 + i);
        return true;
    };
    NVMEIdentifyNamespace ns;
    ASSERT_TRUE(ns.Execute(nvme));
    EXPECT_EQ(4096u, ns.GetNamespaceSize());
    EXPECT_EQ(4096u, ns.GetBlockSize());
    EXPECT_EQ("A0A1A2A3A4A5A6A7", ns.GetUniqueIdentifierHex());

    // Invalid namespace: the completion status comes back, no status text.
    sys.onNvme = [](NVMERequest& r) {
        r.status = 0x0B;
        return false;
    };
    NVMEIdentifyNamespace invalid;
    EXPECT_FALSE(invalid.Execute(nvme));
    EXPECT_EQ(0x0B, invalid.GetCommandStatus());
    EXPECT_STREQ("", invalid.GetStatusText());
}

TEST_F(DriveCommandsTest, SmpFrameReachesTheTransportAsFilled) {
    const std::uint8_t additional[4] = {0, 0, 0, 0x05};  // DISCOVER phy 5
    std::uint8_t response[64] = {};
    PrivateSMPCommand discover;
    SMPRequest& r = *discover.GetRequest();
    r.phyIdentifier = 2;
    r.portIdentifier = 1;
    const std::uint8_t sas[8] = {0x50, 0x0C, 0x50, 0, 0xA1, 0xB2, 0xC3, 0xD4};
    std::memcpy(r.destinationSasAddress, sas, 8);
    r.frameType = 0x40;
    r.function = 0x10;
    r.allocatedResponseLength = 0x11;
    r.requestLength = 0x02;
    r.additionalRequest = additional;
    r.additionalRequestLength = sizeof additional;
    r.response = response;
    r.responseCapacity = sizeof response;
    sys.onSmp = [](SMPRequest& req) {
        req.functionResult = 0x10;  // phy does not exist: judged by the caller
        req.responseLength = 0x11;
        req.response[0] = 0xAB;
        return true;
    };
    EXPECT_TRUE(discover.Execute(scsi));
    const auto& sent = sys.smpCalls.back();
    EXPECT_EQ(2, sent.request.phyIdentifier);
    EXPECT_EQ(1, sent.request.portIdentifier);
    EXPECT_EQ(Bytes(sas, sas + 8),
              Bytes(sent.request.destinationSasAddress, sent.request.destinationSasAddress + 8));
    EXPECT_EQ(0x40, sent.request.frameType);
    EXPECT_EQ(0x10, sent.request.function);
    EXPECT_EQ(0x11, sent.request.allocatedResponseLength);
    EXPECT_EQ(0x02, sent.request.requestLength);
    EXPECT_EQ(Bytes(additional, additional + 4), sent.data);
    EXPECT_EQ(0x10, r.functionResult);
    EXPECT_EQ(0xAB, response[0]);

    sys.onSmp = [](SMPRequest& req) {
        req.lowLevelStatus = 1167;
        return true;
    };
    EXPECT_FALSE(discover.Execute(scsi));
    EXPECT_EQ(1167u, r.lowLevelStatus);
}

TEST_F(DriveCommandsTest, LogicalIORecords) {
    std::uint8_t block[4096] = {};
    struct Row {
        const char* name;
        bool write;
        std::uint32_t length, blockSize;
        std::uint64_t lba;
    };
    const Row rows[] = {
        {"read, default block size", false, 512, 0, 0},
        {"write of 8 blocks at 0", true, 4096, 512, 0},
        {"read past 2 TiB", false, 4096, 4096, 0x100000001ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogicalIOCommand command(row.write, block, row.length, row.blockSize, row.lba);
        EXPECT_TRUE(command.Execute(logical));
        const auto& r = sys.logicalIOCalls.back().request;
        EXPECT_EQ(row.write ? kDirectionOut : kDirectionIn, r.direction);
        EXPECT_EQ(row.lba, r.lba);
        EXPECT_EQ(block, r.buffer);
        EXPECT_EQ(row.length, r.length);
        EXPECT_EQ(row.blockSize, r.blockSize);
    }
    sys.onLogicalIO = [](LogicalIORequest& r) {
        r.status = 1117;
        return true;
    };
    LogicalIOCommand failing(false, block, 512, 512, 0);
    EXPECT_FALSE(failing.Execute(logical));
}

TEST_F(DriveCommandsTest, PauseResumeActivityCarriesTheFlag) {
    struct Row {
        const char* name;
        std::uint8_t flag;
        std::uint8_t sent;
    };
    const Row rows[] = {{"pause", 1, 1}, {"resume", 0, 0}, {"any other value pauses", 7, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSMIPauseResumeActivity command(row.flag);
        EXPECT_TRUE(command.Execute(csmi));
        EXPECT_EQ(path, sys.csmiCalls.back().path);
        EXPECT_EQ(row.sent, sys.csmiCalls.back().request.pause);
        EXPECT_EQ(0u, command.GetLowLevelStatus());
        EXPECT_FALSE(command.IsKnownStatus());
    }
}

}  // namespace
