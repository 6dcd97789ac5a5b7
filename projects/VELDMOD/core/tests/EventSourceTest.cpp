/*
 * Runs the tree delta event source against scripted stub hardware. The fixture discovers a small
 * tree, a test subscribes a recorder and edits the script, and a gated clock then lets the
 * poller's sleeps through, so that a poll pass happens on demand. Events go from the poller into
 * the recorder, whose condition variable wakes the test, and are reduced to one line of text for
 * comparison. The gate has to be open before the last unsubscribe or the source's destruction, as
 * a poller held in a sleep cannot end. Further tests compare two devices directly, settle the poll
 * interval over several subscriptions and look the source up in the registry.
 */
#include "VELDMOD/core/src/EventSource.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON/src/Time.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Initialize.h"
#include "VELDMOD/core/src/LibraryOptions.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using stubtree::Hardware;
using stubtree::Spec;

// A clock whose sleeps wait for the test: each Release lets that many sleeps through (each moving
// the time on by the milliseconds asked), Open lets every sleep through at once. Nothing waits in
// wall time.
class GateClock : public Platform::Clock {
public:
    void SleepMilliseconds(std::uint32_t milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before waiting, so a permit released before the poller gets here
        // is not lost: the wait then returns at once.
        changed_.wait(lock, [&] { return open_ || permits_ > 0; });
        // Reached with the gate shut only when permits_ is above zero, so the count cannot go
        // negative. An open gate uses up no permits.
        if (!open_) --permits_;
        // Time moves after the wait, not before it: a sleep still held at the gate has not yet
        // changed what Now and SteadyNow answer.
        elapsed_ += std::chrono::milliseconds(milliseconds);
    }
    std::chrono::system_clock::time_point Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A fixed start plus the time slept. Two calls with no sleep between them give the same
        // time, which is what lets a test compare an event's stamp with a later reading.
        return std::chrono::system_clock::from_time_t(1779804188) + elapsed_;
    }
    std::chrono::steady_clock::time_point SteadyNow() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::chrono::steady_clock::time_point(std::chrono::hours(1)) + elapsed_;
    }
    void Release(int sleeps) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Permits add up and may be given ahead of the sleeps: after Release(2) the next two
        // sleeps pass and the third is held until another Release or Open.
        permits_ += sleeps;
        changed_.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nothing sets this back to false, so from here on sleeps return at once and merely add to
        // elapsed_.
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    bool open_ = false;
    std::chrono::milliseconds elapsed_{0};
};

// Keeps the events it receives.
class Recorder : public Core::EventSubscriber {
public:
    void ReceiveEvent(Core::AttributeSource& event) override {
        // Events may come from a poller's thread while the test thread reads, so the list is
        // touched under the lock alone.
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        arrived_.notify_all();
    }
    // The events once at least count have arrived (gives up after a generous real-time limit, so a
    // broken poller fails the test instead of hanging it).
    std::vector<Core::AttributeSource> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The outcome of the wait is not passed on. After a timeout the list is shorter than
        // count, and it can be longer when more events had already arrived.
        arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; });
        return events_;
    }
    // Does not wait, so a zero says that nothing has arrived so far, not that nothing will.
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Core::AttributeSource> events_;
};

Core::AttributeMap Interval(const char* milliseconds) {
    return Core::AttributeMap{{ATTR_NAME_POLL_INTERVAL_DELAY, AttributeValue(milliseconds)}};
}

// (qualifier, key of the device, changed attribute, old, new) of an event.
std::string Summary(const Core::AttributeSource& event) {
    std::string text = event.GetAttributeString(ATTR_NAME_EVENT_QUALIFIER);
    // Cuts the prefix by its length without looking at the text, so
    // ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE becomes NEW_DEVICE.
    text.erase(0, std::string("ATTR_VALUE_EVENT_QUALIFIER_").size());
    const std::string id = event.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // The key is what follows the last colon: "PD:d" gives "d". With no colon rfind answers npos,
    // npos + 1 wraps to 0, and the whole id is used.
    text += " " + id.substr(id.rfind(':') + 1);
    // An event for a new or deleted device names no attribute, so its summary ends after the key.
    // A missing old or new value reads as empty text, which gives "x>" or ">y".
    if (event.HasAttribute(ATTR_NAME_ATTR_NAME))
        text += " " + event.GetAttributeString(ATTR_NAME_ATTR_NAME) + " " +
                event.GetAttributeString(ATTR_NAME_OLD_VALUE) + ">" +
                event.GetAttributeString(ATTR_NAME_NEW_VALUE);
    return text;
}

