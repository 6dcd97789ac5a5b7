// Fault injection and the command log: open failures, rejected and failing commands, busy
// answers (also through the transport's retry loop on a fake clock), short and shrinking replies,
// and a read pass that must not send anything that changes state.

#include <gtest/gtest.h>

#include <cctype>
#include <numeric>
#include <string>
#include <utility>

#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "platform/src/FakeClock.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;
using sim::Fault;

// Each test loads its own machine, arms faults on it, sends commands through handles opened on the
// ctl1 path, and then checks two views of the result: the answer the caller got and the record the
// machine's log kept. Faults are armed before the command they should hit, and a rule's scope
// (path, adapter, opcode or state changes) decides which of the later calls it touches.
class SimFaults : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = LoadFixture("small.json");
        // A fatal failure here makes gtest skip the test body, so no test dereferences a null
        // machine_.
        ASSERT_TRUE(machine_);
        path_ = machine_->AdapterPath("ctl1");
    }
    std::unique_ptr<sim::Machine> machine_;
    std::string path_;
};

TEST_F(SimFaults, OpenFailsWithTheInjectedError) {
    // Times(2) is used up by the two opens in the loop, so the third open of the same path
    // succeeds.
    machine_->Inject(Fault::FailOpen(Platform::kErrorAccessDenied).OnPath(path_).Times(2));
    for (int i = 0; i < 2; ++i) {
        const auto opened = machine_->Open(path_, Platform::Access::ReadWrite);
        EXPECT_FALSE(opened.IsOpen());
        EXPECT_EQ(Platform::kErrorAccessDenied, opened.error);
    }
    EXPECT_TRUE(machine_->Open(path_, Platform::Access::ReadWrite).IsOpen());
    // Unknown and empty paths fail on their own.
    EXPECT_EQ(Platform::kErrorFileNotFound,
              machine_->Open("\\\\?\\sim#port#nope", Platform::Access::Read).error);
    EXPECT_EQ(Platform::kErrorPathNotFound, machine_->Open("", Platform::Access::Read).error);
}

// Opens of adapter paths share the node made for the adapter: each command still logs the
// path text its handle was opened with and the adapter that path names, a handle closed leaves
// another on the same node working, and an open fault still fails an open of a path opened
// before.
TEST_F(SimFaults, EachOpenOfAnAdapterPathKeepsItsOwnPathAndAdapter) {
    std::string upper = path_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a lower-case letter in the path, the second entry of the table below would equal the
    // first and the case check would test nothing.
    ASSERT_NE(upper, path_);
    const std::string other = machine_->AdapterPath("ctl2");
    const auto identify = [&](Platform::Handle h) {
        return SendBmic(*machine_, h, false, 0x11, 0, 0, 1024);
    };
    // path_ comes back after its upper-case form and the other adapter, so a path or adapter
    // remembered from an earlier open would show up in the last round.
    const std::pair<std::string, std::string> opens[] = {
        {path_, "ctl1"}, {upper, "ctl1"}, {other, "ctl2"}, {path_, "ctl1"}};
    for (const auto& [path, adapter] : opens) {
        const auto h = OpenOrFail(*machine_, path);
        // The mark is taken anew in each round, so exactly one record, this round's identify,
        // follows it.
        const std::uint64_t mark = machine_->Log().Mark();
        EXPECT_TRUE(identify(h).ok);
        const auto sent = machine_->Log().Since(mark);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(path, sent[0].path);
        EXPECT_EQ(adapter, sent[0].adapter);
        machine_->Close(h);
    }
    const auto first = OpenOrFail(*machine_, path_);
    const auto second = OpenOrFail(*machine_, path_);
    machine_->Close(first);
    EXPECT_EQ(Platform::kErrorInvalidHandle, identify(first).error);
    EXPECT_TRUE(identify(second).ok);
    machine_->Close(second);
    // Zero also covers the four handles of the loop above, each closed in its own round.
    EXPECT_EQ(0u, machine_->OpenHandleCount());
    machine_->Inject(Fault::FailOpen(Platform::kErrorAccessDenied).OnPath(path_));
    EXPECT_EQ(Platform::kErrorAccessDenied, machine_->Open(path_, Platform::Access::Read).error);
}

