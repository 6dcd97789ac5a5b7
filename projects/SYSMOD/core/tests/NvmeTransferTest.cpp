/*
 * Checks NVMe commands sent through a miniport I/O control, and identify and health data fetched
 * by storage-property queries, all against a scripted device. SendNvme packs the request into one
 * buffer of 152 header bytes followed by the data, then copies returned data and status back to
 * the request. The queries use a 48-byte header and validate the answer before touching the
 * caller's holder. Filler bytes such as 0x55 show what was left alone.
 */
#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/transfer/NvmeTransfer.h"

#include <gtest/gtest.h>

#include "COMMON/inc/CopyPtr.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"

namespace {

using namespace Interface::SysMod::Command;
using Call = Platform::ScriptedDeviceIo::Call;
using sysmodtest::Bytes;
using sysmodtest::MakeAddress;
using sysmodtest::Reply;

// The slot, driver service and version are there for the failure log line, which quotes them along
// with the node path.
const std::string kAddress = MakeAddress({{DeviceAddress::kNodePath, "nvme-node"},
                                          {DeviceAddress::kSlot, "7"},
                                          {DeviceAddress::kDriverService, "nvmedrv"},
                                          {DeviceAddress::kDriverVersion, "1.2.3"}});

class NvmeTransferTest : public sysmodtest::TransportTest {
protected:
    // IDENTIFY CONTROLLER over a 0x55-filled 4096-byte buffer.
    NVMERequest Identify() {
        NVMERequest r;
        r.direction = kDirectionIn;
        r.command[0] = 0x06;
        // Command dwords are four bytes each, so dword 10 begins at byte 40.
        r.command[40] = 0x01;  // CDW10: CNS 1
        r.queueId = 0;
        r.buffer = data.data();
        r.length = static_cast<std::uint32_t>(data.size());
        return r;
    }
    // Each test gets a new fixture, so the buffer starts as 0x55 again. Requests from Identify
    // point into it and share it within a test.
    Bytes data = Bytes(4096, 0x55);
};

TEST_F(NvmeTransferTest, ReadSendsTheCommandAndTakesTheDataBack) {
    // Marks at the first two bytes and the very last one would expose a copy that is shifted or
    // cut short.
    Bytes reply(4096, 0);
    reply[0] = 0x34;
    reply[1] = 0x12;
    reply[4095] = 0xAB;
    io.Push(Reply().Set(152, reply));
    NVMERequest r = Identify();
    r.queueId = 3;
    EXPECT_TRUE(SendNvme(kAddress, r));
    const Call c = OnlyCall();
    EXPECT_EQ("nvme-node", c.path);
    EXPECT_EQ(Platform::IoControl::kScsiMiniport, c.code);
    ASSERT_EQ(4248u, c.input.size());
    EXPECT_EQ(28u, c.InputU32(0));
    EXPECT_EQ("NvmeMini", std::string(c.input.begin() + 4, c.input.begin() + 12));
    EXPECT_EQ(1u, c.InputU32(12));  // timeout 0 goes as 1 second
    EXPECT_EQ(0xE0002000u, c.InputU32(16));
    // The length counts what follows the 28-byte leading header: 152 - 28 = 124 bytes of fixed
    // fields plus the 4096 data bytes.
    EXPECT_EQ(4096u + 124u, c.InputU32(24));
    EXPECT_EQ(Bytes(r.command, r.command + 64), Slice(c.input, 52, 64));
    EXPECT_EQ(2u, c.InputU32(132));
    EXPECT_EQ(3u, c.InputU32(136));
    // The outgoing data length stays 0 for a read. The space needed for the answer is given at 148
    // instead, as 152 + 4096 = 4248.
    EXPECT_EQ(0u, c.InputU32(140));
    EXPECT_EQ(0u, c.InputU32(144));
    EXPECT_EQ(4248u, c.InputU32(148));
    EXPECT_EQ(reply, data);
    EXPECT_EQ(0u, r.lowLevelStatus);
    EXPECT_EQ(0u, r.status);
}

TEST_F(NvmeTransferTest, DirectionsSetTheTransferFields) {
    struct Row {
        const char* name;
        std::uint32_t direction;
        std::uint32_t transfer, dataBufferLength, returnLength;
        bool dataIn, dataOut;
    };
    // The return length grows by the data size only when data comes in: 152 + 16 = 168 both ways,
    // but 152 when data only goes out. Direction 9 is handled as a command without data.
    const Row rows[] = {
        {"to the device", kDirectionOut, 1, 16, 152, false, true},
        {"both ways", kDirectionBoth, 3, 16, 168, true, true},
        {"no data", kDirectionNone, 0, 0, 152, false, false},
        {"unknown direction", 9, 0, 0, 152, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        // The reply holds 0xCC data for every direction, so rows that read nothing prove it is not
        // copied into the caller's buffer.
        io.Push(Reply().Set(152, Bytes(16, 0xCC)));
        Bytes buffer(16, 0x11);
        NVMERequest r;
        r.direction = row.direction;
        r.timeout = 20;
        r.buffer = buffer.data();
        r.length = 16;
        EXPECT_TRUE(SendNvme(kAddress, r));
        const Call c = OnlyCall();
        // Room for the 16 data bytes is reserved in every row, even where no data moves; it is
        // then sent as zeros.
        EXPECT_EQ(168u, c.input.size());
        EXPECT_EQ(20u, c.InputU32(12));
        EXPECT_EQ(row.transfer, c.InputU32(132));
        EXPECT_EQ(row.dataBufferLength, c.InputU32(140));
        EXPECT_EQ(row.returnLength, c.InputU32(148));
        EXPECT_EQ(row.dataOut ? Bytes(16, 0x11) : Bytes(16, 0), Slice(c.input, 152, 16));
        EXPECT_EQ(row.dataIn ? Bytes(16, 0xCC) : Bytes(16, 0x11), buffer);
    }
}

TEST_F(NvmeTransferTest, FailureWritesTheStatusAndOneLogLine) {
    sysmodtest::LogCapture log(256);
    // The completion entry starts at 116 and its last dword is 12 bytes in. The status sits above
    // bit 16, so shifting right by 17 gives 0x0B and drops the 0x1234 in the low bits.
    io.Push(Reply().Set32(116 + 12, (0x0Bu << 17) | 0x1234u));
    NVMERequest r = Identify();
    EXPECT_FALSE(SendNvme(kAddress, r));
    EXPECT_EQ(0x0B, r.status);
    EXPECT_EQ(0u, r.lowLevelStatus);
    EXPECT_EQ(Bytes(4096, 0x55), data);  // nothing copied back
    const std::string line =
        "SendNVMECommandEx failed for SPID_Driver_ID \"nvmedrv\" version \"1.2.3\", device file "
        "\"nvme-node\", "
        "slot \"7\"\n";
    EXPECT_EQ(line, log.Text());

    // When the I/O control itself fails, the Windows error goes to lowLevelStatus and status stays
    // 0. The case above is the reverse, so the two fields tell which layer failed.
    io.PushError(Platform::kErrorIoDevice);
    NVMERequest broken = Identify();
    EXPECT_FALSE(SendNvme(kAddress, broken));
    EXPECT_EQ(Platform::kErrorIoDevice, broken.lowLevelStatus);
    EXPECT_EQ(0u, broken.status);
    // The capture keeps adding up, so a second failure shows as the same line twice.
    EXPECT_EQ(line + line, log.Text());

    NVMERequest good = Identify();
    EXPECT_TRUE(SendNvme(kAddress, good));
    EXPECT_EQ(line + line, log.Text());  // success writes nothing

    io.FailOpen("nvme-node", Platform::kErrorAccessDenied);
    NVMERequest closed = Identify();
    EXPECT_FALSE(SendNvme(kAddress, closed));
    EXPECT_EQ(Platform::kErrorAccessDenied, closed.lowLevelStatus);
}

TEST_F(NvmeTransferTest, OnlyReturnedBytesAreData) {
    // The answer claims 152 + 100 bytes, so 100 data bytes count although the scripted buffer
    // holds more. The remaining 3996 must keep their filler, since those bytes were not received.
    io.Push(Reply().Set(152, Bytes(4096, 0x01)).Returned(152 + 100));
    NVMERequest r = Identify();
    EXPECT_TRUE(SendNvme(kAddress, r));
    EXPECT_EQ(Bytes(100, 0x01), Slice(data, 0, 100));
    EXPECT_EQ(Bytes(3996, 0x55), Slice(data, 100, 3996));
}

// ---- storage-property queries -------------------------------------------------------------------

class NvmeQueryTest : public sysmodtest::TransportTest {
protected:
    // An answer: descriptor version and size, data offset and length, data bytes at 48.
    static Reply Answer(std::uint32_t version, std::uint32_t length, const Bytes& data) {
        // The data offset of 40 is counted from byte 8, after the version and size words, which
        // puts the data at 8 + 40 = 48.
        return Reply()
            .ZeroOutput()
            .Set32(0, version)
            .Set32(4, version)
            .Set32(24, 40)
            .Set32(28, length)
            .Set(48, data);
    }
    // The vendor id at 0 and the namespace count at 516 are the two values the query checks, both
    // little-endian. Zero in either makes the answer invalid; the rest is filler.
    static Bytes IdentifyControllerData(std::uint16_t vendor, std::uint32_t namespaces) {
        Bytes d(4096, 0x22);
        Common::PutLe16(d, 0, vendor);
        Common::PutLe32(d, 516, namespaces);
        return d;
    }
};

TEST_F(NvmeQueryTest, QueriesAskForTheirDataAndAcceptOnlyValidAnswers) {
    using Interface::SysMod::Nvme::QueryIdentifyController;
    const Bytes identify = IdentifyControllerData(0x1D1D, 1);
    io.Push(Answer(48, 4096, identify));
    Common::copy_ptr<std::uint8_t> holder(4096);
    EXPECT_TRUE(QueryIdentifyController(holder, "nvme0"));
    EXPECT_EQ(identify, Bytes(holder.Bytes(), holder.Bytes() + 4096));
    const Call c = OnlyCall();
    EXPECT_EQ(Platform::IoControl::kStorageQueryProperty, c.code);
    EXPECT_EQ("nvme0", c.path);
    // The same buffer serves for question and answer, hence 48 header bytes plus 4096 of data for
    // both the input and output lengths.
    ASSERT_EQ(4144u, c.input.size());
    EXPECT_EQ(4144u, c.outLen);
    EXPECT_EQ(49u, c.InputU32(0));
    EXPECT_EQ(0u, c.InputU32(4));
    EXPECT_EQ(3u, c.InputU32(8));
    EXPECT_EQ(1u, c.InputU32(12));
    EXPECT_EQ(1u, c.InputU32(16));
    EXPECT_EQ(0u, c.InputU32(20));
    EXPECT_EQ(40u, c.InputU32(24));
    EXPECT_EQ(4096u, c.InputU32(28));
    EXPECT_EQ(0u, io.OpenHandleCount());
    EXPECT_EQ(Platform::Access::ReadWrite, io.Opens().back().access);

    // Rejected answers leave the holder as it was.
    struct Row {
        const char* name;
        Reply reply;
    };
    // Each row differs from the accepted answer in one respect, so a rejection can be traced to a
    // single check. The short answer delivers 148 of 4144 bytes while its length field still says
    // 4096.
    const Row rejected[] = {
        {"vendor id 0", Answer(48, 4096, IdentifyControllerData(0, 1))},
        {"no namespaces", Answer(48, 4096, IdentifyControllerData(0x1D1D, 0))},
        {"other data length", Answer(48, 512, identify)},
        {"short answer", Answer(48, 4096, identify).Returned(48 + 100)},
        {"I/O control fails", Reply().Fail(Platform::kErrorInvalidFunction)},
    };
    for (const Row& row : rejected) {
        SCOPED_TRACE(row.name);
        io.Push(row.reply);
        Common::copy_ptr<std::uint8_t> unchanged(4096);
        std::fill(unchanged.Bytes(), unchanged.Bytes() + 4096, 0x55);
        EXPECT_FALSE(QueryIdentifyController(unchanged, "nvme0"));
        EXPECT_EQ(Bytes(4096, 0x55), Bytes(unchanged.Bytes(), unchanged.Bytes() + 4096));
    }
    EXPECT_EQ(0u, io.PendingReplies());  // one I/O control per query, no retries
}

TEST_F(NvmeQueryTest, HealthLogAndNamespace) {
    using Interface::SysMod::Nvme::QueryHealthLog;
    using Interface::SysMod::Nvme::QueryIdentifyNamespace;
    const Bytes health(512, 0x33);
    struct HealthRow {
        const char* name;
        std::uint32_t version;
        bool accepted;
    };
    // The data is the same in both rows; a version and size of 40 in place of 48 is enough to
    // refuse it.
    for (const HealthRow& row :
         {HealthRow{"descriptor 48", 48, true}, HealthRow{"other descriptor", 40, false}}) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        io.Push(Answer(row.version, 512, health));
        Common::copy_ptr<std::uint8_t> holder(512);
        EXPECT_EQ(row.accepted, QueryHealthLog(holder, "nvme0"));
        // On refusal the new holder still reads as zeros, so none of the 0x33 data was copied
        // before the check.
        EXPECT_EQ(row.accepted ? health : Bytes(512, 0),
                  Bytes(holder.Bytes(), holder.Bytes() + 512));
        const Call c = OnlyCall();
        EXPECT_EQ(2u, c.InputU32(12));
        EXPECT_EQ(2u, c.InputU32(16));
        EXPECT_EQ(512u, c.InputU32(28));
    }

    Bytes ns(4096, 0);
    io.Push(Answer(48, 4096, ns));
    Common::copy_ptr<std::uint8_t> holder(4096);
    EXPECT_FALSE(QueryIdentifyNamespace(holder, "nvme0"));  // namespace size 0
    // The namespace size is a 64-bit little-endian number in the first eight bytes. Setting its
    // top byte alone makes it non-zero, so a check of the low 32 bits would wrongly see 0.
    ns[7] = 1;
    io.Push(Answer(48, 4096, ns));
    EXPECT_TRUE(QueryIdentifyNamespace(holder, "nvme0"));
    const Call c = io.Calls().back();
    // The words at 16 and 20 select what is identified: 0 and 1 here, against 1 and 0 in the
    // controller query.
    EXPECT_EQ(0u, c.InputU32(16));
    EXPECT_EQ(1u, c.InputU32(20));

    io.FailOpen("missing", Platform::kErrorFileNotFound);
    EXPECT_FALSE(QueryIdentifyNamespace(holder, "missing"));
    // The holder has 512 bytes and the namespace data takes 4096, so the query must refuse it and
    // not write past its end.
    Common::copy_ptr<std::uint8_t> tooSmall(512);
    EXPECT_FALSE(QueryIdentifyNamespace(tooSmall, "nvme0"));
}

}  // namespace