// Holds a tree discovered from the script, root > c0 > (c0d0, c0d1), c1 > c1d0, with a temperature
// of 40 on c0d0. Members are destroyed in reverse order of declaration, so their order here is
// part of how the fixture shuts down.
class TreeDeltaEvents : public ::testing::Test {
protected:
    void SetUp() override {
        stubtree::RegisterStubOperations();
        Hardware::Get().Clear();
        Hardware::Get().SetChildren("",
                                    {Spec{"controller", "c0", {}}, Spec{"controller", "c1", {}}});
        Hardware::Get().SetChildren("c0",
                                    {stubtree::DriveSpec("c0d0"), stubtree::DriveSpec("c0d1")});
        Hardware::Get().SetChildren("c1", {stubtree::DriveSpec("c1d0")});
        Hardware::Get().SetReading("c0d0", "ATTR_NAME_STUB_TEMPERATURE", AttributeValue("40"));
        Core::Device::ReenumeratePredicate everything;
        // Discovery comes before any subscription, so whatever a test changes in the script
        // afterwards is a difference from this tree.
        root_->Reenumerate(everything);
    }
    void TearDown() override { Hardware::Get().Clear(); }
    // Lets a poller that still waits run to its end when the source joins it (also after a
    // failure).
    ~TreeDeltaEvents() override { clock_.Open(); }

    // Declared first because services_ keeps its address and the pollers of source_ sleep on it:
    // it has to be destroyed after both.
    GateClock clock_;
    Platform::ScopedServices services_{{.clock = &clock_}};
    shared_ptr<Core::Device> root_ = Schema::ModRoot::Create();
    // Declared last, so it goes first, while the clock and services are still there. The
    // destructor's body has run by then and the gate is open.
    EventSourceVELDModTreeDelta source_;
};

