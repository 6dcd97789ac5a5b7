#include "COMMANDMOD/core/src/cache/CommandCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/atacmds/ATACommand.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/PackedBytes.h"
#include "COMMANDMOD/core/src/csmi/CSMICommand.h"
#include "COMMANDMOD/core/src/nvme/NVMECommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/smp/SMPCommand.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/ReuseCheck.h"
#include "CommandTestSupport.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;
using namespace Interface::SysMod::Command;

const std::string kPath = cmdtest::Address("ctl1");
const std::string kDrivePath = cmdtest::Address("ctl1", "CISS:0000000000400000");
const std::string kOtherPath = cmdtest::Address("ctl2");

// A BMIC request over a caller buffer and a 32-byte sense buffer, sent straight to the cache.
struct RawBmic {
    explicit RawBmic(std::uint32_t length, std::uint8_t opcode = 0x11,
                     std::uint32_t direction = kDirectionIn)
        : data(length, 0), sense(32, 0) {
        request.direction = direction;
        request.opcode = opcode;
        request.buffer = length ? data.data() : nullptr;
        request.length = length;
        request.sense = sense.data();
        request.senseLength = 32;
    }
    bool Send(const std::string& path, bool bypass = false, bool doNotCache = false) {
        return CommandCache::SendBmic(path, request, bypass, doNotCache);
    }
    // The opcode and what the trait says of its requests, as a command of it carries them; a
    // write's reach is read from the data as it is now.
    template <class Trait>
    RawBmic& As() {
        request.opcode = Trait::kOpcode;
        request.held = IsHeldTrait<Trait>();
        request.changes = ChangesOf<Trait>(data.data(), static_cast<std::uint32_t>(data.size()));
        return *this;
    }
    Bytes data;
    Bytes sense;
    BMICRequest request;
};

// A logical-drive status read of 512 bytes, held.
struct HeldStatusTrait : BmicTrait<0x12, 512> {
    static constexpr bool kHeld = true;
};

// A held read of a logical drive (its trait's kHeld), as the command sends it.
struct HeldRead : RawBmic {
    HeldRead(std::uint32_t length, std::uint8_t opcode, std::uint16_t unit)
        : RawBmic(length, opcode) {
        request.unit = unit;
        request.held = true;
    }
};

struct RawScsi {
    RawScsi(Bytes cdbBytes, std::uint32_t length, std::uint32_t direction = kDirectionIn)
        : cdb(std::move(cdbBytes)), data(length, 0), sense(32, 0) {
        request.direction = direction;
        request.cdb = cdb.data();
        request.cdbLength = static_cast<std::uint8_t>(cdb.size());
        request.buffer = length ? data.data() : nullptr;
        request.length = length;
        request.sense = sense.data();
        request.senseLength = 32;
    }
    bool Send(const std::string& path, bool bypass = false, bool doNotCache = false) {
        return CommandCache::SendScsi(path, request, bypass, doNotCache);
    }
    Bytes cdb;
    Bytes data;
    Bytes sense;
    SCSIRequest request;
};

class CommandCacheTest : public cmdtest::CommandTest {
protected:
    // Answers a read of kPath or kOtherPath keeps, and the device's later one, apart at byte 3.
    struct KeptAndChanged {
        Bytes kept, changed;
    };
    // Both paths' answers kept, and the verify mode on, counting its differences without ending
    // the process.
    KeptAndChanged VerifyBothControllers() {
        EnableCacheFor(kPath);
        EnableCacheFor(kOtherPath);
        Common::Reuse::SetFatal(false);
        Common::Reuse::SetVerifying(true);
        KeptAndChanged answers{Bytes(512, 0), Bytes(512, 0)};
        answers.kept[3] = 1;
        answers.changed[3] = 2;
        return answers;
    }
};

// A write of the trait's to unit of kPath, its reach as the trait gives it (assigned: the
// wAssignedDrives of a configuration).
template <class Trait>
std::function<void()> BmicWrite(Trait, std::uint16_t unit, std::uint8_t assigned) {
    return [=] {
        RawBmic write(1024, 0, kDirectionOut);
        write.request.unit = unit;
        write.data[10] = assigned;
        EXPECT_TRUE(write.As<Trait>().Send(kPath));
    };
}

TEST_F(CommandCacheTest, OffEverySendReachesTheTransport) {
    CommandCache::SetSecondaryEnabled(true);
    CommandCache::AddDevice(kPath);
    CommandCache::SetDeviceEnabled(kPath, true);
    for (int i = 0; i < 2; ++i) {
        RawBmic read(512);
        EXPECT_TRUE(read.Send(kPath));
    }
    EXPECT_EQ(2u, sys.Bmic().size());
    EXPECT_FALSE(CommandCache::HasEntries(kPath));
}

TEST_F(CommandCacheTest, SameReadTwiceReachesTheTransportOnce) {
    EnableCacheFor(kPath);
    Answer underrun = Answer::Data({1, 2, 3, 4});
    underrun.commandStatus = 2;
    sys.Push(underrun);
    RawBmic first(512);
    first.request.parameter = 7;
    ASSERT_TRUE(first.Send(kPath));
    // A drive behind the same controller shares the controller's state.
    RawBmic second(512);
    second.request.parameter = 7;
    ASSERT_TRUE(second.Send(kDrivePath));
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(2, second.request.commandStatus);
    EXPECT_TRUE(CommandCache::HasEntries(kPath));

    // Through a transport and a command: the identify answer comes from memory.
    struct IdentifyTrait : BmicTrait<0x11, 512> {};
    ConcreteBMICDevice controller(kPath, 32, 128);
    controller.SetTransferSize(0x11, 512);
    SenseControllerCommand<IdentifyTrait> identify(7);
    ASSERT_TRUE(identify.Execute(controller));
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_EQ(3, identify.GetBytes()[2]);
}

TEST_F(CommandCacheTest, HitsByLengthBlockCountAndUnit) {
    EnableCacheFor(kPath);
    Bytes stored(1024);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(i);
    sys.Push(Answer::Data(stored));
    RawBmic big(1024);
    ASSERT_TRUE(big.Send(kPath));

    RawBmic small(512);  // served from the longer answer, as an overrun
    small.sense[0] = 0x70;
    ASSERT_TRUE(small.Send(kPath));
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 512), small.data);
    EXPECT_EQ(3, small.request.commandStatus);
    EXPECT_EQ(0, small.request.scsiStatus);
    EXPECT_EQ(Bytes(32, 0), small.sense);
    EXPECT_EQ(1u, sys.Bmic().size());

    RawBmic larger(2048);  // a miss; its answer replaces the stored one
    ASSERT_TRUE(larger.Send(kPath));
    RawBmic larger2(2048);
    ASSERT_TRUE(larger2.Send(kPath));
    EXPECT_EQ(2u, sys.Bmic().size());

    RawBmic blocks(2048);  // another block count is another answer
    blocks.request.blockCount = 1;
    ASSERT_TRUE(blocks.Send(kPath));
    RawBmic otherDrive(2048);  // another drive index is another entry
    otherDrive.request.unit = 0x0100;
    ASSERT_TRUE(otherDrive.Send(kPath));
    EXPECT_EQ(4u, sys.Bmic().size());
}

