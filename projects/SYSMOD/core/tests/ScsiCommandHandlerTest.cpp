#include <gtest/gtest.h>

#include <functional>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"
#include "SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"

namespace {

using namespace Interface::SysMod::Command;
using Call = Platform::ScriptedDeviceIo::Call;
using sysmodtest::Bytes;
using sysmodtest::Reply;

const Bytes kCdb = {0x12, 0x00, 0x00, 0x00, 0x08, 0x00};
const Bytes kHandlerData = {'D', 'A', 'T', 'A', '1', '2', '3', '4'};
const Bytes kHandlerSense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
const Bytes kAddr = {1, 2, 3, 4, 5, 6, 7, 8};

class HandleScsiRequestTest : public sysmodtest::TransportTest {
protected:
    struct Outcome {
        bool result = false;
        std::uint32_t lowLevel = 0xDEAD;
        std::uint8_t scsiStatus = 0xEE;
        std::uint16_t commandStatus = 0xEEEE;
        Bytes data, sense;
        std::uint32_t length = 0, senseLength = 0;
    };

    Outcome Send(std::uint16_t protocol, const std::string& address, const std::string& parent,
                 const std::string& kind, std::uint32_t direction = kDirectionIn, Bytes cdb = kCdb,
                 std::uint32_t senseSize = 32, bool askCommandStatus = true) {
        Outcome o;
        o.data.assign(8, 0);
        o.sense.assign(senseSize, 0xEE);
        o.length = 8;
        o.senseLength = senseSize;
        o.result = HandleScsiRequest(o.lowLevel, node, protocol, address, parent, kind, direction,
                                     cdb.data(), static_cast<std::uint8_t>(cdb.size()),
                                     o.data.data(), o.length, 0, o.sense.data(), o.senseLength,
                                     o.scsiStatus, askCommandStatus ? &o.commandStatus : nullptr);
        return o;
    }
};

// Controller pass-through packet: layout checks with the literal offsets.
std::function<void(const Call&)> CheckCiss(Bytes lun) {
    return [lun](const Call& c) {
        EXPECT_EQ(Platform::IoControl::kScsiMiniport, c.code);
        ASSERT_EQ(156u, c.input.size());
        EXPECT_EQ(28u, c.InputU32(0));
        EXPECT_EQ("ZKTCISS", std::string(c.input.begin() + 4, c.input.begin() + 11));
        EXPECT_EQ(2u, c.InputU32(16));
        EXPECT_EQ(128u, c.InputU32(24));
        EXPECT_EQ(lun, Bytes(c.input.begin() + 28, c.input.begin() + 36));
        EXPECT_EQ(6, c.InputU8(38));
        EXPECT_EQ(kCdb, Bytes(c.input.begin() + 40, c.input.begin() + 46));
        EXPECT_EQ(1u, c.InputU32(56));
    };
}
Reply CissReply() {
    return Reply().Set8(76, 2).Set16(78, 1).Set(92, kHandlerSense).Set(148, kHandlerData);
}

std::function<void(const Call&)> CheckCsmi(std::uint8_t phy, Bytes sas, Bytes lun) {
    return [=](const Call& c) {
        EXPECT_EQ(Platform::IoControl::kScsiMiniport, c.code);
        ASSERT_EQ(376u, c.input.size());
        EXPECT_EQ("CSMISAS", std::string(c.input.begin() + 4, c.input.begin() + 11));
        EXPECT_EQ(60u, c.InputU32(12));
        EXPECT_EQ(24u, c.InputU32(16));
        EXPECT_EQ(348u, c.InputU32(24));
        EXPECT_EQ(phy, c.InputU8(28));
        EXPECT_EQ(0xFF, c.InputU8(29));
        EXPECT_EQ(sas, Bytes(c.input.begin() + 32, c.input.begin() + 40));
        EXPECT_EQ(lun, Bytes(c.input.begin() + 40, c.input.begin() + 48));
        EXPECT_EQ(6, c.InputU8(48));
        EXPECT_EQ(kCdb, Bytes(c.input.begin() + 52, c.input.begin() + 58));
        EXPECT_EQ(1u, c.InputU32(68));
        EXPECT_EQ(8u, c.InputU32(96));
    };
}
Reply CsmiReply() {
    return Reply()
        .Set8(101, 1)
        .Set8(104, 2)
        .Set8(105, 2)
        .Set(106, {0, 18})
        .Set(108, kHandlerSense)
        .Set32(364, 8)
        .Set(368, kHandlerData);
}

// SIS request block (sense area 32: data at 152).
std::function<void(const Call&)> CheckSisDirect(std::uint8_t bus, std::uint8_t target,
                                                std::uint8_t lun) {
    return [=](const Call& c) {
        EXPECT_EQ(Platform::IoControl::kScsiMiniport, c.code);
        ASSERT_EQ(160u, c.input.size());
        EXPECT_EQ("OSTAPI", std::string(c.input.begin() + 4, c.input.begin() + 10));
        EXPECT_EQ(0, c.InputU16(10));
        EXPECT_EQ(180u, c.InputU32(12));
        EXPECT_EQ(0x42264u, c.InputU32(16));
        EXPECT_EQ(132u, c.InputU32(24));
        EXPECT_EQ(88, c.InputU16(28));
        EXPECT_EQ(0, c.InputU8(30));
        EXPECT_EQ(bus, c.InputU8(33));
        EXPECT_EQ(target, c.InputU8(34));
        EXPECT_EQ(lun, c.InputU8(35));
        EXPECT_EQ(6, c.InputU8(38));
        EXPECT_EQ(32, c.InputU8(39));
        EXPECT_EQ(0x40u, c.InputU32(40));
        EXPECT_EQ(8u, c.InputU32(44));
        EXPECT_EQ(60u, c.InputU32(48));
        EXPECT_EQ(kCdb, Bytes(c.input.begin() + 100, c.input.begin() + 106));
    };
}
Reply SisDirectReply() {
    return Reply()
        .Set8(31, 4)
        .Set8(32, 2)
        .Set8(39, 18)
        .Set32(44, 8)
        .Set(116, kHandlerSense)
        .Set(152, kHandlerData);
}

void CheckSisWrapped(const Call& c) {
    ASSERT_EQ(532u, c.input.size());  // 152 + 372 + 8
    EXPECT_EQ(0x42264u, c.InputU32(16));
    EXPECT_EQ(2, c.InputU8(33));
    EXPECT_EQ(5, c.InputU8(34));
    EXPECT_EQ(0, c.InputU8(35));
    EXPECT_EQ(16, c.InputU8(38));
    EXPECT_EQ(0xC0u, c.InputU32(40));
    EXPECT_EQ(380u, c.InputU32(44));
    EXPECT_EQ((Bytes{0x27, 0, 0, 0, 0, 0x18, 0x68, 0x01, 0x7C, 0, 0, 0, 0, 0, 0, 0}),
              Bytes(c.input.begin() + 100, c.input.begin() + 116));
    // The CSMI SSP payload at 152.
    EXPECT_EQ(28u, c.InputU32(152));
    EXPECT_EQ(Bytes(8, 0), Bytes(c.input.begin() + 156, c.input.begin() + 164));
    EXPECT_EQ(60u, c.InputU32(164));
    EXPECT_EQ(24u, c.InputU32(168));
    EXPECT_EQ(352u, c.InputU32(176));
    EXPECT_EQ(0, c.InputU8(180));                                           // PHY identifier
    EXPECT_EQ(kAddr, Bytes(c.input.begin() + 192, c.input.begin() + 200));  // LUN
    EXPECT_EQ(6, c.InputU8(200));
    EXPECT_EQ(kCdb, Bytes(c.input.begin() + 204, c.input.begin() + 210));
    EXPECT_EQ(1u, c.InputU32(220));
    EXPECT_EQ(8u, c.InputU32(248));
}
Reply SisWrappedReply() {
    return Reply()
        .Set8(31, 1)
        .Set8(32, 0)
        .Set32(44, 380)
        .Set8(253, 1)
        .Set8(256, 2)
        .Set8(257, 2)
        .Set(258, {0, 18})
        .Set(260, kHandlerSense)
        .Set32(516, 8)  // the CSMI status block's data count (payload offset 364)
        .Set(520, kHandlerData);
}

void CheckScsiPassThrough(const Call& c) {
    EXPECT_EQ(Platform::IoControl::kScsiPassThroughDirect, c.code);
    ASSERT_EQ(88u, c.input.size());
    EXPECT_EQ(56, c.InputU16(0));
    EXPECT_EQ(1, c.InputU8(3));
    EXPECT_EQ(2, c.InputU8(4));
    EXPECT_EQ(3, c.InputU8(5));
    EXPECT_EQ(6, c.InputU8(6));
    EXPECT_EQ(32, c.InputU8(7));
    EXPECT_EQ(1, c.InputU8(8));
    EXPECT_EQ(8u, c.InputU32(12));
    EXPECT_EQ(1u, c.InputU32(16));  // timeout 0 is sent as 1
    EXPECT_EQ(56u, c.InputU32(32));
    EXPECT_EQ(kCdb, Bytes(c.input.begin() + 36, c.input.begin() + 42));
}
Reply ScsiPassThroughReply() {
    return Reply().Set8(2, 2).Set(56, kHandlerSense).DirectData(kHandlerData);
}

TEST_F(HandleScsiRequestTest, EveryProtocolAndAddressForm) {
    struct Row {
        const char* name;
        std::string nodeProtocol;
        std::uint16_t protocol;
        std::string address, parent, kind;
        Reply reply;
        std::function<void(const Call&)> check;
        bool result;
        std::uint16_t commandStatus;  // 0xEEEE: not written
        bool writesLowLevel;
    };
    const std::string sasText = "0102030405060708";
    const Row rows[] = {
        {"CISS LUN", "0", 0, "CISS:" + sasText, "CISS:0000000000000000", "PHYSICAL_DRIVE",
         CissReply(), CheckCiss(kAddr), true, 1, true},
        {"CISS queue mode", "1", 1, "CISS:" + sasText, "", "PHYSICAL_DRIVE", CissReply(),
         CheckCiss(kAddr), true, 1, true},
        {"BMIC logical drive", "0", 0, "BMIC:5", "CISS:0000000000000000", "ARRAY_CONTROLLER",
         CissReply(), CheckCiss({5, 0, 0, 0x40, 0, 0, 0, 0}), true, 1, true},
        {"expander uses the parent LUN", "0", 0, "CISS:AAAAAAAAAAAAAAAA", "CISS:1112131415161718",
         "EXPANDER", CissReply(), CheckCiss({0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}), true,
         1, true},
        {"CSMI SAS address", "3", 3, "CSMI:3:" + sasText, "CSMI:0:0000000000000000",
         "PHYSICAL_DRIVE", CsmiReply(), CheckCsmi(3, kAddr, Bytes(8, 0)), true, 0xEEEE, true},
        {"CSMI queue mode puts the LUN in both", "4", 4, "CISS:" + sasText, "", "PHYSICAL_DRIVE",
         CsmiReply(), CheckCsmi(0, kAddr, kAddr), true, 0xEEEE, true},
        {"SCSI pass-through", "5", 5, "SCSI:1:2:3", "", "", ScsiPassThroughReply(),
         CheckScsiPassThrough, false, 0xEEEE, true},
        {"SIS own SCSI address", "2", 2, "SCSI:1:2:3", "SCSI:2:5:0", "ARRAY_CONTROLLER",
         SisDirectReply(), CheckSisDirect(1, 2, 3), true, 0xEEEE, false},
        {"SIS management device", "2", 2, "CISS:0000000000000502", "SCSI:2:5:0", "PHYSICAL_DRIVE",
         SisDirectReply(), CheckSisDirect(2, 5, 0), true, 0xEEEE, false},
        {"SIS device behind the controller", "2", 2, "CISS:" + sasText, "SCSI:2:5:0",
         "PHYSICAL_DRIVE", SisWrappedReply(), CheckSisWrapped, true, 0xEEEE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        OpenNodeWithProtocol(row.nodeProtocol);
        io.Push(row.reply);
        const Outcome o = Send(row.protocol, row.address, row.parent, row.kind);
        row.check(OnlyCall());
        EXPECT_EQ(row.result, o.result);
        EXPECT_EQ(2, o.scsiStatus);
        EXPECT_EQ(row.commandStatus, o.commandStatus);
        EXPECT_EQ(row.writesLowLevel ? 0u : 0xDEADu, o.lowLevel);
        EXPECT_EQ(kHandlerData, o.data);
        EXPECT_EQ(kHandlerSense, Bytes(o.sense.begin(), o.sense.begin() + 18));
    }
}

TEST_F(HandleScsiRequestTest, FailuresWithoutIo) {
    struct Row {
        const char* name;
        std::uint16_t protocol;
        std::string address;
    };
    const Row rows[] = {
        {"no protocol", 9, "CISS:0000000000000000"},
        {"unknown protocol", 6, "CISS:0000000000000000"},
        {"CISS without a LUN", 0, "SCSI:1:2:3"},
        {"CSMI without PHY", 3, "CSMI::0102030405060708"},
        {"CSMI without colon", 3, "CSMI:3"},
        {"hypervisor kind", 7, "CISS:0000000000000000"},
    };
    OpenNodeWithProtocol("0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(Send(row.protocol, row.address, "", "").result);
    }
    EXPECT_TRUE(io.Calls().empty());

    DeviceAddress::Fields noPath;  // the open fails: its error is the low-level status
    Interface::SysMod::Discovery::OpenNode(node, noPath, false);
    const Outcome o = Send(0, "CISS:0000000000000000", "", "");
    EXPECT_FALSE(o.result);
    EXPECT_EQ(3u, o.lowLevel);
    EXPECT_TRUE(io.Calls().empty());
}

TEST_F(HandleScsiRequestTest, RejectedControllerCommandIsNotSuccess) {
    OpenNodeWithProtocol("0");
    struct Row {
        std::uint16_t status;
        bool resultWithoutStatus;
    };
    for (const Row& row : {Row{0, true}, Row{1, true}, Row{2, true}, Row{3, true}, Row{4, false},
                           Row{0x0F, false}}) {
        SCOPED_TRACE(row.status);
        io.Push(Reply().Set16(78, row.status));
        const Outcome asked = Send(0, "CISS:0000000000000000", "", "", kDirectionOut);
        EXPECT_TRUE(asked.result);  // carried; the caller judges the status it asked for
        EXPECT_EQ(row.status, asked.commandStatus);
        io.Push(Reply().Set16(78, row.status));
        EXPECT_EQ(row.resultWithoutStatus,
                  Send(0, "CISS:0000000000000000", "", "", kDirectionOut, kCdb, 32, false).result);
    }
    // The driver did not take the packet: command status 0, false.
    io.Push(Reply().Set32(20, 1).Set16(78, 4));
    const Outcome lost = Send(0, "CISS:0000000000000000", "", "");
    EXPECT_FALSE(lost.result);
    EXPECT_EQ(0, lost.commandStatus);
}

TEST_F(HandleScsiRequestTest, WrappedSisCommandTakesTheDevicesStatus) {
    OpenNodeWithProtocol("2");
    const std::string address = "CISS:0102030405060708";
    struct Row {
        const char* name;
        Reply reply;
        bool result;
        std::uint8_t scsiStatus;
    };
    const Row rows[] = {
        {"device completed with GOOD", Reply().Set8(31, 1).Set8(253, 1), true, 0},
        {"inner CSMI return code", Reply().Set8(31, 1).Set8(253, 1).Set32(152 + 20, 3), false, 0},
        {"SSP exchange not completed", Reply().Set8(31, 1).Set8(253, 3).Set8(257, 0), false, 0},
        {"device check condition", Reply().Set8(31, 1).Set8(253, 1).Set8(257, 2), true, 2},
        {"controller refused the wrapper", Reply().Set8(31, 4).Set8(32, 2).Set8(253, 1), true, 2},
        {"request block pending", Reply().Set8(31, 0), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.Push(row.reply);
        const Outcome o = Send(2, address, "SCSI:2:5:0", "PHYSICAL_DRIVE");
        EXPECT_EQ(row.result, o.result);
        EXPECT_EQ(row.scsiStatus, o.scsiStatus);
    }
}

TEST_F(HandleScsiRequestTest, WrappedSisCommandTooLongForTheCdbIsRefused) {
    OpenNodeWithProtocol("2");
    Bytes big(0x10000, 0);
    std::uint32_t length = static_cast<std::uint32_t>(big.size()), senseLength = 0, lowLevel = 0;
    std::uint8_t scsiStatus = 0;
    EXPECT_FALSE(HandleScsiRequest(lowLevel, node, 2, "CISS:0102030405060708", "SCSI:2:5:0",
                                   "PHYSICAL_DRIVE", kDirectionOut, kCdb.data(), 6, big.data(),
                                   length, 0, nullptr, senseLength, scsiStatus, nullptr));
    EXPECT_TRUE(io.Calls().empty());
}

TEST_F(HandleScsiRequestTest, ScsiPassThroughSenseAndAddressRules) {
    OpenNodeWithProtocol("5");
    io.Push(Reply().Set(56, Bytes(32, 0x77)));
    Outcome o = Send(5, "", "", "", kDirectionIn, kCdb, 64);
    EXPECT_TRUE(o.result);
    EXPECT_EQ(32u, o.senseLength);
    EXPECT_EQ(Bytes(32, 0x77), Bytes(o.sense.begin(), o.sense.begin() + 32));
    EXPECT_EQ(Bytes(32, 0), Bytes(o.sense.begin() + 32, o.sense.end()));  // the rest was cleared
    const Call c = OnlyCall();
    EXPECT_EQ(0, c.InputU8(3));  // no "SCSI" address: path, target, LUN 0
    EXPECT_EQ(0, c.InputU8(4));
    EXPECT_EQ(0, c.InputU8(5));

    io.ClearCalls();
    io.PushError(1117);
    o = Send(5, "SCSI:1:2:3", "", "", kDirectionOut);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(1117u, o.lowLevel);
    EXPECT_EQ(0, OnlyCall().InputU8(8));  // data out
}

TEST(ParseScsiAddress, ColonRules) {
    struct Row {
        const char* text;
        std::uint8_t bus, target, lun;
    };
    for (const Row& row : {Row{"SCSI:2:5:0", 2, 5, 0}, Row{"SCSI:2:5", 2, 0xFF, 0xFF},
                           Row{"SCSI:2", 0xFF, 0xFF, 0xFF}, Row{"SCSI:", 0xFF, 0xFF, 0xFF},
                           Row{"SCSI:300:1:7", 44, 1, 7}}) {
        SCOPED_TRACE(row.text);
        std::uint8_t bus = 0xFF, target = 0xFF, lun = 0xFF;
        ParseScsiAddress(row.text, bus, target, lun);
        EXPECT_EQ(row.bus, bus);
        EXPECT_EQ(row.target, target);
        EXPECT_EQ(row.lun, lun);
    }
}

TEST(SecurityCommands, Recognised) {
    struct Row {
        const char* name;
        Bytes cdb;
        bool security;
    };
    const Row rows[] = {
        {"security protocol in", {0xA2, 0xEF}, true},
        {"security protocol out", {0xB5, 0x01}, true},
        {"ATA trusted send in pass-through 16",
         {0x85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5E, 0},
         true},
        {"ATA security unlock in pass-through 12",
         {0xA1, 0, 0, 0, 0, 0, 0, 0, 0, 0xF2, 0, 0},
         true},
        {"ATA identify in pass-through 16",
         {0x85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0},
         false},
        // A controller command's secrecy is its trait's, carried by the request's flag.
        {"BMIC encryption write", {0x27, 0, 0, 0, 0, 0x0C, 0x1E, 2, 0, 0}, false},
        {"BMIC managed SED read", {0x26, 0, 0, 0, 0, 0x01, 0xE8, 0, 0x40, 0}, false},
        {"BMIC identify controller", {0x26, 0, 0, 0, 0, 0, 0x11, 0, 0x40, 0}, false},
        {"inquiry", kCdb, false},
        {"short BMIC", {0x27, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.security,
                  IsSecurityCommand(row.cdb.data(), static_cast<std::uint8_t>(row.cdb.size())));
    }
    EXPECT_FALSE(IsSecurityCommand(nullptr, 6));
}

}  // namespace