TEST_F(TreeDeltaEvents, APassReportsChangesRemovedAndNewSubtreesParentFirst) {
    EventSourceVELDModTreeDelta& source = source_;
    shared_ptr<Recorder> recorder(new Recorder());
    shared_ptr<int> cookie(new int(7));
    source.Subscribe(Interval("1000"), root_, recorder, cookie);
    EXPECT_EQ(1000u, source.GetPollInterval());
    // One reference is held here and one by the subscription.
    EXPECT_EQ(2, cookie.UseCount());

    // The script now differs in three places: c1 is gone with its drive, c2 has come with one, and
    // c0d0 reads 41 instead of 40. That makes one event for the reading, two for the removed
    // subtree and two for the new one, the five awaited below.
    Hardware::Get().SetChildren("", {Spec{"controller", "c0", {}}, Spec{"controller", "c2", {}}});
    Hardware::Get().SetChildren("c2", {stubtree::DriveSpec("c2d0")});
    Hardware::Get().SetReading("c0d0", "ATTR_NAME_STUB_TEMPERATURE", AttributeValue("41"));
    // One interval of 1000 ms is two sleeps of 500 ms.
    clock_.Release(2);
    const std::vector<Core::AttributeSource> events = recorder->WaitFor(5);

    std::vector<std::string> summaries;
    for (const auto& event : events) summaries.push_back(Summary(event));
    EXPECT_EQ((std::vector<std::string>{"CHANGED_DEVICE c0d0 ATTR_NAME_STUB_TEMPERATURE 40>41",
                                        "DELETED_DEVICE c1", "DELETED_DEVICE c1d0", "NEW_DEVICE c2",
                                        "NEW_DEVICE c2d0"}),
              summaries);
    // Both permits are used up, so the clock cannot move on before the gate opens, and this
    // reading is the time the events were stamped with.
    const std::string stamp =
        Common::time(std::chrono::system_clock::to_time_t(clock_.Now())).ToString();
    for (const auto& event : events) {
        EXPECT_TRUE(
            std::regex_match(event.GetAttributeString(ATTR_NAME_EVENT_TIME_STAMP),
                             std::regex("[0-9]{4}:[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{2}")));
        EXPECT_EQ(stamp, event.GetAttributeString(ATTR_NAME_EVENT_TIME_STAMP));
        EXPECT_FALSE(event.GetAttributeString(ATTR_NAME_TYPE).empty());
    }
    // Device events carry the device's own attributes; a changed one names no device attribute.
    EXPECT_EQ("c1", events[1].GetAttributeString(stubtree::ATTR_NAME_STUB_KEY));
    EXPECT_EQ(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, events[1].GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_FALSE(events[0].HasAttribute(stubtree::ATTR_NAME_STUB_KEY));
    // The watched tree itself is not touched: the poller works on its own copy.
    EXPECT_TRUE(stubtree::FindKey(root_, "c1"));

    clock_.Open();
    source.Unsubscribe(root_, recorder);
    EXPECT_EQ(0u, source.SubscriptionCount());
    // The poller has ended and let go of everything it held.
    EXPECT_EQ(1, recorder.UseCount());
    EXPECT_EQ(1, cookie.UseCount());
}

TEST_F(TreeDeltaEvents, SubscribersOfOneDeviceShareOnePoller) {
    EventSourceVELDModTreeDelta& source = source_;
    shared_ptr<Recorder> first(new Recorder());
    shared_ptr<Recorder> second(new Recorder());
    source.Subscribe(Interval("500"), root_, first, shared_ptr<void>());
    // This subscription names no interval, so the 500 of the first one stays in force.
    source.Subscribe(Core::AttributeMap(), root_, second, shared_ptr<void>());
    EXPECT_EQ(1u, source.SubscriptionCount());
    // The gate is still shut. That is fine here, as one subscriber remains and the poller keeps
    // running, so there is no end to wait for.
    source.Unsubscribe(root_, first);
    EXPECT_EQ(1u, source.SubscriptionCount());

    Hardware::Get().SetChildren("c0", {stubtree::DriveSpec("c0d0")});
    // Time counts in whole seconds: 500 ms still takes two sleeps.
    clock_.Release(2);
    const auto events = second->WaitFor(1);
    // Stops the test here on a timeout, before events[0] is read from an empty list.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("DELETED_DEVICE c0d1", Summary(events[0]));
    EXPECT_EQ(0u, first->Count());

    clock_.Open();
    source.Unsubscribe(root_, second);
    EXPECT_EQ(0u, source.SubscriptionCount());
    EXPECT_EQ(1, second.UseCount());
}

TEST(EventDelta, ComparesAttributesByHeldTypeAndValue) {
    // An empty subclass is enough to call Compare directly, with no source, poller or clock
    // involved.
    class Delta : public EventDelta {};
    shared_ptr<Core::Device> before(new stubtree::StubDrive("d"));
    shared_ptr<Core::Device> after(new stubtree::StubDrive("d"));
    before->SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue("PD:d"));
    after->SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue("PD:d"));
    before->SetAttribute("ATTR_NAME_A", AttributeValue("1"));
    // The same digit held as text on one side and as a number on the other: this counts as a
    // change even though both print as 1.
    after->SetAttribute("ATTR_NAME_A", AttributeValue(std::uint64_t{1}));
    before->SetAttribute("ATTR_NAME_GONE", AttributeValue("x"));
    after->SetAttribute("ATTR_NAME_NEW", AttributeValue("y"));
    before->SetAttribute("ATTR_NAME_SAME", AttributeValue("z"));
    after->SetAttribute("ATTR_NAME_SAME", AttributeValue("z"));
    Recorder recorder;
    Delta().Compare(before, after, recorder);
    std::vector<std::string> summaries;
    for (const auto& event : recorder.WaitFor(3)) summaries.push_back(Summary(event));
    EXPECT_EQ((std::vector<std::string>{"CHANGED_DEVICE d ATTR_NAME_A 1>1",
                                        "CHANGED_DEVICE d ATTR_NAME_GONE x>",
                                        "CHANGED_DEVICE d ATTR_NAME_NEW >y"}),
              summaries);
    const auto events = recorder.WaitFor(3);
    // The missing side is left off the event and not sent as empty text, a difference the
    // summaries above cannot show.
    EXPECT_FALSE(events[1].HasAttribute(ATTR_NAME_NEW_VALUE));
    EXPECT_FALSE(events[2].HasAttribute(ATTR_NAME_OLD_VALUE));
}