TEST_F(CommandCacheTest, AnswersKeptWithoutTheirZeroBlocksComeBackByteForByte) {
    EnableCacheFor(kPath);
    // Zeros but for the bytes of the fields [from, to).
    auto pattern = [](std::size_t length, std::vector<std::pair<std::size_t, std::size_t>> fields) {
        Bytes bytes(length, 0);
        for (const auto& [from, to] : fields)
            for (std::size_t i = from; i < to; ++i)
                bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes answer;
        std::uint32_t reread;  // the later read's length (at most the answer's)
    };
    const std::vector<Case> cases = {
        {"all zeros", Bytes(3072, 0), 3072},
        {"a field, then zero blocks", pattern(3072, {{0, 100}}), 3072},
        {"fields apart, zero blocks between", pattern(3072, {{5, 6}, {1500, 1600}, {3071, 3072}}),
         3072},
        {"no zero block", pattern(512, {{0, 512}}), 512},
        {"a short last block", pattern(1000, {{10, 20}, {990, 1000}}), 1000},
        {"one byte in a last block of three", pattern(1027, {{1026, 1027}}), 1027},
        {"one byte in mid-word of a block", pattern(256, {{131, 132}}), 256},
        {"a map longer than a 64 KiB answer's", pattern(66000, {{64, 65}, {65990, 66000}}), 66000},
        {"a shorter read ending inside a field", pattern(2048, {{0, 700}, {1900, 2000}}), 600},
        {"a shorter read ending in a zero block", pattern(2048, {{0, 700}, {1900, 2000}}), 1030},
        {"a shorter read ending past a field", pattern(2048, {{0, 700}, {1900, 2000}}), 1950},
        {"a shorter read ending inside a later run of fields",
         pattern(2048, {{100, 200}, {700, 1400}, {1500, 1600}}), 1000},
        {"runs starting and ending mid-byte of the map, across its bytes",
         pattern(4096, {{200, 1300}, {1400, 1401}, {2500, 4000}}), 4096},
        {"zero runs longer than a page, a byte after each",
         pattern(20000, {{9000, 9001}, {19999, 20000}}), 20000},
        {"a shorter read ending mid-byte of the map in a long run", pattern(4096, {{0, 3000}}),
         650},
    };
    std::uint8_t parameter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++parameter;
        sys.Push(Answer::Data(c.answer));
        RawBmic first(static_cast<std::uint32_t>(c.answer.size()));
        first.request.parameter = parameter;
        ASSERT_TRUE(first.Send(kPath));
        const std::size_t sent = sys.Bmic().size();

        RawBmic again(c.reread);
        again.request.parameter = parameter;
        std::fill(again.data.begin(), again.data.end(), 0xEE);  // what the caller's buffer held
        ASSERT_TRUE(again.Send(kPath));
        EXPECT_EQ(sent, sys.Bmic().size()) << "served from memory";
        EXPECT_EQ(Bytes(c.answer.begin(), c.answer.begin() + c.reread), again.data);
        EXPECT_EQ(c.reread == c.answer.size() ? 0 : 3, again.request.commandStatus);
    }

    // The sense of an answer that succeeded comes back as it was, zeros past its last byte.
    Answer underrun = Answer::Data(pattern(256, {{0, 10}}));
    underrun.commandStatus = 2;
    underrun.sense = Bytes(32, 0);
    underrun.sense[0] = 0x70;
    underrun.sense[7] = 0x0A;
    sys.Push(underrun);
    RawBmic sensed(256);
    sensed.request.parameter = ++parameter;
    ASSERT_TRUE(sensed.Send(kPath));
    RawBmic sensedAgain(256);
    sensedAgain.request.parameter = parameter;
    std::fill(sensedAgain.sense.begin(), sensedAgain.sense.end(), 0xEE);
    ASSERT_TRUE(sensedAgain.Send(kPath));
    EXPECT_EQ(underrun.sense, sensedAgain.sense);
    EXPECT_EQ(2, sensedAgain.request.commandStatus);

    // A SCSI answer read back into a longer allocation is a miss, not a zero-padded hit.
    sys.Push(Answer::Data(pattern(96, {{0, 40}})));
    RawScsi inquiry({0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_TRUE(inquiry.Send(kPath));
    RawScsi longer({0x12, 0, 0, 0, 255, 0}, 255);
    const std::size_t before = sys.Scsi().size();
    ASSERT_TRUE(longer.Send(kPath));
    EXPECT_EQ(before + 1, sys.Scsi().size());
}

TEST_F(CommandCacheTest, NonReadsDropTheControllersAnswers) {
    EnableCacheFor(kPath);
    EnableCacheFor(kOtherPath);
    sys.physical.Insert(0, AddressList());
    PhysicalDeviceMap devices;
    CommandCache::GetPhysicalDevices(kPath, devices);
    RawBmic read(512);
    ASSERT_TRUE(read.Send(kPath));
    RawBmic otherRead(512);
    ASSERT_TRUE(otherRead.Send(kOtherPath));

    // Commands of other kinds drop nothing.
    ConcreteATADevice ata(kPath);
    ConcreteNVMEDevice nvme(kPath);
    ConcreteCSMIDevice csmi(kPath);
    ConcreteLogicalIODevice lio(kPath);
    ConcreteSCSIDevice scsi(kPath);
    ATACommand ataCommand;
    NVMECommand nvmeCommand;
    CSMICommand csmiCommand;
    LogicalIOCommand lioCommand(false, nullptr, 0, 512, 0);
    SMPCommand smpCommand;
    EXPECT_TRUE(ataCommand.Execute(ata));
    EXPECT_TRUE(nvmeCommand.Execute(nvme));
    EXPECT_TRUE(csmiCommand.Execute(csmi));
    EXPECT_TRUE(lioCommand.Execute(lio));
    EXPECT_TRUE(smpCommand.Execute(scsi));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}),
              (std::vector<int>{sys.ata, sys.nvme, sys.csmi, sys.logicalIO, sys.smp}));
    EXPECT_TRUE(CommandCache::HasEntries(kPath));
    // Nor do they, or the reads, move the controllers' change counters; each non-read moves its
    // own controller's once, whether the cache keeps its answers or not.
    // A handle found once, through a drive behind the controller, reads the same counter.
    const std::uint64_t changes = CommandCache::ChangeCount(kPath);
    const std::uint64_t otherChanges = CommandCache::ChangeCount(kOtherPath);
    const CommandCache::ControllerCount handle = CommandCache::ControllerCountOf(kDrivePath);
    EXPECT_EQ(changes, handle.Count());
    EXPECT_EQ(0u, CommandCache::ControllerCount().Count());

    std::uint64_t expected = changes;
    for (std::uint32_t direction : {kDirectionOut, kDirectionNone, kDirectionBoth}) {
        SCOPED_TRACE(direction);
        RawBmic again(512);
        ASSERT_TRUE(again.Send(kPath));  // stored again (or still)
        EXPECT_EQ(expected, CommandCache::ChangeCount(kDrivePath));
        RawBmic write(direction == kDirectionNone ? 0 : 16, 0x63, direction);
        ASSERT_TRUE(write.Send(kPath));
        EXPECT_FALSE(CommandCache::HasEntries(kPath));
        EXPECT_EQ(++expected, CommandCache::ChangeCount(kPath));
        EXPECT_EQ(expected, handle.Count());
    }
    EXPECT_TRUE(CommandCache::HasEntries(kOtherPath));
    EXPECT_EQ(otherChanges, CommandCache::ChangeCount(kOtherPath));
    const int physicalBefore = sys.physicalQueries;
    CommandCache::GetPhysicalDevices(kPath, devices);  // the discovery result went too
    EXPECT_EQ(physicalBefore + 1, sys.physicalQueries);

    // A SCSI write to a drive drops the controller's answers as well.
    RawBmic read2(512);
    ASSERT_TRUE(read2.Send(kPath));
    RawScsi scsiWrite({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, kDirectionOut);
    ASSERT_TRUE(scsiWrite.Send(kDrivePath));
    EXPECT_FALSE(CommandCache::HasEntries(kPath));
    EXPECT_EQ(++expected, CommandCache::ChangeCount(kPath));
    CommandCache::SetEnabled(false);
    RawBmic uncached(16, 0x63, kDirectionOut);
    ASSERT_TRUE(uncached.Send(kPath));
    EXPECT_EQ(++expected, CommandCache::ChangeCount(kPath));
    EXPECT_EQ(expected, handle.Count());
    EXPECT_EQ(otherChanges, CommandCache::ChangeCount(kOtherPath));
    EXPECT_EQ(otherChanges, CommandCache::ControllerCountOf(kOtherPath).Count());
}

// Within a reenumeration (its scope) a controller's physical device table is queried once, with
// the cache off too; a command that is not a read, or a bus rescan, makes the next table ask again.
TEST_F(CommandCacheTest, APassQueriesThePhysicalTableOnceUntilAWriteOrARescan) {
    sys.physical.Insert(0, AddressList());
    const auto tablesAsk = [&](int tables) {
        const int before = sys.physicalQueries;
        for (int i = 0; i < tables; ++i) EXPECT_TRUE(PhysicalDeviceTable(kPath).Answered());
        return sys.physicalQueries - before;
    };
    EXPECT_EQ(2, tablesAsk(2)) << "outside a pass every table asks";
    Core::TypeSnapshotScope pass;
    EXPECT_EQ(1, tablesAsk(3));
    RawBmic read(512);
    ASSERT_TRUE(read.Send(kPath));
    EXPECT_EQ(0, tablesAsk(1)) << "a read changes nothing";
    RawBmic write(16, 0x63, kDirectionOut);
    ASSERT_TRUE(write.Send(kPath));
    EXPECT_EQ(1, tablesAsk(2));
    CommandCache::RescanBus(kPath);
    EXPECT_EQ(1, tablesAsk(2));
}