TEST_F(SimFaults, RejectedWriteReportsFailureStatusAndChangesNothing) {
    machine_->Inject(Fault::Reject().OnBmic(0x51));
    const auto h = OpenOrFail(*machine_, path_);
    const Bytes config = SendBmic(*machine_, h, false, 0x50, 0, 0, 1024).data;
    Bytes none = config;
    none[10] = none[11] = 0;  // would delete logical drive 0
    // The call itself succeeds (ok is true); the refusal is carried only in the status and sense
    // fields, so a caller that checks ok alone would miss it.
    const Answer a = SendBmic(*machine_, h, true, 0x51, 0, 0, 1024, none);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(2, a.scsiStatus);
    EXPECT_EQ(1, a.commandStatus);
    EXPECT_EQ(0x05, a.sense[2]);
    // The fault names opcode 0x51 only, so this reread gets through and can be compared with the
    // configuration read before the write.
    EXPECT_EQ(config, SendBmic(*machine_, h, false, 0x50, 0, 0, 1024).data);
    // A refused command is still logged, with the name of the fault that refused it.
    const auto last = machine_->Log().BmicSince(0x51);
    ASSERT_EQ(1u, last.size());
    EXPECT_EQ("reject", last[0].fault);
    EXPECT_EQ(2, last[0].scsiStatus);
}

TEST_F(SimFaults, CommandStatusAndIoErrorsAfterN) {
    machine_->Inject(Fault::CommandStatus(4).OnBmic(0x11));
    // After(2) lets two matching commands pass and hits the third. The fourth passes again, so the
    // rule fires once. The 0x11 command sent first does not use up the count, because the rule
    // matches 0x64 only.
    machine_->Inject(Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x64).After(2));
    const auto h = OpenOrFail(*machine_, path_);
    const Answer id = SendBmic(*machine_, h, false, 0x11, 0, 0, 1024);
    EXPECT_TRUE(id.ok);
    EXPECT_EQ(4, id.commandStatus);
    EXPECT_EQ(0, id.scsiStatus);
    EXPECT_TRUE(SendBmic(*machine_, h, false, 0x64, 0, 0, 512).ok);
    EXPECT_TRUE(SendBmic(*machine_, h, false, 0x64, 0, 0, 512).ok);
    const Answer third = SendBmic(*machine_, h, false, 0x64, 0, 0, 512);  // the third one fails
    EXPECT_FALSE(third.ok);
    EXPECT_EQ(Platform::kErrorIoDevice, third.error);
    EXPECT_EQ(0u, third.returned);
    EXPECT_TRUE(SendBmic(*machine_, h, false, 0x64, 0, 0, 512).ok);
}

TEST_F(SimFaults, BusyNTimesThenTheRetryLoopGetsThrough) {
    machine_->Inject(Fault::Busy(3).OnAdapter("ctl1"));
    Platform::FakeClock clock;
    // The retry function takes only a handle, so it reaches the machine and the fake clock through
    // these services. The scope is declared after the clock and therefore ends before it.
    Platform::ScopedServices scope({.deviceIo = machine_.get(), .clock = &clock});
    const auto h = OpenOrFail(*machine_, path_);
    // Through the transport's retry wrapper: three busy answers, then success after 1, 2, 4 s.
    Bytes packet(L::kCissDataOffset + 512, 0);
    L::CissPassThroughPacket head{};
    head.header = L::MakeSrbIoControl(L::kSignatureCiss, 180,
                                      Platform::MiniportCode::kCissPassThrough, 512 + 120);
    const Bytes cdb = BmicCdb(false, 0x64, 0, 0, 512);
    head.cdbLength = 10;
    std::copy(cdb.begin(), cdb.end(), head.cdb);
    head.direction = L::kCissDirectionRead;
    // The head goes into the buffer only once all its fields are set. The same buffer is passed as
    // input and output, so the reply is read back from it below.
    L::Store(packet.data(), 0, head);
    std::uint32_t returned = 0, error = 0;
    EXPECT_TRUE(Interface::SysMod::DeviceIoControlWithRetry(
        h, Platform::IoControl::kScsiMiniport, packet.data(),
        static_cast<std::uint32_t>(packet.size()), packet.data(),
        static_cast<std::uint32_t>(packet.size()), returned, error,
        Interface::SysMod::kIoControlAttempts));
    EXPECT_EQ(0u, error);
    // 1, 2 and 4 s, slept in slices.
    const std::vector<std::uint32_t> sleeps = clock.Sleeps();
    // Only the total is checked, 1000 + 2000 + 4000 ms, so the length of a slice does not matter.
    EXPECT_EQ(7000u, std::accumulate(sleeps.begin(), sleeps.end(), 0u));
    // The data area started as zeros, so this value can only have come from the fourth, successful
    // attempt.
    EXPECT_EQ(72, packet[L::kCissDataOffset + 14]);
    const auto records = machine_->Log().Records();
    // Every attempt leaves a record of its own: three busy ones and the one that got through.
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(Platform::kErrorBusy, records[0].error);
    EXPECT_EQ("busy", records[2].fault);
    EXPECT_EQ(0u, records[3].error);
}

