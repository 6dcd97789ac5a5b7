#include "COMMANDMOD/core/src/events/ControllerEventDrain.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "CommandTestSupport.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;

// A controller node: a device of the tree that is also a BMIC transport.
class DrainController : public testdevices::TestDevice, public ConcreteBMICDevice {
public:
    DrainController()
        : TestDevice("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"),
          ConcreteBMICDevice(cmdtest::Address("ctl"), 32, 128) {}
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new DrainController());
    }
};

// A NOTIFY_ON_EVENT reply.
Bytes Event(std::uint16_t cls, std::uint16_t sub, std::uint16_t detail,
            const std::string& message = "") {
    Bytes reply(512, 0);
    Common::PutLe16(reply, 4, cls);
    reply[6] = static_cast<std::uint8_t>(sub);
    reply[8] = static_cast<std::uint8_t>(detail);
    std::memcpy(reply.data() + 74, message.data(), std::min<std::size_t>(message.size(), 80));
    return reply;
}

struct Collected {
    std::vector<std::string> lines;
};

void Collect(void* userData, const char* text, std::size_t length) {
    static_cast<Collected*>(userData)->lines.emplace_back(text, length);
}

class EventDrainTest : public cmdtest::CommandTest {
protected:
    EventDrainTest() {
        drain.device = Common::shared_ptr<Core::Device>(new DrainController());
        drain.callback = &Collect;
        drain.userData = &collected;
    }
    std::size_t Count(std::uint8_t opcode) {
        std::size_t n = 0;
        for (const auto& call : sys.Bmic()) n += call.opcode == opcode;
        return n;
    }

    ControllerEventDrain drain;
    Collected collected;
};

TEST_F(EventDrainTest, QueuedLinesThenIdleEndTheDrainByItself) {
    sys.Push(Answer::Data(Event(11, 0, 0, "first line")));
    sys.Push(Answer::Data(Event(5, 1, 9)));  // another class: dropped
    sys.Push(Answer::Data(Event(11, 0, 0, "second line")));
    sys.Push(Answer::Data(Event(11, 0, 0, std::string(80, 'x'))));  // no NUL within the field
    sys.Push(Answer::Data(Event(0, 0, 3)));                         // detail 3: not idle
    sys.Push(Answer::Data(Event(0, 2, 0)));                         // sub-class set: not idle
    sys.Push(Answer::Data(Event(0, 0, 2)));                         // idle
    drain.stopWhenIdle = true;
    ASSERT_TRUE(drain.Start());
    drain.Join();
    EXPECT_FALSE(drain.running);
    EXPECT_TRUE(drain.received);
    ASSERT_EQ(3u, collected.lines.size());
    EXPECT_EQ("first line", collected.lines[0]);
    EXPECT_EQ("second line", collected.lines[1]);
    EXPECT_EQ(std::string(80, 'x'), collected.lines[2]);
    const auto calls = sys.Bmic();
    ASSERT_EQ(7u, calls.size());
    for (const auto& call : calls) {
        EXPECT_EQ(0xD0, call.opcode);
        EXPECT_EQ(0x18001u, call.parameter);
        EXPECT_EQ(512u, call.length);
    }
    EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(EventDrainTest, NotifyAnswersAreNeverCached) {
    const std::string path = cmdtest::Address("ctl");
    EnableCacheFor(path);
    sys.Push(Answer::Data(Event(11, 0, 0, "line")));
    sys.Push(Answer::Data(Event(0, 0, 0)));
    drain.stopWhenIdle = true;
    drain.callback = nullptr;  // lines are read and dropped
    ControllerEventDrain::Run(&drain);
    EXPECT_TRUE(drain.received);
    EXPECT_TRUE(collected.lines.empty());
    EXPECT_FALSE(CommandCache::HasEntries(path));
}

TEST_F(EventDrainTest, AFailedReadEndsADrainThatStopsWhenIdle) {
    sys.Push(Answer::Undelivered(2));
    drain.stopWhenIdle = true;
    ControllerEventDrain::Run(&drain);
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_FALSE(drain.running);
}

TEST_F(EventDrainTest, StopOnARunningDrainSendsOneCancel) {
    // Idle answers without stopWhenIdle: the drain pauses (on the fake clock) and asks again.
    std::mutex mutex;
    std::condition_variable asked;
    int notifies = 0;
    sys.onSend = [&] {
        std::lock_guard lock(mutex);
        ++notifies;
        asked.notify_all();
    };
    ASSERT_TRUE(drain.Start());
    {
        std::unique_lock lock(mutex);
        asked.wait(lock, [&] { return notifies >= 3; });
    }
    ControllerEventDrain::Stop(&drain);
    EXPECT_FALSE(drain.running);
    drain.Join();
    EXPECT_EQ(1u, Count(0xD1));
    const auto calls = sys.Bmic();
    const auto cancel =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.opcode == 0xD1; });
    ASSERT_NE(calls.end(), cancel);
    EXPECT_EQ(Interface::SysMod::Command::kDirectionNone, cancel->direction);
    EXPECT_FALSE(cancel->hasBuffer);
    EXPECT_EQ(500u, clock.Sleeps().at(0));
}

TEST_F(EventDrainTest, AStopBeforeTheDrainRunsSendsNothingAndTheDrainEndsWhenIdle) {
    // stopWhenIdle is clear: only the early stop makes the idle answer end the drain.
    ControllerEventDrain::Stop(&drain);
    EXPECT_TRUE(sys.Bmic().empty());
    sys.Push(Answer::Data(Event(11, 0, 0, "late line")));
    sys.Push(Answer::Data(Event(0, 0, 0)));
    ASSERT_TRUE(drain.Start());
    drain.Join();
    EXPECT_EQ(0u, Count(0xD1));
    EXPECT_EQ(2u, Count(0xD0));
    ASSERT_EQ(1u, collected.lines.size());
}

TEST_F(EventDrainTest, StopRacingTheStartNeverHangs) {
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        ControllerEventDrain race;
        race.device = drain.device;
        ASSERT_TRUE(race.Start());
        ControllerEventDrain::Stop(&race);
        race.Join();
        EXPECT_FALSE(race.running);
    }
}

TEST_F(EventDrainTest, ADeviceWithoutABmicTransportSendsNothing) {
    drain.device = Common::shared_ptr<Core::Device>(new testdevices::Shelf());
    ControllerEventDrain::Run(&drain);
    ControllerEventDrain::Stop(&drain);
    EXPECT_FALSE(drain.running);
    EXPECT_TRUE(sys.Bmic().empty());
}

}  // namespace