// Subscriptions to a device outside any tree: their pollers end at once, so only the interval rule
// is exercised.
TEST(TreeDeltaInterval, OnlyANonZeroValueSetsItAndLaterOnesOnlyLowerIt) {
    struct Case {
        std::vector<const char*> requests;  // null: no option
        std::uint32_t interval;
    };
    // In the row 60000, 30000, 0 the first request sets the interval, the second lowers it and the
    // zero is passed over, leaving 30000. A first value is taken as it is, however large the row
    // makes it, and " +5000" reads as 5000.
    const Case cases[] = {
        {{nullptr}, EventSourceVELDModTreeDelta::kIntervalNotSet},
        {{"0"}, EventSourceVELDModTreeDelta::kIntervalNotSet},
        {{nullptr, "60000"}, 60000},
        {{"60000", "30000", "0"}, 30000},
        {{"60000", nullptr, "90000"}, 60000},
        {{"600000"}, 600000},
        {{"600000", "400000"}, 400000},
        {{"", " +5000"}, 5000},
    };
    for (const Case& c : cases) {
        // The interval belongs to the source and would carry over, so each row starts with a new
        // one.
        EventSourceVELDModTreeDelta source;
        shared_ptr<Core::Device> device(new stubtree::StubController("loose"));
        std::string trace;
        for (const char* request : c.requests) {
            trace += request ? std::string("'") + request + "' " : std::string("none ");
            // A null request must not reach Interval: it stands for the option being absent, not
            // for an option without a value.
            const Core::AttributeMap options = request ? Interval(request) : Core::AttributeMap();
            source.Subscribe(options, device, shared_ptr<Core::EventSubscriber>(new Recorder()),
                             shared_ptr<void>());
            // The caller's options are read, never written.
            EXPECT_EQ(request ? 1u : 0u, options.Size());
        }
        EXPECT_EQ(c.interval, source.GetPollInterval()) << trace;
        // However many subscribers a row adds, they share the one device and count as one
        // subscription.
        EXPECT_EQ(1u, source.SubscriptionCount());
        // Subscribe took this device although AcceptsDevice turns it down, so a caller that cares
        // has to ask first.
        EXPECT_FALSE(source.AcceptsDevice(device));
    }
}

TEST(EventSourceRegistry, InitializeRunsOnceAndRegistersTheTreeDeltaSource) {
    Core::Initialize(false, true);
    EXPECT_TRUE(Core::IsInitialized());
    // The arguments are swapped on purpose of the check: had this second call taken effect, the
    // dump would be on and logging off. An earlier Initialize in the same process with other
    // options would win over both calls.
    Core::Initialize(true, false);
    EXPECT_FALSE(Core::IsXmlDumpEnabled());
    EXPECT_TRUE(Core::IsResultLoggingEnabled());
    // The options outlast the test, so logging is turned off again for whatever runs next.
    Core::SetLibraryOptions(false, false);

    shared_ptr<EventSourceCreatorBase> creator =
        Core::EventSourceRegistry::Find(EVENT_SOURCE_VELDMOD_TREE_DELTA);
    ASSERT_TRUE(creator);
    const std::size_t size = Core::EventSourceRegistry::Size();
    // Registering a taken name with a new creator changes neither the size nor the stored object:
    // the first registration wins.
    Core::EventSourceRegistry::Register(
        EVENT_SOURCE_VELDMOD_TREE_DELTA,
        shared_ptr<EventSourceCreatorBase>(new EventSourceCreator<EventSourceVELDModTreeDelta>()));
    EXPECT_EQ(size, Core::EventSourceRegistry::Size());
    EXPECT_EQ(creator.Get(),
              Core::EventSourceRegistry::Find(EVENT_SOURCE_VELDMOD_TREE_DELTA).Get());
    EXPECT_FALSE(Core::EventSourceRegistry::Find("EVENT_SOURCE_NONE"));

    shared_ptr<Core::EventSource> source = creator->Create();
    // Create answers the base type; the cast shows that this source also watches devices, which
    // AcceptsDevice needs.
    auto* trees = dynamic_cast<Core::DeviceEventSource*>(source.Get());
    ASSERT_NE(nullptr, trees);
    EXPECT_TRUE(trees->AcceptsDevice(Schema::ModRoot::Create()));
    EXPECT_FALSE(trees->AcceptsDevice(shared_ptr<Core::Device>(new stubtree::StubDrive("d"))));
}

}  // namespace