TEST_F(SimFaults, ShortAndShrinkingReplies) {
    const auto h = OpenOrFail(*machine_, path_);
    Bytes report(12, 0);
    report[0] = 0xC3;
    report[1] = 0x02;
    report[9] = 0xF8;  // 248 bytes
    // Eight bytes is exactly the list header. The 248 asked for are 8 + 240, so the 240 bytes
    // after the header must stay zero.
    machine_->Inject(Fault::Short(8).OnScsi(0xC3));
    const Answer cut = SendCiss(*machine_, h, kControllerLun, report, L::kCissDirectionRead, 248);
    EXPECT_EQ(2, cut.commandStatus);                   // data underrun
    EXPECT_EQ(6u * 24, Common::GetBe32(cut.data, 0));  // the header still claims six entries
    EXPECT_EQ(Bytes(240, 0), Bytes(cut.data.begin() + 8, cut.data.end()));
    // Drops the short-reply rule so that only the shrinking one acts on the next two commands.
    machine_->ClearFaults();
    // The first reply is whole, 8 + 6 * 24 = 152 bytes. The next is 24 shorter and ends at 128,
    // where the sixth entry would begin.
    machine_->Inject(Fault::Shrinking(24).OnScsi(0xC3));
    const Answer first = SendCiss(*machine_, h, kControllerLun, report, L::kCissDirectionRead, 248);
    const Answer second =
        SendCiss(*machine_, h, kControllerLun, report, L::kCissDirectionRead, 248);
    EXPECT_EQ(0, first.commandStatus);
    EXPECT_EQ(2, second.commandStatus);
    // Offset 8 + 5 * 24 + 16 = 144 is byte 16 of the sixth entry, beyond the 128 bytes left in the
    // second reply.
    EXPECT_NE(0, first.data[8 + 5 * 24 + 16]);   // the sixth entry came the first time
    EXPECT_EQ(0, second.data[8 + 5 * 24 + 16]);  // and was cut the second time
}

TEST_F(SimFaults, CheckConditionWithGivenSense) {
    machine_->Inject(Fault::CheckCondition(0x03, 0x11, 0x00).OnScsi(0x88));
    const auto h = OpenOrFail(*machine_, path_);
    Bytes read(16, 0);
    read[0] = 0x88;
    read[13] = 1;
    const Answer a = SendCiss(*machine_, h, LogicalLun(0).data(), read, L::kCissDirectionRead, 512);
    EXPECT_EQ(2, a.scsiStatus);
    // The first two arguments of CheckCondition come back in sense bytes 2 and 12.
    EXPECT_EQ(0x03, a.sense[2]);
    EXPECT_EQ(0x11, a.sense[12]);
    // The same read, repeated, succeeds: the rule was spent on one command.
    EXPECT_EQ(
        0,
        SendCiss(*machine_, h, LogicalLun(0).data(), read, L::kCissDirectionRead, 512).scsiStatus);
}

TEST_F(SimFaults, ReadPassSendsNoStateChanges) {
    const auto h = OpenOrFail(*machine_, path_);
    const auto mark = machine_->Log().Mark();
    SendBmic(*machine_, h, false, 0x11, 0, 0, 1024);
    SendBmic(*machine_, h, false, 0x64, 0, 0, 512);
    for (std::uint16_t ld = 0; ld < 2; ++ld) SendBmic(*machine_, h, false, 0x50, 0, ld, 1024);
    SendBmic(*machine_, h, false, 0x15, 0x02000000, 0, 3072);
    Bytes inquiry{0x12, 0, 0, 0, 96, 0};
    SendCiss(*machine_, h, PhysicalLun(1).data(), inquiry, L::kCissDirectionRead, 96);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);
    // Two identifying reads, two 0x50, one 0x15 and one inquiry make six. The count shows that the
    // commands were logged, so the empty list above is not empty for want of records.
    EXPECT_EQ(6u, machine_->Log().Since(mark).size());
    // A write shows up, and a fault can be limited to writes.
    machine_->Inject(Fault::Reject().OnStateChanges());
    // The inner 0x64 read supplies the data and so runs before the write, with the fault already
    // armed. It passes because it changes no state, which leaves the rule for the 0x63 write.
    const Answer set = SendBmic(*machine_, h, true, 0x63, 0, 0, 512,
                                SendBmic(*machine_, h, false, 0x64, 0, 0, 512).data);
    EXPECT_EQ(2, set.scsiStatus);
    // The mark still dates from before the read pass, so the single entry shows that none of the
    // reads, the inner one included, counts as a change, while a refused write does.
    const auto changes = machine_->Log().StateChangesSince(mark);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(0x63, changes[0].bmicOpcode);
}

}  // namespace