TEST_F(CommandCacheTest, ScsiReadsDifferingOnlyInAllocationLengthShareAnEntry) {
    EnableCacheFor(kPath);
    Bytes inquiry(96, 0);
    inquiry[8] = 'V';
    sys.Push(Answer::Data(inquiry));
    RawScsi longer({0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_TRUE(longer.Send(kDrivePath));
    RawScsi shorter({0x12, 0, 0, 0, 36, 0}, 36);
    ASSERT_TRUE(shorter.Send(kDrivePath));
    EXPECT_EQ(1u, sys.Scsi().size());
    EXPECT_EQ('V', shorter.data[8]);
    EXPECT_EQ(3, shorter.request.commandStatus);

    // Another page, another target: separate entries.
    RawScsi page({0x12, 1, 0x80, 0, 36, 0}, 36);
    ASSERT_TRUE(page.Send(kDrivePath));
    RawScsi otherTarget({0x12, 0, 0, 0, 36, 0}, 36);
    ASSERT_TRUE(otherTarget.Send(kPath));
    EXPECT_EQ(3u, sys.Scsi().size());

    // Allocation-length positions by CDB length.
    const Bytes cdbs[][2] = {
        {{0x5A, 0, 0x3F, 0, 0, 0, 0, 0x10, 0x00, 0}, {0x5A, 0, 0x3F, 0, 0, 0, 0, 0x02, 0x00, 0}},
        {{0xA3, 0x0C, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0},
         {0xA3, 0x0C, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0}},
        {{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0},
         {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}},
    };
    for (const auto& pair : cdbs) {
        sys.scsi.clear();
        RawScsi a(pair[0], 64);
        ASSERT_TRUE(a.Send(kDrivePath));
        RawScsi b(pair[1], 16);
        ASSERT_TRUE(b.Send(kDrivePath));
        EXPECT_EQ(1u, sys.Scsi().size()) << int(pair[0][0]);
    }
}

TEST_F(CommandCacheTest, FlagsSteerLookupAndStoring) {
    EnableCacheFor(kPath);
    RawBmic noStore(512);
    ASSERT_TRUE(noStore.Send(kPath, false, true));
    EXPECT_FALSE(CommandCache::HasEntries(kPath));

    sys.Push(Answer::Data({5}));
    RawBmic stored(512);
    ASSERT_TRUE(stored.Send(kPath));
    RawBmic servedAnyway(512);  // do-not-cache still reads a stored answer
    ASSERT_TRUE(servedAnyway.Send(kPath, false, true));
    EXPECT_EQ(5, servedAnyway.data[0]);
    EXPECT_EQ(2u, sys.Bmic().size());

    RawBmic bypass(512);  // bypass: neither looked up nor stored
    ASSERT_TRUE(bypass.Send(kPath, true, false));
    EXPECT_EQ(3u, sys.Bmic().size());
}

TEST_F(CommandCacheTest, OnlySucceededAnswersAreKept) {
    EnableCacheFor(kPath);
    Answer rejected = Answer::Check(5, 0x24);
    rejected.result = true;  // delivered, with a CHECK CONDITION
    Answer packetFailure;
    packetFailure.commandStatus = 4;
    Answer undelivered = Answer::Undelivered(170);
    for (const Answer& answer : {rejected, packetFailure, undelivered}) {
        sys.bmic.clear();
        sys.Push(answer);
        RawBmic first(512);
        first.Send(kPath);
        RawBmic second(512);
        ASSERT_TRUE(second.Send(kPath));
        EXPECT_EQ(0, second.request.scsiStatus);
        EXPECT_EQ(2u, sys.Bmic().size());  // the failure was not replayed
        CommandCache::Invalidate(kPath);
    }
    sys.scsi.clear();
    sys.Push(rejected);
    RawScsi first({0x12, 0, 0, 0, 36, 0}, 36);
    first.Send(kPath);
    RawScsi second({0x12, 0, 0, 0, 36, 0}, 36);
    ASSERT_TRUE(second.Send(kPath));
    EXPECT_EQ(2u, sys.Scsi().size());
}

TEST_F(CommandCacheTest, SecretsAreNeverCached) {
    EnableCacheFor(kPath);
    // A request flagged secret, whatever its opcode, even when asked to be kept.
    for (std::uint8_t opcode : {0x1E, 0x11}) {
        for (int i = 0; i < 2; ++i) {
            RawBmic read(64, opcode);
            read.request.secret = true;
            ASSERT_TRUE(read.Send(kPath));
        }
    }
    EXPECT_EQ(4u, sys.Bmic().size());
    EXPECT_FALSE(CommandCache::HasEntries(kPath));

    // A trait marked secret flags its requests; so do the controller parameters (64h), which
    // hold the option-ROM utility's password.
    struct KeyReadTrait : SecretBmicTrait<0x33, 64> {};
    ConcreteBMICDevice controller(kPath, 32, 128);
    for (int i = 0; i < 2; ++i) {
        SenseControllerCommand<KeyReadTrait> read;
        ASSERT_TRUE(read.Execute(controller));
        SenseControllerCommand<SenseControllerParametersTrait> parameters;
        ASSERT_TRUE(parameters.Execute(controller));
    }
    EXPECT_EQ(8u, sys.Bmic().size());
    EXPECT_FALSE(CommandCache::HasEntries(kPath));

    // SECURITY PROTOCOL IN.
    for (int i = 0; i < 2; ++i) {
        RawScsi in({0xA2, 0xEF, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 512);
        ASSERT_TRUE(in.Send(kDrivePath));
    }
    EXPECT_EQ(2u, sys.Scsi().size());
    EXPECT_FALSE(CommandCache::HasEntries(kPath));
}

TEST_F(CommandCacheTest, SwitchesAndDeviceStates) {
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(false);
    CommandCache::AddDevice(kPath);
    EXPECT_TRUE(CommandCache::HasDevice(kPath));
    EXPECT_FALSE(CommandCache::IsDeviceEnabled(kPath));
    RawBmic(512).Send(kPath);
    EXPECT_FALSE(CommandCache::HasEntries(kPath));  // a disabled state keeps nothing

    CommandCache::SetDeviceEnabled(kPath, true);
    RawBmic(512).Send(kPath);
    EXPECT_TRUE(CommandCache::HasEntries(kPath));
    CommandCache::SetEnabled(true);  // on when on: nothing dropped
    EXPECT_TRUE(CommandCache::HasEntries(kPath));
    CommandCache::Clear(kPath);
    EXPECT_FALSE(CommandCache::HasEntries(kPath));

    RawBmic(512).Send(kPath);
    CommandCache::SetDeviceEnabled(kPath, false);
    CommandCache::SetDeviceEnabled(kPath, true);
    EXPECT_FALSE(CommandCache::HasEntries(kPath));

    CommandCache::SetDeviceEnabled(kOtherPath, true);  // no state: none is created
    EXPECT_FALSE(CommandCache::HasDevice(kOtherPath));

    CommandCache::SetSecondaryEnabled(true);
    CommandCache::SetEnabled(false);
    EXPECT_FALSE(CommandCache::IsSecondaryEnabled());
    EXPECT_FALSE(CommandCache::HasDevice(kPath));
}

TEST_F(CommandCacheTest, CachingResumesAfterOffAndOnAndLaterAdaptersGetStates) {
    sys.adapters = {kPath};
    AddressList raid, csmi, nvme, other;
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    CommandCache::DiscoverAdapters(raid, csmi, nvme, other, nullptr);
    EXPECT_TRUE(CommandCache::IsDeviceEnabled(kPath));

    CommandCache::SetEnabled(false);
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    EXPECT_FALSE(CommandCache::HasDevice(kPath));
    raid.Clear();
    sys.adapters = {kPath, kOtherPath};  // an adapter that appeared since
    CommandCache::DiscoverAdapters(raid, csmi, nvme, other, nullptr);
    EXPECT_EQ(2u, raid.Size());
    EXPECT_EQ(2, sys.adapterDiscoveries);
    for (const std::string& path : {kPath, kOtherPath}) {
        SCOPED_TRACE(path);
        sys.bmic.clear();
        RawBmic(512).Send(path);
        RawBmic(512).Send(path);
        EXPECT_EQ(1u, sys.Bmic().size());
    }
}

TEST_F(CommandCacheTest, DiscoveryResultsAreKeptPerController) {
    AddressList logical;
    LogicalDeviceMap numbers;
    sys.logical = {"LD0"};
    sys.logicalNumbers.Insert(0, "LD0");
    CommandCache::GetLogicalDevices(kPath, logical, numbers);  // cache off: straight through
    CommandCache::GetLogicalDevices(kPath, logical, numbers);
    EXPECT_EQ(2, sys.logicalQueries);

    EnableCacheFor(kPath);
    for (int i = 0; i < 2; ++i) {
        AddressList l;
        LogicalDeviceMap n;
        CommandCache::GetLogicalDevices(kPath, l, n);
        EXPECT_EQ(1u, l.Size());
        EXPECT_EQ("LD0", n.Find(0)->second);
        AddressList children;
        CommandCache::GetAdapterChildren(kPath, children);
    }
    EXPECT_EQ(3, sys.logicalQueries);
    EXPECT_EQ(1, sys.childQueries);

    CommandCache::GetLogicalDeviceAddress(kPath, 0, numbers);  // present: no query
    EXPECT_EQ(0, sys.addressQueries);
    CommandCache::GetLogicalDeviceAddress(kPath, 4, numbers);
    EXPECT_EQ(1, sys.addressQueries);
    EXPECT_EQ("LD4", numbers.Find(4)->second);
}

// The cache's lock is never held across a send: a send may itself ask the cache, and an
// invalidation that overlaps a read keeps that read's (possibly stale) answer out.
TEST_F(CommandCacheTest, NoLockAcrossSendsAndOverlappingInvalidationWins) {
    EnableCacheFor(kPath);
    sys.onSend = [] {
        CommandCache::IsEnabled();
        CommandCache::Invalidate(kPath);
    };
    RawBmic read(512);
    ASSERT_TRUE(read.Send(kPath));
    EXPECT_FALSE(CommandCache::HasEntries(kPath));
    sys.onSend = nullptr;
}

TEST_F(CommandCacheTest, ConcurrentReadsAndWrites) {
    EnableCacheFor(kPath);
    ConcreteBMICDevice controller(kPath, 32, 128);
    struct ReadTrait : BmicTrait<0x64, 256> {};
    struct WriteTrait : BmicTrait<0x63, 256> {};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t == 0 && i % 10 == 0) {
                    Common::copy_ptr<WriteTrait::Structure> data;
                    SetControllerCommand<WriteTrait> write(data);
                    if (!write.Execute(controller)) ++failures;
                } else {
                    SenseControllerCommand<ReadTrait> read(static_cast<std::uint32_t>(i % 7));
                    if (!read.Execute(controller)) ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(256u, controller.GetTransferSize(0x64));
}

// A logical-drive read scope keeps the answers about logical drives 1 and 2 (configuration and
// status) with the cache off; each kind of command sent afterwards leaves some of them.
TEST_F(CommandCacheTest, ALogicalDriveReadScopeKeepsWhatNoWriteSinceChanged) {
    const auto readAll = [](const std::string& path) {
        for (const std::uint16_t unit : {1, 2}) {
            RawBmic config(1024, 0);
            config.As<SenseLogicalDriveConfigurationTrait>().request.unit = unit;
            EXPECT_TRUE(config.Send(path));
            RawBmic status(1024, 0);
            status.As<SenseLogicalDriveStatusTrait>().request.unit = unit;
            EXPECT_TRUE(status.Send(path));
        }
        RawBmic identify(512, 0x11);  // a controller read: never kept
        EXPECT_TRUE(identify.Send(path));
    };
    // The reads of readAll that reach the transport.
    const auto sentBy = [&](const std::string& path) {
        const std::size_t before = sys.Bmic().size();
        readAll(path);
        return sys.Bmic().size() - before;
    };
    enum Kept { kNone, kDrive1, kDrive2, kBoth };
    struct Case {
        const char* command;
        std::function<void()> send;
        Kept kept;
    };
    struct OtherWriteTrait : BmicTrait<0x26, 512> {};
    const Case cases[] = {
        {"nothing", [] {}, kBoth},
        {"configuration of drive 1", BmicWrite(SetLogicalDriveConfigurationTrait{}, 1, 1), kDrive2},
        {"label of drive 2", BmicWrite(LabelLogicalDriveTrait{}, 2, 0), kDrive1},
        {"block write to drive 1",
         BmicWrite(WriteLogicalDriveTrait<_READ_WRITE_BUFFER_512>{}, 1, 0), kDrive2},
        {"drive 1 deleted", BmicWrite(SetLogicalDriveConfigurationTrait{}, 1, 0), kNone},
        {"cache configuration", BmicWrite(SetControllerCacheConfigStatusTrait{}, 0, 0), kBoth},
        {"SSD cache pairing", BmicWrite(SetSSDCacheLUNTrait{}, 1, 0), kNone},
        {"controller parameters", BmicWrite(SetControllerParametersTrait{}, 0, 0), kBoth},
        {"surface analysis delay", BmicWrite(SetSurfaceAnalysisDelayTrait{}, 0, 0), kBoth},
        {"another write", BmicWrite(OtherWriteTrait{}, 1, 0), kNone},
        {"a SCSI write to a drive",
         [] {
             RawScsi write({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, kDirectionOut);
             EXPECT_TRUE(write.Send(kDrivePath));
         },
         kNone},
        {"a write to another controller",
         [] {
             RawBmic write(16, 0x26, kDirectionOut);
             EXPECT_TRUE(write.Send(kOtherPath));
         },
         kBoth},
        {"an invalidation", [] { CommandCache::Invalidate(kPath); }, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandCache::LogicalDriveReadScope scope(kPath);
        EXPECT_EQ(5u, sentBy(kPath));
        EXPECT_EQ(1u, sentBy(kPath)) << "all but the controller read kept";
        c.send();
        const std::size_t again = c.kept == kBoth ? 1 : c.kept == kNone ? 5 : 3;
        EXPECT_EQ(again, sentBy(kPath));
        EXPECT_EQ(5u, sentBy(kOtherPath)) << "a scope of another controller keeps nothing here";
    }
    EXPECT_EQ(5u, sentBy(kPath)) << "nothing kept after the scope";

    // Only the thread that opened the scope is answered from it.
    const CommandCache::LogicalDriveReadScope scope(kPath);
    readAll(kPath);
    std::size_t sent = 0;
    std::thread([&] { sent = sentBy(kPath); }).join();
    EXPECT_EQ(5u, sent);
    EXPECT_EQ(1u, sentBy(kPath));
}

// A write to one logical drive drops every held answer of its number and none of another's, also
// of numbers alike in their low byte and of reads that differ in their parameter only.
TEST_F(CommandCacheTest, ALogicalDriveWriteDropsTheHeldAnswersOfItsNumberAlone) {
    struct Read {
        std::uint16_t unit;
        std::uint8_t opcode;
        std::uint32_t parameter;
    };
    const Read reads[] = {{1, 0x50, 0},     {1, 0x12, 0},         {1, 0x50, 0xFF000000},
                          {0x101, 0x50, 0}, {0x101, 0x12, 0},     {0x100, 0x55, 0},
                          {2, 0x12, 0},     {0, 0x50, 0xFFFFFFFF}};
    // The units whose reads of reads reach the transport, in order.
    const auto sentUnits = [&] {
        const std::size_t before = sys.Bmic().size();
        std::vector<std::uint16_t> units;
        for (const Read& read : reads) {
            HeldRead bmic(1024, read.opcode, read.unit);
            bmic.request.parameter = read.parameter;
            EXPECT_TRUE(bmic.Send(kPath));
            if (sys.Bmic().size() != before + units.size()) units.push_back(read.unit);
        }
        return units;
    };
    using Units = std::vector<std::uint16_t>;
    for (const std::uint16_t written : {1, 0x101, 0x100, 2, 0}) {
        SCOPED_TRACE(written);
        const CommandCache::LogicalDriveReadScope scope(kPath);
        EXPECT_EQ(std::size(reads), sentUnits().size());
        EXPECT_EQ(Units{}, sentUnits());
        RawBmic label(1024, 0, kDirectionOut);
        label.request.unit = written;
        EXPECT_TRUE(label.As<LabelLogicalDriveTrait>().Send(kPath));
        Units expected;
        for (const Read& read : reads)
            if (read.unit == written) expected.push_back(read.unit);
        EXPECT_EQ(expected, sentUnits());
        EXPECT_EQ(Units{}, sentUnits());
    }
}

TEST_F(CommandCacheTest, AResentReadKeepsNoByteOfAnEarlierAnswer) {
    EnableCacheFor(kPath);
    const DeviceAddress::Parsed address(kPath);
    // A status read of logical drive 1 through the journal's send, into a buffer of 0x55.
    const auto read = [&](std::uint32_t length, Bytes* data = nullptr,
                          std::uint16_t* status = nullptr) {
        HeldRead r(length, 0x12, 1);
        std::fill(r.data.begin(), r.data.end(), 0x55);
        std::fill(r.sense.begin(), r.sense.end(), 0x55);
        EXPECT_TRUE(SendJournal::SendBmic(address, r.request, false, false));
        if (data) *data = r.data;
        if (status) *status = r.request.commandStatus;
    };
    Bytes wide(512, 0);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i % 200 + 1);
    Bytes sparse(512, 0);
    sparse[300] = 9;
    struct Case {
        const char* source;
        std::uint32_t length;
        Bytes before;  // what the journal's send answered
        // Makes the resend answer otherwise; returns the scope it needs alive, if any.
        std::function<std::unique_ptr<CommandCache::LogicalDriveReadScope>()> change;
        Bytes after;  // the resend's answer, as a send into a cleared buffer receives it
        std::uint16_t status;
        std::size_t sends;  // of the resend
    };
    const auto keep = [&](Bytes answer, bool scoped) {
        return [&, answer, scoped] {
            CommandCache::Invalidate(kPath);
            std::unique_ptr<CommandCache::LogicalDriveReadScope> scope;
            if (scoped) {
                CommandCache::SetEnabled(false);
                scope = std::make_unique<CommandCache::LogicalDriveReadScope>(kPath);
            }
            sys.Push(Answer::Data(answer));
            HeldRead r(512, 0x12, 1);
            EXPECT_TRUE(r.Send(kPath));
            return scope;
        };
    };
    const Case cases[] = {
        {"the device, writing fewer bytes than asked", 512, wide,
         [&] {
             CommandCache::Invalidate(kPath);
             sys.Push(Answer::Data({1, 2, 3, 4}));
             return std::unique_ptr<CommandCache::LogicalDriveReadScope>();
         },
         [] {
             Bytes b(512, 0);
             b[0] = 1, b[1] = 2, b[2] = 3, b[3] = 4;
             return b;
         }(),
         0, 1},
        {"the cache, mostly zero blocks", 512, wide, keep(sparse, false), sparse, 0, 0},
        {"a scope's answers, mostly zero blocks", 512, wide, keep(sparse, true), sparse, 0, 0},
        {"the cache, the same bytes of a longer answer", 256,
         Bytes(wide.begin(), wide.begin() + 256), keep(wide, false),
         Bytes(wide.begin(), wide.begin() + 256), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EnableCacheFor(kPath);
        CommandCache::Invalidate(kPath);
        SendJournal::Journal journal;
        sys.Push(Answer::Data(c.before));
        {
            SendJournal::Recording recording(journal);
            read(c.length);
        }
        // A resend that the device answers with 0xEE everywhere leaves the resends' buffers full
        // of it.
        SendJournal::Journal dirty;
        {
            SendJournal::Recording recording(dirty);
            RawBmic r(512, 0x26);
            EXPECT_TRUE(SendJournal::SendBmic(address, r.request, true, true));
        }
        Answer everywhere = Answer::Data(Bytes(512, 0xEE));
        everywhere.sense = Bytes(32, 0xEE);
        sys.Push(everywhere);
        SendJournal::Entries ignored;
        EXPECT_FALSE(SendJournal::Resend(dirty, ignored));

        const auto scope = c.change();
        const std::size_t sent = sys.Bmic().size();
        SendJournal::Entries fetched;
        EXPECT_FALSE(SendJournal::Resend(journal, fetched));
        // The fetched answer handed out as decoding afresh gets it, without a send.
        SendJournal::Journal again;
        Bytes data;
        std::uint16_t status = 0;
        {
            SendJournal::Recording recording(again, fetched);
            read(c.length, &data, &status);
        }
        EXPECT_EQ(c.after, data);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(sent + c.sends, sys.Bmic().size()) << "the resend only";
        EXPECT_TRUE(SendJournal::Resend(again, ignored)) << "unchanged since";
    }
}

// A resend of a held read is served the scope's kept answer, compared and found the same, only
// while the unit's change count is the one it was kept under and the answer is still held: a
// write to the drive moves the count (and the resend reaches the device), an invalidation, the
// scope's end or another thread leave it but the resend reaches the device all the same.
TEST_F(CommandCacheTest, AResendIsServedAHeldAnswerOnlyWhileItsUnitsCountStands) {
    const DeviceAddress::Parsed address(kPath);
    Bytes before(512, 0), other(512, 0);
    before[40] = 7;
    other[40] = 8;
    const auto write = [](std::uint16_t unit) {
        return [unit](std::unique_ptr<CommandCache::LogicalDriveReadScope>&) {
            RawBmic w(1024, 0, kDirectionOut);
            w.request.unit = unit;
            w.data[10] = 1;  // wAssignedDrives: a configuration, not a deletion
            EXPECT_TRUE(w.As<SetLogicalDriveConfigurationTrait>().Send(kPath));
        };
    };
    using Change = std::function<void(std::unique_ptr<CommandCache::LogicalDriveReadScope>&)>;
    const struct {
        const char* change;
        Change apply;
        bool otherThread;
        // What the device answers when the resend reaches it, and what the resend then finds.
        const Bytes* answer;
        bool same;
        bool countStands;
    } cases[] = {
        {"nothing", [](auto&) {}, false, nullptr, true, true},
        {"a write to another drive", write(2), false, nullptr, true, true},
        {"a write to the drive, then another answer", write(1), false, &other, false, false},
        {"a write to the drive, then the same answer", write(1), false, &before, true, false},
        {"a write to the drive, then a read keeping another answer",
         [&](auto& scope) {
             write(1)(scope);
             sys.Push(Answer::Data(other));
             HeldRead r(512, 0x12, 1);
             EXPECT_TRUE(r.Send(kPath));
         },
         false, nullptr, false, false},
        {"an invalidation", [](auto&) { CommandCache::Invalidate(kPath); }, false, &other, false,
         true},
        {"the scope ended and another began",
         [](auto& scope) {
             scope.reset();
             scope = std::make_unique<CommandCache::LogicalDriveReadScope>(kPath);
         },
         false, &other, false, true},
        {"another thread", [](auto&) {}, true, &other, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CommandCache::Invalidate(kPath);
        CommandCache::SetEnabled(false);
        auto scope = std::make_unique<CommandCache::LogicalDriveReadScope>(kPath);
        SendJournal::Journal journal;
        sys.Push(Answer::Data(before));
        {
            SendJournal::Recording recording(journal);
            HeldRead r(512, 0x12, 1);
            EXPECT_TRUE(SendJournal::SendBmic(address, r.request, false, false));
        }
        SendJournal::Entries fetched;
        const std::size_t kept = sys.Bmic().size();
        EXPECT_TRUE(SendJournal::Resend(journal, fetched)) << "served the kept answer";
        EXPECT_EQ(kept, sys.Bmic().size());
        const std::uint64_t count = CommandCache::UnitChangeCount(kPath, 1);
        c.apply(scope);
        EXPECT_EQ(c.countStands, count == CommandCache::UnitChangeCount(kPath, 1));
        if (c.answer) sys.Push(Answer::Data(*c.answer));
        const std::size_t sent = sys.Bmic().size();
        bool same = false;
        const auto ask = [&] { same = SendJournal::Resend(journal, fetched); };
        if (c.otherThread)
            std::thread(ask).join();
        else
            ask();
        EXPECT_EQ(c.same, same);
        EXPECT_EQ(sent + (c.answer ? 1 : 0), sys.Bmic().size());
    }
}

// Each write moves the counters its trait's reach names, of its own controller alone: every
// non-read the controller's count; a write to one logical drive that drive's count, one reaching
// everything every drive's; a settings write and a read none of the drives'.
TEST_F(CommandCacheTest, EachWriteMovesTheCountersItsTraitReaches) {
    struct Counts {
        std::uint64_t all, unit1, unit2, other;
        bool operator==(const Counts&) const = default;
    };
    const auto now = [] {
        return Counts{CommandCache::ChangeCount(kPath), CommandCache::UnitChangeCount(kPath, 1),
                      CommandCache::UnitChangeCount(kPath, 2),
                      CommandCache::ChangeCount(kOtherPath)};
    };
    struct OtherWriteTrait : BmicTrait<0x26, 512> {};
    const struct {
        const char* command;
        std::function<void()> send;
        Counts moved;
    } cases[] = {
        {"a read",
         [] {
             RawBmic read(512);
             EXPECT_TRUE(read.Send(kPath));
         },
         {0, 0, 0, 0}},
        {"configuration of drive 1",
         BmicWrite(SetLogicalDriveConfigurationTrait{}, 1, 1),
         {1, 1, 0, 0}},
        {"drive 2 deleted", BmicWrite(SetLogicalDriveConfigurationTrait{}, 2, 0), {1, 1, 1, 0}},
        {"label of drive 2", BmicWrite(LabelLogicalDriveTrait{}, 2, 0), {1, 0, 1, 0}},
        {"controller parameters", BmicWrite(SetControllerParametersTrait{}, 0, 0), {1, 0, 0, 0}},
        {"cache configuration",
         BmicWrite(SetControllerCacheConfigStatusTrait{}, 0, 0),
         {1, 0, 0, 0}},
        {"another write", BmicWrite(OtherWriteTrait{}, 1, 0), {1, 1, 1, 0}},
        {"a SCSI write to a drive",
         [] {
             RawScsi write({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, kDirectionOut);
             EXPECT_TRUE(write.Send(kDrivePath));
         },
         {1, 1, 1, 0}},
    };
    for (const bool cached : {false, true}) {
        if (cached) EnableCacheFor(kPath);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.command) + (cached ? ", cache on" : ", cache off"));
            const Counts before = now();
            const std::uint64_t everywhere = CommandCache::ChangeCountEverywhere();
            c.send();
            const Counts after = now();
            EXPECT_EQ(c.moved, (Counts{after.all - before.all, after.unit1 - before.unit1,
                                       after.unit2 - before.unit2, after.other - before.other}));
            EXPECT_EQ(everywhere + c.moved.all, CommandCache::ChangeCountEverywhere());
        }
    }
}

// A recorder takes the reach of every command that may change the device while it lives on its
// thread: the one reach the BMIC writes declared, everything where they differ, for a SCSI write
// and for a command whose reach no trait declares (ATA, SMP, CSMI, NVMe, block I/O, a rescan);
// reads count as nothing. A recorder nested in another hands its record on when it ends.
TEST_F(CommandCacheTest, ARecorderTakesTheWidestReachOfWhatItsThreadSent) {
    const auto read = [] {
        RawBmic sense(512);
        EXPECT_TRUE(sense.Send(kPath));
    };
    const auto own = BmicWrite(SetControllerOwnParametersTrait{}, 0, 0);
    const auto settings = BmicWrite(SetControllerParametersTrait{}, 0, 0);
    const auto scan = BmicWrite(SetSurfaceAnalysisDelayTrait{}, 0, 0);
    const auto drive1 = BmicWrite(SetLogicalDriveConfigurationTrait{}, 1, 1);
    const auto ata = [] {
        ATARequest request;
        request.direction = kDirectionNone;
        CommandCache::SendAta(kDrivePath, request, false, false);
    };
    const auto scsiWrite = [] {
        RawScsi write({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, kDirectionOut);
        EXPECT_TRUE(write.Send(kDrivePath));
    };
    const auto rescan = [] { CommandCache::RescanBus(kPath); };
    struct Case {
        const char* sent;
        std::vector<std::function<void()>> sends;
        bool recorded;
        Changes widest;
    };
    const Case cases[] = {
        {"nothing", {}, false, Changes::Everything},
        {"reads", {read, read}, false, Changes::Everything},
        {"the controller's own settings", {read, own, own}, true, Changes::ControllerOwnSettings},
        {"settings the drives show", {settings}, true, Changes::ControllerSettings},
        {"both kinds of settings", {own, settings}, true, Changes::Everything},
        {"own settings and the surface analysis delay",
         {own, scan},
         true,
         Changes::ControllerOwnSettings},
        {"a logical drive's configuration", {drive1}, true, Changes::OneLogicalDrive},
        {"own settings and a SCSI write", {own, scsiWrite}, true, Changes::Everything},
        {"own settings and an ATA command", {own, ata}, true, Changes::Everything},
        {"a rescan", {rescan}, true, Changes::Everything},
    };
    for (const bool cached : {false, true}) {
        if (cached) EnableCacheFor(kPath);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.sent) + (cached ? ", cache on" : ", cache off"));
            const CommandCache::WriteReachRecorder outer;
            {
                const CommandCache::WriteReachRecorder recorder;
                for (const auto& send : c.sends) send();
                EXPECT_EQ(c.recorded, recorder.Sent());
                if (c.recorded) {
                    EXPECT_EQ(c.widest, recorder.Widest());
                }
                // Another thread's sends are not this recorder's.
                std::thread(settings).join();
                EXPECT_EQ(c.recorded, recorder.Sent());
            }
            EXPECT_EQ(c.recorded, outer.Sent());
            if (c.recorded) {
                EXPECT_EQ(c.widest, outer.Widest());
            }
        }
    }
    own();  // no recorder: nothing to record, nothing goes wrong
}

// In the verify mode an answer memory holds is not handed out: the read reaches the device, whose
// answer the caller gets, and a difference from the kept one is reported (the main cache's answers
// and a scope's held ones alike).
TEST_F(CommandCacheTest, TheVerifyModeSendsWhatMemoryWouldAnswerAndReportsADifference) {
    EnableCacheFor(kPath);
    Common::Reuse::SetFatal(false);
    Bytes kept(512, 0), changed(512, 0);
    kept[3] = 1;
    changed[3] = 2;
    const struct {
        const char* read;
        bool held;
    } cases[] = {{"a cached read", false}, {"a held read", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        CommandCache::Invalidate(kPath);
        std::optional<CommandCache::LogicalDriveReadScope> scope;
        if (c.held) scope.emplace(kPath);
        HeldRead read(512, 0x12, 1);
        read.request.held = c.held;
        sys.Push(Answer::Data(kept));
        ASSERT_TRUE(read.Send(kPath));
        Common::Reuse::SetVerifying(true);
        const std::uint64_t differences = Common::Reuse::Differences();
        std::size_t sent = sys.Bmic().size();
        sys.Push(Answer::Data(kept));
        ASSERT_TRUE(read.Send(kPath));
        EXPECT_EQ(sent + 1, sys.Bmic().size());
        EXPECT_EQ(differences, Common::Reuse::Differences()) << "the same answer";
        sent = sys.Bmic().size();
        sys.Push(Answer::Data(changed));
        ASSERT_TRUE(read.Send(kPath));
        EXPECT_EQ(sent + 1, sys.Bmic().size());
        // A held read's answer the scope and the cache both kept: both differ.
        EXPECT_EQ(differences + (c.held ? 2 : 1), Common::Reuse::Differences());
        EXPECT_EQ(changed, read.data) << "the device's answer";
        Common::Reuse::SetVerifying(false);
        sent = sys.Bmic().size();
        ASSERT_TRUE(read.Send(kPath));
        EXPECT_EQ(sent, sys.Bmic().size()) << "the fresh answer was kept";
        EXPECT_EQ(changed, read.data);
    }
    Common::Reuse::SetFatal(true);
}

// The verify mode excuses a kept answer's difference only for its own controller: a task that
// controller ran by itself since the answer was kept, or a planted fault that acted on the very
// send that answered it. The same on another controller excuses nothing, nor does a change made
// outside this process, which the answer's counter missed.
TEST_F(CommandCacheTest, TheVerifyModeExcusesADifferenceOnlyForItsOwnController) {
    const auto [kept, changed] = VerifyBothControllers();
    // Sends a read to path, a planted fault acting on it when faulted.
    const auto send = [&](const std::string& path, const Bytes& answer, bool faulted) {
        if (faulted) sys.onSend = [] { Common::Reuse::NoteFaultActed(); };
        sys.Push(Answer::Data(answer));
        HeldRead read(512, 0x12, 1);
        EXPECT_TRUE(read.Send(path));
        sys.onSend = nullptr;
    };
    const struct {
        const char* what;
        bool faultOnItsAnswer;
        std::function<void()> after;
        bool counted;
    } cases[] = {
        {"nothing", false, [] {}, true},
        {"its controller ran a task by itself", false,
         [] { Common::Reuse::NoteChangedByItself("ctl1"); }, false},
        {"another controller ran a task by itself", false,
         [] { Common::Reuse::NoteChangedByItself("ctl2"); }, true},
        // Kept by its controller's counter, which no change outside this process moves: missed.
        {"its controller was changed outside this process", false,
         [] { Common::Reuse::NoteChangedOutside("ctl1"); }, true},
        {"a fault acted on its answer", true, [] {}, false},
        {"a fault acted on another controller's answer", false,
         [&] { send(kOtherPath, kept, true); }, true},
        {"a fault acted on the thread after it was kept", false,
         [] { Common::Reuse::NoteFaultActed(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandCache::Invalidate(kPath);
        send(kPath, kept, c.faultOnItsAnswer);
        c.after();
        const std::uint64_t differences =
            Common::Reuse::Differences(Common::Reuse::Kind::CommandAnswer);
        send(kPath, changed, false);
        EXPECT_EQ(differences + (c.counted ? 1 : 0),
                  Common::Reuse::Differences(Common::Reuse::Kind::CommandAnswer));
    }
    Common::Reuse::SetVerifying(false);
    Common::Reuse::SetFatal(true);
}

// A write of another thread's sent to the controller between a kept answer's lookup and its fresh
// read (here from inside the fresh read's send, as it lands first) is on the device when the fresh
// read answers: the difference is the write's, excused for that controller alone. The same write
// to another controller excuses nothing, nor does one sent before the lookup, which drops the
// answer (no reuse).
TEST_F(CommandCacheTest, TheVerifyModeExcusesAWriteSentBetweenALookupAndItsFreshRead) {
    const auto [kept, changed] = VerifyBothControllers();
    const struct {
        const char* what;
        const std::string* written;
        bool counted;
    } cases[] = {
        {"its controller", &kPath, false},
        {"another controller", &kOtherPath, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandCache::Invalidate(kPath);
        HeldRead read(512, 0x12, 1);
        sys.Push(Answer::Data(kept));
        ASSERT_TRUE(read.Send(kPath));
        const std::uint64_t differences =
            Common::Reuse::Differences(Common::Reuse::Kind::CommandAnswer);
        sys.onSend = [&] {
            sys.onSend = nullptr;
            RawBmic write(512, 0x27, kDirectionOut);
            EXPECT_TRUE(write.Send(*c.written));
        };
        sys.Push(Answer::Data(Bytes(512, 0)));
        sys.Push(Answer::Data(changed));
        ASSERT_TRUE(read.Send(kPath));
        EXPECT_EQ(changed, read.data) << "the device's answer";
        EXPECT_EQ(differences + (c.counted ? 1 : 0),
                  Common::Reuse::Differences(Common::Reuse::Kind::CommandAnswer));
    }
    Common::Reuse::SetVerifying(false);
    Common::Reuse::SetFatal(true);
}

// A resend whose answer comes from memory is the same only when every byte is: a change at the
// edges of a run of kept blocks, inside a lone one, in a run of zero blocks or in the short last
// block is found.
TEST_F(CommandCacheTest, AResendFromMemoryFindsEveryChangedByte) {
    EnableCacheFor(kPath);
    const DeviceAddress::Parsed address(kPath);
    // 500 bytes in 16-byte blocks: blocks 0-1 and 4 hold fields, 2-3 and 5-30 are zero, the
    // last one (496-499) holds a field.
    Bytes base(500, 0);
    const std::size_t fields[] = {0, 17, 31, 66, 497};
    for (const std::size_t at : fields) base[at] = static_cast<std::uint8_t>(at);
    base[0] = 0xA0;
    const auto changed = [](Bytes bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* change;
        Bytes after;
        bool same;
    } cases[] = {
        {"none", base, true},
        {"a run's first byte", changed(base, 0, 0xA1), false},
        {"a run's last byte", changed(base, 31, 1), false},
        {"a byte of a zero block after a run", changed(base, 32, 1), false},
        {"the last byte of a run of zero blocks", changed(base, 63, 1), false},
        {"a lone kept block's byte", changed(base, 70, 7), false},
        {"a kept block cleared", changed(base, 66, 0), false},
        {"the short last block's last byte", changed(base, 499, 1), false},
    };
    const auto resend = [&](const Bytes& before, const Bytes& after) {
        const auto length = static_cast<std::uint32_t>(before.size());
        CommandCache::Invalidate(kPath);
        sys.Push(Answer::Data(before));
        SendJournal::Journal journal;
        {
            SendJournal::Recording recording(journal);
            RawBmic r(length, 0x12);
            EXPECT_TRUE(SendJournal::SendBmic(address, r.request, false, false));
        }
        // The cache now holds the changed answer.
        CommandCache::Invalidate(kPath);
        sys.Push(Answer::Data(after));
        RawBmic stored(length, 0x12);
        EXPECT_TRUE(stored.Send(kPath));
        const std::size_t sent = sys.Bmic().size();
        SendJournal::Entries fetched;
        const bool same = SendJournal::Resend(journal, fetched);
        EXPECT_EQ(sent, sys.Bmic().size()) << "answered from memory";
        // What the resend fetched (the kept entry, or the changed answer) hands out the bytes
        // now, whichever packing of them it holds.
        SendJournal::Journal next;
        {
            SendJournal::Recording recording(next, fetched);
            RawBmic served(length, 0x12);
            EXPECT_TRUE(SendJournal::SendBmic(address, served.request, false, false));
            EXPECT_EQ(after, served.data);
        }
        EXPECT_EQ(sent, sys.Bmic().size()) << "handed out, not sent";
        return same;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(c.same, resend(base, c.after));
    }
    // Zero runs of many pages and runs spanning bytes of the block map: 20,000 bytes, fields at
    // 0-99 and 9000-10999 (blocks 140-171).
    Bytes large(20000, 0);
    for (std::size_t i = 0; i < 100; ++i) large[i] = 1;
    for (std::size_t i = 9000; i < 11000; ++i) large[i] = static_cast<std::uint8_t>(i % 7 + 1);
    const struct {
        const char* change;
        std::size_t at;
        std::uint8_t value;
        bool same;
    } largeCases[] = {
        {"none", 0, 1, true},
        {"a zero run's byte past its first page", 4300, 1, false},
        {"a zero run's last byte before a field", 8999, 1, false},
        {"a field's byte past the map's first byte of it", 10500, 0xFF, false},
        {"the last zero run's last byte", 19999, 1, false},
    };
    for (const auto& c : largeCases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(c.same, resend(large, changed(large, c.at, c.value)));
    }
}

// A resend answered from memory compares the sense too, whether the kept one says nothing (all
// zeros, known without a comparison) or something.
TEST_F(CommandCacheTest, AResendFromMemoryComparesTheSense) {
    EnableCacheFor(kPath);
    const DeviceAddress::Parsed address(kPath);
    const auto answer = [](std::uint8_t senseByte) {
        Answer a = Answer::Data(Bytes(64, 7));
        a.sense = Bytes(32, 0);
        a.sense[12] = senseByte;
        return a;
    };
    const struct {
        const char* change;
        std::uint8_t kept;
        std::uint8_t now;
        bool same;
    } cases[] = {
        {"no sense either time", 0, 0, true},
        {"a sense where there was none", 0, 0x29, false},
        {"no sense where there was one", 0x29, 0, false},
        {"the same sense", 0x29, 0x29, true},
        {"another sense", 0x29, 0x2A, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CommandCache::Invalidate(kPath);
        sys.Push(answer(c.kept));
        SendJournal::Journal journal;
        {
            SendJournal::Recording recording(journal);
            RawBmic r(64, 0x12);
            EXPECT_TRUE(SendJournal::SendBmic(address, r.request, false, false));
        }
        CommandCache::Invalidate(kPath);
        sys.Push(answer(c.now));
        RawBmic stored(64, 0x12);
        EXPECT_TRUE(stored.Send(kPath));
        const std::size_t sent = sys.Bmic().size();
        SendJournal::Entries fetched;
        EXPECT_EQ(c.same, SendJournal::Resend(journal, fetched));
        EXPECT_EQ(sent, sys.Bmic().size()) << "answered from memory";
    }
}

// An answer handed out from a journal instead of a second send leaves every kind of request as
// the send left it: the fields the device wrote (statuses, bytes moved, returned registers) as
// well as the data and the second buffer.
TEST_F(CommandCacheTest, AServedAnswerLeavesEachKindOfRequestAsTheSendLeftIt) {
    CommandCache::SetEnabled(false);
    const DeviceAddress::Parsed drive(kDrivePath);
    sys.onAta = [](ATARequest& r) {
        r.lowLevelStatus = 7;
        r.scsiStatus = 2;
        r.senseResponseCode = 0x72;
        r.returnRegisters[10] = 0x51;
        r.length = 3;
        r.buffer[1] = 0xA5;
        r.outputBuffer[2] = 0x44;
        return true;
    };
    sys.onNvme = [](NVMERequest& r) {
        r.status = 0x4002;
        r.lowLevelStatus = 5;
        r.buffer[4] = 0x3C;
        return false;
    };
    // Each kind sent once through a journal, then again with the journal's answers served: the
    // request, its buffers and the result as the first send left them, with nothing sent.
    struct Sent {
        bool result;
        Bytes fields;  // the request's scalar fields, byte by byte
        Bytes data;
        Bytes second;
    };
    const auto fieldsOf = [](std::initializer_list<std::pair<const void*, std::size_t>> parts) {
        Bytes bytes;
        for (const auto& [at, size] : parts) {
            const auto* first = static_cast<const std::uint8_t*>(at);
            bytes.insert(bytes.end(), first, first + size);
        }
        return bytes;
    };
    const std::vector<std::pair<const char*, std::function<Sent()>>> kinds = {
        {"SCSI",
         [&] {
             sys.Push(Answer::Check(5, 0x24));
             RawScsi r({0x12, 0, 0, 0, 36, 0}, 36);
             const bool result = SendJournal::SendScsi(drive, r.request, false, false);
             const SCSIRequest& q = r.request;
             return Sent{result,
                         fieldsOf({{&q.length, 4},
                                   {&q.lowLevelStatus, 4},
                                   {&q.commandStatus, 2},
                                   {&q.scsiStatus, 1},
                                   {&q.senseLength, 4},
                                   {&q.cdbLength, 1}}),
                         r.data, r.sense};
         }},
        {"BMIC",
         [&] {
             Answer underrun = Answer::Moved({1, 2, 3});
             underrun.commandStatus = 2;
             sys.Push(underrun);
             RawBmic r(64, 0x12);
             const bool result = SendJournal::SendBmic(drive, r.request, false, false);
             const BMICRequest& q = r.request;
             return Sent{result,
                         fieldsOf({{&q.length, 4},
                                   {&q.commandStatus, 2},
                                   {&q.scsiStatus, 1},
                                   {&q.lowLevelStatus, 4},
                                   {&q.opcode, 1}}),
                         r.data, r.sense};
         }},
        {"ATA",
         [&] {
             ATARequest q;
             q.direction = kDirectionIn;
             q.currentTaskFile[6] = 0xEC;
             Bytes data(8, 0), output(8, 0);
             q.buffer = data.data();
             q.length = 8;
             q.outputBuffer = output.data();
             q.outputLength = 8;
             const bool result = SendJournal::SendAta(drive, q, false, false);
             return Sent{result,
                         fieldsOf({{&q.length, 4},
                                   {&q.lowLevelStatus, 4},
                                   {&q.scsiStatus, 1},
                                   {&q.senseResponseCode, 1},
                                   {q.returnRegisters, kReturnRegisterCount},
                                   {q.currentTaskFile, 8}}),
                         data, output};
         }},
        {"NVMe",
         [&] {
             NVMERequest q;
             q.direction = kDirectionIn;
             q.command[0] = 0x06;
             Bytes data(16, 0);
             q.buffer = data.data();
             q.length = 16;
             const bool result = SendJournal::SendNvme(drive, q);
             return Sent{result,
                         fieldsOf({{&q.status, 2}, {&q.lowLevelStatus, 4}, {q.command, 64}}),
                         data,
                         {}};
         }},
    };
    const auto sends = [&] {
        return sys.Bmic().size() + sys.Scsi().size() + static_cast<std::size_t>(sys.ata + sys.nvme);
    };
    for (const auto& [kind, send] : kinds) {
        SCOPED_TRACE(kind);
        SendJournal::Journal journal;
        Sent first;
        {
            SendJournal::Recording recording(journal);
            first = send();
        }
        ASSERT_EQ(1u, journal.entries.size());
        const std::size_t sent = sends();
        SendJournal::Journal again;
        Sent served;
        {
            SendJournal::Recording recording(again, journal.entries);
            served = send();
        }
        EXPECT_EQ(sent, sends()) << "served, not sent";
        EXPECT_EQ(first.result, served.result);
        EXPECT_EQ(first.fields, served.fields);
        EXPECT_EQ(first.data, served.data);
        EXPECT_EQ(first.second, served.second);
    }
}

// A resend the device answers (no cache) is the same only when its result, status, data and
// sense all are.
// Cache off, the resend compares the device's answer itself; on, the cache compares it as it
// comes and keeps it: the resend's packing when the same, the new bytes when not.
TEST_F(CommandCacheTest, AResendTheDeviceAnswersComparesEveryPartOfTheAnswer) {
    const DeviceAddress::Parsed address(kPath);
    Answer base = Answer::Data(Bytes(300, 0));
    base.data[5] = 1;
    base.data[299] = 2;
    base.commandStatus = 2;
    base.sense = Bytes(32, 0);
    base.sense[0] = 0x70;
    const auto with = [&base](const std::function<void(Answer&)>& change) {
        Answer a = base;
        change(a);
        return a;
    };
    const struct {
        const char* change;
        Answer after;
        bool same;
    } cases[] = {
        {"none", base, true},
        {"a data byte", with([](Answer& a) { a.data[150] = 3; }), false},
        {"the data's last byte", with([](Answer& a) { a.data[299] = 0; }), false},
        {"a sense byte only", with([](Answer& a) { a.sense[31] = 1; }), false},
        {"the command status only", with([](Answer& a) { a.commandStatus = 0; }), false},
    };
    for (const bool cached : {false, true}) {
        if (cached)
            EnableCacheFor(kPath);
        else
            CommandCache::SetEnabled(false);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.change) + (cached ? ", cache on" : ", cache off"));
            CommandCache::Invalidate(kPath);
            sys.Push(base);
            SendJournal::Journal journal;
            {
                SendJournal::Recording recording(journal);
                RawBmic r(300, 0x12);
                SendJournal::SendBmic(address, r.request, false, false);
            }
            CommandCache::Invalidate(kPath);
            sys.Push(c.after);
            const std::size_t sent = sys.Bmic().size();
            SendJournal::Entries fetched;
            EXPECT_EQ(c.same, SendJournal::Resend(journal, fetched));
            EXPECT_EQ(sent + 1, sys.Bmic().size()) << "sent to the device";
            ASSERT_EQ(1u, fetched.size());
            if (!cached) continue;
            RawBmic again(300, 0x12);
            again.Send(kPath);
            EXPECT_EQ(sent + 1, sys.Bmic().size()) << "answered from memory";
            EXPECT_EQ(c.after.data, again.data);
            EXPECT_EQ(c.after.sense, again.sense);
            EXPECT_EQ(c.after.commandStatus, again.request.commandStatus);
        }
    }
}

TEST_F(CommandCacheTest, ALogicalDriveSweepKeepsNoByteOfTheDriveBefore) {
    // One command reads drive after drive; an answer from memory writes only its bytes other than
    // zero into the buffer the command cleared, so every other path must leave it written in full.
    using StatusTrait = HeldStatusTrait;
    ConcreteBMICDevice controller(kPath, 32, 128);
    Bytes wide(512, 0);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i % 200 + 1);
    Bytes sparse(512, 0);
    sparse[300] = 9;
    // Sent by a command of its own, so that memory holds the answer.
    const auto keep = [&](std::uint16_t unit, const Bytes& answer) {
        sys.Push(Answer::Data(answer));
        SenseLogicalDriveCommand<StatusTrait> read(unit);
        EXPECT_TRUE(read.Execute(controller));
    };
    SenseLogicalDriveCommand<StatusTrait> command(0);
    const auto bytes = [&] { return Bytes(command.GetBytes(), command.GetBytes() + 512); };
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "a scope's answers" : "the cache");
        EnableCacheFor(kPath);
        CommandCache::Invalidate(kPath);
        std::unique_ptr<CommandCache::LogicalDriveReadScope> scope;
        if (scoped) {
            CommandCache::SetEnabled(false);
            scope = std::make_unique<CommandCache::LogicalDriveReadScope>(kPath);
        }
        keep(1, wide);
        keep(2, sparse);
        const std::size_t sent = sys.Bmic().size();
        command.SetLogicalDrive(1);
        ASSERT_TRUE(command.Execute(controller));
        EXPECT_EQ(wide, bytes());
        command.SetLogicalDrive(2);
        ASSERT_TRUE(command.Execute(controller));
        EXPECT_EQ(sparse, bytes());
        EXPECT_EQ(sent, sys.Bmic().size());

        // Sent again without a fresh clearing: the device's answer, then memory's, written whole.
        command.SetLogicalDrive(1);
        CommandCache::Invalidate(kPath);
        sys.Push(Answer::Data(wide));
        ASSERT_TRUE(command.Execute(controller));
        CommandCache::Invalidate(kPath);
        keep(1, sparse);
        ASSERT_TRUE(command.Execute(controller));
        EXPECT_EQ(sparse, bytes());
    }
}

// Copies of a packed answer share its bytes: equal to it and to the same bytes packed apart, and
// a copy wiped leaves the other one whole.
TEST_F(CommandCacheTest, PackedAnswerCopiesStayWholeWhenOneIsWiped) {
    Bytes bytes(700, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 9) bytes[i] = static_cast<std::uint8_t>(i);
    const CommandCache::PackedBytes packed(bytes.data(), bytes.size());
    CommandCache::PackedBytes copy = packed;
    EXPECT_EQ(packed, copy);
    EXPECT_EQ(packed, CommandCache::PackedBytes(bytes.data(), bytes.size()));
    Bytes other = bytes;
    other[699] = 1;
    EXPECT_FALSE(packed == CommandCache::PackedBytes(other.data(), other.size()));
    EXPECT_EQ(CommandCache::PackedBytes(), CommandCache::PackedBytes(bytes.data(), 0));

    copy.Wipe();
    EXPECT_EQ(0u, copy.Length());
    Bytes out(bytes.size(), 0xEE);
    packed.Unpack(out.data(), out.size(), false);
    EXPECT_EQ(bytes, out);
    EXPECT_TRUE(packed.Same(bytes.data(), bytes.size()));
}

// A tap over a reread that asks one read again and again, answered alike, keeps one step for all
// of them; a repeat answered otherwise gets its own. The replay still asks each in turn and finds
// a changed answer.
TEST_F(CommandCacheTest, ATapKeepsOneStepForAReadAskedAgainAndAnsweredAlike) {
    EnableCacheFor(kPath);
    const DeviceAddress::Parsed address(kPath);
    Bytes identify(600, 0);
    identify[3] = 7;
    identify[450] = 9;
    sys.Push(Answer::Data(identify));
    const auto send = [&](std::uint32_t parameter, bool bypass) {
        RawBmic r(600, 0x15);
        r.request.parameter = parameter;
        EXPECT_TRUE(SendJournal::SendBmic(address, r.request, bypass, false));
        return r.data;
    };
    SendJournal::TapRecord record;
    SendJournal::Journal journal;
    {
        SendJournal::Tap tap(record);
        SendJournal::Recording recording(journal);
        EXPECT_EQ(identify, send(1, false));
        // Served from memory, as a reread's later passes are.
        EXPECT_EQ(identify, send(1, false));
        EXPECT_EQ(identify, send(1, false));
        // Another drive's, then the first drive's past the cache, answered afresh and otherwise.
        Bytes second(600, 0);
        second[3] = 8;
        sys.Push(Answer::Data(second));
        EXPECT_EQ(second, send(2, false));
        Bytes changed = identify;
        changed[450] = 10;
        sys.Push(Answer::Data(changed));
        EXPECT_EQ(changed, send(1, true));
        sys.Push(Answer::Data(changed));
        EXPECT_EQ(changed, send(1, true));
    }
    ASSERT_TRUE(record.fit);
    ASSERT_EQ(6u, record.steps.size());
    EXPECT_EQ(4u, sys.Bmic().size());
    EXPECT_EQ(record.steps[0], record.steps[1]);
    EXPECT_EQ(record.steps[0], record.steps[2]);
    EXPECT_NE(record.steps[0], record.steps[3]);
    EXPECT_NE(record.steps[0], record.steps[4]) << "the same question with the cache bypassed";
    EXPECT_EQ(record.steps[4], record.steps[5]);
    ASSERT_EQ(6u, journal.entries.size());
    EXPECT_EQ(journal.entries[0], journal.entries[2]);

    // Everything answered as before: the cached answers, then the device's for the bypassed ones.
    SendJournal::Steps asked;
    Bytes changed = identify;
    changed[450] = 10;
    sys.Push(Answer::Data(changed), 2);
    EXPECT_TRUE(SendJournal::Replay(record, asked));
    EXPECT_EQ(6u, asked.size());
    // The drive's identify changed: the replay stops at its first send.
    CommandCache::Invalidate(kPath);
    Bytes later = identify;
    later[3] = 1;
    sys.Push(Answer::Data(later));
    asked.clear();
    EXPECT_FALSE(SendJournal::Replay(record, asked));
    EXPECT_EQ(1u, asked.size());
}

}  // namespace
